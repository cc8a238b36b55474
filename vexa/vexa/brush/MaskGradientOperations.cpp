/*
 * Writes gradients into a brush mask and applies feather and density to it. Both gradients compute
 * a value from each pixel's canvas position and add it to the snapshot, so a repeated call
 * replaces the previous gradient instead of piling up. In a preview, positions go through the
 * view's region, and a crop moves and turns the gradient to match. Applying feather and density
 * saves the painted mask in the snapshot, and featherApplied records that it can be put back from
 * there.
 */
#include <vexa/brush/MaskGradientOperations.h>

#include <algorithm>
#include <cmath>

#include <vexa/brush/BrushPixels.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// Canvas position of mask pixel (i, j): origin + (i, j) · scale.
struct PixelFrame {
    float ox = 0.0f, oy = 0.0f, sx = 1.0f, sy = 1.0f;
};

PixelFrame frameOf(const BaseBrushContext& c, const MaskImage& mask) {
    PixelFrame f;
    const float w = float(mask.width()), h = float(mask.height());
    // A preview mask 500 pixels wide over a region that starts at x = 1000 and is 2000 wide has a
    // scale of 4, so column 10 lies at 1040.
    if (c.isPreview) {
        f.ox = c.transformSettings.roi.x;
        f.oy = c.transformSettings.roi.y;
        f.sx = c.transformSettings.roi.width / w;
        f.sy = c.transformSettings.roi.height / h;
    } else {
        f.sx = float(c.canvasSize.width) / w;
        f.sy = float(c.canvasSize.height) / h;
    }
    return f;
}

bool usesCrop(const BaseBrushContext& c) { return c.isPreview && !c.transformSettings.crop.isNone(); }

// snapshot + g limited to [0, 1]; a NaN g (from NaN arguments) adds nothing.
inline float addClamped(float snapshot, float g) {
    // Only NaN differs from itself. Without this test it would pass through std::clamp and stay in
    // the mask.
    if (!(g == g)) g = 0.0f;
    return std::clamp(snapshot + g, 0.0f, 1.0f);
}

template <typename G>
void recompute(BaseBrushContext& c, G gradient) {
    MaskImage& result = *c.resultMask;
    const MaskImage& snapshot = *c.snapshotMask;
    const PixelFrame f = frameOf(c, result);
    const int w = result.width();
    forEachRow(result.height(), [&](int j) {
        const float Y = f.oy + float(j) * f.sy;
        const float* s = snapshot.row(j);
        float* r = result.row(j);
        for (int i = 0; i < w; ++i) r[i] = addClamped(s[i], gradient(f.ox + float(i) * f.sx, Y));
    });
    // Every pixel was rewritten, so the touched rectangle is the whole mask, wherever the
    // transition lies.
    c.resultRect = result.rect();
    c.notify(result.rect());
}

bool sameSizes(const BaseBrushContext& c, const char* signature) {
    // recompute walks both masks with one pair of indices, so a missing or differently sized one
    // ends the operation with the mask unchanged.
    if (c.resultMask && c.snapshotMask && c.resultMask->size() == c.snapshotMask->size()) return true;
    writeDiagnosticAs(signature, "Sizes should be equal");
    return false;
}

}  // namespace

void AppendGradientOperation::execute(std::shared_ptr<BaseBrushContext> context) {
    BaseBrushOperation::execute(context);
    BaseBrushContext& c = *context;
    if (!sameSizes(c, "virtual void vexa::AppendGradientOperation::execute(std::shared_ptr<BaseBrushContext>)")) return;
    const float W = float(c.canvasSize.width), H = float(c.canvasSize.height);
    PointF P{W * point.x, H * point.y};
    // A blend of 0.1 on a canvas 1000 high makes a band of 200 pixels, 100 to each side of the
    // line.
    const float band = 2.0f * blend * H;
    float angle = rotation;
    if (usesCrop(c)) {
        P = c.transformSettings.crop.getAffineTransform().transformPoint(P);
        angle = rotation + c.transformSettings.crop.angle;
    }
    const float sn = std::sin(angle), cs = std::cos(angle);
    // A band of nearly zero, or a negative one, becomes a hard step, which avoids dividing by it.
    const bool ramp = double(band) >= 1e-5;
    const float sign = subtract ? -1.0f : 1.0f;
    recompute(c, [&](float X, float Y) {
        // Signed distance from the line. Without rotation it is Y - P.y, so pixels above the point
        // get 1 and those below get 0; in a band of 200, a pixel 50 below the point gets 0.5 - 50
        // / 200 = 0.25.
        const float d = sn * (P.x - X) + cs * (Y - P.y);
        float g;
        if (ramp) g = d < -band / 2.0f ? 1.0f : d > band / 2.0f ? 0.0f : 0.5f - d / band;
        else g = d < 0.0f ? 1.0f : 0.0f;
        return sign * std::clamp(g, 0.0f, 1.0f);
    });
}

