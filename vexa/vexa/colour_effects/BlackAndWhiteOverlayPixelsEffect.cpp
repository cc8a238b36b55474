/*
 * Replaces each channel by 0 or 1 to show clipping, with one of two thresholds picked by a flag
 * set before the call. The output is not resized here, so it must already hold the input's pixel
 * count.
 */
#include <vexa/colour_effects/BlackAndWhiteOverlayPixelsEffect.h>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXABlackAndWhiteOverlayPixelsEffect";

}  // namespace

BlackAndWhiteOverlayPixelsEffect::BlackAndWhiteOverlayPixelsEffect() {
    setParametersDefault();
    identifier = kIdentifier;
}

bool BlackAndWhiteOverlayPixelsEffect::processImage(EffectCallContext& ctx) {
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    const bool black = showBlackOverlayPixels;
    // A NaN fails both tests and so shows as unclipped: 1 in black mode, 0 in white mode.
    auto mark = [black](float v) { return black ? (v < 0.01f ? 0.0f : 1.0f) : (v > 0.99f ? 1.0f : 0.0f); };
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> p = in[i];
        out[i] = {mark(p.r), mark(p.g), mark(p.b)};
    });
    return true;
}

}  // namespace vexa
