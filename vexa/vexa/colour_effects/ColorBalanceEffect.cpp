/*
 * Shifts the colour balance of shadows, midtones and highlights with a black point, a white point
 * and a gamma per channel. levels derives these from the nine sliders; processImage keys the table
 * on them and bakes a function that converts to sRGB, stretches and bends each channel, and
 * converts back. With all sliders at 0 the input is copied and neither levels nor the table is
 * used.
 */
#include <vexa/colour_effects/ColorBalanceEffect.h>

#include <algorithm>
#include <cmath>

#include <lcms2.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/core/AffineTransform.h>
#include <vexa/core/ChannelSteps.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAColorBalanceEffect";
const char* const kShadows[] = {"SRed", "SGreen", "SBlue"};
const char* const kHighlights[] = {"HRed", "HGreen", "HBlue"};
const char* const kMidtones[] = {"MRed", "MGreen", "MBlue"};

constexpr float kSmallest = 1.1754944e-38f;

// The part two values have in common: 0.3 for 0.3 and 0.5, and 0 when the signs differ or one is
// 0.
float shared(float a, float b) {
    if (a > 0 && b > 0) return std::min(a, b);
    if (a < 0 && b < 0) return std::max(a, b);
    return 0.0f;
}

// Values of the same sign do not add up, the stronger one wins; otherwise they are summed and may
// cancel.
float merge(float x, float y) {
    if (x > 0 && y > 0) return std::max(x, y);
    if (x < 0 && y < 0) return std::min(x, y);
    return x + y;
}

float slider(const std::vector<Parameter>& list, const char* name) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : 0.0f;
}

}  // namespace

float ShadowsPosTransform(float x) { return std::pow(x, 0.6666667f); }
// The factor is 1 / 156, which brings x = 1 to 1; between 0 and 100 / 256 the result is negative.
float ShadowsNegTransform(float x) { return (x * -100.0f + x * x * 256.0f) * 0.0064102565f; }
float MidtonesPosTransform(float x) { return x == 0.0f ? 0.0f : std::sqrt(x); }
float MidtonesNegTransform(float x) { return x * x; }
float HighlightsPosTransform(float x) { return 1.4f * std::pow(x, 0.6666667f); }
float HighlightsNegTransform(float x) { return std::pow(x, 1.5f); }

// Sliders come in as raw values in red, green, blue order. Only differences between channels
// count: equal values in all three cancel out within a tonal range.
ColorBalanceEffect::Levels ColorBalanceEffect::levels(const float shadows[3], const float midtones[3],
                                                      const float highlights[3]) {
    Levels l;
    float b[3], w[3];
    {
        float P[3], N[3], Ph[3], Nh[3];
        for (int c = 0; c < 3; ++c) {
            P[c] = shadows[c] > 0 ? shadows[c] * kOneOver255 : 0.0f;
            N[c] = shadows[c] <= 0 ? -shadows[c] * kOneOver255 : 0.0f;
            Ph[c] = highlights[c] > 0 ? highlights[c] * kOneOver255 : 0.0f;
            Nh[c] = highlights[c] <= 0 ? -highlights[c] * kOneOver255 : 0.0f;
        }
        // Shadow red at 51 gives P = 0.2 and black points (0, 0.2, 0.2): green and blue darken, so
        // shadows turn red. At -51 it is (0.2, 0, 0). Highlight red at 51 gives w = (0.2, 0, 0), a
        // white point of 0.8 for red alone.
        for (int c = 0; c < 3; ++c) {
            const int o1 = (c + 1) % 3, o2 = (c + 2) % 3;
            // A positive shadow value lifts the other two black points; a negative one its own.
            b[c] = std::max(P[o1] - std::min(P[c], P[o1]), P[o2] - std::min(P[c], P[o2])) + N[c];
            // A positive highlight value lowers its own white point; a negative one the other two.
            w[c] = std::max({0.0f, Nh[o1] - Nh[c], Nh[o2] - Nh[c]}) + Ph[c];
        }
    }
    // Taking off the smallest shift leaves at least one channel with its black point at 0 and one
    // with its white point at 1.
    const float bMin = std::min({b[0], b[1], b[2]}), wMin = std::min({w[0], w[1], w[2]});
    for (int c = 0; c < 3; ++c) {
        l.lo[c] = b[c] - bMin;
        l.hi[c] = (1.0f - w[c]) + wMin;
        // Crossed points collapse onto the white point, which the baked function treats as a step.
        // The subtracted amount is far too small to show at ordinary values of hi.
        if (l.lo[c] >= l.hi[c]) l.lo[c] = l.hi[c] - kSmallest;
    }

    float m[3];
    // Midtones count in whole slider steps, so 12.7 acts as 12. The part common to all three is
    // then removed: (0.3, 0.5, 0.8) becomes (0, 0.2, 0.5).
    for (int c = 0; c < 3; ++c) m[c] = float(std::trunc(midtones[c])) * 0.01f;
    if (m[0] > 0 && m[1] > 0 && m[2] > 0) {
        const float least = std::min({m[0], m[1], m[2]});
        for (float& v : m) v -= least;
    } else if (m[0] < 0 && m[1] < 0 && m[2] < 0) {
        const float nearest = std::max({m[0], m[1], m[2]});
        for (float& v : m) v -= nearest;
    }
    for (int c = 0; c < 3; ++c) {
        const int o1 = (c + 1) % 3, o2 = (c + 2) % 3;
        // A channel is pushed by its own slider and, the opposite way, by what the others do not
        // share with it. Midtone red at 100 alone gives e = 1 for red and -1 for green and blue.
        const float e = m[c] + merge(-(m[o1] - shared(m[c], m[o1])), -(m[o2] - shared(m[c], m[o2])));
        // e = 1 gives U = 141 and a gamma of about 0.71, which lightens; e = -1 gives 70 and about
        // 1.43. With sliders within 100 of 0, e stays within 2 and U within 50 to 198, so the
        // division is sound.
        const float U = float(int(std::pow(1.41f, e) * 100.0f));
        l.gamma[c] = 100.0f / U;
        l.midtone[c] = U * 0.01f > 1.0f ? 0.7f - 0.002f * U : (U * 0.01f == 1.0f ? 0.5f : 1.1666667f - 0.006666667f * U);
    }
    return l;
}

