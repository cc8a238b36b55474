/*
 * Turns the slider values into pixel distances and runs the ZoomBlur engine with them. geometry()
 * works out centre and radii on the whole picture and carries them into the region being rendered,
 * so a zoomed or cropped view shows the same blur. processImage() first prepares the output,
 * passes early when there is nothing to blur, and finally mixes the blurred output with the
 * untouched input.
 */
#include <vexa/blur_detail_effects/ZoomBlurEffect.h>

#include <algorithm>

#include <vexa/blur_detail_effects/FocusBlurMapping.h>
#include <vexa/blur_detail_effects/GradientBlurSums.h>
#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/blur_detail_effects/ZoomBlur.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa {

using gradient_blur_detail::saturatingTrunc;

namespace {

const char kIdentifier[] = "VEXAZoomBlurEffect";

}  // namespace

const EffectDescription& ZoomBlurEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Amount", 0, 100, 0},
                                      {"Opacity", 0, 100, 100},
                                      {"X", -100, 100, 0},
                                      {"Y", -100, 100, 0},
                                      {"Inner radius", 10, 100, 80},
                                      {"Radius difference", 10, 100, 70}}};
    return d;
}

ZoomBlurEffect::Geometry ZoomBlurEffect::geometry(Size input, Rect roi, const Image* picture) const {
    const look::ParameterMapper map{parameters};
    Geometry g;
    const int w = input.width, h = input.height;
    g.opacity = map("Opacity", 0.0f, 1.0f, 0.5f);
    float scale = 1.0f;
    const Size full = picture ? picture->size() : Size();
    // Without a picture or a region the input is taken as the whole picture.
    if (!picture || roi.width <= 0 || roi.height <= 0 || (roi.width == full.width && roi.height == full.height)) {
        g.minSide = std::min(w, h);
        g.centerX = saturatingTrunc(map("X", 0.0f, float(w - 1), 0.5f * float(w - 1)));
        g.centerY = saturatingTrunc(map("Y", 0.0f, float(h - 1), 0.5f * float(h - 1)));
    } else {
        // One factor, taken from the widths, serves both axes and the radii. It needs the
        // roi.width > 0 check above.
        scale = float(w) / float(roi.width);
        const int W = picture->width(), H = picture->height();
        g.minSide = std::min(W, H);
        // The centre is placed on the full picture, then moved and scaled into the region: X at
        // 1000 with roi.x = 500 and scale 0.5 gives 250. It may fall outside the region, even
        // below zero.
        g.centerX = saturatingTrunc((map("X", 0.0f, float(W - 1), 0.5f * float(W - 1)) - float(roi.x)) * scale);
        g.centerY = saturatingTrunc((map("Y", 0.0f, float(H - 1), 0.5f * float(H - 1)) - float(roi.y)) * scale);
    }
    g.amount = map("Amount", 0.0f, 100.0f, 50.0f);
    const int half = g.minSide / 2;
    const float inner = map("Inner radius", 0.0f, float(half), 0.5f * float(half));
    int lo = saturatingTrunc(0.18518518f * float(g.minSide));
    // Keeps the ring at least one picture pixel wide at the slider's low end for tiny pictures.
    if (lo == 0) lo = 1;
    const float diffA = map("Radius difference", float(lo), float(g.minSide), 0.5f * float(lo + g.minSide));
    const float diffB = map("Radius difference", float(lo), float(half), 0.5f * float(lo + half));
    g.innerRadius = saturatingTrunc(inner * scale);
    g.outerRadius = saturatingTrunc(diffA * scale + float(g.innerRadius));
    g.markerRadius = saturatingTrunc(diffB * scale + float(g.innerRadius));
    // Truncated in picture pixels before scaling, so every view scales the same whole radius:
    // short side 1000, amount 100 and scale 0.5 give 92, then 46.
    g.blurRadius = saturatingTrunc(float(saturatingTrunc(float(g.minSide) * 0.00092592591f * g.amount)) * scale);
    if (g.blurRadius == 0) g.blurRadius = 1;
    return g;
}

bool ZoomBlurEffect::processImage(EffectCallContext& ctx) {
    if (!copyForFocusBlur(ctx)) return false;
    const Geometry g = geometry(ctx.input->size(), ctx.roi, ctx.image.get());
    // Amount zero has to be caught here, because geometry() never returns a blur radius below 1.
    if (g.amount == 0.0f || g.opacity == 0.0f) {
        zaze::cout << "PASS" << std::endl;
        return true;
    }
    GradientBlur::Parameters p;
    p.height = ctx.input->height();
    p.width = ctx.input->width();
    p.innerDistance = g.innerRadius;
    p.outerDistance = g.outerRadius;
    p.centerX = g.centerX;
    p.centerY = g.centerY;
    p.radius = g.blurRadius;
    p.baseSize = g.minSide;
    p.markerDistance = g.markerRadius;
    p.fade = 0.0f;
    p.highlights = 0.0f;
    EffectCallContext run = ctx;
    // The engine reads the input while it writes the output, and the mix below needs the unblurred
    // pixels. The separate context takes the private copy, so the caller's input pointer stays as
    // it was.
    if (run.input.get() == run.output.get()) run.input = ctx.input->copy();
    ZoomBlur engine(run.input->data(), run.output->data(), p);
    engine.process();
    if (g.opacity < 1.0f && run.input->area() > 0) mixWithInput(run, g.opacity);
    return true;
}

}  // namespace vexa
