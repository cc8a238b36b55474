/*
 * Turns the two parameters into a mix factor and a blur strength, lets plan() derive kernel and
 * sigma from the strength, and blurs either straight into the output or on a reduced copy that is
 * enlarged into it. The output first holds the pure blur; a last pass then mixes the input back
 * in, so the input has to live in a separate buffer for the whole call.
 */
#include <vexa/blur_detail_effects/GaussianBlurEffect.h>

#include <algorithm>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/ZazePixels.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

const EffectDescription& GaussianBlurEffect::description() {
    static const EffectDescription d{"VEXAGaussianBlurEffect",
                                     {{"Opacity", 0, 100, 0},
                                      {"Amount", 0, 100, 20}}};
    return d;
}

// Ties the blur to the whole picture, so that a cropped or zoomed view looks like the same part of
// the full result. With a picture of 4000 x 3000, a rect of 2000 x 1500, an input of 1000 x 750
// and a = 10, s is 0.5 and m 3000, which gives sigma 13.9, k 55 and kernel 111.
GaussianBlurEffect::Plan GaussianBlurEffect::plan(Size input, const Rect& rect, Size picture, float a) {
    const int w = input.width, h = input.height;
    float s = 1.0f;
    int m = std::min(w, h);
    if (rect.width != picture.width || rect.height != picture.height) {
        s = rect.width > 0 ? float(w) / float(rect.width) : 1.0f;
        m = std::min(picture.width, picture.height);
    }
    Plan p;
    p.sigma = a * 0.0009259259f * float(m) * s;
    const float k4 = 4.0f * p.sigma;
    // The bounds are tested before the cast because converting an out-of-range float to int is
    // undefined. A NaN fails the first test and gives 1.
    p.k = k4 >= 1.0f ? (k4 < 1e8f ? int(k4) : 100000000) : 1;
    p.kernel = 2 * p.k + 1;
    // From 31 on, the divisor d is at least 3. In the example above d is 5, so the copy is 200 x
    // 150 with kernel 23 and sigma 2.8.
    if (p.k >= 31) {
        const int d = p.k / 10;
        const float f = 1.0f / float(d);
        const Size reduced{int(float(w) * f), int(float(h) * f)};
        // A copy with no pixels would lose the picture: such thin regions blur at full size.
        if (reduced.width > 0 && reduced.height > 0) {
            p.reduced = reduced;
            p.reducedKernel = 2 * int(float(p.k) * f) + 1;
            p.reducedSigma = p.sigma * f;
        }
    }
    return p;
}

bool GaussianBlurEffect::processImage(EffectCallContext& ctx) {
    const float o = parameters.mapped("Opacity", 0.0f, 1.0f, 0.5f);
    const float a = parameters.mapped("Amount", 0.5f, 20.0f, 10.25f);
    // 0.5 is the low end of the range given for Amount. plan() would still return a sigma above
    // zero there, so "off" needs this explicit test.
    if (a == 0.5f || o == 0.0f) return look::passThrough(ctx.input, ctx.output);
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    const Plan p = plan(input->size(), look::callRegion(ctx), look::pictureSize(ctx), a);
    // Null when the plan holds no reduced size or when resize() yields nothing. Both cases blur at
    // full size, for which plan() fills in kernel and sigma every time.
    const ImageDataPtr small = p.reduced.isEmpty() ? nullptr : input->resize(p.reduced, Rect(), true);
    if (!small) {
        gaussianBlurIpp(input->data(), ctx.output->data(), {w, h}, 3, p.kernel, p.sigma);
    } else {
        ManagedBuffer<PixelRGB<float>> blurred(size_t(p.reduced.area()), true);
        gaussianBlurIpp(small->data(), blurred.data(), p.reduced, 3, p.reducedKernel, p.reducedSigma);
        zaze::upsample_bilinear<zaze::pixel_rgb_t>(reinterpret_cast<float*>(blurred.data()),
                                                   reinterpret_cast<float*>(ctx.output->data()), p.reduced.width,
                                                   p.reduced.height, w, h);
    }
    // At full opacity the output is already the result. Otherwise input 0.8, blur 0.4 and o = 0.25
    // give 0.7.
    if (o < 1.0f) {
        const PixelRGB<float>* in = input->data();
        PixelRGB<float>* out = ctx.output->data();
        forEachPixel(w, h, [&](size_t i) {
            out[i] = {in[i].r + (out[i].r - in[i].r) * o, in[i].g + (out[i].g - in[i].g) * o,
                      in[i].b + (out[i].b - in[i].b) * o};
        });
    }
    return true;
}

}  // namespace vexa
