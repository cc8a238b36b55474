#pragma once

#include "Platform/Foundation/Geometry.h"

namespace ns {

// A layer transform with the platform's row-vector convention: a point maps as p × M, and
// concat(a, b) applies a first, then b.
struct Transform3D {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Transform3D identity() { return {}; }
    static Transform3D makeScale(double sx, double sy, double sz);
    static Transform3D makeTranslation(double tx, double ty, double tz);
    // About the z axis, counter-clockwise for positive angles in a y-up plane.
    static Transform3D makeRotation(double radians);
    static Transform3D concat(const Transform3D& a, const Transform3D& b);

    double m11() const { return m[0][0]; }
    bool isIdentity() const { return *this == Transform3D(); }
    // The plane part: x' = m11·x + m21·y + m41, y' = m12·x + m22·y + m42.
    Point applyAffine(Point p) const;
    Transform3D rotated(double radians) const { return concat(makeRotation(radians), *this); }

    bool operator==(const Transform3D&) const = default;
};

}  // namespace ns
