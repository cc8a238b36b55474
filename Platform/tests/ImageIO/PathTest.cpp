/*
 * Checks point containment by drawing small polygons and asking on which side of the outline a
 * point falls, under the default fill rule and under even-odd. Paths without area and paths that
 * begin without moveTo come last.
 */
#include <gtest/gtest.h>

#include <Platform/ImageIO/Path.h>

using imageio::Path;

namespace {

void addSquare(Path& path, double x0, double y0, double x1, double y1, bool clockwise) {
    path.moveTo(x0, y0);
    if (clockwise) {
        path.lineTo(x0, y1), path.lineTo(x1, y1), path.lineTo(x1, y0);
    } else {
        path.lineTo(x1, y0), path.lineTo(x1, y1), path.lineTo(x0, y1);
    }
    path.closeSubpath();
}

}  // namespace

TEST(Path, ContainmentOfPolygonsAndHoles) {
    Path triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(10, 0);
    // The outline is left open but is filled as if closed: the slanted edge is x + y = 10, so (6,
    // 6) lies beyond it.
    triangle.lineTo(0, 10);
    EXPECT_TRUE(triangle.containsPoint(2, 2));
    EXPECT_FALSE(triangle.containsPoint(6, 6));
    EXPECT_FALSE(triangle.containsPoint(-1, 2));
    // A ray through a vertex counts it once.
    EXPECT_TRUE(triangle.containsPoint(1, 0.0000001));
    EXPECT_FALSE(triangle.containsPoint(-5, 0));

    struct Case {
        bool sameTurn;
        bool nonZero, evenOdd;
    };
    for (const Case c : {Case{true, true, false}, Case{false, false, false}}) {
        Path ring;
        addSquare(ring, 0, 0, 10, 10, false);
        // When both squares turn the same way the centre has winding number 2 and is inside by
        // default; opposite turns cancel to 0. Even-odd counts two crossings either way and leaves
        // it outside.
        addSquare(ring, 3, 3, 7, 7, !c.sameTurn);
        EXPECT_EQ(ring.containsPoint(5, 5), c.nonZero);
        EXPECT_EQ(ring.containsPoint(5, 5, Path::FillRule::EvenOdd), c.evenOdd);
        EXPECT_TRUE(ring.containsPoint(1, 1));
        EXPECT_FALSE(ring.containsPoint(11, 5));
    }
}

TEST(Path, DegeneratePaths) {
    Path empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.containsPoint(0, 0));

    Path line;
    line.moveTo(0, 0);
    line.lineTo(10, 10);
    EXPECT_FALSE(line.containsPoint(5, 5));

    // lineTo without a current point starts a subpath there.
    Path implicit;
    implicit.lineTo(0, 0);
    implicit.lineTo(4, 0);
    implicit.lineTo(4, 4);
    implicit.lineTo(0, 4);
    EXPECT_TRUE(implicit.containsPoint(2, 2));
}