void AppendRadialGradientOperation::execute(std::shared_ptr<BaseBrushContext> context) {
    BaseBrushOperation::execute(context);
    BaseBrushContext& c = *context;
    if (!sameSizes(c, "virtual void vexa::AppendRadialGradientOperation::execute(std::shared_ptr<BaseBrushContext>)"))
        return;
    const float W = float(c.canvasSize.width), H = float(c.canvasSize.height);
    PointF C{W * point.x, H * point.y};
    float m = std::min(W, H), inner = innerRadius, outer = outerRadius, angle = rotation;
    if (usesCrop(c)) {
        const CropDescription& crop = c.transformSettings.crop;
        const float cropSide = float(std::min(crop.rect.width, crop.rect.height));
        C = crop.getAffineTransform().transformPoint(C);
        // The radii keep their size in pixels.
        inner *= m / cropSide;
        outer *= m / cropSide;
        // Replaced last because both radii above still need the old side. With sides of 1000 and
        // 500, a radius of 0.2 becomes 0.4, which is 200 pixels either way.
        m = cropSide;
        // The crop's angle is subtracted here but added for the straight gradient, because v below
        // takes the sine term with the opposite sign.
        angle = rotation - crop.angle;
    }
    // Either case would divide by zero below. The gradient is then 0 everywhere, or 1 everywhere
    // with invert.
    const bool flat = outerRadius == innerRadius || aspectRatio == 0.0f;
    const float sn = std::sin(angle), cs = std::cos(angle);
    const bool inv = invert;
    const float aspect = aspectRatio;
    recompute(c, [&](float X, float Y) {
        float g = 0.0f;
        if (!flat) {
            const float dx = (X - C.x) / m, dy = (Y - C.y) / m;
            const float u = cs * dx - sn * dy;
            const float v = (sn * dx + cs * dy) / aspect;
            // With radii 0.2 and 0.6, a distance of 0.3 gives 0.1 / 0.4 = 0.25.
            g = std::clamp((std::sqrt(u * u + v * v) - inner) / (outer - inner), 0.0f, 1.0f);
        }
        return inv ? 1.0f - g : g;
    });
}

void SetMaskSettingOperation::execute(BrushContext* c) { c->maskSetting = setting; }

bool FeatherAndDensityOperation::isUseFeather(const BrushContext* c) { return c->maskSetting.feather != 0.0f; }

// A density of 100 leaves the mask as it is, so it counts as unused.
bool FeatherAndDensityOperation::isUseDensity(const BrushContext* c) { return !nearlyEqual(c->maskSetting.density, 100.0f); }

void ApplyFeatherAndDensityOperation::execute(BrushContext* c) {
    if (!isUseFeatherDensity(c) || !c->resultMask) return;
    MaskImage& result = *c->resultMask;
    c->featherApplied = true;
    if (c->snapshotMask) {
        // Has to come before the result is changed, because Unapply restores the painted mask from
        // this copy.
        brushpixels::copyRect(*c->snapshotMask, result, result.rect());
        c->resultRect = RectZero;
    }
    if (isUseFeather(c)) {
        float f = c->maskSetting.feather;
        if (c->isPreview) {
            const ImageTransformSettings& ts = c->transformSettings;
            // Scales the feather by the mean of the view's two scales: a region of 1000 by 1000
            // shown at 500 by 500 turns 40 into 20.
            f *= 0.5f * (float(ts.finalSize.height) / ts.roi.height + float(ts.finalSize.width) / ts.roi.width);
        }
        // Negative and NaN values give a radius of 0, and the upper limit keeps the cast within
        // int.
        const auto radius = [](float v) { return v > 0.0f ? int(std::min(v, 1.0e6f)) : 0; };
        MaskImage t(result);
        const int w = result.width(), h = result.height();
        zaze_fast_blur_planar(result.data(), t.data(), w, h, radius(f / 4.0f));
        zaze_fast_blur_planar(t.data(), result.data(), w, h, radius(f / 2.0f));
        zaze_fast_blur_planar(result.data(), t.data(), w, h, radius(f));
    }
    if (isUseDensity(c)) {
        const float keep = c->maskSetting.density / 100.0f;
        float* v = result.data();
        forEachRow(result.height(), [&](int y) {
            float* row = v + size_t(y) * size_t(result.width());
            // Density lifts the dark end and leaves 1 alone: at 60, a value of 0 becomes 0.4 and
            // 0.5 becomes 0.7.
            for (int x = 0; x < result.width(); ++x) row[x] = 1.0f - (1.0f - row[x]) * keep;
        });
    }
    c->notify(result.rect());
}

void UnapplyFeatherAndDensityOperation::execute(BrushContext* c) {
    // Tests the settings as they are now, so this has to run before a setting change that makes
    // both feather and density neutral.
    if (!isUseFeatherDensity(c) || !c->featherApplied || !c->resultMask || !c->snapshotMask) return;
    brushpixels::copyRect(*c->resultMask, *c->snapshotMask, c->resultMask->rect());
    c->featherApplied = false;
    c->notify(c->resultMask->rect());
}

}  // namespace vexa
