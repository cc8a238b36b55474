#pragma once

#include <vector>

#include <vexa/core/PixelTypes.h>
#include <vexa/gpu/ITiledProcessorGrain.h>
#include <vexa/gpu/TiledProcessor.h>

namespace riri {

// CPU processors of the grain filters; fallbacks, used when no OpenCL processor is left.
class TiledProcessorGrainCPU : public TiledProcessor, public ITiledProcessorGrain {
public:
    TiledProcessorGrainCPU() { name = "GrainCPU"; }
    bool isFallback() const override { return true; }
    void generateGrain() override;
};

class TiledProcessorGrainApplyCPU : public TiledProcessor, public ITiledProcessorGrainApply {
public:
    TiledProcessorGrainApplyCPU();
    bool isFallback() const override { return true; }
    void beginTile(tile_t* tile) override;
    void applyGrain() override;

    // Scratch for the blurred grain of one tile's rectangle.
    std::vector<float> blurredGrain;
};

}  // namespace riri

// The per-tile routines of the CPU processors; each runs its loops in parallel. A tile is the
// rectangle (x, y, width, height) of a larger plane; "buffer" arrays cover the buffer rectangle
// (bufferX, bufferY, bufferWidth, bufferHeight) around it, outputs the tile rectangle.

// Grain of the tile rectangle of a bufferWidth x bufferHeight grain buffer that covers
// (rectX, rectY, rectWidth, rectHeight) of an imageWidth x imageHeight image: the point value
// of the full-image pixel each buffer pixel falls on, or, when the rectangle is larger than the
// buffer in either direction, the mean over the pixels it spans (at least one in each direction).
void _gen_grain(float* out, int x, int y, int width, int height, int bufferWidth, int bufferHeight, int rectX,
                int rectY, int rectWidth, int rectHeight, int imageWidth, int imageHeight);
// Convolution with a square nucleus of side 2 ceil(radius) + 1 (side 1 for a radius that is
// not positive). bufferHeight is not read.
void gausBlurF(const float* in, float* out, const float* nucleus, float radius, int x, int y, int width, int height,
               int bufferX, int bufferY, int bufferWidth, int bufferHeight);
// Box mean over (2 ceil(radius) + 1)^2 pixels per channel; a radius of 0 or less copies.
void boxBlurRGB(const vexa::PixelRGB<float>* in, vexa::PixelRGB<float>* out, float radius, int x, int y, int width,
                int height, int bufferX, int bufferY, int bufferWidth, int bufferHeight);
// One tile of the grain blend; blurredGrain holds at least width x height floats. A tile whose
// blurred grain is constant has no range to stretch: it is taken as the neutral 0.5, which
// leaves the blurred picture as it is. grainSize and scale are not read.
void _apply_grain(const float* image, float* output, const float* grain, float* blurredGrain, const float* nucleus,
                  int x, int y, int width, int height, int bufferX, int bufferY, int bufferWidth, int bufferHeight,
                  float amount, float grainSize, float roughness, float scale, float grainRadius, float imageRadius);
