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
    ImageDataPtr result = level->copy(RectZero);
    nlb(level->data(), result->data(), w, h, sigma);
    PixelRGB<float>* px = level->data();
    const PixelRGB<float>* r = result->data();
    forEachPixel(w, h, [&](size_t i) { px[i] = r[i]; });
    const float radius = float(w) * (scale * 1.02f);
    zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius * 0.0009765625f, 0.0144f);
    zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius * 0.00048828125f, 0.0144f);
}

}  // namespace

void denoiseLaplacian(const ImageDataPtrConst& in, const ImageDataPtr& out, float amount, float sigma, float levels,
                      float scale) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    if (!in || !out || out->size() != in->size()) return;
    float frac = 0.f;
    const int n = laplacian::levelCount(levels, frac);
    const int W = in->width(), H = in->height();

    laplacian::Pyramid pyramid;
    if (n >= 1) pyramid = laplacian::getLaplacianPyramid(in, n);
    if (n < 1 || int(pyramid.size()) != n) {
        ImageDataPtr target = out;
        in->copyTo(target, RectZero);
        return;
    }

    if (frac > 0.001f && n >= 2) {
        laplacian::Pyramid pair{pyramid[n - 2]->copy(RectZero), pyramid[n - 1]->copy(RectZero)};
        denoiseLevel(pair[1], sigma, scale);
        denoiseLevel(pair[0], sigma, scale);
        laplacian::collapseLaplacianPyramid(pair, 0);
        laplacian::collapseLaplacianPyramid(pyramid, n - 2);
        const ImageDataPtr& last = pyramid.back();
        denoiseLevel(last, sigma, scale);
        PixelRGB<float>* q = last->data();
        const PixelRGB<float>* p = pair[0]->data();
        forEachPixel(last->width(), last->height(), [&](size_t i) {
            q[i] = {q[i].r + frac * (p[i].r - q[i].r), q[i].g + frac * (p[i].g - q[i].g),
                    q[i].b + frac * (p[i].b - q[i].b)};
        });
    } else {
        denoiseLevel(pyramid.back(), sigma, scale);
    }

    for (size_t i = 0; i + 1 < pyramid.size(); i++) {
        denoiseLevel(pyramid[i], sigma, scale);
        if (i == 0 && n >= 2) {
            PixelRGB<float>* b = pyramid[0]->data();
            const float gain = 1.f + 0.5f * amount;
            forEachPixel(W, H, [&](size_t k) {
                b[k] = {(b[k].r - 0.5f) * gain + 0.5f, (b[k].g - 0.5f) * gain + 0.5f, (b[k].b - 0.5f) * gain + 0.5f};
            });
        }
    }
    laplacian::collapseLaplacianPyramid(pyramid, 0);
    PixelRGB<float>* d = pyramid[0]->data();
    if (amount > 0.5f) zaze_guided_filter_rgb(&d->r, &d->r, W, H, 5.f, 0.0144f);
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
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const Parameter* a = Parameters::get(parameters, "Amount");
    const Parameter* d = Parameters::get(parameters, "Denoise");
    const float share = a ? a->value * 0.01f : 0.f;
    const float amount = share == 0.f ? 0.f : std::sqrt(share);
    const float sigma = (d ? d->value : 10.f) * 0.01f;
    const float levels = Parameters::_mapParameter(Parameters::get(parameters, "Boost"), 0.f, 3.f, 2.f);
    denoiseLaplacian(ctx.input, ctx.output, amount, sigma, levels, denoise_effects::renderScale(ctx));
    return true;
}

}  // namespace vexa
