/*
 * Implements a 2-D affine map as a 2 x 2 linear part and an offset. scale, translate and rotate
 * multiply on the input side, so the last one called acts on a point first; append adds a step on
 * the output side instead.
 */
#include <vexa/core/AffineTransform.h>

#include <cmath>
#include <limits>

#include <vexa/core/Diagnostics.h>

namespace vexa {

// The neighbours 1 and 1 + 2^-23 give about 1.2e-7 / 2 = 6e-8, still above 1e-8, so they differ. A
// NaN equals nothing, itself included.
bool nearlyEqual(float a, float b) {
    if (a == b) return true;
    if (a == 0.0f || b == 0.0f) return false;
    const float d = std::fabs(a - b);
    if (d < std::numeric_limits<float>::min()) return false;
    return d / (std::fabs(a) + std::fabs(b)) < 1e-8f;
}

void AffineTransform::scale(float sx, float sy) {
    m00 *= sx;
    m01 *= sy;
    m10 *= sx;
    m11 *= sy;
}

// The shift passes through the linear part: after scale(2, 2), translate(3, 0) adds 6 to tx.
void AffineTransform::translate(float dx, float dy) {
    tx += m00 * dx + m01 * dy;
    ty += m10 * dx + m11 * dy;
}

void AffineTransform::rotate(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // L · [[c, s], [−s, c]]
    const float a = m00 * c - m01 * s, b = m00 * s + m01 * c;
    // All four products need the old elements, so nothing is assigned until they are done.
    const float e = m10 * c - m11 * s, f = m10 * s + m11 * c;
    m00 = a;
    m01 = b;
    m10 = e;
    m11 = f;
}

namespace {
// The transform that applies `first`, then `second`.
AffineTransform composed(const AffineTransform& first, const AffineTransform& second) {
    return {second.m00 * first.m00 + second.m01 * first.m10, second.m00 * first.m01 + second.m01 * first.m11,
            second.m10 * first.m00 + second.m11 * first.m10, second.m10 * first.m01 + second.m11 * first.m11,
            second.m00 * first.tx + second.m01 * first.ty + second.tx, second.m10 * first.tx + second.m11 * first.ty + second.ty};
}
}  // namespace

void AffineTransform::prepend(const AffineTransform& other) { *this = composed(other, *this); }

void AffineTransform::append(const AffineTransform& other) { *this = composed(*this, other); }

bool AffineTransform::invert() {
    // Only an exact zero or NaN is refused; a tiny determinant still goes through and gives very
    // large elements.
    const float det = m00 * m11 - m10 * m01;
    if (det == 0.0f || std::isnan(det)) {
        writeDiagnostic("Could not invert transform");
        return false;
    }
    const float k = 1.0f / det;
    const float a = m11 * k, b = -m01 * k, c = -m10 * k, d = m00 * k;
    // The inverse offset is the old one sent through the inverse linear part and negated. For a
    // scale of 2 with tx = 6, x = -(0.5 x 6) = -3, so 5 maps to 16 and back to 8 - 3 = 5.
    const float x = -(a * tx + b * ty), y = -(c * tx + d * ty);
    *this = AffineTransform(a, b, c, d, x, y);
    return true;
}

PointF AffineTransform::transformPoint(const PointF& p) const {
    return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty};
}

bool AffineTransform::operator==(const AffineTransform& o) const {
    return nearlyEqual(m00, o.m00) && nearlyEqual(m01, o.m01) && nearlyEqual(m10, o.m10) &&
           nearlyEqual(m11, o.m11) && nearlyEqual(tx, o.tx) && nearlyEqual(ty, o.ty);
}

}  // namespace vexa
