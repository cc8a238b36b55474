/*
 * Sets up a vignette renderer from the effect's parameters and the layer's geometry, then runs it.
 * processImage() picks the tone function, chooses the reference frame that the outline is measured
 * in, and works out the centre and the shift of the outline for the region being rendered.
 * createVignette() then fills the curve, which is shifted before process() shades the pixels. For
 * a straightened crop in crop mode, process() only fills a mask in the reference frame, and
 * finalPass() turns that mask and writes the output.
 */
#include <vexa/creative_effects/VignetteEffect.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <vexa/core/VexaContext.h>
#include <vexa/creative_effects/VignetteRenderer.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageTransformSettings.h>

namespace vexa {

const EffectDescription& VignetteEffect::description() {
    // This application multiplies towards black by default; other hosts darken along the
    // exposure curve.
    static const EffectDescription d{
        "VEXAVignetteEffect",
        {{"DarkMode", 0, 100, 0, false, std::nullopt, HostDefault{ApplicationContextCorvaneHDR, 10}},
         {"Amount", -100, 100, 0},
         {"Vignette Size", 0, 100, 50},
         {"Roundness", -100, 100, 0},
         {"Feather", -100, 100, 0},
         {"Inner Light", 0, 100, 0},
         {"CropMode", 0, 100, 0},
         {"Offset X", -100, 100, 0},
         {"Offset Y", -100, 100, 0}}};
    return d;
}

bool VignetteEffect::processImage(EffectCallContext& ctx) {
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int W = input->width(), H = input->height();
    const VignetteShape v = vignetteShapeFrom(parameters);
    auto copyInput = [&] {
        std::copy_n(input->data(), size_t(input->area()), ctx.output->data());
        return true;
    };
    if (v.amount == 0.0f || W <= 0 || H <= 0) return copyInput();

    const ImageTransformSettings ts = additionalSettings && additionalSettings->transformSettings
                                          ? *additionalSettings->transformSettings
                                          : ImageTransformSettings{};
    const Rect crop = ts.crop.rect;
    const float theta = ts.crop.angle;
    // Cosine is the same for both signs, so the pair describes a turn by -theta.
    const float sinNeg = std::sin(-theta), cosA = std::cos(theta);
    // Values from 10 up to just below 20 select crop mode.
    const bool cropMode = int(std::trunc(v.cropMode * 0.1f)) == 1;
    const bool rotated = cropMode && sinNeg != 0.0f;

    std::unique_ptr<CheatVignette> renderer =
        rotated ? std::make_unique<RotatedVignette>() : std::make_unique<CheatVignette>();
    CheatVignette& r = *renderer;
    r.s = v.innerLight;
    // The cube keeps the sign and softens small amounts: 0.5 gives 0.125 and -0.5 gives -0.125.
    // The sign picks the tone function below, and the renderer uses the absolute value.
    r.strength = v.amount * v.amount * v.amount;
    if (v.amount > 0.0f) {
        r.brightFn = screen;
    } else if (int(std::trunc(v.darkMode * 0.1f)) != 0) {
        r.brightFn = multiply;
    } else {
        r.brightFn = exposure;
        r.strength *= 0.45f;
    }
    r.W = W;
    r.H = H;
    const Parameter* offsetX = Parameters::get(parameters, "Offset X");
    const Parameter* offsetY = Parameters::get(parameters, "Offset Y");
    // This centre in output pixels is final only when the whole picture is rendered without
    // rotation; the other two cases below replace it.
    r.cx = int(std::trunc(Parameters::_mapParameter(offsetX, 0.0f, float(W), float(W) / 2.0f)));
    r.cy = int(std::trunc(Parameters::_mapParameter(offsetY, 0.0f, float(H), float(H) / 2.0f)));

    // Reference frame, scale and curve offset.
    const Rect rect = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : input->rect();
    const Size full = ctx.image ? ctx.image->size() : Size{rect.width, rect.height};
    const bool whole = rect.width == full.width && rect.height == full.height;
    // RW and RH are the frame the outline is built for. A partial region must use the full frame
    // here, or the vignette would be fitted to the region instead of the picture.
    int RW = W, RH = H;
    Rect cropArea;  // origin and size of the crop in the reference frame (crop mode)
    float sigma = 1.0f;
    float ox = 0, oy = 0;
    if (!whole) {
        if (!cropMode && !ts.crop.isNone()) {
            RW = crop.width;
            RH = crop.height;
        } else if (ts.size.width != 0 || ts.size.height != 0) {
            RW = ts.size.width;
            RH = ts.size.height;
            if (cropMode) cropArea = crop;
        } else {
            RW = full.width;
            RH = full.height;
        }
    }
    // The mask is built unscaled over the reference frame, so sigma stays 1 and the renderer's W
    // and H no longer match the output. finalPass() gets the output size separately.
    if (rotated) {
        r.W = RW;
        r.H = RH;
        r.cx = int(std::trunc(Parameters::_mapParameter(offsetX, 0.0f, float(RW - 1), float(RW - 1) / 2.0f)));
        r.cy = int(std::trunc(Parameters::_mapParameter(offsetY, 0.0f, float(RH - 1), float(RH - 1) / 2.0f)));
        // The shift is an absolute distance because the renderer counts from the far edge when the
        // centre lies left of or above the middle. With RW = 1000 and cx = 300, the outline's
        // centre moves from 500 to 700, which mirrors back to 299.
        ox = std::trunc(std::fabs(float(RW) / 2.0f - float(r.cx)));
        oy = std::trunc(std::fabs(float(RH) / 2.0f - float(r.cy)));
        r.mask.assign(size_t(std::max(RW, 0)) * size_t(std::max(RH, 0)), 0.0f);
    } else if (whole) {
        ox = std::trunc(std::fabs(float(W) / 2.0f - float(r.cx))) - float(rect.x);
        oy = std::trunc(std::fabs(float(H) / 2.0f - float(r.cy))) - float(rect.y);
    } else {
        // Output pixels per reference unit: 500 pixels for a region 1000 wide give 0.5. The centre
        // may fall outside the region and so outside 0 to W.
        sigma = float(W) / float(rect.width);
        const float Xc = Parameters::_mapParameter(offsetX, 0.0f, float(RW - 1), float(RW - 1) / 2.0f);
        const float Yc = Parameters::_mapParameter(offsetY, 0.0f, float(RH - 1), float(RH - 1) / 2.0f);
        r.cx = int(std::trunc((Xc - float(rect.x) - float(cropArea.x)) * sigma));
        r.cy = int(std::trunc((Yc - float(rect.y) - float(cropArea.y)) * sigma));
        const double dX = std::trunc(double(RW) / 2.0 - double(Xc)), dY = std::trunc(double(RH) / 2.0 - double(Yc));
        // Before the middle, positions count from the far edge, so what lies beyond the region is
        // subtracted; otherwise what lies ahead of it is. With RW = 1000, a region from 600 to
        // 800, scale 1 and no offset, cx is -100 and the shift is -200: the outline's centre 500
        // lands on mirrored x 300.
        auto offset = [&](float halfMinusCentre, double d, int refSize, int start, int length, int cropStart) {
            if (halfMinusCentre > 0.0f)
                return float(std::trunc(d * sigma) - std::trunc(float(refSize - start - length - cropStart) * sigma));
            return float(-std::trunc(d * sigma) - std::trunc(float(start + cropStart) * sigma));
        };
        ox = offset(float(W) / 2.0f - float(r.cx), dX, RW, rect.x, rect.width, cropArea.x);
        oy = offset(float(H) / 2.0f - float(r.cy), dY, RH, rect.y, rect.height, cropArea.y);
    }

    // The feather is counted in tenths of the frame's short side, in whole units: 2.74 on 1000 x
    // 600 gives 164.4 pixels at scale 1.
    r.F = v.feather * sigma * float(std::min(RW, RH) / 10);
    r.hOffset = int(std::trunc(float(r.W) / 2.0f - float(r.cx)));
    r.vOffset = int(std::trunc(float(r.H) / 2.0f - float(r.cy)));
    r.input = input->data();
    r.output = ctx.output->data();
    r.absStrength = std::fabs(r.strength);
    createVignette(int(std::trunc(float(RW) * sigma)), int(std::trunc(float(RH) * sigma)), v.size, v.roundness,
                   r.curve);
    // A frame too small for a single curve sample has no outline to measure against.
    if (r.curve.empty()) return copyInput();
    for (PointF& p : r.curve) {
        p.x += ox;
        p.y += oy;
    }
    // T is the outline's top row, so it must be read after the shift. rowStep() uses it to tell
    // rows below the top.
    r.T = int(std::trunc(r.curve.front().y));
    r.process();
    // The cast is valid because the same flag chose the class above.
    if (rotated) static_cast<RotatedVignette&>(r).finalPass(W, H, rect, cropArea, sinNeg, cosA);
    return true;
}

}  // namespace vexa
