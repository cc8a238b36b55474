/*
 * Runs the shared developer's highlight step and then its shadow step over a copy of the input.
 * processImage sets the two strengths on the effect's one developer before calling develop, which
 * measures the reference picture first because the highlight step needs that value.
 */
#include <vexa/colour_effects/HighlightsEffectHDR.h>

#include <algorithm>

#include <vexa/camera_profiles/BaseImageDevelop.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAHighlightsEffectHDR";
const char kHighlights[] = "Highlights";
const char kHighlightsColor[] = "Highlights Color";
const char kShadows[] = "Shadows";

}  // namespace

class HighlightsEffectHDR::HighlightsShadowsDevelop : public BaseImageDevelop {
public:
    // The highlight scale comes from the reference, so a region and the whole-picture preview
    // are scaled alike.
    void develop(const ImageDataPtrConst& input, ImageDataPtr& output, const ImageDataPtrConst& reference,
                 float scale) {
        // Both steps change the output in place, so it must hold the picture before they run.
        input->copyTo(output);
        // Negative sides count as 0, and each side is widened before the product, which could
        // overflow an int.
        const size_t count = size_t(std::max(reference->width(), 0)) * size_t(std::max(reference->height(), 0));
        thumbMaxV = getThumbMaxV(reference->data(), count);
        applyHighlightsExt(output, thumbMaxV, scale, true);
        applyShadowsExt(output, scale);
        previousParams = params;
    }
};

HighlightsEffectHDR::HighlightsEffectHDR() : developer(std::make_unique<HighlightsShadowsDevelop>()) {}

// Defaulted here because unique_ptr needs the complete developer type to delete it, and the header
// only declares that type.
HighlightsEffectHDR::~HighlightsEffectHDR() = default;

const EffectDescription& HighlightsEffectHDR::description() {
    // Its look on the sweep's pictures: up to 1.49 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kHighlights, -100, 100, 0},
                                      {kHighlightsColor, -100, 100, 0, true},
                                      {kShadows, -100, 100, 0}},
                                     OutputBound{.headroom = 1.65f}};
    return d;
}

bool HighlightsEffectHDR::processImage(EffectCallContext& ctx) {
    const float h = parameters.mapped(kHighlights, -1.0f, 1.0f, 0.0f);
    const float s = parameters.mapped(kShadows, -1.0f, 1.0f, 0.0f);
    // With both sliders neutral the copy is enough, and the reference need not be measured.
    if (h == 0.0f && s == 0.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    developer->params.highlightsExt = h;
    developer->params.shadowsExt = s;
    // Without a reference the input stands for the whole picture. With one, a region that reaches
    // 2 in a picture that reaches 6 is scaled by the picture's value.
    developer->develop(ctx.input, ctx.output, ctx.reference ? ctx.reference : ctx.input, callScale(ctx));
    return true;
}

}  // namespace vexa
