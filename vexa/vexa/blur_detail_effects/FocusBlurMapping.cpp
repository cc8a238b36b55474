/*
 * Maps user parameters to the record the gradient blur engines take, and supplies the copy and the
 * opacity mix that runFocusBlur places before and after the engine. Positions and lengths are
 * worked out on the full picture when a region is shown, then scaled to input pixels, so the focus
 * stays put on the picture.
 */
#include <vexa/blur_detail_effects/FocusBlurMapping.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/GradientBlurSums.h>
#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

using gradient_blur_detail::saturatingTrunc;

FocusBlurSetup mapFocusBlurParameters(const std::vector<Parameter>& list, const EffectCallContext& ctx,
                                      const char* innerName, const char* differenceName, const char* angleName) {
    const look::ParameterMapper map{list};
    FocusBlurSetup out;
    const int w = ctx.input->width(), h = ctx.input->height();
    out.opacity = map("Opacity", 0.0f, 1.0f, 0.5f);
    const float fade = map("Fade", 1.0f, 0.6f, 0.8f);
    const float highlights = map("Highlights", 0.0f, 1.0f, 0.5f);

    float s = 1.0f;
    int minSide, cx, cy;
    const Size picture = ctx.image ? ctx.image->size() : Size();
    // Without a picture or a region the input is taken as the whole picture.
    if (!ctx.image || ctx.roi.width <= 0 || ctx.roi.height <= 0 ||
        (ctx.roi.width == picture.width && ctx.roi.height == picture.height)) {
        // A region covering the whole picture also lands here. Sizes come from the input itself,
        // so s stays 1 even for a reduced input.
        minSide = std::min(w, h);
        cx = saturatingTrunc(map("X", 0.0f, float(w - 1), 0.5f * float(w - 1)));
        cy = saturatingTrunc(map("Y", 0.0f, float(h - 1), 0.5f * float(h - 1)));
    } else {
        // Input pixels per picture pixel, taken from the widths and applied to both axes.
        s = float(w) / float(ctx.roi.width);
        const int W = ctx.image->width(), H = ctx.image->height();
        minSide = std::min(W, H);
        const float X = map("X", 0.0f, float(W - 1), 0.5f * float(W - 1));
        const float Y = map("Y", 0.0f, float(H - 1), 0.5f * float(H - 1));
        // The centre may lie outside the input: X = 200 in a region starting at 1000 with s = 0.5
        // gives -400.
        cx = saturatingTrunc((X - float(ctx.roi.x)) * s);
        cy = saturatingTrunc((Y - float(ctx.roi.y)) * s);
    }
    out.amount = map("Amount", 0.0f, 20.0f, 10.0f);
    const int half = minSide / 2;
    const float inner = map(innerName, 0.0f, float(half), 0.5f * float(half));
    // Smallest width of the transition: a short side of 2000 gives 370, and one of 5 truncates to
    // 0 and is raised to 1.
    int minDiff = saturatingTrunc(float(minSide) * 0.18518518f);
    if (minDiff == 0) minDiff = 1;
    const float diffBlur = map(differenceName, float(minDiff), float(minSide), 0.5f * float(minDiff + minSide));
    // The same parameter drives both differences, but the marker's range ends at half the short
    // side while the blur's ends at the full side.
    const float diffMarker = map(differenceName, float(minDiff), float(half), 0.5f * float(minDiff + half));
    // Truncated before and after scaling: short side 3000 and amount 10 give 27, and s = 0.5 then
    // gives 13. The minimum of 1 keeps a blur on small inputs.
    const int r0 = saturatingTrunc(float(minSide) * 0.00092592591f * out.amount);
    int radius = saturatingTrunc(float(r0) * s);
    if (radius == 0) radius = 1;

    GradientBlur::Parameters& p = out.record;
    p.height = h;
    p.width = w;
    p.innerDistance = saturatingTrunc(inner * s);
    p.outerDistance = saturatingTrunc(diffBlur * s + float(p.innerDistance));
    p.centerX = cx;
    p.centerY = cy;
    p.radius = radius;
    // Not multiplied by s, unlike the distances: with a region shown this is the full picture's
    // short side.
    p.baseSize = minSide;
    if (angleName) {
        const Parameter* angle = Effect::Parameters::get(list, angleName);
        // The angle is mirrored about the half turn: a value of 30 is stored as 150 degrees, about
        // 2.618 radians; a missing parameter counts as 0.
        p.angleDegrees = 180.0f - (angle ? angle->value : 0.0f);
        p.angle = float(double(3.1415927f * p.angleDegrees) * (1.0 / 180.0));
    }
    p.markerDistance = saturatingTrunc(diffMarker * s + float(p.innerDistance));
    p.fade = fade;
    p.highlights = highlights;
    p.spare = 0;
    return out;
}

bool copyForFocusBlur(EffectCallContext& ctx) {
    // The null tests come first so that size() is not called on a null image; equal sizes keep the
    // copy within the output.
    if (!ctx.input || !ctx.output || ctx.input->size() != ctx.output->size()) {
        writeDiagnostic("Input and output must be two images of one size");
        return false;
    }
    if (ctx.output.get() != ctx.input.get())
        std::copy_n(ctx.input->data(), size_t(ctx.input->area()), ctx.output->data());
    return true;
}

void mixWithInput(const EffectCallContext& ctx, float opacity) {
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        out[i] = {in[i].r + opacity * (out[i].r - in[i].r), in[i].g + opacity * (out[i].g - in[i].g),
                  in[i].b + opacity * (out[i].b - in[i].b)};
    });
}

}  // namespace vexa
