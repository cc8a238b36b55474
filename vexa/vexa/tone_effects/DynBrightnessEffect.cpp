#include <vexa/tone_effects/DynBrightnessEffect.h>

#include <cmath>

#include <vexa/image/ToneMaps.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/tone_effects/SmartTone.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXADynBrightnessEffect";

// Full strength lifting; darkening stops at 80 %.
float amountOf(float value) { return value >= 0.0f ? value * 0.01f : (value + 100.0f) * 0.008f - 0.8f; }

// The working picture's luma gain when toned at full strength each way.
DynBrightnessEffect::cached_t computeMaps(ImageDataPtrConst W, float radiusScale) {
    // Each toned pixel goes straight into its map: no toned picture is kept.
    DynBrightnessEffect::cached_t maps;
    const PixelRGB<float>* w = W->data();
    for (const float strength : {1.0f, -1.0f}) {
        auto map = std::make_shared<_ImageData<float>>(W->size(), ImageDataColorProfileType_Mask);
        float* m = map->data();
        applySmartTone(w, W->width(), W->height(), strength, radiusScale,
                       [m, w](size_t i, const PixelRGB<float>& t) { m[i] = mulTransformGain(w[i], t); });
        (strength > 0.0f ? maps.positiveMap : maps.negativeMap) = std::move(map);
    }
    return maps;
}

}  // namespace

DynBrightnessEffect::DynBrightnessEffect() : cache(std::make_unique<Cache<cached_t, ImageCacheKey, 5>>()) {}

DynBrightnessEffect::~DynBrightnessEffect() = default;

void DynBrightnessEffect::clearCache() { cache->clear(); }

const EffectDescription& DynBrightnessEffect::description() {
    // Its look on the sweep's pictures: 0.06 of the input's top below its bottom (IMG_0960.JPG at scale 20).
    static const EffectDescription d{kIdentifier, 1, {{"Smart Tone", -100, 100, 0}},
                                     OutputBound{.undershoot = 0.08f}};
    return d;
}

bool DynBrightnessEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float A = amountOf(parameters[0].value);
    const ImageData& in = *ctx.input;
    if (ctx.roi.width <= 0) {
        in.copyTo(ctx.output);
        return true;
    }
    if (in.area() == 0) return true;

    const float radiusScale = callScale(ctx);
    const ImageDataPtrConst working = workingImage(ctx);
    cache->setEnabled(cachingAllowed());
    // The run lets go of the picture when done: a stored result must not keep an old working
    // image alive.
    const auto result = cache->get(ImageCacheKey{ctx.roi, in.width(), in.height(), {}, 0},
                                   [picture = working, radiusScale]() mutable {
                                       return computeMaps(std::move(picture), radiusScale);
                                   });
    const cached_t& maps = result.get();

    const float* M = (A > 0.0f ? maps.positiveMap : maps.negativeMap)->data();
    const float amount = std::fabs(A);
    const PixelRGB<float>* a = in.data();
    const PixelRGB<float>* w = working->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(in.width(), in.height(), [&](size_t i) {
        // Where earlier stages already brightened beyond the working picture, lift less.
        const float m = A > 0.0f ? doShadowsCompensation(w[i], a[i], M[i]) : M[i];
        out[i] = {a[i].r + amount * (m * a[i].r - a[i].r), a[i].g + amount * (m * a[i].g - a[i].g),
                  a[i].b + amount * (m * a[i].b - a[i].b)};
    });
    return true;
}

}  // namespace vexa
