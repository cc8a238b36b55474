/*
 * Owns the buffers that two steps of a denoising demosaic share. The caller fills `src`,
 * denoisePlanes() turns it into `den`, and once the caller has also filled `bright`,
 * developBrightness() returns the plane to develop with. Both filters go through the same guided
 * group denoiser, the planes four at a time and the brightness alone.
 */
#include <vexa/demosaic/SubPlaneDenoise.h>

#include <algorithm>

#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/image/ImageProcessingStatus.h>

namespace vexa::demosaic_detail {

SubPlaneDenoise::SubPlaneDenoise(int width, int height, bool denoiseLuminance)
    : width(width), height(height), hw(width / 2), hh(height / 2), denoiseLuminance(denoiseLuminance) {
    const size_t n = size_t(width) * height, sn = size_t(hw) * hh;
    for (auto& b : src) b = ManagedBuffer<float>(sn);
    for (auto& b : den) b = ManagedBuffer<float>(sn);
    guide = ManagedBuffer<float>(sn, true);
    mosaic = ManagedBuffer<float>(n);
    bright = ManagedBuffer<float>(n);
    if (denoiseLuminance) bright2 = ManagedBuffer<float>(n, true);
}

void SubPlaneDenoise::denoisePlanes(float noiseLevel, const std::shared_ptr<ImageProcessingStatus>& status) {
    for (int j = 0; j < hh; ++j) {
        for (int i = 0; i < hw; ++i) {
            const size_t o = size_t(j) * hw + i;
            float lo = src[0].data()[o], hi = lo;
            for (int p = 1; p < 4; ++p) lo = std::min(lo, src[p].data()[o]), hi = std::max(hi, src[p].data()[o]);
            // The guide is the midpoint of the cell's extremes, not the mean: 0.2, 0.5, 0.5 and
            // 0.4 give 0.35.
            guide.data()[o] = 0.5f * (hi + lo);
        }
        ImageProcessingStatus::throwIfCancelled(status.get());
    }
    float* in[4] = {src[0].data(), src[1].data(), src[2].data(), src[3].data()};
    float* out[4] = {den[0].data(), den[1].data(), den[2].data(), den[3].data()};
    vx_denoise_single_guide_gray(in, guide.data(), out, 4, hw, hh, noiseLevel * 0.0046f, status, false);
}

const float* SubPlaneDenoise::developBrightness(float noiseLevel, const std::shared_ptr<ImageProcessingStatus>& status) {
    // `bright2` is allocated only with denoiseLuminance, so this return must precede its use.
    if (!denoiseLuminance) return bright.data();
    float* in[1] = {bright.data()};
    float* out[1] = {bright2.data()};
    vx_denoise_single_guide_gray(in, bright.data(), out, 1, width, height, noiseLevel * 0.0003f, status, false);
    return bright2.data();
}

void SubPlaneDenoise::releasePlanes() {
    for (auto& b : src) b.reset();
    for (auto& b : den) b.reset();
    guide.reset();
    mosaic.reset();
}

// Ends the life of the pointer developBrightness() returned, so call it after the last read.
void SubPlaneDenoise::release() {
    releasePlanes();
    bright.reset();
    bright2.reset();
}

}  // namespace vexa::demosaic_detail
