/*
 * Fills small polygons and compares the pixels with hand-worked pictures. Together the cases fix
 * which border pixels belong to a shape, how self-crossing outlines are treated, and that clipping
 * and huge coordinates give exact results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vexa/imaging/PolygonFill.h>

namespace {

// '#' filled, '.' untouched, one string per row.
std::vector<std::string> fillGray(int w, int h, std::vector<zaze_point_t> v) {
    // The fill writes exactly 1.0f over zeros, so comparing floats for equality is sound here.
    std::vector<float> img(size_t(w) * h, 0.0f);
    zaze_fill_polygon_gray(img.data(), w, h, v.data(), int32_t(v.size()), 1.0f);
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (img[size_t(y) * w + x] == 1.0f) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

}  // namespace

TEST(PolygonFill, WorkedShapes) {
    struct Case { const char* name; int w, h; std::vector<zaze_point_t> v; std::vector<std::string> want; };
    // A shape takes its left column but not its right one, and its bottom row but not its top one:
    // the rectangle from (0,0) to (10,5) fills columns 0 to 9 of rows 1 to 5. The two-vertex line
    // crosses row 1 at x 1.5 and marks pixel 1; it meets row 2 at exactly 3 and marks nothing.
    const Case cases[] = {
        {"rectangle", 12, 8, {{0, 0}, {10, 0}, {10, 5}, {0, 5}},
         {"............", "##########..", "##########..", "##########..", "##########..", "##########..",
          "............", "............"}},
        {"two vertices", 5, 4, {{0, 0}, {3, 2}}, {".....", ".#...", ".....", "....."}},
        {"single vertex", 4, 3, {{1, 1}}, {"....", "....", "...."}},
        {"left of image", 4, 3, {{-9, 0}, {-2, 0}, {-2, 3}, {-9, 3}}, {"....", "....", "...."}},
        {"right of image", 4, 3, {{4, 0}, {9, 0}, {9, 3}, {4, 3}}, {"....", "....", "...."}},
        {"straddles edges", 4, 3, {{-5, -5}, {2, -5}, {2, 9}, {-5, 9}}, {"##..", "##..", "##.."}},
    };
    for (const Case& c : cases) EXPECT_EQ(fillGray(c.w, c.h, c.v), c.want) << c.name;
}

TEST(PolygonFill, StarLeavesCentralPentagonEmpty) {
    // The same five points as one self-intersecting star and as a convex pentagon.
    const auto star = fillGray(11, 11, {{5, 0}, {8, 10}, {0, 3}, {10, 3}, {2, 10}});
    const auto pentagon = fillGray(11, 11, {{5, 0}, {10, 3}, {8, 10}, {2, 10}, {0, 3}});
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 4}, {5, 5}, {5, 6}, {4, 6}}) {
        EXPECT_EQ(star[size_t(y)][size_t(x)], '.') << x << "," << y;
        EXPECT_EQ(pentagon[size_t(y)][size_t(x)], '#') << x << "," << y;
    }
    EXPECT_EQ(star[2][5], '#');  // the top point
    // The span starts at about 6.86, and the pixel it starts in is filled.
    EXPECT_EQ(star[9][6], '#');  // the lower right point
}

TEST(PolygonFill, ArgbWritesFourFloatsInOrder) {
    std::vector<float> img(3 * 3 * 4, 0.0f);
    const zaze_point_t v[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    zaze_fill_polygon_argb(img.data(), 3, 3, v, 4, 0.1f, 0.2f, 0.3f, 0.4f);
    // The unit square covers column 0 of row 1 only, which is pixel 1 * 3 + 0 = 3.
    for (int p = 0; p < 9; ++p)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(img[size_t(p) * 4 + c], p == 3 ? 0.1f * float(c + 1) : 0.0f);
}

TEST(PolygonFill, LargeCoordinatesDoNotOverflow) {
    // x extent times y extent is far beyond 2^31: the crossing must still be exact.
    std::vector<float> img(4 * 4, 0.0f);
    // The width alone, 4000000000, does not fit a signed 32-bit integer. Row 0 stays empty because
    // it is the shape's top row.
    const zaze_point_t v[] = {{-2000000000, 0}, {2000000000, 0}, {2000000000, 2000000}, {-2000000000, 2000000}};
    zaze_fill_polygon_gray(img.data(), 4, 4, v, 4, 1.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(img[size_t(y) * 4 + x], y == 0 ? 0.0f : 1.0f);
    // A null image and an empty vertex list have no result to compare; the calls just have to
    // return.
    zaze_fill_polygon_gray(nullptr, 4, 4, v, 4, 1.0f);
    zaze_fill_polygon_gray(img.data(), 4, 4, v, 0, 1.0f);
}
