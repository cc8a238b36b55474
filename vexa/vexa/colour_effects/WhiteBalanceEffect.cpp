/*
 * Moves the picture's white from the one recorded in its metadata to the one the two sliders ask
 * for. The metadata supplies the reference, targetTemperature turns the temperature slider into
 * kelvin around it, and one set of three coefficients is worked out per call. Rows are then mapped
 * from input to output with those coefficients, no row depending on another.
 */
#include <vexa/colour_effects/WhiteBalanceEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/WhiteBalance.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAWhiteBalanceEffect";
const char kTemperature[] = "Temperature";
const char kTint[] = "Tint";

}  // namespace

const EffectDescription& WhiteBalanceEffect::description() {
    // Its look on the sweep's pictures: up to 7.96 times the input's top (stlouis-merge), 0.20 % specks
    // (Oxford_Church.hdr).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kTemperature, -100, 100, 0},
                                      {kTint, -100, 100, 0}},
                                     OutputBound{.headroom = 8.8f, .specks = 0.003f}};
    return d;
}

// Two straight lines meet at the reference, so 0 gives the reference itself. From 6500, slider 50
// gives 6500 + 18500 x 0.5 = 15750, and -50 gives 6500 - 4500 x 0.5 = 4250.
float WhiteBalanceEffect::targetTemperature(float slider, float reference) {
    const float t = slider * 0.01f;
    return t >= 0 ? reference + (25000.0f - reference) * t : reference + (2000.0f - reference) * std::fabs(t);
}

float WhiteBalanceEffect::sliderForTemperature(float kelvin, float reference) {
    float t = 0.0f;
    // The tests on reference keep both divisors above zero; a reference already at or past the end
    // being approached leaves t at 0.
    if (kelvin >= reference && reference < 25000.0f)
        t = (kelvin - reference) / (25000.0f - reference);
    else if (kelvin < reference && reference > 2000.0f)
        t = -(reference - kelvin) / (reference - 2000.0f);
    return std::clamp(t, -1.0f, 1.0f) * 100.0f;
}

bool WhiteBalanceEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float T = parameters.mapped(kTemperature, -100.0f, 100.0f, 0.0f);
    const float N = parameters.mapped(kTint, -100.0f, 100.0f, 0.0f);
    // These stand as the reference white when the call has no image, source or metadata.
    float T0 = 6500.0f, N0 = 0.0f;
    if (ctx.image && ctx.image->imageSource()) {
        if (const ImageMetadataPtr metadata = ctx.image->imageSource()->metadata()) {
            T0 = metadata->exif.WBTemperature;
            N0 = metadata->exif.WBTint;
        }
    }
    float c1, c2, c3;
    zaze_get_wb_coefficients(targetTemperature(T, T0), N, T0, N0, &c1, &c2, &c3);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    const int width = ctx.input->width();
    forEachRow(ctx.input->height(), [&](int y) {
        const size_t first = size_t(y) * size_t(width);
        for (size_t i = first; i < first + size_t(width); ++i) {
            PixelRGB<float> p = in[i];
            zaze_apply_wb_coefficients(&p.r, &p.g, &p.b, c1, c2, c3);
            out[i] = p;
        }
    });
    return true;
}

}  // namespace vexa
