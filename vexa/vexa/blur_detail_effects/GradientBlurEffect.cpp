#include <vexa/blur_detail_effects/GradientBlurEffect.h>

#include <vexa/blur_detail_effects/FocusBlurMapping.h>
#include <vexa/blur_detail_effects/LinearGradientBlur.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAGradientBlurEffect";

}  // namespace

GradientBlurEffect::GradientBlurEffect() {
    setParametersDefault();
    identifier = kIdentifier;
}

std::vector<Parameter> GradientBlurEffect::getDefaultParameters() const {
    return {Parameter("Amount", 0, 100, 0, false),        Parameter("Opacity", 0, 100, 100, false),
            Parameter("X", -100, 100, 0, false),          Parameter("Y", -100, 100, 0, false),
            Parameter("Inner width", 0, 100, 30, false),  Parameter("Width difference", 0, 100, 70, false),
            Parameter("Angle", 0, 180, 0, false),         Parameter("Fade", 0, 100, 0, false),
            Parameter("Highlights", 0, 100, 0, false)};
}

bool GradientBlurEffect::processImage(EffectCallContext& ctx) {
    if (!ctx.input) return copyForFocusBlur(ctx);
    const FocusBlurSetup setup = mapFocusBlurParameters(parameters, ctx, "Inner width", "Width difference", "Angle");
    return runFocusBlur<LinearGradientBlur>(ctx, setup);
}

}  // namespace vexa
