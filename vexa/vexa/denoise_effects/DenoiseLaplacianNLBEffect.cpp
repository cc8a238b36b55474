#include <vexa/denoise_effects/DenoiseLaplacianNLBEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <vexa/core/CropDescription.h>
#include <vexa/denoise_effects/DenoiseEffectSupport.h>
#include <vexa/denoise_effects/LaplacianPyramid.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/noise/NlBayes.h>

namespace vexa {

namespace {

// The guided passes' epsilon is a deviation (the filter squares it): at most 0.0144, and at
// least one step of 8 bits, below which float box means of a flat level are no longer exact
// enough and the filter's coefficients swing between 0 and far above 1 (coloured specks and
// streaks over whole areas at low "Denoise" with a deep pyramid).
constexpr float kGuidedEpsilon = 0.0144f;
constexpr float kSmallestGuidedEpsilon = 1.0f / 255.0f;

// Deviation of white image noise as one level holds it: each 1-3-3-1 halving keeps 0.3125 of
// it, and a detail band stores half of its level's detail. NL-Bayes is then told the noise the
// level really carries, so "Denoise" is the picture's own noise on the 0..255 scale on every
// level, and texture above that noise stays.
float levelNoise(int fullWidth, int width, bool band) {
    const int k = width > 0 ? int(std::lround(std::log2(double(fullWidth) / double(width)))) : 0;
    return std::pow(0.3125f, float(std::max(k, 0))) * (band ? 0.5f : 1.0f);
}

// NL-Bayes on one level in place (a refused level stays as it was), then guided passes that
// smooth what NL-Bayes leaves in flat areas: two on a coarser level, with a third of the
// level's noise as epsilon, and on the finest band only the one of the smaller radius, with
// the whole noise. A coarser level's groups of patches that vary no more than the noise take
// their mean (0.7 dB on a noisy picture, the texture as it was); on the finest band that
// would flatten the grain. At a full-size render the larger radius grows to 7 pixels, and on the finest
// band it took the picture's finest texture (wood grain) with the noise. Without noise there is
// nothing for them to smooth.
void denoiseLevel(const ImageDataPtr& level, float sigma, float scale, bool finest) {
    const int w = level->width(), h = level->height();
    PixelRGB<float>* px = level->data();
    // In place: NL-Bayes writes its destination only when it succeeds, so no copy of the level
    // is needed to keep a refused level as it was.
    nlb(px, px, w, h, sigma, !finest);
    if (!(sigma > 0.0f)) return;
    const float radius = float(w) * (scale * 1.02f);
    // sigma is the noise on the 0..255 scale over 100; the level's values lie in 0..1.
    const float noise = sigma * (100.0f / 255.0f);
    const float eps = std::clamp(finest ? noise : noise / 3.0f, kSmallestGuidedEpsilon, kGuidedEpsilon);
    if (!finest) zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius * 0.0009765625f, eps);
    zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius * 0.00048828125f, eps);
}

}  // namespace

void denoiseLaplacian(const ImageDataPtrConst& in, const ImageDataPtr& out, float amount, float sigma, float levels,
                      float scale) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    if (!in || !out || out->size() != in->size()) return;
    const int W = in->width(), H = in->height();
    auto level = [&](const ImageDataPtr& l, bool band) {
        denoiseLevel(l, sigma * levelNoise(W, l->width(), band), scale, band && l->width() == W);
    };
    // Built in the output itself when it is a picture of its own.
    const ImageDataPtr denoised = laplacian::denoisePyramid(in, levels, amount, level, level, out);
    if (!denoised) {
        ImageDataPtr target = out;
        in->copyTo(target, RectZero);
        return;
    }
    if (denoised != out && W > 0 && H > 0)
        std::memcpy(out->data(), denoised->data(), size_t(W) * H * sizeof(PixelRGB<float>));
}

const EffectDescription& DenoiseLaplacianNLBEffect::description() {
    // Its look on the sweep's pictures: up to 1.28 times the input's top (IMG_0960.JPG), 0.22 of it below its bottom
    // (stlouis-merge at full size).
    static const EffectDescription d{"VEXADenoiseLaplacianNLBEffect",
                                     1,
                                     {{"Amount", 0, 100, 0},
                                      {"Denoise", 0, 100, 10},
                                      {"Boost", 0, 100, 50, false, SliderMapping{0.f, 3.f, 2.f}}},
                                     OutputBound{.light = LightAboveOne::Bound, .headroom = 1.45f, .undershoot = 0.28f,
                                                 .placeSliders = {"Boost"}}};
    return d;
}

bool DenoiseLaplacianNLBEffect::isNeedProcessing() const {
    float frac = 0.f;
    return laplacian::levelCount(mappedSlider(2), frac) >= 1;
}

bool DenoiseLaplacianNLBEffect::processImage(EffectCallContext& ctx) {
    if (ctx.input) outputAtInputSize(ctx);
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const Parameter* a = Parameters::get(parameters, "Amount");
    const Parameter* d = Parameters::get(parameters, "Denoise");
    const float share = a ? a->value * 0.01f : 0.f;
    const float amount = share == 0.f ? 0.f : std::sqrt(share);
    const float sigma = (d ? d->value : 10.f) * 0.01f;
    const float levels = mappedSlider(2);
    denoiseLaplacian(ctx.input, ctx.output, amount, sigma, levels, denoise_effects::renderScale(ctx));
    return true;
}

}  // namespace vexa
