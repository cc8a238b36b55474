/*
 * Collects polygons point by point and tests a point against their fill by following a ray from it
 * towards greater x and counting the edges it meets.
 */
#include <Platform/ImageIO/Path.h>

namespace imageio {

void Path::moveTo(double x, double y) {
    subpaths_.push_back({{x, y}});
    open_ = true;
}

void Path::lineTo(double x, double y) {
    // After closeSubpath() the next line starts a new polygon at its own end point, not at the
    // start of the closed one.
    if (!open_) {
        moveTo(x, y);
        return;
    }
    subpaths_.back().push_back({x, y});
}

void Path::closeSubpath() { open_ = false; }

bool Path::containsPoint(double x, double y, FillRule rule) const {
    int winding = 0;
    int crossings = 0;
    for (const auto& poly : subpaths_) {
        const size_t n = poly.size();
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i) {
            const Point& a = poly[i];
            const Point& b = poly[(i + 1) % n];
            // Half-open in y so that a vertex on the ray is counted once.
            const bool up = a.y <= y && b.y > y;
            const bool down = b.y <= y && a.y > y;
            if (!up && !down) continue;
            // Positive for an upward edge to the right of the point: edge (4,0) to (4,4) and point
            // (1,2) give 0 × 2 - (-3) × 4 = 12. Zero, a point on the edge, is not counted.
            const double cross = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (up && cross > 0) ++winding, ++crossings;
            else if (down && cross < 0) --winding, ++crossings;
        }
    }
    return rule == FillRule::NonZero ? winding != 0 : (crossings % 2) != 0;
}

}  // namespace imageio
