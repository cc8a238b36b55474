/*
 * Combines a per-colour function, baked into a table, with a per-pixel gain that depends on the
 * surroundings. processImage first drops stored luminance maps if the reference picture has
 * changed, then obtains the filtered map for the region from the cache, derives the gain from it
 * and passes gain and amount to the table along with the colour function. The map must be ready
 * before the gain loop, and the cache must be cleared before it is queried, or an old picture's
 * map could be used.
 */
#include <vexa/colour_effects/ComplexBleachEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/core/AffineTransform.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAComplexBleachEffect";
const char kAmount[] = "Amount";
const char kContrast[] = "Contrast";
const char kLocalContrast[] = "Local Contrast";
const char kBrightness[] = "Brightness";
const char kSaturation[] = "Saturation";

}  // namespace

ComplexBleachEffect::ComplexBleachEffect() : luminanceCache(std::make_unique<Cache<cached_t, ImageCacheKey, 5>>()) {}

// The cache goes first: releasing a running map's last holder waits for it.
ComplexBleachEffect::~ComplexBleachEffect() { luminanceCache.reset(); }

const EffectDescription& ComplexBleachEffect::description() {
    // Its look on the sweep's pictures: 0.23 % specks (stlouis-merge).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kAmount, 0, 100, 0},
                                      {kContrast, 0, 100, 50},
                                      {kLocalContrast, 0, 100, 60},
                                      {kBrightness, -100, 100, 30},
                                      {kSaturation, -100, 100, -25}},
                                     OutputBound{.specks = 0.004f}};
    return d;
}

// The steps run in a fixed order: brightness curve, saturation, clamp, overlay. The overlay takes
// its luma from the clamped colour, so its factors stay within the unit range.
PixelRGB<float> ComplexBleachEffect::bleachColour(const PixelRGB<float>& c, float B, float S, float contrast) {
    float v[3] = {c.r, c.g, c.b};
    if (B != 0.0f) {
        // K scales the curve so that 0 stays 0 and 1 stays 1. B = 2 lifts 0.5 to about 0.73 and B
        // = -2 lowers it to about 0.27; B = 0 would divide zero by zero, hence the test above.
        const float K = 1.0f / (1.0f - std::exp(-B));
        for (float& x : v) x = K * (1.0f - std::exp(-x * B));
    }
    if (!nearlyEqual(S, 1.0f)) {
        const float Y = 0.114f * v[2] + 0.299f * v[0] + 0.587f * v[1];
        for (float& x : v) x = (x - Y) * S + Y;
    }
    for (float& x : v) x = std::clamp(x, 0.0f, 1.0f);
    // Multiply below a luma of 0.45, screen above 0.55, a linear passage between.
    const float m = 0.114f * v[2] + 0.299f * v[0] + 0.587f * v[1];
    const float w = std::clamp((m - 0.45f) * 10.0f, 0.0f, 1.0f);
    // For a grey of 0.25 the multiply branch gives 2 * 0.25 * 0.25 = 0.125, for 0.75 the screen
    // branch gives 0.875. The contrast value then sets how far x moves towards that result.
    for (float& x : v) {
        const float low = 2.0f * m * x;
        const float high = 1.0f + (x - 1.0f) * 2.0f * (1.0f - m);
        x = x + contrast * ((low - x) + (high - low) * w);
    }
    return {v[0], v[1], v[2]};
}

