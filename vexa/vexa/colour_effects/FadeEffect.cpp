/*
 * Turns six sliders into one colour function and lets a baked table carry it to the pixels. The
 * function runs a tone curve, then contrast, saturation and toning, the last three only when their
 * sliders ask for them. processImage maps the sliders, copies the input at Amount 0, and otherwise
 * gives the table a key, a factory for the function and the blend. The steps are therefore
 * prepared only when the key calls for a refill.
 */
#include <vexa/colour_effects/FadeEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <vexa/colour_effects/HslColour.h>
#include <vexa/imaging/PowFunc.h>
#include <vexa/tone_effects/CurveEffect.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAFadeEffect";
const char kAmount[] = "Amount";
const char kFade[] = "Fade";
const char kContrast[] = "Contrast";
const char kSaturation[] = "Saturation";
const char kToningRange[] = "ToningRange";
const char kToningHue[] = "ToningHue";
const char kToningSaturation[] = "ToningSaturation";

// Corrects by one turn at most, so t must lie in [-1, 2]. A result of exactly 1 may stay, since
// hueToChannel gives p at 1 as it does at 0.
float wrapTurn(float t) {
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    return t;
}

struct FadeSteps {
    std::vector<float> curve;
    std::shared_ptr<const PowFunc> power;  // the contrast step, when chosen
    bool saturation = false;
    bool toning = false;
    float S = 1.0f, R = 0.0f, T = 0.0f, H = 0.0f;

    // An S-curve about 0.5, for which power must be set. The part of x outside [0, 1] is set aside
    // as e and added back: with exponent 2, 0.25 becomes 0.125, 0.75 becomes 0.875, and 1.2 stays
    // 1.2 because its inner part is 1.
    void contrast(float& x) const {
        const float e = x > 1.0f ? x - 1.0f : std::min(x, 0.0f);
        const float a = x - e;
        const PowFunc& P = *power;
        x = a < 0.5f ? 0.5f * P(2.0f * a) + e : (1.0f + e) - 0.5f * P(2.0f - 2.0f * a);
    }

    // Scales each channel's distance from the luma: S = 0 gives grey, 1 keeps the colour, 2
    // doubles the distance. The clamp ends whatever contrast carried past [0, 1].
    void saturate(PixelRGB<float>& c) const {
        const float Y = 0.114f * c.b + (0.299f * c.r + 0.587f * c.g);
        c.r = std::clamp((c.r - Y) * S + Y, 0.0f, 1.0f);
        c.g = std::clamp((c.g - Y) * S + Y, 0.0f, 1.0f);
        c.b = std::clamp((c.b - Y) * S + Y, 0.0f, 1.0f);
    }

    // Towards the HSL colour of hue H at each colour's lightness, most at black, none from a
    // luma of R up; the luma of the colour is kept.
    void tone(PixelRGB<float>& c) const {
        const float r = std::clamp(c.r, 0.0f, 1.0f), g = std::clamp(c.g, 0.0f, 1.0f), b = std::clamp(c.b, 0.0f, 1.0f);
        const float mn = std::min({r, g, b}), mx = std::max({r, g, b});
        const float L = 0.5f * (mn + mx);
        const float Y = (0.114f * b + 0.299f * r) + 0.587f * g;
        // q and p are the upper and lower ends of the HSL ramp and always add up to 2L. For L =
        // 0.25 and T = 0.5, q is 0.375 and p is 0.125.
        const float q = L < 0.5f ? L * (1.0f + T) : L + T - L * T;
        const float p = (mn + mx) - q;
        float tr = H + 0.33333334f;
        if (tr < 0.0f) tr += 1.0f;
        if (tr > 1.0f) tr -= 1.0f;
        const float tg = wrapTurn(H);
        float tb = H - 0.33333334f;
        if (tb < 0.0f) tb = H + 0.6666666f;
        if (tb > 1.0f) tb -= 1.0f;
        const float target[3] = {hsl::hueToChannel(p, q, tr), hsl::hueToChannel(p, q, tg), hsl::hueToChannel(p, q, tb)};
        // R must be above 0 here, which the toning flag ensures. With R = 0.5, a luma of 0.125
        // gives a weight of 0.75.
        const float w = std::clamp(1.0f - Y / R, 0.0f, 1.0f);
        const float u[3] = {(target[0] - r) * w + r, (target[1] - g) * w + g, (target[2] - b) * w + b};
        // Only the chroma of the mixed colour is taken; the way back uses Y from before the mix,
        // which is what holds the luma. Each row of weights sums to 0, so a grey has no chroma.
        const float Cb = (-0.3313f * u[1] - 0.1687f * u[0]) + 0.5f * u[2];
        const float Cr = (-0.4187f * u[1] + 0.5f * u[0]) - 0.0813f * u[2];
        c = {1.402f * Cr + Y, (-0.34414f * Cb + Y) - 0.71414f * Cr, 1.772f * Cb + Y};
    }

