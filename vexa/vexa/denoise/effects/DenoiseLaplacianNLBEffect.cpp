/*
 * Removes noise from an RGB picture by running NL-Bayes and guided smoothing on the levels of a
 * Laplacian pyramid. processImage turns the sliders into amount, sigma and a fractional depth, and
 * denoiseLaplacian passes them to denoisePyramid with one callback for both kinds of level. The
 * finished picture is then copied into the output.
 */
#include <vexa/denoise/effects/DenoiseLaplacianNLBEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <vexa/core/CropDescription.h>
#include <vexa/denoise/effects/DenoiseEffectSupport.h>
#include <vexa/denoise/effects/LaplacianPyramid.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/noise/NlBayes.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXADenoiseLaplacianNLBEffect";

// NL-Bayes on one level in place (a refused level stays as it was), then two guided passes.
void denoiseLevel(const ImageDataPtr& level, float sigma, float scale) {
    const int w = level->width(), h = level->height();
    // Starts as a copy, so if nlb writes nothing, the loop below puts the same pixels back.
    ImageDataPtr result = level->copy(RectZero);
    nlb(level->data(), result->data(), w, h, sigma);
    PixelRGB<float>* px = level->data();
    const PixelRGB<float>* r = result->data();
    forEachPixel(w, h, [&](size_t i) { px[i] = r[i]; });
    // Reach follows the level's width: 1024 pixels at scale 1 give radii of 1.02, then 0.51.
    const float radius = float(w) * (scale * 1.02f);
    zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius * 0.0009765625f, 0.0144f);
    zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius * 0.00048828125f, 0.0144f);
}

}  // namespace

void denoiseLaplacian(const ImageDataPtrConst& in, const ImageDataPtr& out, float amount, float sigma, float levels,
                      float scale) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    // Sizes must match because the final memcpy takes its length from the input alone.
    if (!in || !out || out->size() != in->size()) return;
    const int W = in->width(), H = in->height();
    auto level = [&](const ImageDataPtr& l) { denoiseLevel(l, sigma, scale); };
    const ImageDataPtr denoised = laplacian::denoisePyramid(in, levels, amount, level, level);
    // Without a pyramid result the input passes through unchanged.
    if (!denoised) {
        ImageDataPtr target = out;
        in->copyTo(target, RectZero);
        return;
    }
    const PixelRGB<float>* d = denoised->data();
    if (W > 0 && H > 0) std::memcpy(out->data(), d, size_t(W) * H * sizeof(PixelRGB<float>));
}

DenoiseLaplacianNLBEffect::DenoiseLaplacianNLBEffect() {
    setParametersDefault();
    identifier = kIdentifier;
}

std::vector<Parameter> DenoiseLaplacianNLBEffect::getDefaultParameters() const {
    return {Parameter("Amount", 0, 100, 0, false), Parameter("Denoise", 0, 100, 10, false),
            Parameter("Boost", 0, 100, 50, false)};
}

bool DenoiseLaplacianNLBEffect::processImage(EffectCallContext& ctx) {
    if (ctx.input) outputAtInputSize(ctx);
    // Separate from the mutex in denoiseLaplacian, which is locked while this one is held; sharing
    // one std::mutex would deadlock.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const Parameter* a = Parameters::get(parameters, "Amount");
    const Parameter* d = Parameters::get(parameters, "Denoise");
    const float share = a ? a->value * 0.01f : 0.f;
    // The root lifts low settings: "Amount" 25 gives 0.5.
    const float amount = share == 0.f ? 0.f : std::sqrt(share);
    const float sigma = (d ? d->value : 10.f) * 0.01f;
    const float levels = Parameters::_mapParameter(Parameters::get(parameters, "Boost"), 0.f, 3.f, 2.f);
    denoiseLaplacian(ctx.input, ctx.output, amount, sigma, levels, denoise_effects::renderScale(ctx));
    return true;
}

}  // namespace vexa