ColorBalanceEffect::ColorBalanceEffect()
    : toSRgb(createKelvraSRgbTransformFloat()), fromSRgb(createSRgbKelvraTransformFloat()) {}

ColorBalanceEffect::~ColorBalanceEffect() {
    if (toSRgb) cmsDeleteTransform(toSRgb);
    if (fromSRgb) cmsDeleteTransform(fromSRgb);
}

const EffectDescription& ColorBalanceEffect::description() {
    // Its look on the sweep's pictures: 0.34 % specks (Oxford_Church.hdr).
    static const EffectDescription d{kIdentifier, 1, [] {
                                         std::vector<SliderRow> rows;
                                         for (const auto* names : {kShadows, kMidtones, kHighlights})
                                             for (int c = 0; c < 3; ++c) rows.push_back({names[c], -100, 100, 0});
                                         return rows;
                                     }(),
                                     OutputBound{.specks = 0.006f}};
    return d;
}

bool ColorBalanceEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    float s[3], m[3], h[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = slider(parameters, kShadows[c]);
        h[c] = slider(parameters, kHighlights[c]);
    }
    for (int c = 0; c < 3; ++c) m[c] = slider(parameters, kMidtones[c]);
    // At its defaults the balance changes nothing; its colour table would still clip HDR light
    // and out-of-gamut colours and round the rest to the table's steps (0.22 on a merged night
    // scene, 0.01 on a photograph).
    if (std::all_of(s, s + 3, [](float v) { return v == 0.0f; }) && std::all_of(m, m + 3, [](float v) { return v == 0.0f; }) &&
        std::all_of(h, h + 3, [](float v) { return v == 0.0f; })) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const Levels l = levels(s, m, h);
    std::vector<float> key;
    // gamma is left out because midtone already stands for it: both follow from U, and different U
    // give different midtones.
    for (int c = 0; c < 3; ++c) key.insert(key.end(), {l.midtone[c], l.lo[c], l.hi[c]});

    // Copies of the handles, so the baked function does not capture `this`; they still have to be
    // alive when it runs.
    const cmsHTRANSFORM to = toSRgb, from = fromSRgb;
    const size_t count = size_t(std::max(ctx.input->width(), 0)) * size_t(std::max(ctx.input->height(), 0));
    table.apply(
        key,
        [l, to, from] {
            return [l, to, from](const PixelRGB<float>& p) {
                PixelRGB<float> x = p;
                if (to) cmsDoTransform(to, &p, &x, 1);
                float v[3] = {x.r, x.g, x.b};
                for (int c = 0; c < 3; ++c) {
                    // Tested first because the stretch below divides by hi - lo; a channel without
                    // range becomes a threshold at hi.
                    if (nearlyEqual(l.lo[c], l.hi[c])) {
                        v[c] = v[c] < l.hi[c] ? 0.0f : 1.0f;
                        continue;
                    }
                    // With lo = 0.2 and hi = 1, 0.6 becomes 0.5, and a gamma of 0.71 then lifts it
                    // to about 0.61. The clamp comes before the power so that its base lies within
                    // 0 to 1.
                    v[c] = (std::min(std::max(v[c], l.lo[c]), l.hi[c]) - l.lo[c]) * (1.0f / (l.hi[c] - l.lo[c]));
                    if (!nearlyEqual(l.gamma[c], 1.0f)) v[c] = std::pow(v[c], l.gamma[c]);
                }
                PixelRGB<float> out{v[0], v[1], v[2]};
                if (from) cmsDoTransform(from, v, &out, 1);
                return out;
            };
        },
        ctx.input->data(), ctx.output->data(), count);
    return true;
}

}  // namespace vexa
