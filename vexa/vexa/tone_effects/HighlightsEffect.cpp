#include <vexa/tone_effects/HighlightsEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/image/ToneMaps.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

using Develop = HighlightsEffect::HighlightsShadowsDevelop;

const char kIdentifier[] = "VEXAHighlightsEffect";
const char kHighlights[] = "Highlights";
const char kShadows[] = "Shadows";

constexpr float kEpsilon = 1.5259022e-5f;  // 1 / 65535
// The epsilon of the ratio maps (ToneMaps), and the value below which their ratio is not used.
constexpr float kMapEpsilon = 0.00015259022f;
constexpr float kDarkValue = 1.0f / 255.0f;

float saturation(const PixelRGB<float>& p) {
    float s;
    Rgb2sat(&s, p.r, p.g, p.b);
    return s;
}

// The maps are the ratio of the picture after a full-strength step to the picture before; each
// run develops its own copy with its own settings and lets go of the picture when done. A run
// makes only the sign in use (`positive`: the step at +1, else the one at -1), kept under a key
// of its own: making both for the cache held a second full map (and its grey twin) beside the
// picture at every cached render, 1.3 frames for a slider that seldom crosses zero.
Develop::cached_t highlightsMaps(ImageDataPtrConst before, BaseImageDevelop settings, float maxValue, float scale,
                                 bool positive) {
    Develop::cached_t maps;
    for (const float amount : {1.0f, -1.0f}) {
        if ((amount > 0.0f) != positive) continue;
        auto work = std::make_shared<ImageData>(*before);
        settings.params.highlightsExt = amount;
        settings.applyHighlightsExt(work, maxValue, scale, false);
        (amount > 0.0f ? maps.positiveMap : maps.negativeMap) = mulTransformMapRGBOver(before, std::move(work));
    }
    return maps;
}

Develop::cached_gray_t shadowsMaps(ImageDataPtrConst before, BaseImageDevelop settings, float scale,
                                   bool positive) {
    Develop::cached_gray_t maps;
    for (const float amount : {1.0f, -1.0f}) {
        if ((amount > 0.0f) != positive) continue;
        const auto work = std::make_shared<ImageData>(*before);
        settings.params.shadowsExt = amount;
        settings.applyShadowsExt(work, scale);
        (amount > 0.0f ? maps.positiveMap : maps.negativeMap) = getImagesMulTransformMap(before, work);
    }
    return maps;
}

// A multiplier that would saturate a pixel more than its working pixel keeps its luma and
// loses the extra chroma.
PixelRGB<float> limitChroma(PixelRGB<float> m, const PixelRGB<float>& a, const PixelRGB<float>& w) {
    const float sa = saturation(a), sw = saturation(w);
    if (!(sa < sw)) return m;
    const float r = (std::clamp(sa, 0.0f, 1.0f) + kEpsilon) / (std::clamp(sw, 0.0f, 1.0f) + kEpsilon);
    const float Y = luma(m);
    const float Cb = 0.565f * (m.b - Y) * r, Cr = 0.713f * (m.r - Y) * r;
    return {Y + 1.403f * Cr, Y - 0.344f * Cb - 0.714f * Cr, Y + 1.77f * Cb};
}

}  // namespace

Develop::HighlightsShadowsDevelop()
    : shadowsCache(std::make_unique<Cache<cached_gray_t, ImageCacheKey, 5>>()),
      highlightsCache(std::make_unique<Cache<cached_t, ImageCacheKey, 5>>()) {}

Develop::~HighlightsShadowsDevelop() {
    highlightsCache.reset();
    shadowsCache.reset();
}

