/*
 * Turns the parameters into a gradient blur record with mapFocusBlurParameters and hands it to
 * runFocusBlur with CircleGradientBlur as the engine. The mapping looks parameters up by name, so
 * the names in the description and those passed here must agree.
 */
#include <vexa/blur_detail_effects/FocusBlurFastEffect.h>

#include <vexa/blur_detail_effects/CircleGradientBlur.h>
#include <vexa/blur_detail_effects/FocusBlurMapping.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAFocusBlurFastEffect";

}  // namespace

const EffectDescription& FocusBlurFastEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Amount", 0, 100, 0},
                                      {"Opacity", 0, 100, 100},
                                      {"X", -100, 100, 0},
                                      {"Y", -100, 100, 0},
                                      {"Inner radius", 0, 100, 30},
                                      {"Radius difference", 20, 100, 70},
                                      {"Fade", 0, 100, 0},
                                      {"Highlights", 0, 100, 0}}};
    return d;
}

bool FocusBlurFastEffect::processImage(EffectCallContext& ctx) {
    // The mapping dereferences the input, so a null one is diverted first; copyForFocusBlur then
    // writes the diagnostic and returns false.
    if (!ctx.input) return copyForFocusBlur(ctx);
    const FocusBlurSetup setup = mapFocusBlurParameters(parameters, ctx, "Inner radius", "Radius difference", nullptr);
    return runFocusBlur<CircleGradientBlur>(ctx, setup);
}

}  // namespace vexa