    PixelRGB<float> operator()(const PixelRGB<float>& x) const {
        PixelRGB<float> c = {CurveEffect::ApplyTable(curve, x.r), CurveEffect::ApplyTable(curve, x.g),
                             CurveEffect::ApplyTable(curve, x.b)};
        if (power) {
            contrast(c.r);
            contrast(c.g);
            contrast(c.b);
        }
        if (saturation) saturate(c);
        if (toning) tone(c);
        return c;
    }
};

}  // namespace

const EffectDescription& FadeEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{kAmount, 0, 100, 0},
                                      {kFade, 0, 100, 0},
                                      {kContrast, -100, 100, 20},
                                      {kSaturation, -100, 100, -20},
                                      {kToningRange, 0, 100, 0},
                                      {kToningHue, 0, 360, 0},
                                      {kToningSaturation, 0, 100, 50}}};
    return d;
}

std::vector<PointF> FadeEffect::curvePoints(float F) {
    // 0.815 is 1 - 0.185, so the first point slides along the straight line from (0, 0.185) to (1,
    // 1). At F = 0.25 the points are (0.25, 0.389), (0.55, 0.534), (0.75, 0.804) and (1, 1), with
    // x still rising.
    const float F2 = F * 0.815f;
    return {{F, 0.185f + F2}, {0.3f + F, 0.33f + F2}, {0.5f + F, 0.6f + F2}, {1.0f, 1.0f}};
}

bool FadeEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    auto map = [this](const char* name, float lo, float mid, float hi) {
        return parameters.mapped(name, lo, hi, mid);
    };
    const float A = map(kAmount, 0.0f, 0.5f, 1.0f);
    const float F = map(kFade, 0.0f, 0.125f, 0.25f);
    const float C = map(kContrast, -1.0f, 0.0f, 1.0f);
    const float S = map(kSaturation, 0.0f, 1.0f, 2.0f);
    const float R = map(kToningRange, 0.0f, 0.5f, 1.0f);
    const float H = map(kToningHue, 0.0f, 0.5f, 1.0f);
    const float T = map(kToningSaturation, 0.0f, 0.375f, 0.75f);

    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    if (A == 0.0f) {
        // memcpy may not be given overlapping buffers, so an output that is the input is left
        // alone.
        if (count && ctx.output->data() != ctx.input->data())
            std::memcpy(ctx.output->data(), ctx.input->data(), count * sizeof(PixelRGB<float>));
        return true;
    }
    // The curve and the steps matter only to a refill, so they are made only for one.
    auto makeFunction = [=]() -> BakedColourTable::ColourFunction {
        auto steps = std::make_shared<FadeSteps>();
        steps->curve = CurveEffect::CreatePreparedSplineCurve(curvePoints(F), 10000, 1.0f);
        // Opposite settings get reciprocal exponents, 2 at C = 1 and 0.5 at C = -1, so their
        // curves undo each other.
        if (C != 0.0f)
            steps->power = std::make_shared<const PowFunc>(C > 0.0f ? std::fabs(C) + 1.0f : 1.0f / (std::fabs(C) + 1.0f),
                                                           PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
        steps->saturation = S != 1.0f;
        steps->toning = T > 0.0f && R > 0.0f;
        steps->S = S;
        steps->R = R;
        steps->T = T;
        steps->H = H;
        return [steps](const PixelRGB<float>& c) { return (*steps)(c); };
    };
    // Each value that shapes the function must be in this key, or changing it would leave the old
    // table in use. The count matches the 6 in the table's declaration.
    table.apply({H, T, R, S, C, F}, makeFunction, ctx.input->data(), ctx.output->data(), count,
                {ColourCombination::ClampedAmountBlend, A, nullptr});
    return true;
}

}  // namespace vexa
