/*
 * Strengthens the contrast between a chosen hue and its opposite by brightening colours near the
 * one and darkening those near the other. hueMultiplier turns a colour's hue, saturation and
 * lightness into an exposure factor; colourFunction applies it, tames overshoot, raises the chroma
 * and adds brightness and contrast. processImage bakes colourFunction into a table, rebuilt when
 * one of its four parameters changes, and reads the pixels through it.
 */
#include <vexa/tone_effects/ContrastColorRangeEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/color/lut/TetrahedralLUTMapper.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

// Strongest brightening and darkening factors at hues 0, 60, 120, 180, 240 and 300 degrees;
// hueMultiplier interpolates between neighbours.
const float channel_limit_pos[6] = {1.8f, 1.4f, 1.7f, 1.8f, 2.0f, 1.8f};
const float channel_limit_neg[6] = {0.28f, 0.45f, 0.35f, 0.35f, 0.28f, 0.45f};

namespace {

const char kIdentifier[] = "VEXAContrastColorRangeEffect";
const char kHue[] = "Hue";
const char kColorContrast[] = "Color Contrast";
const char kBrightness[] = "Brightness";
const char kContrast[] = "Contrast";

constexpr float kTop = 1.0039176f;
constexpr float kTopSum = 3.0117526f;

// The shorter way round for hues in [0, 360]: 350 and 10 differ by 340, which becomes 20.
float circularDistance(float a, float b) {
    const float d = std::fabs(a - b);
    return d > 180.0f ? 360.0f - d : d;
}

// Piecewise linear through (0, 1), (50, mid), (100, top).
float throughMiddle(float s, float mid, float top) {
    return s < 50.0f ? 1.0f + (mid - 1.0f) * s / 50.0f : mid + (top - mid) * (s - 50.0f) / 50.0f;
}

}  // namespace

// -1000 lies outside every slider's range, so the first comparison builds the table.
ContrastColorRangeEffect::ContrastColorRangeEffect() : lutParams(4, -1000.0f) {
    lutMapper = std::make_shared<TetrahedralLUTMapper>();
    lutMapper->resize(lutSize);
    locks = std::make_unique<Locks>();
}

ContrastColorRangeEffect::~ContrastColorRangeEffect() = default;

const EffectDescription& ContrastColorRangeEffect::description() {
    // Its look on the sweep's pictures: up to 1.04 times the input's top (IMG_0960.JPG).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kHue, 0, 360, 0},
                                      {kColorContrast, 0, 100, 0},
                                      {kBrightness, -100, 100, 0},
                                      {kContrast, -100, 100, 0}},
                                     OutputBound{.headroom = 1.15f}};
    return d;
}

void ContrastColorRangeEffect::exposure(const PixelRGB<float>* in, PixelRGB<float>* out, int width, int height,
                                        float factor, float scale, float pivot) const {
    // Each output pixel depends on the input pixel at the same index alone, so in and out may be
    // one buffer.
    forEachPixel(width, height, [&](size_t i) {
        out[i] = {apply_exposure(in[i].r, factor, scale, pivot), apply_exposure(in[i].g, factor, scale, pivot),
                  apply_exposure(in[i].b, factor, scale, pivot)};
    });
}

float ContrastColorRangeEffect::hueMultiplier(float H, float S, float L, int h, float s, float& q) {
    const float hue = float(h), opposite = h + 180 < 360 ? float(h + 180) : float(h - 180);
    const float d = circularDistance(H, hue), dOpp = circularDistance(H, opposite);
    // 1 at the chosen hue, 0 at 90 degrees from it and -1 at the opposite hue.
    const float w = dOpp <= 90.0f ? dOpp / 90.0f - 1.0f : (d <= 90.0f ? 1.0f - d / 90.0f : 0.0f);
    const float sector = std::floor(H / 60.0f);
    const float phi = H / 60.0f - sector;
    // The wrap sends a hue of 360, sector 6, back to entry 0, and keeps the index valid for a
    // negative sector too.
    const int i0 = ((int(sector) % 6) + 6) % 6, i1 = (i0 + 1) % 6;
    const float P = channel_limit_pos[i0] * (1.0f - phi) + channel_limit_pos[i1] * phi;
    const float N = channel_limit_neg[i0] * (1.0f - phi) + channel_limit_neg[i1] * phi;
    const float Ps = 1.0f + (P - 1.0f) * s / 100.0f, Ns = 1.0f + (N - 1.0f) * s / 100.0f;
    // w picks a point between the darkening limit Ns and the brightening limit Ps. Greys, black
    // and white have a zero weight in front and keep m = 1.
    float m = 1.0f + S * (1.0f - 2.0f * std::fabs(L - 0.5f)) * ((Ns - 1.0f) + (w + 1.0f) / 2.0f * (Ps - Ns));
    q = m < 1.0f ? 0.8f : 1.0f;
    // These steps widen the gap between the two sides. Pure red with h = 0 and s = 100 has m =
    // 1.8, squared 3.24, and 5.832 after the power; with h = 180 it goes from 0.28 to 0.196 and
    // then about 0.087.
    if (m > 1.0f) m = m * m;
    if (m < 0.5f) m = 0.7f * m;
    if (s > 50.0f) m = std::pow(m, 1.5f);
    return m;
}

