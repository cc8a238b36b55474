#include <vexa/tone_effects/AutoCTEffect.h>

#include <cstring>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/camera_profiles/ColorTemperatureCorrection.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAAutoCTEffect";
const char kOpacity[] = "Opacity";

}  // namespace

AutoCTEffect::AutoCTEffect() {}

const EffectDescription& AutoCTEffect::description() {
    // Its look on the sweep's pictures: up to 1.20 times the input's top (stlouis-merge at full size).
    static const EffectDescription d{kIdentifier, 1, {{kOpacity, 0, 100, 0}},
                                     OutputBound{.headroom = 1.35f}};
    return d;
}

bool AutoCTEffect::processImage(EffectCallContext& ctx) {
    const float amount = parameters.mapped(kOpacity, 0.0f, 1.0f, 0.5f);
    const ImageData& input = *ctx.input;
    // Only a missing output is made here: callers rely on a wrong-sized one being refused.
    if (!ctx.output) outputAtInputSize(ctx);
    if (ctx.output->size() != input.size()) return false;
    if (ctx.output.get() != ctx.input.get())
        std::memcpy(ctx.output->data(), input.data(), size_t(input.sizeInBytes()));
    const ImageData& reference = ctx.reference ? *ctx.reference : input;
    const bool corrected = CTcorrectionApply(ctx.output->data(), (unsigned long)(ctx.output->area()), reference.data(),
                                             (unsigned long)(reference.area()));
    if (amount == 1.0f || !corrected) return true;
    const float* in = &input.data()->r;
    float* out = &ctx.output->data()->r;
    forEachIndex(size_t(input.area()) * 3, [&](size_t i) { out[i] = (out[i] - in[i]) * amount + in[i]; });
    return true;
}

}  // namespace vexa
