#pragma once

#include <vexa/core/Geometry.h>

namespace vexa {

// Float equality of the view-geometry values: exact equality, spelled the way the stored
// settings have always compared (a relative test that no two distinct floats pass).
bool nearlyEqual(float a, float b);

// 2-D affine map of float points: x' = m00·x + m01·y + tx, y' = m10·x + m11·y + ty.
// scale, translate and rotate apply before the existing transform (input side).
class AffineTransform {
public:
    float m00 = 1.0f;
    float m01 = 0.0f;
    float m10 = 0.0f;
    float m11 = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float a, float b, float c, float d, float x, float y)
        : m00(a), m01(b), m10(c), m11(d), tx(x), ty(y) {}

    void makeIdentity() { *this = AffineTransform(); }
    void scale(float sx, float sy);
    void translate(float dx, float dy);
    // The linear part becomes L·R(angle), R(θ) = (dx cos θ + dy sin θ, −dx sin θ + dy cos θ):
    // in y-down image coordinates a positive angle turns the x axis towards negative y.
    void rotate(float angle);
    // this becomes other first, then this.
    void prepend(const AffineTransform& other);
    // this becomes this first, then other.
    void append(const AffineTransform& other);
    // False, a diagnostic and no change when the transform is singular.
    bool invert();
    PointF transformPoint(const PointF& p) const;

    bool operator==(const AffineTransform& other) const;
    bool operator!=(const AffineTransform& other) const { return !(*this == other); }
};

}  // namespace vexa
