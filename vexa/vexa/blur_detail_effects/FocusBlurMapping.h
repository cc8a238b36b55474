#pragma once

// The parameter mapping the gradient and fast focus blurs share, and their run: engine, then
// the mix with the input. Internal to the library.

#include <vector>

#include <vexa/blur_detail_effects/GradientBlur.h>
#include <vexa/effects/Effect.h>

namespace vexa {

struct FocusBlurSetup {
    float opacity = 1.0f;
    float amount = 0.0f;
    GradientBlur::Parameters record;
};

// `angleName` null: no angle (the record's angles stay 0).
FocusBlurSetup mapFocusBlurParameters(const std::vector<Parameter>& list, const EffectCallContext& ctx,
                                      const char* innerName, const char* differenceName, const char* angleName);

// Copies the input to the output, and unless amount or opacity is 0 blurs with Engine and mixes
// the result with the input by the opacity. False, with a diagnostic, for mismatched images.
template <typename Engine>
bool runFocusBlur(EffectCallContext& ctx, const FocusBlurSetup& setup);

bool copyForFocusBlur(EffectCallContext& ctx);
void mixWithInput(const EffectCallContext& ctx, float opacity);

template <typename Engine>
bool runFocusBlur(EffectCallContext& ctx, const FocusBlurSetup& setup) {
    if (!copyForFocusBlur(ctx)) return false;
    if (setup.amount == 0.0f || setup.opacity == 0.0f) return true;
    // The engine reads an unblurred source while it writes: an in-place call works on a copy.
    EffectCallContext run = ctx;
    if (run.input.get() == run.output.get()) run.input = ctx.input->copy();
    Engine engine(run.input->data(), run.output->data(), setup.record);
    engine.process();
    if (setup.opacity < 1.0f) mixWithInput(run, setup.opacity);
    return true;
}

}  // namespace vexa
