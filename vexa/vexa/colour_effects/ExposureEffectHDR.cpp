/*
 * Scales each colour channel by one exposure factor taken from the slider, pixel by pixel and
 * without state between calls.
 */
#include <vexa/colour_effects/ExposureEffectHDR.h>

#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAExposureEffectHDR";
const char kExposure[] = "Exposure";

}  // namespace

const EffectDescription& ExposureEffectHDR::description() {
    // Its curve lifts 1 to 1.056 at +100 and goes on at slope 1 above it.
    static const EffectDescription d{kIdentifier, 1, {{kExposure, -100, 100, 0}},
                                     OutputBound{.headroom = 1.2f, .direction = Direction::FollowsSlider}};
    return d;
}

bool ExposureEffectHDR::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // The ends come before the middle in this call: 0.74 at -100, 1.56 at +100 and 1.0 at 0.
    const float k = parameters.mapped(kExposure, 0.74f, 1.56f, 1.0f);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        // The pixel is copied before out[i] is written, so the loop also works when both pointers
        // name one buffer.
        const PixelRGB<float> p = in[i];
        out[i] = {apply_exposure(p.r, k, 0.9f, 0.5f), apply_exposure(p.g, k, 0.9f, 0.5f),
                  apply_exposure(p.b, k, 0.9f, 0.5f)};
    });
    return true;
}

}  // namespace vexa
