#include <vexa/blur_detail_effects/StructureEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAStructureEffect";

constexpr float kEpsilon = 1.5259022e-05f;  // 1 / 65535

float clampedLuma(const PixelRGB<float>& p) {
    return std::clamp(luma(p), 0.0f, 1.0f) + kEpsilon;
}

constexpr float kDarkestLuma = 1.0f / 256.0f;
constexpr float kLargestRatio = 4.0f;

// Share of the room a detail fills unchanged; the rest it only approaches.
constexpr float kKnee = 0.8f;

// v + d, with d held to [-v, top - v]: unchanged over the first 80 % of the room, then eased
// towards the end, never past it.
float withDetail(float v, float d, float top) {
    const float room = d >= 0.0f ? top - v : v;
    if (!(room > 0.0f)) return d >= 0.0f ? std::max(v, top) : std::min(v, 0.0f);
    const float a = std::fabs(d), knee = kKnee * room;
    if (a <= knee) return v + d;
    const float rest = room - knee;
    const float eased = knee + rest * (1.0f - std::exp(-(a - knee) / rest));
    return d >= 0.0f ? v + eased : v - eased;
}

}  // namespace

StructureEffect::StructureEffect() : smoothingCache(std::make_unique<SmoothingCache>()) {}

StructureEffect::~StructureEffect() = default;

void StructureEffect::clearCache() { smoothingCache->clear(); }

const EffectDescription& StructureEffect::description() {
    // Its look on the sweep's pictures: up to 1.16 times the input's top (stlouis-merge), 0.37 % specks (stlouis-
    // merge).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{"Amount", -100, 100, 0},
                                      {"Softness", 0, 100, 50},
                                      {"Boost", 0, 100, 30}},
                                     OutputBound{.headroom = 1.3f, .specks = 0.006f}};
    return d;
}

bool StructureEffect::processImage(EffectCallContext& ctx) {
    const Parameter* amount = Parameters::get(parameters, "Amount");
    const float v = amount ? amount->value : 0.0f;
    const float s = parameters.mapped("Softness", 0.2f, 4.0f, 2.0f);
    const float b = parameters.mapped("Boost", 0.1f, 2.0f, 1.0f);
    const float a = v < 0.0f ? 0.005f * v : 0.01f * v;
    if (0.5f + a == 0.5f) return look::passThrough(ctx.input, ctx.output);
    const int w = ctx.input->width(), h = ctx.input->height();
    outputAtInputSize(ctx);
    if (w <= 0 || h <= 0) return true;
    const float q = callScale(ctx);

    const ImageDataPtrConst layer = workingImage(ctx);
    // A stand-in layer input is the input itself, whose pixels a key does not name.
    smoothingCache->setEnabled(cachingAllowed() && hasLayerInput(ctx));
    const ImageCacheKey key{ctx.roi, w, h, {s, b}, 0};
    const auto result = smoothingCache->get(
        key,
        [s, b, q](ImageDataPtrConst src) {
            auto smooth = std::make_shared<ImageData>(*src);
            const int sw = src->width(), sh = src->height();
            zaze_guided_filter_rgb(reinterpret_cast<const float*>(src->data()), reinterpret_cast<float*>(smooth->data()),
                                   uint64_t(sw), uint64_t(sh), float(sw) * 0.010194691f * s * q, b * 0.04f);
            return ImageDataPtrConst(smooth);
        },
        layer);
    const ImageDataPtrConst smooth = result.get();

    const float g = a > 0.0f ? 6.0f * a : 2.0f * a;
    const PixelRGB<float>* S = layer->data();
    const PixelRGB<float>* I = ctx.input->data();
    const PixelRGB<float>* B = smooth->data();
    PixelRGB<float>* O = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> sp = S[i], ip = I[i], bp = B[i];
        // The layer's detail follows the input's brightness, but a nearly black input must not
        // multiply it without end.
        const float ratio = std::min((clampedLuma(sp) / std::max(clampedLuma(ip), kDarkestLuma) - 1.0f) * 0.95f + 1.0f,
                                     kLargestRatio);
        // The added detail bends softly into the room the pixel has: down to 0, up to 1, or to
        // a little above its own brightest channel in a merged HDR.
        const float top = std::max(1.0f, 1.25f * std::max({ip.r, ip.g, ip.b}) - 0.25f);
        O[i] = {withDetail(ip.r, (sp.r - bp.r) * g * ratio, top), withDetail(ip.g, (sp.g - bp.g) * g * ratio, top),
                withDetail(ip.b, (sp.b - bp.b) * g * ratio, top)};
    });
    return true;
}

}  // namespace vexa
