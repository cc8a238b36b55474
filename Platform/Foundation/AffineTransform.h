#pragma once

#include "Platform/Foundation/Geometry.h"

namespace ns {

// x' = m11·x + m21·y + tX, y' = m12·x + m22·y + tY, as the platform's transform struct.
struct AffineTransformStruct {
    double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0, tX = 0.0, tY = 0.0;
    bool operator==(const AffineTransformStruct&) const = default;
};

class AffineTransform {
public:
    AffineTransform() = default;
    explicit AffineTransform(const AffineTransformStruct& s) : s_(s) {}

    const AffineTransformStruct& transformStruct() const { return s_; }
    void setTransformStruct(const AffineTransformStruct& s) { s_ = s; }

    // Each of these applies the step before the current transform (the platform's order:
    // translate then scale maps p to T(S(p))).
    void translateBy(double dx, double dy);
    void scaleBy(double s) { scaleBy(s, s); }
    void scaleBy(double sx, double sy);
    void rotateByRadians(double angle);
    void rotateByDegrees(double angle);
    // this ← this followed by other; prepend: other followed by this.
    void appendTransform(const AffineTransform& other);
    void prependTransform(const AffineTransform& other);
    // False (and unchanged) for a singular transform.
    bool invert();

    Point transformPoint(Point p) const;
    Size transformSize(Size s) const;
    bool isIdentity() const { return s_ == AffineTransformStruct(); }
    bool operator==(const AffineTransform&) const = default;

private:
    AffineTransformStruct s_;
};

}  // namespace ns
