/*
 * Turns a picture to hue-weighted grey through a baked colour table. processImage maps twelve
 * sliders into two hue lists, keys the table on those values and hands it a factory for the
 * function to bake. That function, monochrome, first moves a colour's luma by the lightness list,
 * then scales its chroma by the saturation list. The lists are held by shared pointer, so they
 * live as long as a function that reads them.
 */
#include <vexa/colour_effects/BWChannelsEffect.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <vexa/colour_effects/HslColour.h>
#include <vexa/imaging/Exposure.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXABWChannelsEffect";

// `minimum` is the slider's lower end; the other three are the values the slider is mapped to at
// its minimum, centre and maximum.
struct Control {
    const char* name;
    float minimum, atMin, atCentre, atMax;
};
// In the order of the parameter list: saturations first, then lightnesses.
const Control kControls[12] = {
    {"sRed", 0, 0, 1, 2},        {"sYellow", 0, 0, 1, 2},   {"sGreen", 0, 0, 1, 2},    {"sCyan", 0, 0, 1, 2.4f},
    {"sBlue", 0, 0, 1, 2.4f},    {"sViolet", 0, 0, 1, 2.4f}, {"lRed", -100, -0.8f, 1, 2}, {"lYellow", -100, 0, 1, 1.7f},
    {"lGreen", -100, -0.5f, 1, 2.5f}, {"lCyan", -100, -0.5f, 1, 2.5f}, {"lBlue", -100, -0.8f, 1, 4},
    {"lViolet", -100, 0, 1, 2},
};

// Lt and St: the six hue centres, the seventh repeating red to close the circle.
struct HueLists {
    std::array<float, 7> lightness, saturation;
};

// `chroma` is the saturation factor for a colour whose HSL form is not finite: such a colour skips
// both lists and keeps its clamped channels.
PixelRGB<float> monochrome(const HueLists& t, float chroma, const PixelRGB<float>& in) {
    const float r = std::clamp(in.r, 0.0f, 1.0f), g = std::clamp(in.g, 0.0f, 1.0f), b = std::clamp(in.b, 0.0f, 1.0f);
    const auto [H, S, L] = hsl::fromRgb(r, g, b);
    float r2 = r, g2 = g, b2 = b, k = chroma;
    if (std::isfinite(H) && std::isfinite(S) && std::isfinite(L)) {
        // Hue becomes a sector and a fraction: H = 0.25 gives p = 1.5, so i = 1, f = 0.5 and a
        // blend halfway from yellow to green. H = 1 gives i = j = 6, the repeated red.
        const float p = 6.0f * H;
        const int i = std::clamp(int(p), 0, 6);
        const float f = p - std::floor(p);
        const int j = i <= 5 ? i + 1 : 6;
        const float lw = t.lightness[size_t(i)] + (t.lightness[size_t(j)] - t.lightness[size_t(i)]) * f;
        // Acts most on strongly coloured mid-tones, not at all on greys, black or white.
        const float N = 1.0f + (0.2f - 0.4f * std::fabs(0.5f - L)) * S * (lw - 1.0f);
        const float Y = luma(r, g, b);
        const float Cb = -0.1687f * r - 0.3313f * g + 0.5f * b;
        const float Cr = 0.5f * r - 0.4187f * g - 0.0813f * b;
        // Only the luma is exposed; Cb and Cr come from the unexposed colour. N enters squared, so
        // N = 1.2 asks for a factor of 1.44.
        const float Y2 = apply_exposure(Y, N * N, N < 1.0f ? 0.8f : 1.0f, 0.5f);
        r2 = std::clamp(Y2 + 1.402f * Cr, 0.0f, 1.0f);
        g2 = std::clamp(Y2 - 0.34414f * Cb - 0.71414f * Cr, 0.0f, 1.0f);
        b2 = std::clamp(Y2 + 1.772f * Cb, 0.0f, 1.0f);
        const auto& St = t.saturation;
        // The two sectors that touch yellow bend the blend; the extra term is 0 at f = 0, so the
        // centres keep their own values. With St[0] = 1, St[1] = 0 and f = 0.5, k is 0.5 + 0.25 /
        // 0.6, about 0.92. The denominators stay at 0.1 or more.
        if (i == 0)
            k = St[0] * (1.0f - f) + St[1] * f + f * (1.0f - f) * (St[0] - St[1]) / (1.1f - f);
        else if (i == 1)
            k = St[1] * (1.0f - f) + St[2] * f + f * (1.0f - f) * (St[2] - St[1]) / (f + 0.1f);
        else
            k = St[size_t(i)] + (St[size_t(j)] - St[size_t(i)]) * f;
    }
    // Measured again because the clamps above can shift the luma. With k = 0 both differences
    // vanish and all three channels equal Y2.
    const float Y2 = luma(r2, g2, b2);
    const float Cb2 = 0.565f * k * (b2 - Y2);
    const float Cr2 = 0.713f * k * (r2 - Y2);
    return {std::clamp(Y2 + 1.403f * Cr2, 0.0f, 1.0f), std::clamp(Y2 - 0.344f * Cb2 - 0.714f * Cr2, 0.0f, 1.0f),
            std::clamp(Y2 + 1.77f * Cb2, 0.0f, 1.0f)};
}

}  // namespace

const EffectDescription& BWChannelsEffect::description() {
    // Its look on the sweep's pictures: up to 1.02 times the input's top (Oxford_Church.hdr).
    static const EffectDescription d{kIdentifier, 1, [] {
                                         std::vector<SliderRow> rows;
                                         for (const Control& c : kControls) rows.push_back({c.name, c.minimum, 100, 0});
                                         return rows;
                                     }(),
                                     OutputBound{.headroom = 1.15f}};
    return d;
}

bool BWChannelsEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    float mapped[12];
    for (int n = 0; n < 12; ++n) {
        const Control& c = kControls[n];
        // The arguments run minimum, maximum, centre, unlike the fields of Control.
        mapped[n] = parameters.mapped(c.name, c.atMin, c.atMax, c.atCentre);
    }
    auto lists = std::make_shared<HueLists>();
    for (int n = 0; n < 6; ++n) {
        lists->saturation[size_t(n)] = mapped[n];
        lists->lightness[size_t(n)] = mapped[6 + n];
    }
    // The violet to red sector (i = 5, j = 6) reads this seventh entry; left at 0 it would fade
    // towards 0 instead of red's value.
    lists->saturation[6] = mapped[0];
    lists->lightness[6] = mapped[6];
    // The key: lightnesses first, then saturations.
    std::vector<float> key(mapped + 6, mapped + 12);
    key.insert(key.end(), mapped, mapped + 6);
    auto makeFunction = [lists]() -> BakedColourTable::ColourFunction {
        return [lists](const PixelRGB<float>& c) { return monochrome(*lists, 1.0f, c); };
    };
    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    table.apply(key, makeFunction, ctx.input->data(), ctx.output->data(), count,
                {ColourCombination::OverflowLookup, 1.0f, nullptr});
    return true;
}

}  // namespace vexa
