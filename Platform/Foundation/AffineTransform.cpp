/*
 * Keeps a 2D affine transform as six numbers and applies it to points and sizes, treating a point
 * as a row vector multiplied from the left. Translating, scaling and rotating each build a small
 * matrix and put it before the current one, so the newest operation acts on a point first.
 */
#include "Platform/Foundation/AffineTransform.h"

#include <cmath>
#include <numbers>

namespace ns {

namespace {
// a then b.
AffineTransformStruct concat(const AffineTransformStruct& a, const AffineTransformStruct& b) {
    AffineTransformStruct r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
    r.tX = a.tX * b.m11 + a.tY * b.m21 + b.tX;
    r.tY = a.tX * b.m12 + a.tY * b.m22 + b.tY;
    return r;
}
}  // namespace

// Relies on a default-made struct being the identity. From identity, translateBy(10, 0) then
// scaleBy(2, 2) takes x = 1 to 12; the reverse order gives 22.
void AffineTransform::translateBy(double dx, double dy) {
    AffineTransformStruct t;
    t.tX = dx;
    t.tY = dy;
    s_ = concat(t, s_);
}

void AffineTransform::scaleBy(double sx, double sy) {
    AffineTransformStruct t;
    t.m11 = sx;
    t.m22 = sy;
    s_ = concat(t, s_);
}

void AffineTransform::rotateByRadians(double angle) {
    AffineTransformStruct t;
    const double c = std::cos(angle), s = std::sin(angle);
    t.m11 = c;
    t.m12 = s;
    t.m21 = -s;
    t.m22 = c;
    s_ = concat(t, s_);
}

void AffineTransform::rotateByDegrees(double angle) { rotateByRadians(angle * std::numbers::pi / 180.0); }

void AffineTransform::appendTransform(const AffineTransform& other) { s_ = concat(s_, other.s_); }
void AffineTransform::prependTransform(const AffineTransform& other) { s_ = concat(other.s_, s_); }

// A singular or non-finite matrix is left unchanged.
bool AffineTransform::invert() {
    const double det = s_.m11 * s_.m22 - s_.m12 * s_.m21;
    if (det == 0.0 || !std::isfinite(det)) return false;
    AffineTransformStruct r;
    r.m11 = s_.m22 / det;
    r.m12 = -s_.m12 / det;
    r.m21 = -s_.m21 / det;
    r.m22 = s_.m11 / det;
    // Uses the inverted elements: scale 2 with tX 10 becomes 0.5 and -5, taking 12 back to 1.
    r.tX = -(s_.tX * r.m11 + s_.tY * r.m21);
    r.tY = -(s_.tX * r.m12 + s_.tY * r.m22);
    s_ = r;
    return true;
}

Point AffineTransform::transformPoint(Point p) const {
    return Point{s_.m11 * p.x + s_.m21 * p.y + s_.tX, s_.m12 * p.x + s_.m22 * p.y + s_.tY};
}

// Translation is left out, as a size has no position.
Size AffineTransform::transformSize(Size s) const {
    return Size{s_.m11 * s.width + s_.m21 * s.height, s_.m12 * s.width + s_.m22 * s.height};
}

}  // namespace ns
