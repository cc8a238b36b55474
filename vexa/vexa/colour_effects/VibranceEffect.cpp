/*
 * Widens or narrows the spread between a colour's channels, then restores its luminance in linear
 * light and fits the result under white. With an OpenCL operator from the constructor the whole
 * picture goes through it; otherwise vibrance is baked into a table keyed by the strength alone.
 */
#include <vexa/colour_effects/VibranceEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/core/AffineTransform.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAVibranceEffect";
const char kVibrance[] = "Vibrance";

}  // namespace

VibranceEffect::VibranceEffect() {
    // The setting first: without it OpenCL is not even loaded.
    if (vexasettings()->get<bool>("OpenCLprocessing.enable", false) && CLContextsManager::instance().contextsCount() > 0)
        ocl = std::make_unique<VibranceOCL>(33);
}

const EffectDescription& VibranceEffect::description() {
    static const EffectDescription d{kIdentifier, {{kVibrance, -100, 100, 0}}};
    return d;
}

PixelRGB<float> VibranceEffect::vibrance(const PixelRGB<float>& c, float v) {
    const float r = c.r, g = c.g, b = c.b;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Greys have no saturation to change, and leaving here also keeps d from being zero in the
    // division below.
    if (nearlyEqual(mx, mn)) return c;
    const float d = mx - mn;
    // Ties count as red: yellow (0.8, 0.8, 0.2) gets half the strength, a red with equal green and
    // blue a quarter.
    float a = v;
    // Red-dominant colours are mostly skin: a quarter to a half of the strength.
    if (mx == r) a = a * (1.0f + std::min(std::fabs((g - b) / d), 1.0f)) * 0.25f;
    // The spread d grows by this gain, so weak colours gain more: at a = 0.5, d = 0.2 is
    // multiplied by 1.4 and d = 0.8 by 1.1. The offset moves the smallest channel to mn * (1 - a).
    const float gain = 1.0f + a * (1.0f - d);
    const float offset = mn * a * (2.0f - d);
    float n[3] = {apply_inv_gamma(r * gain - offset), apply_inv_gamma(g * gain - offset),
                  apply_inv_gamma(b * gain - offset)};
    // Luminance after the change; zero would make the rescale below divide by zero.
    const float y2 = 0.2989f * n[0] + 0.587f * n[1] + 0.114f * n[2];
    if (y2 != 0.0f) {
        const float y = 0.2989f * apply_inv_gamma(r) + 0.587f * apply_inv_gamma(g) + 0.114f * apply_inv_gamma(b);
        for (float& x : n) x = x * y / y2;
        const float m = std::max({n[0], n[1], n[2]});
        if (apply_gamma(m) > 1.0f) {
            // Pulled back towards the luminance before the rescale until it fits under white.
            const float t = (apply_inv_gamma(1.0f) - y2) / (m - y2);
            // This t puts the largest channel exactly on linear white.
            for (float& x : n) x = (x - y2) * t + y2;
        }
    }
    return {std::clamp(apply_gamma(n[0]), 0.0f, 1.0f), std::clamp(apply_gamma(n[1]), 0.0f, 1.0f),
            std::clamp(apply_gamma(n[2]), 0.0f, 1.0f)};
}

bool VibranceEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // The range is uneven: strength reaches -1 downwards but only 0.6 upwards.
    const float v = parameters.mapped(kVibrance, -1.0f, 0.6f, 0.0f);
    if (ocl) {
        // Held over both calls, because the operator keeps the buffers and v from setParams until
        // apply has run.
        std::lock_guard lock(oclMutex);
        ocl->setParams(ctx.input->data(), ctx.output->data(), ctx.input->width(), ctx.input->height(), v);
        ocl->apply();
        return true;
    }
    const size_t count = size_t(std::max(ctx.input->width(), 0)) * size_t(std::max(ctx.input->height(), 0));
    table.apply(
        {v}, [v] { return [v](const PixelRGB<float>& c) { return vibrance(c, v); }; }, ctx.input->data(),
        ctx.output->data(), count);
    return true;
}

}  // namespace vexa