void ComplexBleachEffect::applyLuminanceFilter(float* plane, int width, int height, float scale) {
    if (width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    ManagedBuffer<float> base(n);
    zaze_guided_filter_gray_fast(plane, base.data(), uint64_t(width), uint64_t(height), float(width) * 0.0225f * scale,
                                 0.1f);
    // Doubles each value's distance from the smoothed base: 0.6 over a base of 0.5 becomes 0.7.
    // The base needs its own buffer because the original plane is still read here.
    forEachIndex(n, [&](size_t i) { plane[i] = (plane[i] - base[i]) * 2.0f + base[i]; });
}

uint64_t ComplexBleachEffect::referenceHashOf(const ImageData& image) {
    uint64_t hash = 0x811C9DC5u;
    const float* values = reinterpret_cast<const float*>(image.data());
    const size_t count = size_t(std::max<int64_t>(image.area(), 0)) * 3;
    // Every step mixes in the hash so far, so the result depends on the order of the values and
    // the loop has to run serially.
    for (size_t i = 0; i < count; ++i) {
        const float f = values[i];
        uint32_t bits = 0;
        // Both zeros and every NaN hash alike.
        if (f != 0.0f && !std::isnan(f)) std::memcpy(&bits, &f, sizeof bits);
        hash ^= uint64_t(bits) + 0x9E3779B9u + (hash << 6) + (hash >> 2);
    }
    return hash;
}

bool ComplexBleachEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    float B = parameters.mapped(kBrightness, -2.0f, 2.0f, 0.0f);
    float S = parameters.mapped(kSaturation, 0.0f, 2.0f, 1.0f);
    // Above neutral the saturation range is compressed, so 2 becomes 1.2. Local contrast is
    // stretched instead, from 1 to 3 at the top; both bends are continuous at their midpoints.
    if (S > 1.0f) S = (S - 1.0f) * 0.2f + 1.0f;
    const float C = parameters.mapped(kContrast, 0.0f, 1.0f, 0.5f);
    float G = parameters.mapped(kLocalContrast, 0.0f, 1.0f, 0.5f);
    if (G > 0.5f) G = (G - 0.5f) * 5.0f + 0.5f;
    const float A = parameters.mapped(kAmount, 0.0f, 1.0f, 0.5f);

    // Leaves before the reference check, so a call with no amount neither computes a map nor
    // updates the stored hash.
    if (A == 0.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const float contrast = C * 0.8f + 0.2f;

    if (ctx.reference) {
        const uint64_t hash = referenceHashOf(*ctx.reference);
        bool changed;
        {
            // Comparing and storing under one lock lets just one of several calls with the same
            // new reference see the change and clear the cache.
            std::lock_guard<std::mutex> lock(cacheMutex);
            changed = hash != referenceHash;
            referenceHash = hash;
        }
        if (changed) luminanceCache->clear();
    }

    // The key holds the region and the size but no pixel values, which is why a new picture needs
    // the clearing above.
    ImageCacheKey key;
    key.rect = ctx.roi;
    key.width = ctx.input->width();
    key.height = ctx.input->height();
    const ImageDataPtrConst input = ctx.input;
    const float scale = callScale(ctx);
    auto runs = luminanceRuns;
    // The task captures the input and the counter as shared owners and does not capture this, so
    // what it uses stays alive if it outlasts the call.
    auto task = [input, scale, runs]() {
        ++*runs;
        auto luminance = std::make_shared<ImageDataF>(input->size(), ImageDataColorProfileType_Mask);
        const PixelRGB<float>* in = input->data();
        float* l = luminance->data();
        forEachPixel(input->width(), input->height(),
                     [&](size_t i) { l[i] = 0.114f * in[i].b + (0.587f * in[i].g + 0.299f * in[i].r); });
        applyLuminanceFilter(l, input->width(), input->height(), scale);
        return cached_t{luminance};
    };
    const std::shared_future<cached_t> result = luminanceCache->get(key, task);
    // Waits for the map. The local copy also keeps the plane alive behind the raw pointer if the
    // cache drops its entry meanwhile.
    const cached_t maps = result.get();
    const float* luminance = maps.luminance->data();

    const PixelRGB<float>* in = ctx.input->data();
    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    ManagedBuffer<float> gain(count);
    forEachIndex(count, [&](size_t i) {
        const PixelRGB<float> x = in[i];
        const float Y = 0.114f * x.b + 0.587f * x.g + (0.299f * x.r + 0.1f);
        // The 0.1 on both sides keeps the ratio moderate near black. A luma of 0.5 with a filtered
        // value of 0.7 gives 0.8 / 0.6, which G = 0.5 halves towards 1, to about 1.17.
        gain[i] = ((luminance[i] + 0.1f) / Y - 1.0f) * G + 1.0f;
    });
    auto makeFunction = [B, S, contrast]() -> BakedColourTable::ColourFunction {
        return [B, S, contrast](const PixelRGB<float>& c) { return bleachColour(c, B, S, contrast); };
    };
    table.apply({B, S, contrast, G}, makeFunction, in, ctx.output->data(), count,
                {ColourCombination::GainAmountBlend, A, gain.data()});
    return true;
}

}  // namespace vexa
