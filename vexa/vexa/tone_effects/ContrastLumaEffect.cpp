/*
 * Converts each pixel to Lab, sends its lightness through a sampled contrast curve and converts
 * back with a and b as they were. The curve depends on the slider alone and is kept between calls,
 * so the pixel loop only does lookups.
 */
#include <vexa/tone_effects/ContrastLumaEffect.h>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/tone_effects/ContrastEffect.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAContrastLumaEffect";
const char kContrastLuma[] = "ContrastLuma";

}  // namespace

ContrastLumaEffect::ContrastLumaEffect() : curveCache(std::make_unique<CacheCurve>()) {}

ContrastLumaEffect::~ContrastLumaEffect() = default;

const EffectDescription& ContrastLumaEffect::description() {
    // Its look on the sweep's pictures: up to 1.08 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size).
    static const EffectDescription d{kIdentifier, 1, {{kContrastLuma, -100, 100, 0}},
                                     OutputBound{.headroom = 1.2f}};
    return d;
}

bool ContrastLumaEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float c = parameters.mapped(kContrastLuma, -1.0f, 1.0f, 0.0f);
    // The shared pointer keeps this call's curve alive even if the cache moves on to another value
    // meanwhile.
    const std::shared_ptr<const zaze::curve_t> curve = curveCache->get(c, [c] { return makeContrastCurve(c); }).get();
    const zaze::curve_t& f = *curve;
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        float L, a, b;
        Rgb2Lab(&L, &a, &b, in[i].r, in[i].g, in[i].b);
        // L runs from 0 to 100 and the curve from 0 to 1, hence the scaling both ways: L = 50 is
        // looked up at 0.5.
        Lab2Rgb(&out[i].r, &out[i].g, &out[i].b, 100.0f * f.lookup(L * 0.01f), a, b);
    });
    return true;
}

}  // namespace vexa
