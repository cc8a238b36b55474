#include <vexa/colour_effects/ChannelsEffect.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAChannelsEffect";
const char* const kRanges[8] = {"Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"};
// Hue in degrees where each range's control applies alone, and its boundary towards the next
// range where the two are averaged; the last row closes the circle on Red.
const float kCentre[9] = {0, 39, 54, 90, 167, 217, 285, 324, 360};
const float kBoundary[9] = {30, 50, 69, 141, 194, 269, 308, 334, 361};

constexpr int kHueSteps = 65536;

struct Group {
    char prefix;
    float atMin, atCentre, atMax;
};
const Group kGroups[3] = {{'h', -1.0f, 0.0f, 1.0f}, {'s', 0.0f, 1.0f, 2.0f}, {'l', 0.0f, 1.0f, 1.75f}};

// The eight values of one group, blended along the hue circle into a table indexed by hue.
std::vector<float> hueTable(const float* values) {
    float a[10];
    std::copy(values, values + 8, a);
    a[8] = a[9] = a[0];
    float x[18], y[18];
    for (int r = 0; r < 9; ++r) {
        x[2 * r] = kCentre[r];
        y[2 * r] = a[r];
        x[2 * r + 1] = kBoundary[r];
        y[2 * r + 1] = (a[r] + a[r + 1]) / 2.0f;
    }
    std::vector<float> table(kHueSteps);
    int d = 1;
    for (int n = 0; n < kHueSteps; ++n) {
        const float q = float(n) * 0.00549324788f;
        while (d < 17 && !(q < x[d])) ++d;
        table[size_t(n)] = y[d - 1] + (y[d] - y[d - 1]) * (q - x[d - 1]) / (x[d] - x[d - 1]);
    }
    return table;
}

struct HueTables {
    std::vector<float> hue, saturation, lightness;
};

PixelRGB<float> adjust(const HueTables& t, const PixelRGB<float>& c) {
    float h, s, i;
    Rgb2Hsi(&h, &s, &i, c.r, c.g, c.b);
    if (!std::isfinite(h) || !std::isfinite(s) || !std::isfinite(i)) return c;
    const size_t n = size_t(std::clamp(int(h * 182.041672f), 0, kHueSteps - 1));
    const float h2 = h + 30.0f * t.hue[n];
    const float s2 = s * t.saturation[n];
    const float i4 = i * i * i * i;
    // Greys and whites are left alone; strong colours move most.
    const float m = std::sqrt(s) * (t.lightness[n] - 1.0f) * (1.0f - i4);
    const bool brighten = 1.0f + m > 1.0f;
    const float k = brighten ? 1.0f + 0.25f * m : 1.0f + 0.4f * m;
    const float i2 = apply_exposure(i, k, brighten ? 1.0f : 0.9f, 0.5f);
    PixelRGB<float> o;
    Hsi2Rgb(&o.r, &o.g, &o.b, h2, s2, i2);
    return {std::clamp(o.r, 0.0f, 1.0f), std::clamp(o.g, 0.0f, 1.0f), std::clamp(o.b, 0.0f, 1.0f)};
}

}  // namespace

const EffectDescription& ChannelsEffect::description() {
    // The rows point into these names, built once with the description.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Group& g : kGroups)
            for (const char* range : kRanges) out.push_back(std::string(1, g.prefix) + range);
        return out;
    }();
    static const EffectDescription d{kIdentifier, [] {
                                         std::vector<SliderRow> rows;
                                         for (const std::string& n : names) rows.push_back({n.c_str(), -100, 100, 0});
                                         return rows;
                                     }()};
    return d;
}

bool ChannelsEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    std::vector<float> key;
    key.reserve(24);
    for (const Group& g : kGroups)
        for (const char* range : kRanges)
            key.push_back(parameters.mapped(std::string(1, g.prefix) + range, g.atMin, g.atMax, g.atCentre));
    // The hue tables only matter to a refill, so they are built only for one.
    auto makeFunction = [&key]() -> BakedColourTable::ColourFunction {
        auto tables = std::make_shared<const HueTables>(
            HueTables{hueTable(key.data()), hueTable(key.data() + 8), hueTable(key.data() + 16)});
        return [tables](const PixelRGB<float>& c) { return adjust(*tables, c); };
    };
    const size_t count = size_t(std::max(ctx.input->width(), 0)) * size_t(std::max(ctx.input->height(), 0));
    table.apply(key, makeFunction, ctx.input->data(), ctx.output->data(), count);
    return true;
}

}  // namespace vexa
