#include <vexa/blur_detail_effects/StructureEffect.h>

#include <algorithm>
#include <cstring>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAStructureEffect";

constexpr float kEpsilon = 1.5259022e-05f;  // 1 / 65535

float clampedLuma(const PixelRGB<float>& p) {
    return std::clamp((0.299f * p.r + 0.587f * p.g) + 0.114f * p.b, 0.0f, 1.0f) + kEpsilon;
}

}  // namespace

StructureEffect::StructureEffect() : smoothingCache(std::make_unique<SmoothingCache>()) {
    setParametersDefault();
    identifier = kIdentifier;
}

StructureEffect::~StructureEffect() = default;

void StructureEffect::clearCache() { smoothingCache->clear(); }

std::vector<Parameter> StructureEffect::getDefaultParameters() const {
    return {Parameter("Amount", -100, 100, 0, false), Parameter("Softness", 0, 100, 50, false),
            Parameter("Boost", 0, 100, 30, false)};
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
        const float ratio = (clampedLuma(sp) / clampedLuma(ip) - 1.0f) * 0.95f + 1.0f;
        O[i] = {ip.r + ((sp.r - bp.r) * g) * ratio, ip.g + ((sp.g - bp.g) * g) * ratio,
                ip.b + ((sp.b - bp.b) * g) * ratio};
    });
    return true;
}

}  // namespace vexa
