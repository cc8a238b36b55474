/*
 * Lays the sharp picture over a blurred, recoloured copy of itself and mixes the result with the
 * input. processImage uses the output as the buffer for the blur, then replaces it pixel by pixel
 * in one final loop. That loop also needs two maps from depthMaps, which are made from the layer
 * input and fetched through a cache. The region methods widen a rectangle by the reach of the
 * blur.
 */
#include <vexa/blur_detail_effects/DepthEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/core/VexaContext.h>
#include <vexa/image/ToneMaps.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Warmth.h>
#include <vexa/tone_effects/SmartTone.h>

namespace vexa {

namespace {

constexpr float kSigmaPerRadius = 2.5641026f;  // the fast blur turns sigma back into a box of about t

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// A top of 0.5 leaves the base as it is; a darker top darkens it and a brighter one lightens it.
// For example, a base of 0.75 with a top of 0.5 gives 1 - 2 * 0.25 * 0.5 = 0.75.
inline float overlay(float base, float top) {
    return clamp01(base < 0.5f ? 2.0f * base * top : 1.0f - 2.0f * (1.0f - base) * (1.0f - top));
}

// Blurs the layer, overlays the sharp layer on the blur to get V, and records in M the gain that
// the smart tone would apply to each pixel of V. The layer must hold w x h pixels, since its own
// size is not consulted.
DepthEffect::cached_t depthMaps(const ImageDataPtrConst& layer, int w, int h, int t, float ratio) {
    auto V = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_Mask);
    FastGaussianBlurRGB(V->data(), layer->data(), w, h, float(t) * kSigmaPerRadius);
    const PixelRGB<float>* L = layer->data();
    PixelRGB<float>* v = V->data();
    forEachPixel(w, h, [&](size_t i) {
        v[i] = {overlay(v[i].r, clamp01(L[i].r)), overlay(v[i].g, clamp01(L[i].g)), overlay(v[i].b, clamp01(L[i].b))};
    });
    // Only the luma of the smart tone's result enters the gain map: it is taken as each pixel
    // is made rather than from a third picture.
    auto M = std::make_shared<_ImageData<float>>(Size{w, h}, ImageDataColorProfileType_Mask);
    float* m = M->data();
    applySmartTone(v, w, h, 1.0f, ratio, [m, v](size_t i, const PixelRGB<float>& t) { m[i] = mulTransformGain(v[i], t); });
    return {M, V};
}

}  // namespace

DepthEffect::DepthEffect() : mapsCache(std::make_unique<MapsCache>()) {}

DepthEffect::~DepthEffect() = default;

void DepthEffect::clearCache() { mapsCache->clear(); }

const EffectDescription& DepthEffect::description() {
    static const EffectDescription d{
        "VEXADepthEffect",
        {{"Amount", 0, 100, 0},
         {"Smoothness", -100, 100, 0},
         {"Brightness", -100, 100, 0},
         {"Shadows Repair", 0, 100, 0, false, std::nullopt, HostDefault{ApplicationContextVelmora2018, 50}},
         {"Vividness", -100, 100, 0},
         {"Warmth", -100, 100, 0}}};
    return d;
}

