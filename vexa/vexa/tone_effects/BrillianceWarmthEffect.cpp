/*
 * Changes vividness and warmth by baking both steps into one colour table and reading every pixel
 * through it. processImage maps the two sliders, derives the white-balance ratio and the lightness
 * factor from the warmth, and refills the table when either mapped value differs from the
 * remembered pair. Neutral sliders bypass the table and copy the input.
 */
#include <vexa/tone_effects/BrillianceWarmthEffect.h>

#include <algorithm>
#include <cstring>

#include <vexa/color/lut/TetrahedralLUTMapper.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXABrillianceWarmthEffect";
const char kVividness[] = "Vividness";
const char kWarmth[] = "Warmth";

// d = 0 returns c itself. For c = 0.5, d = 0.2 gives 0.7 and d = -0.2 gives 0.3.
float hardLight(float c, float d) { return d + 0.5f < 0.5f ? c * 2.0f * (d + 0.5f) : (0.5f - d) * 2.0f * (c - 1.0f) + 1.0f; }

}  // namespace

void vividnessFunction(PixelRGB<float>& p, float a) {
    // Each difference is the channel minus the luma (0.3, 0.59, 0.11). The weights of each row sum
    // to zero, so greys stay as they are. All three are taken before p is overwritten.
    const float dR = 0.7f * p.r - 0.59f * p.g - 0.11f * p.b;
    const float dG = -0.3f * p.r + 0.41f * p.g - 0.11f * p.b;
    const float dB = -0.3f * p.r - 0.59f * p.g + 0.89f * p.b;
    auto step = [a](float c, float d) { return std::clamp(c + a * (hardLight(c, d) - c), 0.0f, 1.0f); };
    p = {step(p.r, dR), step(p.g, dG), step(p.b, dB)};
}

void blackBodyWarmthFunction(PixelRGB<float>& p, const float ratio[3], float f) {
    float X, Y, Z;
    Rgb2Xyz_ProPhoto(&X, &Y, &Z, p.r, p.g, p.b);
    float r2, g2, b2;
    Xyz2Rgb_ProPhoto(&r2, &g2, &b2, X * ratio[0], Y * ratio[1], Z * ratio[2]);
    float L0, a0, b0, L1, a1, b1;
    Rgb2Lab(&L0, &a0, &b0, p.r, p.g, p.b);
    // The scaled colour supplies a1 and b1 alone; its lightness L1 is dropped so that the balance
    // shift does not brighten or darken the picture.
    Rgb2Lab(&L1, &a1, &b1, r2, g2, b2);
    Lab2Rgb(&p.r, &p.g, &p.b, f * L0, a1, b1);
}

float BrillianceWarmthEffect::targetTemperature(float b) {
    // Squaring makes small settings gentle and the sign flips the direction: b = 0.25 gives s =
    // -0.0625 and 6093.75 K, warmer than the neutral 6500 K.
    const float s = b < 0.0f ? b * b : -b * b;
    return s < 0.0f ? s * 6500.0f + 6500.0f : s * 33500.0f + 6500.0f;
}

// Outside both mapped ranges, so the first call that reaches the comparison fills the table.
BrillianceWarmthEffect::BrillianceWarmthEffect() : lastParameters{-1000.0f, -1000.0f} {
    lutMapper = std::make_shared<TetrahedralLUTMapper>();
    lutMapper->resize(lutSize);
    mutexes = std::make_unique<std::pair<std::mutex, std::mutex>>();
}

BrillianceWarmthEffect::~BrillianceWarmthEffect() = default;

const EffectDescription& BrillianceWarmthEffect::description() {
    // Its look on the sweep's pictures: up to 1.16 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size), 0.31 % specks (stlouis-merge).
    static const EffectDescription d{kIdentifier, 1, {{kVividness, -100, 100, 0}, {kWarmth, -100, 100, 0}},
                                     OutputBound{.headroom = 1.3f, .specks = 0.005f}};
    return d;
}

bool BrillianceWarmthEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float a = parameters.mapped(kVividness, -1.0f, 2.0f, 0.0f);
    const float b = parameters.mapped(kWarmth, -0.25f, 0.5f, 0.0f);
    const ImageData& input = *ctx.input;
    auto copy = [&] {
        if (ctx.output.get() != ctx.input.get())
            std::memcpy(ctx.output->data(), input.data(), size_t(input.sizeInBytes()));
        return true;
    };
    // An exact copy, free of table interpolation; the table and the remembered pair stay as they
    // were.
    if (a == 0.0f && b == 0.0f) return copy();

    float ratio[3] = {1.0f, 1.0f, 1.0f};
    if (b != 0.0f) {
        // Both whites come from the same black-body function, so the ratio tends to 1 as b tends
        // to 0.
        float rT, gT, bT, rW, gW, bW;
        legacy::getBlackBodyColorR(&rT, &gT, &bT, targetTemperature(b));
        legacy::getBlackBodyColorR(&rW, &gW, &bW, 6500.0f);
        float xT, yT, zT, xW, yW, zW;
        Rgb2Xyz(&xT, &yT, &zT, rT, gT, bT);
        Rgb2Xyz(&xW, &yW, &zW, rW, gW, bW);
        ratio[0] = xT / xW;
        ratio[1] = yT / yW;
        ratio[2] = zT / zW;
    }
    // Warming also lifts the lightness slightly, by about 7 % at b = 0.5; cooling leaves it alone.
    const float f = b > 0.0f ? 1.0f + b * 0.14285715f : 1.0f;

    bool changed = false;
    {
        std::lock_guard lock(mutexes->first);
        if (lastParameters[0] != a || lastParameters[1] != b) {
            lastParameters = {a, b};
            changed = true;
        }
    }
    if (!lutMapper) return copy();
    std::lock_guard lock(mutexes->second);
    if (changed) {
        lutMapper->Update(
            [a, b, f, &ratio](const PixelRGB<float>& c) {
                // Vividness runs first, so the warmth step works on its clamped result. A step at
                // zero is skipped, which spares the colour a needless conversion round trip.
                PixelRGB<float> p = c;
                if (a != 0.0f) vividnessFunction(p, a);
                if (b != 0.0f) blackBodyWarmthFunction(p, ratio, f);
                return p;
            },
            lutSize);
        ++fills_;
    }
    const PixelRGB<float>* in = input.data();
    PixelRGB<float>* out = ctx.output->data();
    const TetrahedralLUTMapper& lut = *lutMapper;
    forEachPixel(input.width(), input.height(), [&](size_t i) {
        // Copied before the write, because input and output may be the same image.
        const PixelRGB<float> c = in[i];
        const PixelRGB<float> k{std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)};
        const PixelRGB<float> m = lut.MapPixelColor(k);
        // Whatever the clamp removed is added back: a channel of -0.1 gets the table's value at 0
        // minus 0.1.
        out[i] = {m.r + (c.r - k.r), m.g + (c.g - k.g), m.b + (c.b - k.b)};
    });
    return true;
}

}  // namespace vexa
