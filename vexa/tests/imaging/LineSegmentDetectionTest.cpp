/*
 * Tests the line segment detector on a bright rectangle whose four edges are known, first through
 * the float wrappers and then directly on image_double. A result is a run of five numbers per
 * segment: two end points and a width. Further tests cover refusal, where the error text on
 * stderr, the returned value and the cleared output pointers all count, and the list and
 * probability helpers underneath. Buffers and lists obtained from the detector go back through its
 * own free functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vexa/imaging/LineSegmentDetection.h>
#include <vexa/imaging/Resample.h>

#include "support/Capture.h"

namespace {

// detectGray casts the returned floats straight to this type, so it must stay exactly five floats
// in record order.
struct Segment { float x1, y1, x2, y2, width; };

// A bright rectangle on a darker ground: columns 50..149 and rows 40..109 of 200 x 150.
std::vector<float> rectangleGray(int w = 200, int h = 150) {
    std::vector<float> v(size_t(w) * h, 0.2f);
    for (int y = 40; y < 110; ++y)
        for (int x = 50; x < 150; ++x) v[size_t(y) * w + x] = 0.8f;
    return v;
}

// Copies the records out before giving the buffer back to zaze_free_gray, so callers own a plain
// vector. A null buffer gives an empty result.
std::vector<Segment> detectGray(const std::vector<float>& img, int w, int h, float factor = 2.0f) {
    float* records = nullptr;
    const int n = zaze_line_segment_detection_gray(img.data(), w, h, &records, factor);
    std::vector<Segment> out;
    if (!records) return out;
    auto* s = reinterpret_cast<Segment*>(records);
    out.assign(s, s + n);
    zaze_free_gray(records);
    return out;
}

// Whether some segment runs along the line from (ax, ay) to (bx, by) over most of its length.
bool hasEdge(const std::vector<Segment>& segs, float ax, float ay, float bx, float by) {
    for (const Segment& s : segs) {
        // Both ends must lie within 3 pixels of the expected ones, in either order, because
        // segments have a direction: the top edge comes out running from right to left.
        auto near = [](float x1, float y1, float x2, float y2) { return std::hypot(x1 - x2, y1 - y2) < 3.0f; };
        if ((near(s.x1, s.y1, ax, ay) && near(s.x2, s.y2, bx, by)) || (near(s.x1, s.y1, bx, by) && near(s.x2, s.y2, ax, ay)))
            return true;
    }
    return false;
}

using vxtest::stderrOf;

}  // namespace

TEST(LineSegmentDetection, RectangleGivesItsFourEdges) {
    const auto segs = detectGray(rectangleGray(), 200, 150);
    ASSERT_EQ(segs.size(), 4u);
    // Edges lie between the last dark and first bright pixel, pixel centres at integers.
    EXPECT_TRUE(hasEdge(segs, 49.5f, 39.5f, 149.5f, 39.5f));
    EXPECT_TRUE(hasEdge(segs, 49.5f, 109.5f, 149.5f, 109.5f));
    EXPECT_TRUE(hasEdge(segs, 49.5f, 39.5f, 49.5f, 109.5f));
    EXPECT_TRUE(hasEdge(segs, 149.5f, 39.5f, 149.5f, 109.5f));
    for (const Segment& s : segs) EXPECT_GT(s.width, 0.5f);
}

TEST(LineSegmentDetection, ColourWrappersAgreeAndIgnoreAlpha) {
    const auto gray = rectangleGray();
    std::vector<float> rgb(gray.size() * 3), argb(gray.size() * 4), argb2;
    for (size_t i = 0; i < gray.size(); ++i) {
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = argb[i * 4 + 1 + c] = gray[i];
        // Alpha varies from 0 to 6/7 here and is 1 everywhere in argb2, so any influence of alpha
        // on detection would make the two results differ.
        argb[i * 4] = float(i % 7) / 7.0f;
    }
    argb2 = argb;
    for (size_t i = 0; i < gray.size(); ++i) argb2[i * 4] = 1.0f;
    float *a = nullptr, *b = nullptr, *c = nullptr;
    const int na = zaze_line_segment_detection_rgb(rgb.data(), 200, 150, &a, 2.0f);
    const int nb = zaze_line_segment_detection_argb(argb.data(), 200, 150, &b, 2.0f);
    const int nc = zaze_line_segment_detection_argb(argb2.data(), 200, 150, &c, 2.0f);
    EXPECT_EQ(na, 4);
    ASSERT_EQ(nb, nc);
    // Five floats per segment, compared exactly.
    for (int i = 0; i < nb * 5; ++i) EXPECT_EQ(b[i], c[i]);
    zaze_free_gray(a);
    zaze_free_gray(b);
    zaze_free_gray(c);
}

TEST(LineSegmentDetection, DetectorMatchesWrapperAndLabelsRegions) {
    const auto gray = rectangleGray();
    image_double img = new_image_double(200, 150);
    // The detector works on 0..255 where the wrapper takes 0..1. The product is formed in float
    // before widening, since the comparison below is exact and a double product could differ in
    // the last digits.
    for (size_t i = 0; i < gray.size(); ++i) img->pixels[i] = double(gray[i] * 255.0f);
    ntuple_list list = lsd(img);
    ASSERT_NE(list, nullptr);
    const auto segs = detectGray(gray, 200, 150);
    ASSERT_EQ(list->count, segs.size());
    for (size_t i = 0; i < segs.size(); ++i) {
        const float* r = &segs[i].x1;
        for (int k = 0; k < 5; ++k) EXPECT_EQ(float(list->values[i * 5 + k]), r[k]);
    }
    free_ntuple_list(list);

    image_int region = nullptr;
    // A scale of 1.0 skips the resampling, so region has the input's own size and its pixels line
    // up with the image.
    list = LineSegmentDetection(img, 1.0, 0.6, 2.0, 22.5, 0.0, 0.7, 1024, 255.0, &region);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->width, 200u);
    // Label 0 marks pixels that belong to no segment and labels 1 to count name the segments,
    // hence the extra slot.
    std::vector<int> seen(list->count + 1, 0);
    for (size_t i = 0; i < 200u * 150u; ++i) {
        ASSERT_GE(region->pixels[i], 0);
        ASSERT_LE(uint32_t(region->pixels[i]), list->count);
        ++seen[size_t(region->pixels[i])];
    }
    // Each listed segment must own at least one pixel.
    for (uint32_t k = 1; k <= list->count; ++k) EXPECT_GT(seen[k], 0) << k;
    // Without resampling the coordinates are working positions plus 0.5: the edges exactly.
    const double want[4][5] = {{49.5, 40.5, 49.5, 108.5, 1}, {148.5, 39.5, 50.5, 39.5, 1},
                               {50.5, 109.5, 148.5, 109.5, 1}, {149.5, 108.5, 149.5, 40.5, 1}};
    ASSERT_EQ(list->count, 4u);
    // The table fixes the order and direction of the segments as well as their position.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(list->values[i * 5 + k], want[i][k], 1e-9) << i << " " << k;
    free_ntuple_list(list);
    free_image_int(region);
    free_image_double(img);
}

TEST(LineSegmentDetection, SmallAndUniformImages) {
    struct Case { int w, h; const char* message; };
    const Case cases[] = {{1, 30, "LSD Error: new_image_double: invalid image size.\n"},
                          {30, 1, "LSD Error: new_image_double: invalid image size.\n"},
                          {0, 5, "LSD Error: new_image_double: invalid image size.\n"}, {2, 2, ""}, {40, 30, ""}};
    for (const Case& c : cases) {
        // Raising each side to at least 1 keeps the vector from being empty in the 0 x 5 case.
        std::vector<float> img(size_t(std::max(c.w, 1)) * std::max(c.h, 1), 0.4f);
        // A pointer value of 1 is neither null nor usable, so the checks below can tell that the
        // call itself set the output.
        float* records = reinterpret_cast<float*>(1);
        int n = -1;
        EXPECT_EQ(stderrOf([&] { n = zaze_line_segment_detection_gray(img.data(), c.w, c.h, &records, 2.0f); }), c.message);
        EXPECT_EQ(n, 0);
        if (*c.message) EXPECT_EQ(records, nullptr);
        else EXPECT_NE(records, nullptr);  // a zero-length buffer from the pool
        if (records) zaze_free_gray(records);
    }
    // The caller may pass no output pointer and still get the count.
    EXPECT_EQ(zaze_line_segment_detection_gray(rectangleGray().data(), 200, 150, nullptr, 2.0f), 4);
}

TEST(LineSegmentDetection, RefusesBadParameters) {
    const auto img = rectangleGray();
    // The angle tolerance grows with the factor and reaches the excluded 180 at 16, while 15.99
    // further down is still accepted. NAN must be refused too.
    for (float factor : {0.0f, -1.0f, 16.0f, NAN}) {
        float* records = nullptr;
        int n = -1;
        EXPECT_EQ(stderrOf([&] { n = zaze_line_segment_detection_gray(img.data(), 200, 150, &records, factor); }),
                  "LSD Error: 'ang_th' value must be in the range (0,180).\n") << factor;
        EXPECT_EQ(n, 0);
        EXPECT_EQ(records, nullptr);
    }
    EXPECT_GE(zaze_line_segment_detection_gray(img.data(), 200, 150, nullptr, 15.99f), 0);

    image_double d = new_image_double(20, 20);
    struct Case { double scale, sigma, quant, ang, density; int bins; double grad; const char* message; };
    // Each row spoils a single parameter and keeps the others valid, so the message shows which
    // check fired. The NAN sigma needs a check that a failed comparison does not let through.
    const Case cases[] = {
        {0.0, 0.6, 2.0, 22.5, 0.7, 1024, 255.0, "'scale' value must be positive."},
        {0.8, NAN, 2.0, 22.5, 0.7, 1024, 255.0, "'sigma_scale' value must be positive."},
        {0.8, 0.6, -1.0, 22.5, 0.7, 1024, 255.0, "'quant' value must be positive."},
        {0.8, 0.6, 2.0, 180.0, 0.7, 1024, 255.0, "'ang_th' value must be in the range (0,180)."},
        {0.8, 0.6, 2.0, 22.5, 1.5, 1024, 255.0, "'density_th' value must be in the range [0,1]."},
        {0.8, 0.6, 2.0, 22.5, 0.7, 0, 255.0, "'n_bins' value must be positive."},
        {0.8, 0.6, 2.0, 22.5, 0.7, 1024, 0.0, "'max_grad' value must be positive."},
    };
    for (const Case& c : cases) {
        // Both outputs start as non-null markers, so a refusal has to clear region as well as
        // return null.
        image_int region = reinterpret_cast<image_int>(1);
        ntuple_list l = reinterpret_cast<ntuple_list>(1);
        EXPECT_EQ(stderrOf([&] { l = LineSegmentDetection(d, c.scale, c.sigma, c.quant, c.ang, 0.0, c.density, c.bins, c.grad, &region); }),
                  std::string("LSD Error: ") + c.message + "\n");
        EXPECT_EQ(l, nullptr);
        EXPECT_EQ(region, nullptr);
    }
    free_image_double(d);
    EXPECT_EQ(stderrOf([] { EXPECT_EQ(lsd(nullptr), nullptr); }), "LSD Error: invalid image input.\n");
}

TEST(LineSegmentDetection, PixelCountsBeyond32BitsAreRefusedBeforeAllocating) {
    // 70000 * 70000 is 4,900,000,000, which in 32 bits would wrap to 605,032,704 and look like a
    // valid size.
    EXPECT_NE(stderrOf([] { EXPECT_EQ(new_image_double(70000, 70000), nullptr); }), "");
    // A record claiming a huge size over a tiny buffer: refused before any pixel is read.
    double tiny[4] = {};
    image_double_s fake{tiny, 70000, 70000};
    // 1.0 and 2.0 cover the path without resampling and the one with it.
    for (double scale : {1.0, 2.0}) {
        ntuple_list l = reinterpret_cast<ntuple_list>(1);
        EXPECT_NE(stderrOf([&] { l = lsd_scale(&fake, scale); }), "") << scale;
        EXPECT_EQ(l, nullptr);
    }
    EXPECT_EQ(stderrOf([] { EXPECT_EQ(new_image_char(0, 3), nullptr); }), "LSD Error: new_image_char: invalid image size.\n");
    EXPECT_EQ(stderrOf([] { free_image_int(nullptr); }), "LSD Error: free_image_int: invalid input image.\n");
    EXPECT_EQ(stderrOf([] { EXPECT_EQ(new_ntuple_list(0), nullptr); }), "LSD Error: new_ntuple_list: 'dim' must be positive.\n");
}

TEST(LineSegmentDetection, TupleListGrowthAndNfa) {
    ntuple_list l = new_ntuple_list(5);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 9; ++i) {
        add_5tuple(l, i, 0, 0, 0, 0);
        capacities.push_back(l->capacity);
    }
    // The list starts with room for one tuple and doubles only when full: the fifth tuple takes it
    // from 4 to 8 and the ninth from 8 to 16.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    // Tuples are stored end to end, so the ninth begins at index 40.
    EXPECT_EQ(l->values[8 * 5], 8.0);
    free_ntuple_list(l);

    const double L = 13.234002963358405;
    // With no hits the tail probability is 1 and its logarithm 0, leaving -L.
    EXPECT_DOUBLE_EQ(nfa(0, 0, 0.125, L), -L);
    EXPECT_DOUBLE_EQ(nfa(10, 0, 0.125, L), -L);
    // When all 20 points agree the tail is the single term 0.125^20, so the result is 18.06 -
    // 13.23, about 4.83.
    EXPECT_DOUBLE_EQ(nfa(20, 20, 0.125, L), -L - 20 * std::log10(0.125));
    // Against the binomial tail summed directly.
    const int n = 60, k = 30;
    // lgamma(n + 1) is the logarithm of n!, so each binomial term is built in logarithms and the
    // factorials never appear at full size. The tolerance of 0.05 leaves room for a tail summed
    // only in part.
    double tail = 0.0;
    for (int i = k; i <= n; ++i)
        tail += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + i * std::log(0.125) +
                         (n - i) * std::log(0.875));
    EXPECT_NEAR(nfa(n, k, 0.125, L), -std::log10(tail) - L, 0.05);
    // More hits than points is impossible input and must give NaN along with the message.
    EXPECT_EQ(stderrOf([] { EXPECT_TRUE(std::isnan(nfa(3, 4, 0.125, 1.0))); }), "LSD Error: nfa: wrong n, k or p values.\n");
}
