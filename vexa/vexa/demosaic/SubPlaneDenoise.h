#pragma once

#include <memory>

#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

class ImageProcessingStatus;

namespace demosaic_detail {

// Scratch and shared steps of the two denoising demosaic roads: the four half-size sub-planes
// of the mosaic (in the noise-stabilised domain), their denoised copies, a full-size mosaic and
// the brightness of the undenoised demosaic.
struct SubPlaneDenoise {
    SubPlaneDenoise(int width, int height, bool denoiseLuminance);

    // Denoises src into den as one group, guided by the mid-range of the four planes.
    void denoisePlanes(float noiseLevel, const std::shared_ptr<ImageProcessingStatus>& status);
    // The brightness to develop with: `bright`, or with denoiseLuminance a lightly denoised copy.
    const float* developBrightness(float noiseLevel, const std::shared_ptr<ImageProcessingStatus>& status);
    // Frees the sub-planes, their denoised copies, the guide and the mosaic once the denoised
    // mosaic is demosaiced: the brightness's own denoise, with its tile-sized transform
    // scratch, then runs beside the brightness planes only.
    void releasePlanes();
    // Frees the scratch before the lens detection starts on the result.
    void release();

    const int width, height, hw, hh;
    const bool denoiseLuminance;
    ManagedBuffer<float> src[4], den[4], guide, mosaic, bright, bright2;
};

}  // namespace demosaic_detail
}  // namespace vexa