bool DepthEffect::processImage(EffectCallContext& ctx) {
    const look::ParameterMapper map{parameters};
    const float a = map("Amount", 0.0f, 1.0f, 0.5f);
    const float sm = map("Smoothness", 0.1f, 2.0f, 1.0f);
    const float br = map("Brightness", 0.6f, 2.0f, 1.0f);
    const float sr = map("Shadows Repair", 0.0f, 1.0f, 0.5f);
    const float vv = map("Vividness", 0.0f, 2.0f, 0.4f);
    const Parameter* warmth = Parameters::get(parameters, "Warmth");
    const float wm = (warmth ? warmth->value : 0.0f) * 0.01f;
    // Leaves before any blur or map is computed when the effect would not show; NaN is treated
    // like 0.
    if (a == 0.0f || std::isnan(a)) return look::passThrough(ctx.input, ctx.output);
    // The output is overwritten with the blur while the final loop still reads the input, so the
    // two must not share pixels.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    const Rect rect = look::callRegion(ctx);
    const float ratio = callScale(ctx);
    // The picture clipped to 1 and its excess above 1 are read from the input where needed
    // rather than kept as two more pictures: the clipped one is blurred in the output itself.
    const PixelRGB<float>* I = input->data();
    auto clipped = [I](size_t i) {
        return PixelRGB<float>{legacy::clippedHighlight(I[i].r, 1.0f), legacy::clippedHighlight(I[i].g, 1.0f),
                               legacy::clippedHighlight(I[i].b, 1.0f)};
    };
    // The radius follows the width: 1024 pixels with sm = 1 and a ratio of 1 give t = 9. A NaN or
    // a value below 1 becomes 1, and the cap keeps the conversion to int in range.
    const float tf = (sm * 0.0087890625f) * float(w) * ratio;
    const int t = tf >= 1.0f ? (tf < 1e6f ? int(tf) : 1000000) : 1;
    {
        PixelRGB<float>* o = ctx.output->data();
        forEachPixel(w, h, [&](size_t i) { o[i] = clipped(i); });
    }
    FastGaussianBlurRGB(ctx.output->data(), ctx.output->data(), w, h, float(t) * kSigmaPerRadius);

    // The maps come from the layer input; a stand-in (the input itself, apart from the output
    // that now holds the blur) is not named by the key.
    mapsCache->setEnabled(cachingAllowed() && hasLayerInput(ctx));
    // Of the sliders only Smoothness enters the maps, through t, so changes to the others can
    // reuse them.
    const ImageCacheKey key{rect, w, h, {float(t)}, 0};
    const auto counter = computed;
    const auto result = mapsCache->get(
        key,
        [w, h, t, ratio, counter](ImageDataPtrConst layer) {
            counter->fetch_add(1);
            return depthMaps(layer, w, h, t, ratio);
        },
        hasLayerInput(ctx) ? workingImage(ctx) : input);
    const cached_t& maps = result.get();
    const float* M = maps.gainMap ? maps.gainMap->data() : nullptr;
    const PixelRGB<float>* V = maps.overlayImage->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> O = out[i], s = clipped(i);
        const float Y = 0.114f * O.b + (0.299f * O.r + 0.587f * O.g);
        // Vividness scales the distance from grey: at 0 the blur turns grey, at 1 it keeps its
        // colour and at 2 the distance doubles.
        const float Cb = (vv * 0.565f) * (O.b - Y), Cr = (vv * 0.713f) * (O.r - Y);
        PixelRGB<float> P{1.403f * Cr + Y, (Y - 0.344f * Cb) - 0.714f * Cr, 1.77f * Cb + Y};
        P = {clamp01(P.r * br), clamp01(P.g * br), clamp01(P.b * br)};
        warmthFunction(&P.r, &P.g, &P.b, wm);
        PixelRGB<float> Q{overlay(P.r, s.r), overlay(P.g, s.g), overlay(P.b, s.b)};
        // Moves each channel towards its brightened value by the share sr: with sr = 0.5 and k =
        // 1.5, a Q of 0.4 becomes 0.4 + 0.5 * (0.6 - 0.4) = 0.5.
        if (sr > 0.0f && M) {
            const float k = doShadowsCompensation(V[i], Q, M[i]);
            Q = {Q.r + sr * (clamp01(k * Q.r) - Q.r), Q.g + sr * (clamp01(k * Q.g) - Q.g),
                 Q.b + sr * (clamp01(k * Q.b) - Q.b)};
        }
        // The mix works on values clipped to 1; the input's excess is handed back afterwards, so
        // that highlights above 1 are not lost.
        const PixelRGB<float> mixed{s.r + a * (Q.r - s.r), s.g + a * (Q.g - s.g), s.b + a * (Q.b - s.b)};
        out[i] = {legacy::unclippedHighlight(mixed.r, legacy::highlightExcess(I[i].r), 1.0f),
                  legacy::unclippedHighlight(mixed.g, legacy::highlightExcess(I[i].g), 1.0f),
                  legacy::unclippedHighlight(mixed.b, legacy::highlightExcess(I[i].b), 1.0f)};
    });
    return true;
}

// Works from the slider's maximum instead of its current value, so the region stays the same while
// Smoothness is moved. Without a transform, or with a roi width that is not above 0 and could not
// be divided by, the rectangle comes back unchanged.
Rect DepthEffect::getInRectForOutRect(Rect rect) const {
    const ImageTransformSettings* view = additionalSettings ? additionalSettings->transformSettings.get() : nullptr;
    if (!view || !(view->roi.width > 0.0f)) return rect;
    const float S = float(view->crop.isNone() ? view->size.width : view->crop.rect.width);
    const Parameter* smoothness = findParameterByName(parameters, "Smoothness");
    const float maximum = smoothness ? smoothness->maxValue : 100.0f;
    const float R = ((S * 0.0087890625f) * (float(view->finalSize.width) / view->roi.width)) * maximum;
    const int64_t m = 3 * look::marginOf(R);
    return look::grownRegion(rect, m, view->finalSize);
}

// The blur reaches equally far in both directions, so one margin serves both questions.
Rect DepthEffect::getOutRectForInRect(Rect rect) const { return getInRectForOutRect(rect); }

}  // namespace vexa
