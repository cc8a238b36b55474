#include <vexa/blur_detail_effects/FocusBlurFastEffect.h>

#include <vexa/blur_detail_effects/CircleGradientBlur.h>
#include <vexa/blur_detail_effects/FocusBlurMapping.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAFocusBlurFastEffect";

}  // namespace

FocusBlurFastEffect::FocusBlurFastEffect() {
    setParametersDefault();
    identifier = kIdentifier;
}

std::vector<Parameter> FocusBlurFastEffect::getDefaultParameters() const {
    return {Parameter("Amount", 0, 100, 0, false),          Parameter("Opacity", 0, 100, 100, false),
            Parameter("X", -100, 100, 0, false),            Parameter("Y", -100, 100, 0, false),
            Parameter("Inner radius", 0, 100, 30, false),   Parameter("Radius difference", 20, 100, 70, false),
            Parameter("Fade", 0, 100, 0, false),            Parameter("Highlights", 0, 100, 0, false)};
}

bool FocusBlurFastEffect::processImage(EffectCallContext& ctx) {
    if (!ctx.input) return copyForFocusBlur(ctx);
    const FocusBlurSetup setup = mapFocusBlurParameters(parameters, ctx, "Inner radius", "Radius difference", nullptr);
    return runFocusBlur<CircleGradientBlur>(ctx, setup);
}

}  // namespace vexa
