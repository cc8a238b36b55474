/*
 * Applies a power curve to the distance from white, either per channel or on HSL lightness. Both
 * ways first set aside what exceeds 1 and add it back afterwards. One template serves the
 * four-channel and three-channel layouts, and the C functions at the end choose between them.
 */
#include <vexa/imaging/Brightness.h>

#include <cmath>
#include <optional>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/PowFunc.h>

namespace zaze {
namespace {

float excess(float v) { return v > 1.0f ? v - 1.0f : 0.0f; }

// Gives 1 at amount 0 and 0.3 at -1 or 1; it stays positive only while |amount| is below about
// 1.43.
float darkenExponent(float amount) { return 1.0f + std::fabs(amount) * -0.7f; }

}  // namespace

template <typename P>
void brightness(const float* src, float* dst, int width, int height, float amount, bool lightness, float) {
    constexpr int kChannels = P::channels;
    constexpr int kFirstColour = kChannels == 4 ? 1 : 0;  // ARGB keeps alpha in front
    std::optional<vexa::PowFunc> darken, brighten;
    if (lightness) {
        const float k = darkenExponent(amount);
        darken.emplace(k, vexa::PowFunc::DEFAULT_LUT_SIZE, vexa::PowFunc::DEFAULT_LUT_INTERPOLATE);
        brighten.emplace(1.0f / k, vexa::PowFunc::DEFAULT_LUT_SIZE, vexa::PowFunc::DEFAULT_LUT_INTERPOLATE);
    }
    if (!src || !dst || height <= 0 || width <= 0) return;
    // An exponent below 1 enlarges the distance from white and so darkens; its inverse brightens.
    const vexa::PowFunc* curve = lightness ? &(amount < 0.0f ? *darken : *brighten) : nullptr;
    vexa::forEachRowOf(vexa::Rect(0, 0, width, height), [&](int y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * kChannels;
            // All three channels are read before any is written, which lets src and dst be the
            // same buffer.
            float c[3] = {src[i + kFirstColour], src[i + kFirstColour + 1], src[i + kFirstColour + 2]};
            const float e[3] = {excess(c[0]), excess(c[1]), excess(c[2])};
            if (curve) {
                float h, s, l;
                Rgb2Hsl(&h, &s, &l, c[0] - e[0], c[1] - e[1], c[2] - e[2]);
                const float el = excess(l);
                // For l up to 1 this is 1 - (1 - l)^k; above 1 the curve's argument stays at 0.
                const float l2 = (el + 1.0f) - (*curve)(1.0f - l + el);
                Hsl2Rgb(&c[0], &c[1], &c[2], h, s, l2);
                for (int k = 0; k < 3; ++k) c[k] += e[k];
            } else {
                float ex = darkenExponent(amount);
                if (!(amount < 0.0f)) ex = 1.0f / ex;
                // Adding e keeps the base from going negative, where pow would give NaN. c = 0.75
                // gives about 0.34 at amount -1 (1 - 0.25^0.3) and about 0.99 at amount 1; c = 1.5
                // gives 1.5 - 0 = 1.5.
                for (int k = 0; k < 3; ++k) c[k] = (e[k] + 1.0f) - std::pow(1.0f - c[k] + e[k], ex);
            }
            if constexpr (kChannels == 4) dst[i] = 1.0f;
            for (int k = 0; k < 3; ++k) dst[i + kFirstColour + size_t(k)] = c[k];
        }
    });
}

template void brightness<pixel_t>(const float*, float*, int, int, float, bool, float);
template void brightness<pixel_rgb_t>(const float*, float*, int, int, float, bool, float);

}  // namespace zaze

extern "C" {
void zaze_brightness_argb(const float* src, float* dst, int width, int height, float amount, bool lightness) {
    zaze::brightness<zaze::pixel_t>(src, dst, width, height, amount, lightness, 0.0f);
}
void zaze_brightness_rgb(const float* src, float* dst, int width, int height, float amount, bool lightness) {
    zaze::brightness<zaze::pixel_rgb_t>(src, dst, width, height, amount, lightness, 0.0f);
}
}
