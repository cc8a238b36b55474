/*
 * Converts between point triples, dictionaries and affine transforms, and splits a transform back
 * into scale and rotation. Points are treated as row vectors throughout: x' = x·m11 + y·m21 + tX
 * and y' = x·m12 + y·m22 + tY. The functions share no state and can be called in any order.
 */
#include "VXCore/Categories/NSAffineTransform+Addition.h"

#include <cmath>
#include <numbers>

namespace NSAffineTransformAddition {

ns::AffineTransform affineTransformForTransformPoints(const std::vector<ns::Point>& from,
                                                      const std::vector<ns::Point>& to) {
    if (from.size() < 3 || to.size() < 3) return {};
    const double x0 = from[0].x, y0 = from[0].y, x1 = from[1].x, y1 = from[1].y, x2 = from[2].x, y2 = from[2].y;
    const double X0 = to[0].x, Y0 = to[0].y, X1 = to[1].x, Y1 = to[1].y, X2 = to[2].x, Y2 = to[2].y;
    // Twice the signed area of the source triangle: (0,0), (1,0), (0,1) gives (−1)·(−1) − 0·0 = 1.
    // The four linear entries below are Cramer's rule on the edge vectors, which cancels the
    // translation.
    const double det = (x0 - x1) * (y0 - y2) - (y0 - y1) * (x0 - x2);
    ns::AffineTransformStruct s;
    s.m11 = ((y0 - y2) * (X0 - X1) - (y0 - y1) * (X0 - X2)) / det;
    s.m12 = ((y0 - y2) * (Y0 - Y1) - (y0 - y1) * (Y0 - Y2)) / det;
    s.m21 = ((x0 - x1) * (X0 - X2) - (x0 - x2) * (X0 - X1)) / det;
    s.m22 = ((x0 - x1) * (Y0 - Y2) - (x0 - x2) * (Y0 - Y1)) / det;
    // With the linear part known, the first point pair alone fixes the translation.
    s.tX = X0 - x0 * s.m11 - y0 * s.m21;
    s.tY = Y0 - x0 * s.m12 - y0 * s.m22;
    return ns::AffineTransform(s);
}

ns::AffineTransform affineTransformFromDictionary(const ns::Dictionary& dictionary) {
    auto entry = [&](const char* key) {
        const ns::Value* v = ns::find(dictionary, key);
        return v ? double(v->floatValue()) : 0.0;
    };
    ns::AffineTransformStruct s;
    s.m11 = entry("m11");
    s.m12 = entry("m12");
    s.m21 = entry("m21");
    s.m22 = entry("m22");
    s.tX = entry("tX");
    s.tY = entry("tY");
    return ns::AffineTransform(s);
}

ns::Dictionary dictionary(const ns::AffineTransform& transform) {
    const ns::AffineTransformStruct& s = transform.transformStruct();
    return {{"m11", float(s.m11)}, {"m12", float(s.m12)}, {"m21", float(s.m21)},
            {"m22", float(s.m22)}, {"tX", float(s.tX)},   {"tY", float(s.tY)}};
}

bool obtainScale(const ns::AffineTransform& transform, ns::Size* scale, double* rotation) {
    const ns::AffineTransformStruct& s = transform.transformStruct();
    double sx = std::sqrt(s.m11 * s.m11 + s.m12 * s.m12);
    const double sy = std::sqrt(s.m21 * s.m21 + s.m22 * s.m22);
    // A plain rotation has m11·m22 ≥ 0 and m12·m21 ≤ 0, so either opposite sign means a mirror,
    // which is charged to x. For m11 = −1, m22 = 1 this gives sx = −1 and an angle of 0.
    if (s.m11 * s.m22 < 0 || s.m12 * s.m21 > 0) sx = -sx;
    const double a1 = std::atan2(s.m12 / sx, s.m11 / sx);
    const double a2 = std::atan2(-s.m21 / sy, s.m22 / sy);
    double angle;
    // Near a half turn one axis may read π and the other −π; their mean would be 0, so that case
    // returns π itself. A zero-length axis makes the angles NaN, fails both tests and returns
    // false.
    if (std::fabs(a1 - a2) < 0.001)
        angle = (a1 + a2) / 2;
    else if (std::fabs(std::fabs(a1 - a2) - 2 * std::numbers::pi) < 0.001)
        angle = std::numbers::pi;
    else
        return false;
    if (scale) *scale = ns::Size{sx, sy};
    if (rotation) *rotation = angle;
    return true;
}

}  // namespace NSAffineTransformAddition
