#pragma once

#include <vexa/core/Geometry.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/lens/EmbeddedLensProfile.h>

namespace vexa {

class LensMapper;

// The radial curve at a normalised radius; a curve of fewer than two samples cannot be looked
// up, so callers test hasRadialSamples first.
inline bool hasRadialSamples(const zaze::curve_t& curve) { return curve.samples.size() >= 2; }
inline float radialCurveValue(const zaze::curve_t& curve, float r) { return curve.lookup(r); }
// |p - q| / |q|: 1 at the corners when q is the picture's centre.
float normalisedRadius(PointF p, PointF q);

// The sources of the automatic distortion and the manual coefficient.
struct LensDistortionInputs {
    const LensMapper* mapper = nullptr;
    // The camera's own curves; a distortion curve too short to look up counts as none.
    const LensCorrectionData::EmbeddedLensProfile* curves = nullptr;
    PointF centre;
    bool autoOn = false;
    float dx = 0, dy = 0;       // raw-matrix centre minus picture centre
    float k = 0;                // manual radial coefficient
    float amount = 0, scale = 1;  // automatic estimate
};

// The automatic distortion (maker-note curve, else profile mapper, else an estimate with a
// positive amount), then the manual one. False, with p as the automatic step left it, where
// the manual model folds back on itself.
bool mapDistortedPoint(PointF& p, const LensDistortionInputs& in, float mapperScale);

// Row-major 3 x 3.
struct Matrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static Matrix3 tiltVertical(float angle);
    static Matrix3 tiltHorizontal(float angle);
    static Matrix3 rotation(float angle);
};

// Output position to source position, in pixels of the full-resolution picture: shift, zoom
// with aspect, the two tilts and the rotation as projective rotations about the centre, then
// mapDistortedPoint with the zoom as the mapper's focal scale.
struct LensGeometryChain {
    float width = 0, height = 0;
    float focal = 1;            // perspective focal length
    float ox = 0, oy = 0;       // shift, fractions of the size
    float ix = 1, iy = 1;       // inverse scales
    float zoom = 1;
    Matrix3 vertical, horizontal, rotation;
    LensDistortionInputs distortion;

    bool map(PointF& p) const;
};

// The zoom that keeps the distorted picture filling the frame of an input of inputWidth x
// inputHeight: for three edge targets, the ray factor whose distorted point lands nearest the
// target, the smallest of them, shrunk by one pixel.
float lensAutoZoom(int width, int height, int inputWidth, int inputHeight, const LensDistortionInputs& in);

// p moved by the curve's radial distortion about centre. a and b have no effect.
void applyDistortionCurve(float a, float b, PointF& p, zaze::curve_t& curve, PointF centre);
// The inverse of the curve's vignetting at p. a and b have no effect.
float getDevignetteFactor(float a, float b, const PointF& p, zaze::curve_t& curve, PointF centre);

}  // namespace vexa
