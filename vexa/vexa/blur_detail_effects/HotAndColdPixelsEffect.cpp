/*
 * Copies the picture to the output and repaints clipped pixels by luminance; the two setters
 * choose which ends processImage marks.
 */
#include <vexa/blur_detail_effects/HotAndColdPixelsEffect.h>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

HotAndColdPixelsEffect::HotAndColdPixelsEffect() {
    setParametersDefault();
    identifier = "VEXAHotAndColdPixelsEffect";
}

bool HotAndColdPixelsEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    const bool hot = showHotPixels, cold = showColdPixels;
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> p = in[i];
        out[i] = p;
        const float Y = (0.2126f * p.r + 0.7152f * p.g) + 0.0722f * p.b;
        // A luminance of 0.98 or more, such as 0.985, turns red. No value passes both tests, so
        // their order does not matter.
        if (hot && Y >= 0.98f) out[i] = {1.0f, 0.0f, 0.0f};
        // Written as "not above" so that a NaN luminance counts as cold.
        if (!(Y > 0.01f) && cold) out[i] = {0.0f, 0.0f, 1.0f};
    });
    return true;
}

}  // namespace vexa
