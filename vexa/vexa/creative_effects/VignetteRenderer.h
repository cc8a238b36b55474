#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>

namespace vexa {

class Parameter;

// Coverage of a pixel at distance d from the vignette's outline, inside and outside it, with a
// feather band F pixels wide.
float getVignetteValueInner(float d, float F);
float getVignetteValueOuter(float d, float F);
// Brightness moves of one channel value c by weight w.
float screen(float c, float w);
float multiply(float c, float w);
float exposure(float c, float w);
// The inner light: brightens the inside of the shape (coverage f 0) by s.
void applyBrightness(float s, float f, float& r, float& g, float& b);
void doNothing(float s, float f, float& r, float& g, float& b);
int getCoordinate(int x, int size);
int getCoordinateMirrired(int x, int size);
// n samples of the cubic Bezier curve P0 .. P3 (P3 itself not sampled) appended to out.
void copyBezierXY(PointF P0, PointF P1, PointF P2, PointF P3, std::deque<PointF>& out, int n);
// The upper-left quarter of an ellipse (roundness B > 0 towards a circle, B < 0 towards a
// rounded rectangle) of size A in a w x h frame, appended to out sorted by y.
void createVignette(int w, int h, float A, float B, std::deque<PointF>& out);

// The working values of the vignette's first seven parameters, the feather already adjusted
// for negative roundness and small sizes.
struct VignetteShape {
    float darkMode = 0;
    float amount = 0;     // a, -1 .. 1
    float size = 0.5f;    // A
    float roundness = 0;  // B
    float feather = 2.74f;
    float innerLight = 0;  // s
    float cropMode = 0;
};
VignetteShape vignetteShapeFrom(const std::vector<Parameter>& parameters);

// Renders the vignette straight into the output: the upper-left quarter is measured against
// the curve and every value is written to the pixel and its mirror images about the centre.
class CheatVignette {
public:
    virtual ~CheatVignette() = default;

    // The pixel at index i with coverage f (0 inside the shape, 1 outside) and weight w.
    virtual void applyPixel(int32_t i, float f, float w);
    // Extends the curve, builds the row table and runs the row pass.
    void process();

    // The renderer's state, set up by the effect for one call.
    float s = 0;
    float strength = 0;
    int32_t cx = 0, cy = 0;
    int32_t H = 0, W = 0;
    float F = 1;
    int32_t hOffset = 0, vOffset = 0;
    float absStrength = 0;
    int32_t R = 0, X = 0, T = 0;
    const PixelRGB<float>* input = nullptr;
    PixelRGB<float>* output = nullptr;
    std::deque<PointF> curve;
    std::vector<float> table;
    std::vector<float> mask;
    float (*brightFn)(float, float) = screen;
    void (*innerFn)(float, float, float&, float&, float&) = doNothing;
    int (*xFn)(int, int) = getCoordinate;
    int (*yFn)(int, int) = getCoordinate;

protected:
    // The output pixel of input pixel i at coverage f and weight w.
    void shade(int32_t i, float f, float w, PixelRGB<float>& out) const;

private:
    void rowStep(int j);
    void apply(int x, int j, float f);
    bool isTableRow(int y) const;
};

// Draws coverage into `mask` (W x H, the uncropped reference frame) for a straightened crop;
// finalPass then samples it through the crop rotation.
class RotatedVignette : public CheatVignette {
public:
    void applyPixel(int32_t i, float f, float w) override;
    // Output rows of width x height: region and crop in reference pixels, the rotation as
    // sin(-angle) and cos(angle). A position outside the mask takes the nearest mask value.
    void finalPass(int width, int height, const Rect& region, const Rect& crop, float sinNeg, float cosA);
};

}  // namespace vexa
