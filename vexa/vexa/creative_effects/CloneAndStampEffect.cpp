#include <vexa/creative_effects/CloneAndStampEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/core/CropDescription.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXACloneAndStampEffect";

float value(const std::vector<Parameter>& list, const char* name) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : 0.0f;
}

// A shift within a thousandth of a whole pixel is that whole pixel: percentages rarely give
// integers exactly in binary.
double snappedShift(double pixels) {
    const double whole = std::round(pixels);
    return std::fabs(pixels - whole) < 1e-3 ? whole : pixels;
}

// Bilinear in pixel coordinates, edges clamped; a whole-pixel position returns that pixel.
PixelRGB<float> sampleAt(const ImageData& img, double x, double y) {
    const int w = img.width(), h = img.height();
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int x0 = int(x), y0 = int(y);
    const float fx = float(x - x0), fy = float(y - y0);
    const PixelRGB<float>* r0 = img.row(y0);
    if (fx == 0.0f && fy == 0.0f) return r0[x0];
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const PixelRGB<float>* r1 = img.row(y1);
    auto mix = [&](float PixelRGB<float>::*k) {
        const float top = r0[x0].*k + (r0[x1].*k - r0[x0].*k) * fx;
        const float bottom = r1[x0].*k + (r1[x1].*k - r1[x0].*k) * fx;
        return top + (bottom - top) * fy;
    };
    return {mix(&PixelRGB<float>::r), mix(&PixelRGB<float>::g), mix(&PixelRGB<float>::b)};
}

}  // namespace

const EffectDescription& CloneAndStampEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{"cpx", 0, 100, 0},
                                      {"cpy", 0, 100, 0},
                                      {"spx", 0, 100, 0},
                                      {"spy", 0, 100, 0}},
                                     OutputBound{.placeSliders = {"cpx", "cpy", "spx", "spy"}}};
    return d;
}

bool CloneAndStampEffect::processImage(EffectCallContext& ctx) {
    if (!ctx.output && ctx.input)
        ctx.output = std::make_shared<ImageData>(ctx.input->size(), ctx.input->colorProfileType());
    const ImageDataPtr source = ctx.image ? ctx.image->imageData(SizeZero, RectZero, false) : nullptr;
    if (!ctx.output) return true;
    ImageData& output = *ctx.output;
    // Without a source picture there is nothing to clone from: the input passes unchanged.
    if (!source || source->area() <= 0) {
        if (ctx.input && ctx.input->size() == output.size() && ctx.input->data() != output.data())
            std::copy_n(ctx.input->data(), size_t(output.area()), output.data());
        return true;
    }

    // In full-size pixels: output pixel i of the region sits at x0 + W i / ow, and the shift
    // moves whole pixels when it is a whole number of them, so no offset resamples the frame.
    const int FW = source->width(), FH = source->height();
    const Rect region = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : Rect(0, 0, FW, FH);
    const double shiftX = snappedShift((value(parameters, "spx") - value(parameters, "cpx")) * 0.01 * FW);
    const double shiftY = snappedShift((value(parameters, "spy") - value(parameters, "cpy")) * 0.01 * FH);
    const int ow = output.width(), oh = output.height();
    const double stepX = double(region.width) / double(ow), stepY = double(region.height) / double(oh);
    const ImageData& full = *source;
    forEachRow(oh, [&](int c) {
        const double y = double(region.y) + stepY * double(c);
        const double sy = y - shiftY;
        PixelRGB<float>* row = output.row(c);
        for (int i = 0; i < ow; ++i) {
            const double x = double(region.x) + stepX * double(i);
            const double sx = x - shiftX;
            // The band the shift uncovers shows the unshifted picture.
            const bool inside = sx >= 0.0 && sx <= double(FW - 1) && sy >= 0.0 && sy <= double(FH - 1);
            row[i] = inside ? sampleAt(full, sx, sy) : sampleAt(full, x, y);
        }
    });
    return true;
}

}  // namespace vexa
