#pragma once

#include <cstddef>
#include <vector>

namespace imageio {

// A path of straight segments, as the platform's paths are when they outline a polygon: any
// number of subpaths, each closed implicitly for containment. Read-only use from many threads
// at once is safe.
class Path {
public:
    enum class FillRule { NonZero, EvenOdd };

    struct Point {
        double x = 0, y = 0;
    };

    void moveTo(double x, double y);
    // Starts a subpath at (x, y) when none is open.
    void lineTo(double x, double y);
    void closeSubpath();

    bool isEmpty() const { return subpaths_.empty(); }
    // Whether the fill of the path covers (x, y), non-zero winding by default (the platform's).
    bool containsPoint(double x, double y, FillRule rule = FillRule::NonZero) const;

private:
    std::vector<std::vector<Point>> subpaths_;
    bool open_ = false;
};

}  // namespace imageio
