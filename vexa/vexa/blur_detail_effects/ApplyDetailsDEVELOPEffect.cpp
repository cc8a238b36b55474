/*
 * Sharpens luminance by enlarging its distance from a blurred copy, and lets an edge mask decide
 * per pixel how much of the result is used. processImage makes a grey plane of the input, derives
 * the mask from it, blurs the input into the output image and then combines all of them in one
 * pass. Until that last pass the output holds the blur, so the steps cannot be reordered freely.
 */
#include <vexa/blur_detail_effects/ApplyDetailsDEVELOPEffect.h>

#include <algorithm>

#include <vexa/color/IppFilters.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

ApplyDetailsDEVELOPEffect::~ApplyDetailsDEVELOPEffect() = default;

const EffectDescription& ApplyDetailsDEVELOPEffect::description() {
    // Its look on the sweep's pictures: up to 1.76 times the input's top (IMG_0960.JPG at scale 20), 0.33 of it below
    // its bottom (IMG_0960.JPG at scale 20).
    static const EffectDescription d{"VEXAApplyDetailsDEVELOPEffect",
                                     1,
                                     {{"Amount", 0, 100, 0},
                                      {"Radius", 0, 100, 50},
                                      {"Masking", 0, 100, 35}},
                                     OutputBound{.headroom = 1.95f, .undershoot = 0.41f}};
    return d;
}

bool ApplyDetailsDEVELOPEffect::processImage(EffectCallContext& ctx) {
    const float A = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    const float R = parameters.mapped("Radius", 0.5f, 1.5f, 0.6f);
    const float M = parameters.mapped("Masking", 0.0f, 1.0f, 0.35f);
    const int w = ctx.input->width(), h = ctx.input->height();
    // The blur writes the output before the pass reads the input.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    if (w <= 0 || h <= 0) return true;
    // Up to a width of 1024 the width cancels out and r is R times the call scale; beyond that it
    // grows with the width. With R and the scale at 1, a width of 800 gives 1 and a width of 2048
    // gives 2.
    const float r = R * float(w) * callScale(ctx) / float(std::min(w, 1024));

    ImageDataF grey(input->size(), ImageDataColorProfileType_Mask);
    ImageDataF mask(input->size(), ImageDataColorProfileType_Mask);
    const PixelRGB<float>* in = input->data();
    float* g = grey.data();
    for (size_t i = 0, n = size_t(w) * size_t(h); i != n; ++i) g[i] = luma(in[i]);
    legacy::LGFX_MakeEdgesMaskPlanarF(g, mask.data(), size_t(w), size_t(h), 1.0f - M, 10.0f);

    GaussianBlurRGB(ctx.output->data(), in, w, h, r);
    const float* m = mask.data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        // The blurred pixel is copied before out[i] is overwritten, because both live in the same
        // buffer.
        const PixelRGB<float> p = in[i], b = out[i];
        const float Yi = luma(p);
        const float Yb = luma(b);
        // At A = 0 this is the input's own luma. At A = 1 the detail doubles: Yi = 0.6 over Yb =
        // 0.5 gives 0.7.
        const float Y = (A + 1.0f) * (Yi - Yb) + Yb;
        // Chroma comes from the sharp input pixel, so the sharpening changes brightness and leaves
        // the colour difference alone.
        const float Cr = 0.5f * p.r - 0.4187f * p.g - 0.0813f * p.b;
        const float Cb = -0.1687f * p.r - 0.3313f * p.g + 0.5f * p.b;
        // A mask of 0 returns the input pixel and a mask of 1 the full result, with a linear mix
        // between them.
        out[i] = {p.r + m[i] * (Y + 1.402f * Cr - p.r), p.g + m[i] * (Y - 0.34414f * Cb - 0.71414f * Cr - p.g),
                  p.b + m[i] * (Y + 1.772f * Cb - p.b)};
    });
    return true;
}

}  // namespace vexa