PixelRGB<float> ContrastColorRangeEffect::colourFunction(PixelRGB<float> p, int h, float s, float b, float k) {
    float R = std::clamp(p.r, 0.0f, 1.0f), G = std::clamp(p.g, 0.0f, 1.0f), B = std::clamp(p.b, 0.0f, 1.0f);
    float H, S, L;
    Rgb2Hsl(&H, &S, &L, R, G, B);
    // A colour whose hue, saturation or lightness is not finite skips to the final clamp,
    // brightness and contrast.
    if (std::isfinite(H / 360.0f) && std::isfinite(S) && std::isfinite(L)) {
        float q;
        const float m = hueMultiplier(H, S, L, h, s, q);
        R = apply_exposure(R, m, q, 0.5f);
        G = apply_exposure(G, m, q, 0.5f);
        B = apply_exposure(B, m, q, 0.5f);

        const float M = std::max({R, G, B});
        if (M > kTop) {
            const float sum = R + G + B;
            if (sum >= kTopSum) {
                R = G = B = 1.0f;
            } else {
                // Pulls the channels towards their mean so that the largest lands on kTop while
                // the sum stays the same, before the clamp. (1.5, 0.6, 0.3) has kappa = 0.291 and
                // becomes about (1.004, 0.742, 0.654). The divisor is positive because M is above
                // kTop and the sum below kTopSum.
                const float kappa = (kTopSum - sum) / (3.0f * M - sum);
                auto pull = [&](float c) { return std::clamp(c * kappa + kTop - M * kappa, 0.0f, 1.0f); };
                R = pull(R);
                G = pull(G);
                B = pull(B);
            }
        }
        const float Y = luma(R, G, B);
        // The chroma grows by up to half at s = 100 while Y is carried over.
        const float g = 1.0f + 0.005f * s;
        const float Cr = 0.713f * g * (R - Y), Cb = 0.565f * g * (B - Y);
        R = Y + 1.403f * Cr;
        G = Y - 0.344f * Cb - 0.714f * Cr;
        B = Y + 1.77f * Cb;

        const float e = throughMiddle(s, 1.0125f, 1.025f);
        R = apply_exposure(R, e, 0.9f, 0.5f);
        G = apply_exposure(G, e, 0.9f, 0.5f);
        B = apply_exposure(B, e, 0.9f, 0.5f);
        // Contrast around 0.5 that grows with s: 1.0425 at 25, 1.085 at 50 and 1.17 at 100.
        const float t = throughMiddle(s, 1.085f, 1.17f);
        R = (R - 0.5f) * t + 0.5f;
        G = (G - 0.5f) * t + 0.5f;
        B = (B - 0.5f) * t + 0.5f;
    }
    R = std::clamp(R, 0.0f, 1.0f);
    G = std::clamp(G, 0.0f, 1.0f);
    B = std::clamp(B, 0.0f, 1.0f);
    // Exactly 1 is the neutral setting, and skipping it leaves the channels untouched.
    if (b != 1.0f) {
        R = apply_exposure(R, b, 0.9f, 0.5f);
        G = apply_exposure(G, b, 0.9f, 0.5f);
        B = apply_exposure(B, b, 0.9f, 0.5f);
    }
    if (k != 1.0f) {
        R = std::clamp((R - 0.5f) * k + 0.5f, 0.0f, 1.0f);
        G = std::clamp((G - 0.5f) * k + 0.5f, 0.0f, 1.0f);
        B = std::clamp((B - 0.5f) * k + 0.5f, 0.0f, 1.0f);
    }
    return {R, G, B};
}

bool ContrastColorRangeEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const Parameter* hue = Parameters::get(parameters, kHue);
    const Parameter* strength = Parameters::get(parameters, kColorContrast);
    // Rounded to a whole degree, so 12.6 and 13.2 both become 13 and share a table.
    const int h = int(std::floor((hue ? hue->value : 0.0f) + 0.5f));
    const float s = strength ? strength->value : 0.0f;
    const float b = parameters.mapped(kBrightness, 0.9f, 1.1f, 1.0f);
    const float k = parameters.mapped(kContrast, 0.775f, 1.345f, 1.0f);
    const ImageData& input = *ctx.input;
    auto copy = [&] {
        if (ctx.output.get() != ctx.input.get())
            std::memcpy(ctx.output->data(), input.data(), size_t(std::min(input.sizeInBytes(), ctx.output->sizeInBytes())));
        return true;
    };
    // Color Contrast is the master control: at 0 the input is copied whatever the hue, brightness
    // and contrast are.
    if (s == 0.0f || !lutMapper) return copy();

    // Taken before paramLock and held to the end, so a call that finds its parameters already
    // recorded also finds their table built, and no rebuild happens while pixels are read. Any new
    // code taking both locks must keep this order.
    std::lock_guard lutLock(locks->lutLock);
    bool changed = false;
    {
        std::lock_guard paramLock(locks->paramLock);
        const std::vector<float> now = {float(h), s, b, k};
        if (now != lutParams) {
            lutParams = now;
            changed = true;
        }
    }
    if (changed) {
        lutMapper->Update([h, s, b, k](const PixelRGB<float>& c) { return colourFunction(c, h, s, b, k); }, lutSize);
        ++builds_;
    }
    const PixelRGB<float>* in = input.data();
    PixelRGB<float>* out = ctx.output->data();
    const TetrahedralLUTMapper& lut = *lutMapper;
    forEachPixel(input.width(), input.height(), [&](size_t i) {
        const PixelRGB<float> c = in[i];
        const PixelRGB<float> v{std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)};
        const PixelRGB<float> m = lut.MapPixelColor(v);
        // The table saw the clamped colour, so the excess is restored here: 1.3 becomes the
        // table's value at 1 plus 0.3.
        out[i] = {m.r + (c.r - v.r), m.g + (c.g - v.g), m.b + (c.b - v.b)};
    });
    return true;
}

}  // namespace vexa
