#include <vexa/lens_effects/LensVignetteEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXALensVignetteEffect";

}  // namespace

const EffectDescription& LensVignetteEffect::description() {
    // Its look on the sweep's pictures: up to 1.04 times the input's top (IMG_0960.JPG at scale 20).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{"Amount", -100, 100, 0},
                                      {"Midpoint", -100, 100, 0}},
                                     OutputBound{.headroom = 1.15f}};
    return d;
}

bool LensVignetteEffect::processImage(EffectCallContext& ctx) {
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    if (!input || input->area() <= 0) return true;
    const int w = input->width(), h = input->height();
    const float A = parameters.mapped("Amount", 0.75f, 1.3f, 1.0f);
    const float m = parameters.mapped("Midpoint", 0.0f, 1.0f, 0.5f);

    // Without a picture or a region the input is the whole picture.
    const int W = ctx.image ? ctx.image->width() : w, H = ctx.image ? ctx.image->height() : h;
    const Rect region = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : Rect(0, 0, W, H);
    const float sx = float(region.width) / float(w), sy = float(region.height) / float(h);
    const float cx = float(W / 2), cy = float(H / 2);
    // Not the half-diagonal: for a landscape picture the corners stay below radius 1.
    // A picture one pixel wide has no distance to the corners (and no finite normaliser).
    const float q = cx * (cx + cy) > 0 ? 1 / std::sqrt(cx * (cx + cy)) : 0.0f;
    const float power = 2 + 4.5f * m;

    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachRow(h, [&](int y) {
        const float dy = (cy - float(region.y) - float(y) * sy) * q;
        for (int x = 0; x < w; ++x) {
            const float dx = (cx - float(region.x) - float(x) * sx) * q;
            const float r = std::min(std::max(std::sqrt(dx * dx + dy * dy), 0.0f), 1.0f);
            const float weight = std::pow(r, power);
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            auto change = [&](float v) { return v + (apply_exposure(v, A, 0.9f, 0.5f) - v) * weight; };
            out[i] = {change(in[i].r), change(in[i].g), change(in[i].b)};
        }
    });
    return true;
}

}  // namespace vexa
