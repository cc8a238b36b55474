/*
 * Computes where in the source picture an output pixel is read from, and the zoom that hides the
 * borders a distortion would expose. LensGeometryChain::map runs the user's shift, zoom, tilts and
 * rotation first and hands the point to mapDistortedPoint, which adds the automatic and the manual
 * distortion. lensAutoZoom calls the same mapDistortedPoint, so the zoom it finds agrees with the
 * distortion that is rendered.
 */
#include <vexa/lens/LensGeometry.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <vexa/lens/ImageLens.h>
#include <vexa/lens/LensMapper.h>

namespace vexa {

float normalisedRadius(PointF p, PointF q) {
    const float dx = p.x - q.x, dy = p.y - q.y;
    return std::sqrt(dx * dx + dy * dy) / std::sqrt(q.x * q.x + q.y * q.y);
}

bool mapDistortedPoint(PointF& p, const LensDistortionInputs& in, float mapperScale) {
    const PointF c = in.centre;
    if (in.autoOn) {
        // One automatic source is used at most, and a curve too short to look up falls through to
        // the mapper. The manual coefficient below applies even when autoOn is false.
        if (in.curves && hasRadialSamples(in.curves->distortion)) {
            const float norm = std::sqrt(c.x * c.x + c.y * c.y);
            // The offset is a fraction of the half diagonal, so the curve value is the shift in
            // pixels at radius 1. With centre (3000, 4000) and a corner point, (ux, uy) is (0.6,
            // 0.8), and a value of 10 moves it by (6, 8).
            const float ux = (p.x - c.x) / norm, uy = (p.y - c.y) / norm;
            const float v = radialCurveValue(in.curves->distortion, std::sqrt(ux * ux + uy * uy));
            p.x += ux * v;
            p.y += uy * v;
        } else if (in.mapper) {
            // The mapper works in coordinates offset by (dx, dy), so the point is shifted in
            // before the call and back out after it.
            p.x += in.dx;
            p.y += in.dy;
            in.mapper->correctDistortion(p.x, p.y, mapperScale);
            p.x -= in.dx;
            p.y -= in.dy;
        } else if (in.amount > 0) {
            float x = 0, y = 0;
            ImageLens::getAutoLensDistortion(int(2 * c.x), int(2 * c.y), in.amount, in.scale, p.x, p.y, x, y);
            p = {x, y};
        }
    }
    // Each axis is divided by its own half size, so r2 is 1 at the middle of an edge and 2 at a
    // corner. With k = -0.2 the limit below is about 1.67: corners are refused while edge middles
    // still map.
    const float dx = (p.x - c.x) / c.x, dy = (p.y - c.y) / c.y;
    const float r2 = dx * dx + dy * dy;
    // Beyond this radius r (1 + k r^2) stops growing: the model folds.
    if (in.k < 0 && r2 > -(1.0f / 3.0f) / in.k) return false;
    p.x = (dx * in.k * r2 + dx) * c.x + c.x;
    p.y = (in.k * dy * r2 + dy) * c.y + c.y;
    return true;
}

Matrix3 Matrix3::tiltVertical(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{1, 0, 0, 0, c, s, 0, -s, c}};
}

Matrix3 Matrix3::tiltHorizontal(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{c, 0, s, 0, 1, 0, -s, 0, c}};
}

Matrix3 Matrix3::rotation(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{c, s, 0, -s, c, 0, 0, 0, 1}};
}

namespace {

void project(PointF& p, const Matrix3& matrix, PointF c, float F) {
    const float* M = matrix.m;
    const float X = p.x - c.x, Y = p.y - c.y;
    // The point is treated as (X, Y, F) and rotated; Z is the new depth already divided by F, so
    // dividing by it projects back onto the plane at F. The identity gives Z = 1 and leaves p in
    // place.
    const float Z = (M[6] * X + M[7] * Y) / F + M[8];
    p.x = (M[0] * X + M[1] * Y + M[2] * F) * (1 / Z) + c.x;
    p.y = (M[3] * X + M[4] * Y + M[5] * F) * (1 / Z) + c.y;
}

}  // namespace

bool LensGeometryChain::map(PointF& p) const {
    const PointF c = distortion.centre;
    p.x += width * ox;
    p.y += height * oy;
    p.x = (p.x - c.x) * ix * zoom + c.x;
    p.y = (p.y - c.y) * zoom * iy + c.y;
    project(p, vertical, c, focal);
    project(p, horizontal, c, focal);
    project(p, rotation, c, focal);
    return mapDistortedPoint(p, distortion, zoom);
}

float lensAutoZoom(int W, int H, int w, int h, const LensDistortionInputs& in) {
    const PointF c = in.centre;
    const PointF targets[3] = {{float(W / 2), float(H)}, {float(W), float(H)}, {float(W), float(H / 2)}};
    float smallest = FLT_MAX;
    for (const PointF& T : targets) {
        float best = 1.0f;
        double least = DBL_MAX;
        // Brute-force search along the ray from the centre through the target, where t = 1 is the
        // target itself. A point that folds keeps e at DBL_MAX and cannot win; if none maps, best
        // stays 1.
        for (float t = 0.0f; t < 2.0f; t += 0.001f) {
            PointF P{c.x + (T.x - c.x) * t, c.y + (T.y - c.y) * t};
            double e = DBL_MAX;
            if (mapDistortedPoint(P, in, 1.0f)) {
                const float ex = P.x - T.x, ey = P.y - T.y;
                e = double(ex * ex + ey * ey);
            }
            if (e < least) best = t;
            least = std::min(least, e);
        }
        smallest = std::min(smallest, best);
    }
    const int L = std::min(w, h);
    // An empty region has no pixel to give up.
    return L > 0 ? (float(L - 1) / float(L)) * smallest : smallest;
}

void applyDistortionCurve(float, float, PointF& p, zaze::curve_t& curve, PointF centre) {
    if (!hasRadialSamples(curve)) return;
    const float norm = std::sqrt(centre.x * centre.x + centre.y * centre.y);
    const float ux = (p.x - centre.x) / norm, uy = (p.y - centre.y) / norm;
    const float v = radialCurveValue(curve, std::sqrt(ux * ux + uy * uy));
    p.x += ux * v;
    p.y += uy * v;
}

float getDevignetteFactor(float, float, const PointF& p, zaze::curve_t& curve, PointF centre) {
    // A gain of 1 leaves the brightness alone when there is no usable curve; otherwise a curve
    // value of 0.5 gives a gain of 2.
    if (!hasRadialSamples(curve)) return 1.0f;
    return 1.0f / radialCurveValue(curve, normalisedRadius(p, centre));
}

}  // namespace vexa
