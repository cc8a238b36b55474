#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vexa/gpu/HIFilter.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {
class ImageProcessingStatus;
}

namespace riri {

// Guided block-matching denoise of float planes: blocks are matched once per tile on the
// guide, and every plane is filtered along those groups. A destination may be its own source
// (or the guide): such planes are read from a copy taken before the run, so every tile's
// margin sees the unprocessed neighbourhood whatever order the tiles run in.
class HIFilterDenoise : public HIFilter {
public:
    HIFilterDenoise(float** srcPlanes, float* guide, float** dstPlanes, int planeCount, int width, int height,
                    float strength);

    std::string name() const override { return "HIFilterDenoise"; }
    void process(vexa::ImageProcessingStatus* status) override;
    void processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) override;
    // The processors keep the border they set themselves.
    void prepareProcessor(TiledProcessor*) override {}

    static void registerFilter();

    float** srcPlanes;
    float* guide;
    float** dstPlanes;
    int planeCount;
    float strength;
    // Floats from one pixel of a source plane to the next: above 1 the planes are channels of
    // interleaved pixels, read where they lie.
    size_t sourceStep = 1;

private:
    std::vector<const float*> readPlanes_;
    std::vector<size_t> readSteps_;
    const float* readGuide_ = nullptr;
    std::vector<vexa::ManagedBuffer<float>> copies_;
};

// The same filter under its own name: the fast OpenCL processors, or the same CPU processor.
class HIFilterDenoiseFast : public HIFilterDenoise {
public:
    using HIFilterDenoise::HIFilterDenoise;
    std::string name() const override { return "HIFilterDenoiseFast"; }
    static void registerFilter();
};

}  // namespace riri

// Denoises planeCount float planes of width x height, matched on the guide, with strength in
// [0, 1] (0: the input up to rounding). Outputs are caller-allocated planes of the same size
// and may be the inputs. Calls are serialised; the status is not used, so a call cannot be
// cancelled. `fast` picks the fast filter variant. A sourceStep above 1 takes the source planes
// as channels of interleaved pixels that many floats apart (a picture's red, green and blue
// read in place rather than split into planes first); they must not be destinations.
void vx_denoise_single_guide_gray(float** srcPlanes, float* guide, float** dstPlanes, int planeCount, int width,
                                  int height, float strength, std::shared_ptr<vexa::ImageProcessingStatus> status,
                                  bool fast, size_t sourceStep = 1);
