/*
 * Applies an exposure factor to each pixel that depends on its signed distance from a line across
 * the canvas. processImage() maps the parameters to two factors, a band width, a pivot and an
 * angle, takes the canvas from the crop or the layer's size, and converts each output pixel to
 * canvas coordinates through the region of interest. The distance gives a weight between the two
 * factors, and the mixed factor goes to apply_exposure() for each channel.
 */
#include <vexa/creative_effects/ToolGraduatedNaturalDensityEffect.h>

#include <cmath>

#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAToolGraduatedNaturalDensityEffect";

}  // namespace

const EffectDescription& ToolGraduatedNaturalDensityEffect::description() {
    // Its look on the sweep's pictures: up to 1.05 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{"Top", -100, 100, 0},
                                      {"Bottom", -100, 100, 0},
                                      {"Blend", 0, 200, 25},
                                      {"HorizontalShift", 0, 100, 50},
                                      {"VerticalShift", 0, 100, 50},
                                      {"Rotation", -180, 180, 0}},
                                     OutputBound{.headroom = 1.2f}};
    return d;
}

bool ToolGraduatedNaturalDensityEffect::processImage(EffectCallContext& ctx) {
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const float kT = parameters.mapped("Top", 0.88f, 1.18f, 1.0f);
    const float kB = parameters.mapped("Bottom", 0.88f, 1.18f, 1.0f);
    // The band width is a fraction of the canvas height and stays above zero for a usable canvas,
    // so the division by d below is sound.
    const float d = parameters.mapped("Blend", 0.1f, 0.7f, 0.5f);
    const float hs = parameters.mapped("HorizontalShift", 0.0f, 1.0f, 0.5f);
    const float vs = parameters.mapped("VerticalShift", 0.0f, 1.0f, 0.5f);
    const float theta = parameters.mapped("Rotation", -3.14159265f, 3.14159265f, 0.0f);

    // Without settings the geometry is all zero: every distance is 0 / 0, which takes Bottom.
    const ImageTransformSettings none;
    const ImageTransformSettings& ts =
        additionalSettings && additionalSettings->transformSettings ? *additionalSettings->transformSettings : none;
    const bool uncropped = ts.crop == CropDescriptionNone;
    const float CW = float(uncropped ? ts.size.width : ts.crop.rect.width);
    const float CH = float(uncropped ? ts.size.height : ts.crop.rect.height);

    const int w = input->width(), h = input->height();
    // Canvas units per output pixel: a region 2000 wide rendered at 500 pixels gives rx = 4.
    const float rx = float(double(ts.roi.width) / double(w)), ry = float(double(ts.roi.height) / double(h));
    const float sinT = std::sin(theta), cosT = std::cos(theta);
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachRow(h, [&](int c) {
        const float uy = ts.roi.y + float(c) * ry - vs * CH;
        for (int i = 0; i < w; ++i) {
            const float ux = ts.roi.x + float(i) * rx - hs * CW;
            // Both axes are divided by the height, so the angle isn't skewed on a canvas that
            // isn't square. At angle 0 this is the vertical distance alone, negative above the
            // pivot.
            const float e = (ux * sinT + uy * cosT) / CH;
            // g is the share of Top. With d = 0.5, e = 0.125 gives 0.25, and the ramp meets 1 and
            // 0 exactly at the band's edges. NaN fails both comparisons, so it needs its own test
            // to stay out of k.
            const float g = e < -d / 2 ? 1.0f : e > d / 2 ? 0.0f : std::isnan(e) ? 0.0f : 0.5f - e / d;
            const float k = g * kT + (1.0f - g) * kB;
            const size_t j = size_t(c) * size_t(w) + size_t(i);
            out[j] = {apply_exposure(in[j].r, k, 0.9f, 0.5f), apply_exposure(in[j].g, k, 0.9f, 0.5f),
                      apply_exposure(in[j].b, k, 0.9f, 0.5f)};
        }
    });
    return true;
}

}  // namespace vexa
