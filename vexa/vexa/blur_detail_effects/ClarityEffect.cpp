/*
 * Raises local contrast by overlaying each channel with a high-pass plane, weighted by a second
 * plane. clarityPlanes computes both from the layer input with guided filters, and processImage
 * fetches them through the cache and blends them with the current input. The slider enters only in
 * the blend, so moving it can reuse planes already kept.
 */
#include <vexa/blur_detail_effects/ClarityEffect.h>

#include <algorithm>
#include <vector>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// Both filter radii are fractions of the scaled width, so the look holds across resolutions: W =
// 1024 gives radii of 50 and 20.
ClarityEffect::cached_t clarityPlanes(const ImageDataPtrConst& layer, float scale) {
    const int sw = layer->width(), sh = layer->height();
    const float W = float(sw) * scale;
    auto highPass = std::make_shared<ImageDataF>(Size{sw, sh}, ImageDataColorProfileType_Mask);
    auto weight = std::make_shared<ImageDataF>(Size{sw, sh}, ImageDataColorProfileType_Mask);
    const size_t n = size_t(sw) * size_t(sh);
    std::vector<PixelRGB<float>> smooth(n);
    std::vector<float> band(n);
    zaze_guided_filter_rgb_fast(reinterpret_cast<const float*>(layer->data()), reinterpret_cast<float*>(smooth.data()),
                                uint64_t(sw), uint64_t(sh), 0.048828125f * W, 0.114f);
    const PixelRGB<float>* src = layer->data();
    float* hp = highPass->data();
    forEachPixel(sw, sh, [&](size_t i) {
        // The offset puts "no detail" at 0.5, the value at which the overlay changes nothing; the
        // clamp bounds detail to half a unit either way.
        const float dr = std::clamp((src[i].r + 0.5f) - smooth[i].r, 0.0f, 1.0f);
        const float dg = std::clamp((src[i].g + 0.5f) - smooth[i].g, 0.0f, 1.0f);
        const float db = std::clamp((src[i].b + 0.5f) - smooth[i].b, 0.0f, 1.0f);
        const float v = luma(dr, dg, db);
        hp[i] = v;
        // The band is symmetric around 0.5, so light and dark detail are treated alike, and strong
        // detail on either side gets 0.
        band[i] = (v >= 0.23529412f && v <= 0.7647059f) ? 1.0f : 0.0f;
    });
    // Filtering the hard 0 or 1 map makes the weight fade gradually, so the effect has no visible
    // border where the band ends.
    zaze_guided_filter_gray_fast(band.data(), weight->data(), uint64_t(sw), uint64_t(sh), 0.01953125f * W, 0.114f);
    return {highPass, weight};
}

}  // namespace

ClarityEffect::ClarityEffect() : planeCache(std::make_unique<PlaneCache>()) {}

ClarityEffect::~ClarityEffect() = default;

void ClarityEffect::clearCache() { planeCache->clear(); }

const EffectDescription& ClarityEffect::description() {
    // Its look on the sweep's pictures: up to 1.19 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size).
    static const EffectDescription d{"VEXAClarityEffect", 1, {{"Clarity", 0, 100, 0}},
                                     OutputBound{.headroom = 1.35f}};
    return d;
}

bool ClarityEffect::processImage(EffectCallContext& ctx) {
    const Parameter* p = Parameters::get(parameters, "Clarity");
    // Clarity 100 gives 1.6, so with full weight the blend goes beyond the plain overlay.
    const float a = 0.016f * (p ? p->value : 0.0f);
    const int w = ctx.input->width(), h = ctx.input->height();
    outputAtInputSize(ctx);
    if (w <= 0 || h <= 0) return true;
    const float scale = callScale(ctx);
    // A stand-in layer input is the input itself, whose pixels a key does not name.
    planeCache->setEnabled(cachingAllowed() && hasLayerInput(ctx));
    const ImageCacheKey key{ctx.roi, w, h, {}, 0};
    const auto result = planeCache->get(
        key, [scale](ImageDataPtrConst layer) { return clarityPlanes(layer, scale); }, workingImage(ctx));
    // The plane pointers below lead into what result holds, so it must live until the loop ends.
    // The loop indexes them by the input's w and h, which the layer image has to share.
    const cached_t& planes = result.get();
    const float* hp = planes.highPass->data();
    const float* g = planes.weight->data();
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        const float k = hp[i], ag = a * g[i];
        auto blend = [&](float x) {
            // At k = 0.5 both branches return x, and at x = 0.5 both return k, so the curve has no
            // step. With k = 0.6, x = 0.25 gives 0.3 and x = 0.75 gives 0.8.
            const float o = x < 0.5f ? 2.0f * k * x : 1.0f + 2.0f * (1.0f - k) * (x - 1.0f);
            // The upper limit is 2 rather than 1, which leaves room for light above one.
            return std::clamp(x + (o - x) * ag, 0.0f, 2.0f);
        };
        const PixelRGB<float> x = in[i];
        out[i] = {blend(x.r), blend(x.g), blend(x.b)};
    });
    return true;
}

}  // namespace vexa
