#include <vexa/blur_detail_effects/StructureHDREffect.h>

#include <algorithm>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

StructureHDREffect::~StructureHDREffect() = default;

const EffectDescription& StructureHDREffect::description() {
    // Its look on the sweep's pictures: 0.28 % specks (stlouis-merge).
    static const EffectDescription d{"VEXAStructureHDREffect",
                                     1,
                                     {{"Amount", -100, 100, 0},
                                      {"Softness", 0, 100, 50},
                                      {"Boost", 0, 100, 50}},
                                     OutputBound{.specks = 0.005f}};
    return d;
}

bool StructureHDREffect::processImage(EffectCallContext& ctx) {
    // A copy, so that an output that is the input still has the input to mix with.
    const ImageData C(*ctx.input);
    const int w = C.width(), h = C.height();
    const float c = parameters.mapped("Amount", -1.0f, 1.0f, 0.0f);
    const float s = parameters.mapped("Softness", 0.4f, 4.75f, 1.0f);
    const float b = parameters.mapped("Boost", 0.001f, 1.0f, 0.423114f);
    const float q = callScale(ctx);
    outputAtInputSize(ctx);
    if (w <= 0 || h <= 0) return true;
    zaze_guided_filter_rgb(reinterpret_cast<const float*>(C.data()), reinterpret_cast<float*>(ctx.output->data()),
                           uint64_t(w), uint64_t(h), float(w) * 0.0061946902f * s * q, b * 0.14f);
    const PixelRGB<float>* I = C.data();
    PixelRGB<float>* O = ctx.output->data();
    if (c <= 0.0f) {
        const float k = -c;
        forEachPixel(w, h, [&](size_t i) {
            const PixelRGB<float> x = I[i], B = O[i];
            O[i] = {x.r + k * (B.r - x.r), x.g + k * (B.g - x.g), x.b + k * (B.b - x.b)};
        });
        return true;
    }
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> x = I[i];
        // The overlay is a blend on 0..1: a brighter pixel is blended at its colour scaled into
        // that range and scaled back, and the detail is held where the blend stays monotone
        // (|d| <= 0.5), so strong edges of a merged HDR cannot fold the curve over.
        const float k = std::max({1.0f, x.r, x.g, x.b});
        const float d = std::clamp((x.r - O[i].r) / k * (4.0f * c), -0.5f, 0.5f);
        const float t = d + 0.5f;
        auto overlay = [&](float v) {
            v /= k;
            return k * (v < 0.5f ? 2.0f * t * v : 2.0f * (0.5f - d) * (v - 1.0f) + 1.0f);
        };
        O[i] = {overlay(x.r), overlay(x.g), overlay(x.b)};
    });
    return true;
}

}  // namespace vexa
