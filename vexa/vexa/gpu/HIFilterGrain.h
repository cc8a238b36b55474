#pragma once

#include <string>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/gpu/HIFilter.h>
#include <vexa/gpu/TiledProcessor.h>

namespace riri {

// Makes a grain buffer (width x height floats in [0, 1)) covering processedRect of the full
// image, each value a function of buffer position, buffer size, image size and rectangle only.
class HIFilterGrain : public HIFilter {
public:
    HIFilterGrain(float* grainBuffer, int imageWidth, int imageHeight, int bufferWidth, int bufferHeight, int rectX,
                  int rectY, int rectWidth, int rectHeight);

    std::string name() const override { return "HIFilterGrain"; }
    void processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) override;
    // The processors keep their own border of 0.
    void prepareProcessor(TiledProcessor*) override {}

    static void registerFilter();

    float* grainBuffer;
    vexa::Size imageSize;
    vexa::Rect processedRect;
};

// Blends a grain buffer into an RGB image: the grain softened by a Gaussian of grainRadius and
// shaped by the contrast curve, laid by soft light at `amount` over the source box-blurred by
// imageRadius. src and dst must be different buffers.
class HIFilterGrainApply : public HIFilter {
public:
    HIFilterGrainApply(int width, int height, const float* grain, const float* src, float* dst, float amount,
                       float grainSize, float roughness, float scale, float grainRadius, float imageRadius);

    std::string name() const override { return "HIFilterGrainApply"; }
    void processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) override;

    static void registerFilter();

    const float* grain;
    const float* src;
    float* dst;
    float amount;
    float grainSize;  // carried to the processors, unused
    float roughness;
    float scale;      // carried to the processors, unused
    float grainRadius;
    float imageRadius;
};

// The square Gaussian weights the apply filter blurs the grain with: side 2 ceil(sigma) + 1,
// falling off as exp(-(e d / sigma)^2), normalised to sum 1. A radius that is not positive
// (or not a number) gives the single weight 1, so the grain is not blurred.
void buildGrainNucleus(float sigma, int& side, std::vector<float>& nucleus);

}  // namespace riri

// Fills bufferSize.width x bufferSize.height floats of grainBuffer with the grain of
// processedRect of an image of imageSize. Calls of both grain entries are serialised.
void vx_generate_grain_buffer(float* grainBuffer, vexa::Size bufferSize, vexa::Size imageSize,
                              vexa::Rect processedRect);
// Writes size.width x size.height RGB pixels of dst: src with the grain laid over it (see
// HIFilterGrainApply). dst must not be src.
void vx_apply_grain_to_image(const float* src, float* dst, const float* grain, vexa::Size size, float amount,
                             float grainSize, float roughness, float scale, float grainRadius, float imageRadius);
