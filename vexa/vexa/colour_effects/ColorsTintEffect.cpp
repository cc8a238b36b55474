/*
 * Tints pixels by hue using two sets of channel factors, one per slider, computed once before the
 * loop. Each pixel is converted to HSL only to obtain its weights; the factors multiply the
 * original RGB values, so there is no conversion back.
 */
#include <vexa/colour_effects/ColorsTintEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/colour_effects/ColourTints.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAColorsTintEffect";
const char kWarm[] = "Warm Colors";
const char kCool[] = "Cool Colors";

}  // namespace

const EffectDescription& ColorsTintEffect::description() {
    // Its look on the sweep's pictures: up to 3.29 times the input's top (stlouis-merge, Warm and Cool Colors at
    // -100), 0.02 of it below its bottom (IMG_0960.JPG), 0.61 % specks (stlouis-merge).
    static const EffectDescription d{kIdentifier,
                                     {{kWarm, -100, 100, 0},
                                      {kCool, -100, 100, 0}},
                                     OutputBound{.headroom = 3.6f, .undershoot = 0.03f, .specks = 0.01f}};
    return d;
}

bool ColorsTintEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float w = parameters.mapped(kWarm, -1.0f, 1.0f, 0.0f);
    const float c = parameters.mapped(kCool, -1.0f, 1.0f, 0.0f);
    float warm[3], cool[3];
    legacy::LGFX_WarmthToRGBTransformCoeff(w, warm);
    legacy::LGFX_WarmthToRGBTransformCoeff(c, cool);
    // Green is pinned to 1 in both sets, so the tint acts on red and blue alone.
    warm[1] = cool[1] = 1.0f;

    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    if (count == 0) return true;
    // Pixels are read from this copy, so the result is the same when output and input share a
    // buffer.
    ManagedBuffer<PixelRGB<float>> copy(count);
    std::memcpy(copy.data(), ctx.input->data(), count * sizeof(PixelRGB<float>));
    PixelRGB<float>* out = ctx.output->data();
    forEachIndex(count, [&](size_t i) {
        const PixelRGB<float> x = copy[i];
        float H, S, L;
        Rgb2Hsl(&H, &S, &L, x.r, x.g, x.b);
        // A colour without finite HSL values would spread NaN through the weights, so it passes
        // unchanged.
        if (!std::isfinite(H) || !std::isfinite(S) || !std::isfinite(L)) {
            out[i] = x;
            return;
        }
        // With factors of 1.2 warm and 0.8 cool and a tint weight of 0.5, the two become 1.1 and
        // 0.9; a hue of 90 degrees weighs them equally and gives 1.
        out[i] = tints::tint(x, warm, cool, tints::warmHueWeight(H), tints::tintWeight(S, L));
    });
    return true;
}

}  // namespace vexa
