/*
 * Declares the parameters of the straight-band blur and hands the work on: the shared mapping
 * turns them into a setup, and runFocusBlur() applies that setup with LinearGradientBlur as the
 * shape.
 */
#include <vexa/blur_detail_effects/GradientBlurEffect.h>

#include <vexa/blur_detail_effects/FocusBlurMapping.h>
#include <vexa/blur_detail_effects/LinearGradientBlur.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAGradientBlurEffect";

}  // namespace

const EffectDescription& GradientBlurEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Amount", 0, 100, 0},
                                      {"Opacity", 0, 100, 100},
                                      {"X", -100, 100, 0},
                                      {"Y", -100, 100, 0},
                                      {"Inner width", 0, 100, 30},
                                      {"Width difference", 0, 100, 70},
                                      {"Angle", 0, 180, 0},
                                      {"Fade", 0, 100, 0},
                                      {"Highlights", 0, 100, 0}}};
    return d;
}

bool GradientBlurEffect::processImage(EffectCallContext& ctx) {
    // Has to come before the mapping, which is meant for a context with an input.
    if (!ctx.input) return copyForFocusBlur(ctx);
    // These names are the only link to the entries in description(), so a parameter must be
    // renamed in both places.
    const FocusBlurSetup setup = mapFocusBlurParameters(parameters, ctx, "Inner width", "Width difference", "Angle");
    return runFocusBlur<LinearGradientBlur>(ctx, setup);
}

}  // namespace vexa
