/*
 * Looks each channel up in its own curve, blending the two nearest entries, then normalises the
 * result by the domain.
 */
#include <vexa/color/lut/LinearLUTMapper.h>

#include <algorithm>
#include <cmath>

namespace vexa {

PixelRGB<float> LinearLUTMapper::MapPixelColor(const PixelRGB<float>& c) const {
    // `size` and the table are set separately, so the smaller count bounds every index; an empty
    // table gives -1.
    const int last = std::min<long long>(size, static_cast<long long>(table.size())) - 1;
    if (last < 0) return c;
    auto channel = [&](float v, float PixelRGB<float>::*k, int ch) {
        const float x = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        const float t = x * float(last);
        const int i = std::min(int(t), last);
        const int i1 = std::min(i + 1, last);
        const float a = table[size_t(i)].*k;
        const float value = a + (table[size_t(i1)].*k - a) * (t - float(i));
        // With a domain of 0..2, a curve value of 1 comes out as 0.5.
        return (value - domainMin[ch]) * (1.0f / (domainMax[ch] - domainMin[ch]));
    };
    return {channel(c.r, &PixelRGB<float>::r, 0), channel(c.g, &PixelRGB<float>::g, 1),
            channel(c.b, &PixelRGB<float>::b, 2)};
}

void LinearLUTMapper::Update(const ColourFunction&, int32_t) {}

}  // namespace vexa
