/*
 * Turns the Brightness parameter into a power-curve table and runs every channel through it. The
 * mapped value is the cache key, so a render at an unchanged brightness can reuse the earlier
 * table; the render blocks until the table is ready and then reads it through applyChannelCurve.
 */
#include <vexa/colour_effects/PhotoshopBrightnessEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/imaging/SampledCurve.h>
#include <vexa/tone_effects/ChannelCurve.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAPhotoshopBrightnessEffect";
const char kBrightness[] = "Brightness";

}  // namespace

PhotoshopBrightnessEffect::PhotoshopBrightnessEffect() : curveCache(std::make_unique<CacheCurve>()) {}

// The cache goes first: releasing a curve still being built waits for its build.
PhotoshopBrightnessEffect::~PhotoshopBrightnessEffect() { curveCache.reset(); }

const EffectDescription& PhotoshopBrightnessEffect::description() {
    static const EffectDescription d{kIdentifier, {{kBrightness, -100, 100, 0}}};
    return d;
}

float PhotoshopBrightnessEffect::curveValue(float b, float x) {
    const float c = x > 1.0f ? x - 1.0f : 0.0f;
    // At b = 1, d is 0.3 and k is 3.33, lifting x = 0.5 to 0.90; at b = -1, k is 0.3 and 0.5 falls
    // to 0.19. d stays at or above 0.3, so the quotient is finite.
    const float d = 1.0f - 0.7f * std::fabs(b);
    const float k = b < 0.0f ? d : 1.0f / d;
    return 1.0f + c - std::pow(1.0f - x + c, k);
}

bool PhotoshopBrightnessEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float b = parameters.mapped(kBrightness, -1.0f, 1.0f, 0.0f);
    auto counter = builds;
    const std::shared_ptr<const zaze::curve_t> curve = curveCache
                                                           ->get(b,
                                                                 [b, counter] {
                                                                     // The build owns a share of the counter and a copy
                                                                     // of b, so it needs nothing from the effect object
                                                                     // itself.
                                                                     ++*counter;
                                                                     return std::make_shared<const zaze::curve_t>(
                                                                         [b](float x) { return curveValue(b, x); });
                                                                 })
                                                           .get();
    const zaze::curve_t& table = *curve;
    auto one = [&table](float v) {
        // The excess over 1, up to 1, is set aside and added back: 1.4 looks up 1.0 and adds 0.4.
        const float e = std::clamp(v - 1.0f, 0.0f, 1.0f);
        return table.lookup(std::clamp(v - e, 0.0f, 1.0f)) + e;
    };
    applyChannelCurve(ctx, one);
    return true;
}

}  // namespace vexa