void Develop::develop(const ImageDataPtrConst& input, const ImageDataPtr& output, const ImageDataPtrConst& working,
                      const ImageDataPtrConst& reference, const Rect& rect, float scale, bool useCache) {
    thumbMaxV = getThumbMaxV(reference->data(), size_t(reference->area()));
    highlightsCache->setEnabled(useCache);
    shadowsCache->setEnabled(useCache);

    const BaseImageDevelop settings = *this;
    const float maxValue = 1.5f * thumbMaxV;
    const float h = params.highlightsExt, s = params.shadowsExt;
    const ImageCacheKey highlightsKey{rect, input->width(), input->height(), {h > 0.0f ? 1.0f : -1.0f}, 0};
    const ImageCacheKey shadowsKey{rect, input->width(), input->height(), {s > 0.0f ? 1.0f : -1.0f}, 0};
    // The two steps run one after the other: each holds a developed copy of the picture while
    // it runs, and side by side the two copies and their scratch would meet at the peak. The
    // shadows go first: their grey map, not the highlights' colour one, is then what waits
    // beside the other step's copy and scratch. Each reads only the picture as it came.
    const auto shadowsResult =
        shadowsCache->get(shadowsKey, [before = ImageDataPtrConst(output), settings, scale, positive = s > 0.0f]() mutable {
            return shadowsMaps(std::move(before), settings, scale, positive);
        });
    shadowsResult.wait();
    const auto highlightsResult =
        highlightsCache->get(highlightsKey, [before = ImageDataPtrConst(output), settings, maxValue, scale,
                                             positive = h > 0.0f]() mutable {
            return highlightsMaps(std::move(before), settings, maxValue, scale, positive);
        });
    // Both runs read the output: neither may still be running when it is written.
    highlightsResult.wait();
    const cached_gray_t& shadows = shadowsResult.get();
    const cached_t& highlights = highlightsResult.get();

    const float* G = (s > 0.0f ? shadows.positiveMap : shadows.negativeMap)->data();
    const PixelRGB<float>* M = (h > 0.0f ? highlights.positiveMap : highlights.negativeMap)->data();
    const PixelRGB<float>* A = input->data();
    const PixelRGB<float>* W = working->data();
    PixelRGB<float>* out = output->data();
    const float hAmount = std::fabs(h), sAmount = std::fabs(s);
    forEachPixel(input->width(), input->height(), [&](size_t i) {
        const PixelRGB<float> a = A[i], w = W[i];
        const PixelRGB<float> m = limitChroma(M[i], a, w);
        const float g = G[i];
        // Lifting is held back where earlier stages already brightened the pixel; darkening
        // fades out from luma 0.5 to 1.
        const float d = s > 0.0f ? doShadowsCompensation(w, a, g)
                                 : g + (1.0f - g) * std::clamp(2.0f * luma(a) - 1.0f, 0.0f, 1.0f);
        // The maps are ratios over a value plus a small epsilon: on a channel at or below black (a
        // working-space colour outside its gamut, an exposure pushed below 0) a ratio in the
        // hundreds took -0.03 to -23. There the step's change of light is added instead.
        auto step = [](float v, float gain, float amount) {
            if (v < kDarkValue) return v + amount * (gain - 1.0f) * (std::max(v, 0.0f) + kMapEpsilon);
            return v + amount * (gain * v - v);
        };
        const PixelRGB<float> o{step(a.r, m.r, hAmount), step(a.g, m.g, hAmount), step(a.b, m.b, hAmount)};
        out[i] = {step(o.r, d, sAmount), step(o.g, d, sAmount), step(o.b, d, sAmount)};
    });
    previousParams = params;
}

HighlightsEffect::HighlightsEffect() {}

HighlightsEffect::~HighlightsEffect() = default;

void HighlightsEffect::clearCache() {
    highlightsShadowsDevelop.shadowsCache->clear();
    highlightsShadowsDevelop.highlightsCache->clear();
}

const EffectDescription& HighlightsEffect::description() {
    // Its look on the sweep's pictures: up to 1.50 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kHighlights, -100, 100, 0},
                                      {kShadows, -100, 100, 0}},
                                     OutputBound{.headroom = 1.65f}};
    return d;
}

bool HighlightsEffect::processImage(EffectCallContext& ctx) {
    const float h = parameters.mapped(kHighlights, -1.0f, 1.0f, 0.0f);
    const float s = parameters.mapped(kShadows, -1.0f, 1.0f, 0.0f);
    if ((h == 0.0f && s == 0.0f) || ctx.roi.width <= 0) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    if (ctx.input->area() == 0) return true;
    if (!ctx.reference) ctx.reference = ctx.input;
    const float scale = callScale(ctx);
    const ImageDataPtrConst working = workingImage(ctx);
    working->copyTo(ctx.output);
    highlightsShadowsDevelop.params.highlightsExt = h;
    highlightsShadowsDevelop.params.shadowsExt = s;
    highlightsShadowsDevelop.develop(ctx.input, ctx.output, working, ctx.reference, ctx.roi, scale, cachingAllowed());
    return true;
}

}  // namespace vexa
