/*
 * Builds a soft mask from the pixels brighter than a threshold and uses it twice: as the light
 * screened over the picture and as the weight of that screened result. plan() fixes the mask's
 * size and blur, and processImage() clips the highlights, makes and blurs the mask, enlarges it,
 * combines the pixels and puts the highlights back. Clipping comes first because both the mask and
 * the screening work on the clipped copy.
 */
#include <vexa/blur_detail_effects/GlowEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/image/ToneMaps.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Warmth.h>

namespace vexa {

const EffectDescription& GlowEffect::description() {
    static const EffectDescription d{"VEXAGlowEffect",
                                     {{"Amount", 0, 100, 0},
                                      {"Smoothness", -100, 100, 0},
                                      {"Brightness", -100, 100, 0},
                                      {"Warmth", -100, 100, 0}}};
    return d;
}

void GlowEffect::glowScreenPixels(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height,
                                  float size, float amount, float spread, float threshold, float warmth,
                                  float saturation) {
    legacy::LGFX_GlowPixels(src, dst, width, height, size, amount, spread, threshold, warmth, saturation);
}

// Trades mask resolution against blur quality. An input of 2048 x 1536 with ratio 1 and s = 3
// gives rho 180; 512 / 2048 would make k 0.25, the clamp lifts it to 0.4, and the mask becomes 819
// x 614 with sigma 72.
GlowEffect::Plan GlowEffect::plan(Size input, float ratio, float s) {
    Plan p;
    const float rho = ((s * 0.029296875f) * ratio) * float(input.width);
    // The cap keeps the radius finite, and a negative or NaN radius becomes 0, meaning no blur.
    p.rho = rho > 0.0f ? std::trunc(std::min(rho, 1e8f)) : 0.0f;
    const float L = float(std::max(input.width, input.height));
    float k = L > 0.0f ? std::min(512.0f, L) / L : 1.0f;
    // Keeps sigma on the mask from falling below 7 where the clamp allows it: a rho of 10 asks for
    // k of at least 0.7, and a rho of 7 or less keeps the mask at full size.
    if (p.rho > 0.0f) k = std::max(k, 7.0f / p.rho);
    k = std::clamp(k, 0.4f, 1.0f);
    p.mask = {int(float(input.width) * k), int(float(input.height) * k)};
    // A one-pixel-thin region would reduce to nothing: its mask stays at full size.
    if (p.mask.width <= 0 || p.mask.height <= 0) {
        // k has to return to 1 together with the size, since sigma is derived from it below and
        // must fit a full-size mask.
        k = 1.0f;
        p.mask = input;
    }
    p.k = k;
    p.sigma = k * p.rho;
    return p;
}

bool GlowEffect::processImage(EffectCallContext& ctx) {
    const look::ParameterMapper map{parameters};
    const float a = map("Amount", 0.0f, 1.0f, 0.5f);
    const float s = map("Smoothness", 2.0f, 4.0f, 3.0f);
    // The range runs backwards: a higher Brightness lowers the threshold, so more pixels feed the
    // mask.
    const float th = map("Brightness", 1.0f, 0.0f, 0.5f);
    const float wm = map("Warmth", -1.0f, 1.0f, 0.0f);
    if (a == 0.0f || std::isnan(a)) return look::passThrough(ctx.input, ctx.output);
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    // A private copy, because the clipping changes the picture it is given and the input is const.
    const ImageDataPtr C = input->copy();
    const ImageDataPtr E = clipHighlights(C, 1.0f);
    const Plan p = plan(input->size(), callScale(ctx), s);

    ImageDataPtr S = C->resize(p.mask, Rect(), true);
    // If the reduction fails, the mask is built at full size. The blur below recognises this by S
    // == C and then takes rho instead of the reduced sigma.
    if (!S) S = C;
    auto M = std::make_shared<ImageDataF>(S->size(), ImageDataColorProfileType_Mask);
    const PixelRGB<float>* sp = S->data();
    float* mp = M->data();
    forEachPixel(S->width(), S->height(), [&](size_t i) {
        const float y = (sp[i].g + sp[i].r + sp[i].b) * 0.33333334f;
        // A pixel that passes keeps its mean rather than becoming 1, so brighter areas glow more
        // strongly. A mean equal to the threshold does not pass.
        mp[i] = th < y ? y : 0.0f;
    });
    FastGaussianBlurF(mp, mp, M->width(), M->height(), S == C ? p.rho : p.sigma);
    const std::shared_ptr<ImageDataF> mask = M->resize(input->size(), Rect(), true);
    // Already reported by the resampling; the picture passes unchanged.
    if (!mask) return look::passThrough(input, ctx.output);
    const PixelRGB<float>* c = C->data();
    const float* m = mask->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> ci = c[i];
        const float mi = m[i];
        // This is the screen formula 1 - (1 - c)(1 - m). Leaving warmth aside, c = 0.5 and m = 0.5
        // give 0.75 here, 0.625 after weighting by the mask, and 0.5625 after mixing with a = 0.5.
        // Where the mask is 0 the pixel stays as it was, whatever the warmth.
        PixelRGB<float> g{(ci.r - 1.0f) * (1.0f - mi) + 1.0f, (ci.g - 1.0f) * (1.0f - mi) + 1.0f,
                          (ci.b - 1.0f) * (1.0f - mi) + 1.0f};
        warmthFunction(&g.r, &g.g, &g.b, wm);
        g = {ci.r + (g.r - ci.r) * mi, ci.g + (g.g - ci.g) * mi, ci.b + (g.b - ci.b) * mi};
        out[i] = {ci.r + (g.r - ci.r) * a, ci.g + (g.g - ci.g) * a, ci.b + (g.b - ci.b) * a};
    });
    // Has to follow the pixel loop, which overwrites the whole output from the clipped copy.
    if (E) unclipHighlights(ctx.output, E, 1.0f);
    return true;
}

}  // namespace vexa
