/*
 * Turns pointer positions into mask changes for one brush stroke. processStroke drives the path:
 * positions become evenly spaced dabs, a tip is taken from the context's cache or rebuilt, and
 * each dab raises a coverage buffer from which the result mask is recomputed against the snapshot.
 * The snapshot keeps the state before the stroke until processFinishStroke copies the result into
 * it; processCancelStroke copies the other way. What lasts between calls lives in the context, so
 * a stroke must be marked in progress before its first point and closed by one of those two.
 */
#include <vexa/brush/BrushUtils.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <vexa/brush/BrushPixels.h>
#include <vexa/brush/BrushQueue.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// makeBrush depends on this size twice more: its step per entry is 1/1023 and its lookup scales by
// 1023, so the three must change together.
constexpr int kProfileSize = 1024;

// NaN and out-of-range settings would turn into endless dab loops, negative tip sizes or
// integer overflow; slider values always lie inside these ranges.
BrushSetting sane(BrushSetting s) {
    // A NaN fails the comparison and becomes 0, just as a negative value does.
    const auto unit = [](float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; };
    s.radius = s.radius >= 0.0f ? std::min(s.radius, 1.0e4f) : 0.0f;
    s.opacity = unit(s.opacity);
    s.softness = unit(s.softness);
    return s;
}

// Gives whole canvas pixels, at least 1, so the outer radius that makeBrush divides by is never
// zero. A radius of 0.05 on a 3000x1000 canvas gives 50.
float tipRadius(const BrushSetting& s, const BaseBrushContext* c) {
    const float side = float(std::min(c->canvasSize.width, c->canvasSize.height));
    return std::max(std::floor(side * s.radius), 1.0f);
}

// Keeps the conversion to int defined for far-off dabs and leaves room to add a tip size. A NaN
// passes through clamp, so the caller must rule it out first.
int toPixel(float v) { return int(std::clamp(v, -1.0e9f, 1.0e9f)); }

// One row of a dab. Coverage grows towards the opacity and never falls; the result is always
// recomputed from the snapshot, so it depends only on the stroke's total coverage.
template <int Mode>
void blendRow(float* __restrict cov, const float* __restrict snap, float* __restrict res, const float* __restrict tip,
              int n, float k, float opacity) {
    for (int i = 0; i < n; ++i) {
        const float c = cov[i];
        // Each dab closes a share tip·k of the gap left to the opacity. The tip is already scaled
        // by the opacity and k divides by it, so the share at the centre is 1 - 0.68·softness.
        // With opacity 0.5 a hard tip reaches 0.5 in one dab; softness 1 gives a share of 0.32,
        // hence 0.16, then 0.2688. The max keeps coverage when a later point has a lower opacity.
        const float cn = std::max(c + tip[i] * k * (opacity - c), c);
        cov[i] = cn;
        const float s = snap[i];
        if constexpr (Mode == BrushModePaint) {
            res[i] = cn + s - cn * s;
        } else if constexpr (Mode == BrushModeErase) {
            res[i] = (1.0f - cn) * s;
        } else {
            // Values below one half rise and stop at 0.5, the others fall and stop there, so no
            // pixel crosses the middle: 0.2 under coverage 0.5 would become 0.6 and is held at
            // 0.5.
            res[i] = s < 0.5f ? std::min(cn + s - cn * s, 0.5f) : std::max((1.0f - cn) * s, 0.5f);
        }
    }
}

}  // namespace

std::vector<PointF> BrushUtils::generateStrokeBrushes(PointF point, BrushSetting setting, BaseBrushContext* c) {
    if (!c->strokeInProgress) {
        writeDiagnosticAs("static std::vector<PointF> vexa::BrushUtils::generateStrokeBrushes(vexa::PointF, "
                          "vexa::BrushSetting, vexa::BaseBrushContext *)",
                          "Can't stroke! Stroke isn't beeing in progress!");
        return {};
    }
    // The first point of a stroke gets its dab whatever the spacing, so a click without movement
    // still paints.
    if (nearlyEqual(c->lastDab.x, BaseBrushContext::kNoDab)) {
        c->lastDab = point;
        return {point};
    }
    setting = sane(setting);
    const float W = float(c->canvasSize.width), H = float(c->canvasSize.height);
    const float side = std::min(W, H);
    if (!(side > 0.0f)) return {};
    // The offset points from the new position back to the last dab, which is why steps are
    // subtracted below. The distance is measured in pixels and divided by the shorter side, which
    // is the radius's unit.
    const float dx = c->lastDab.x - point.x, dy = c->lastDab.y - point.y;
    const float d = std::sqrt((W * dx) * (W * dx) + (H * dy) * (H * dy)) / side;
    // Steps below a quarter pixel (a radius under one pixel, or 0) only multiply dabs.
    const float step = std::max(0.6f * setting.radius * (1.0f - 0.52f * setting.softness), 0.25f / side);
    // A short move leaves lastDab alone, so slow movement adds up over several calls until it
    // reaches a step.
    if (!std::isfinite(d) || d < step) return {};
    // lastDab stops at the last dab placed, not at the point, so the remainder counts towards the
    // next call. Radius 0.1 with softness 0 gives a step of 0.06; a move of 0.2 places three dabs
    // and carries 0.02 over.
    const size_t n = size_t(std::floor(d / step));
    const float mx = dx * step / d, my = dy * step / d;
    std::vector<PointF> dabs;
    dabs.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        c->lastDab = {c->lastDab.x - mx, c->lastDab.y - my};
        dabs.push_back(c->lastDab);
    }
    return dabs;
}

BrushSetting BrushUtils::makeBrushSettingInternal(BrushSetting setting, BaseBrushContext* c) {
    setting = sane(setting);
    const float R = tipRadius(setting, c);
    // A tip radius of 50 with softness 0.5 gives {25, 75, opacity}. Radii that round down to the
    // same pixel count share one key.
    return {R * (1.0f - setting.softness), R * (1.0f + setting.softness), setting.opacity};
}

std::shared_ptr<MaskImage> BrushUtils::makeBrush(BrushSetting setting, BaseBrushContext* c) {
    setting = sane(setting);
    const float R = tipRadius(setting, c);
    const float outer = R * (1.0f + setting.softness);
    const float inner = R * (1.0f - setting.softness);
    const int S = int(2.0f * outer + 1.0f);
    auto tip = std::make_shared<MaskImage>(Size(S, S), 0.0f);

    // Opacity by distance, from the centre (0) to the outer radius (1), is tabulated once so that
    // no pixel needs its own exp.
    std::array<float, kProfileSize> profile;
    const float t = inner / outer;
    const float o = 2.0f * setting.softness * R / outer;  // the soft band's width; t + o = 1
    const double e = 2.718281828459045;
    for (int i = 0; i < kProfileSize; ++i) {
        const float r = float(i) * 0.0009775171f;
        if (r < t) {
            profile[size_t(i)] = setting.opacity;
        } else if (o < 1e-6f) {
            profile[size_t(i)] = 0.0f;
        } else {
            // A Gaussian falls from full opacity at the inner radius, where q is 0, to about
            // 0.0006 of it at the outer radius, where q is e. A hard tip must be handled before
            // this, as its o is 0.
            const double q = e * double(r - t) / double(o);
            profile[size_t(i)] = float(double(setting.opacity) * std::exp(-q * q));
        }
    }

    // An outer radius of 75 gives 151 pixels a side with the centre at 75.
    const int c0 = int(outer + 1.0f) - 1;
    const float toIndex = 1023.0f / outer;
    forEachRow(S, [&](int y) {
        float* row = tip->row(y);
        const float dy = float(c0 - y);
        for (int x = 0; x < S; ++x) {
            const float dx = float(c0 - x);
            const int k = int(std::sqrt(dx * dx + dy * dy) * toIndex);
            // Corners lie beyond the outer radius: on that 151-pixel tip the corner is 106 pixels
            // out, index 1446, and gets 0.
            row[x] = k <= 1023 ? profile[size_t(k)] : 0.0f;
        }
    });
    return tip;
}

bool BrushUtils::createBrush(BrushSetting setting, BaseBrushContext* c) {
    const BrushSetting key = makeBrushSettingInternal(setting, c);
    // Inner and outer radius together fix both tip radius and softness, so these three values
    // describe the tip completely.
    if (c->brushTip && nearlyEqual(key.radius, c->brushTipRadii.x) && nearlyEqual(key.opacity, c->brushTipRadii.y) &&
        nearlyEqual(key.softness, c->brushTipOpacity))
        return false;
    // The key's fields are (inner, outer, opacity) in the setting's three slots.
    c->brushTipRadii = {key.radius, key.opacity};
    c->brushTipOpacity = key.softness;
    c->brushTip = makeBrush(setting, c);
    return true;
}

std::shared_ptr<MaskImage> BrushUtils::getWorkingBrush(BrushSetting setting, BaseBrushContext* c) {
    // Runs for a preview too: the resampled tip is made from the canvas tip, and the result tells
    // whether that source has just changed.
    const bool changed = createBrush(setting, c);
    if (!c->isPreview) return c->brushTip;
    const ImageTransformSettings& ts = c->transformSettings;
    if (ts.finalSize.width < 1 || ts.finalSize.height < 1 || !(ts.roi.width > 0.0f) || !(ts.roi.height > 0.0f))
        return nullptr;
    const float sx = float(ts.finalSize.width) / ts.roi.width, sy = float(ts.finalSize.height) / ts.roi.height;
    if (!changed && c->workingBrushTip && nearlyEqual(c->workingBrushScale.x, sx) && nearlyEqual(c->workingBrushScale.y, sy))
        return c->workingBrushTip;

    // The tip scales with the view: 1000 canvas pixels shown in 250 turn a tip of 151 into one of
    // 37.
    const int S = c->brushTip->width();
    ImageTransformSettings tipView;
    tipView.roi = {0.0f, 0.0f, float(S), float(S)};
    // At least one pixel: the mask cache reads a zero size as "the full size".
    tipView.finalSize = {std::max(int(float(S) * sx), 1), std::max(int(float(S) * sy), 1)};
    MaskComputeUnit unit(c->brushTip);
    unit.setTransform(tipView);
    const std::shared_ptr<ImageDataF> resized = unit.workingImage();
    if (!resized) {
        writeDiagnostic("Error: could not create resized brush.");
        return nullptr;
    }
    c->workingBrushTip = std::make_shared<MaskImage>(resized->data(), resized->size());
    c->workingBrushScale = {sx, sy};
    return c->workingBrushTip;
}

bool BrushUtils::processStroke(PointF point, BrushSetting setting, BaseBrushContext* c, Rect& changed) {
    const std::vector<PointF> dabs = generateStrokeBrushes(point, setting, c);
    // This includes the ordinary case of a move shorter than one step, so a false result need not
    // mean an error.
    if (dabs.empty()) {
        c->success = false;
        return false;
    }
    const std::shared_ptr<MaskImage> tip = getWorkingBrush(setting, c);
    if (!tip) {
        c->success = false;
        return false;
    }
    changed = RectZero;
    MaskImage* result = c->resultMask.get();
    MaskImage* snapshot = c->snapshotMask.get();
    MaskImage* coverage = c->coverageMask.get();
    // One set of clipped offsets indexes all three buffers, so they must share a size.
    if (!result || !snapshot || !coverage || result->size() != snapshot->size() || result->size() != coverage->size()) {
        writeDiagnosticAs("static bool vexa::BrushUtils::processStroke(vexa::PointF, vexa::BrushSetting, "
                          "vexa::BaseBrushContext *, vexa::Rect &)",
                          "Incosistence in buffers sizes.");
        c->success = false;
        return false;
    }
    if (c->isPreview && (c->transformSettings.finalSize.width == 0 || c->transformSettings.finalSize.height == 0)) {
        c->success = false;
        return false;
    }
    // The helpers above limited only their own copies; k and the blending need the same limits.
    setting = sane(setting);
    const AffineTransform toContext = c->canvasToContext();
    const float W = float(c->canvasSize.width), H = float(c->canvasSize.height);
    const int S = tip->width(), tipHeight = tip->height(), half = S / 2;
    const int mw = result->width(), mh = result->height();
    // An opacity of 0 paints nothing, and its k would be 0 · ∞.
    const float k = setting.opacity > 0.0f ? (1.0f - 0.68f * setting.softness) / setting.opacity : 0.0f;
    const BrushMode mode = c->brushMode;

    if (setting.opacity > 0.0f) {
        for (const PointF& dab : dabs) {
            const PointF p = toContext.transformPoint({W * dab.x, H * dab.y});
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            const int x0 = toPixel(p.x) - half, y0 = toPixel(p.y) - half;
            // Clips the dab to the mask. With a tip of 151 centred at x = 20, x0 is -55, so
            // columns 0 to 95 are drawn, reading the tip from its column 55.
            const int xa = std::max(x0, 0), xb = std::min(x0 + S, mw);
            const int ya = std::max(y0, 0), yb = std::min(y0 + tipHeight, mh);
            if (xb - xa < 1 || yb - ya < 1) continue;
            forEachRow(yb - ya, [&](int r) {
                const int y = ya + r;
                float* cov = coverage->row(y) + xa;
                const float* snap = snapshot->row(y) + xa;
                float* res = result->row(y) + xa;
                const float* a = tip->row(y - y0) + (xa - x0);
                const int n = xb - xa;
                // The mode is chosen once per row, which keeps that test out of the pixel loop.
                if (mode == BrushModePaint) blendRow<BrushModePaint>(cov, snap, res, a, n, k, setting.opacity);
                else if (mode == BrushModeErase) blendRow<BrushModeErase>(cov, snap, res, a, n, k, setting.opacity);
                else blendRow<BrushModeTowardsHalf>(cov, snap, res, a, n, k, setting.opacity);
            });
            changed = changed.united({xa, ya, xb - xa, yb - ya});
        }
    }
    // Both rectangles grow over the whole stroke, so that finishing or cancelling has to touch
    // only this area.
    c->resultRect = c->resultRect.united(changed);
    c->coverageRect = c->coverageRect.united(changed);
    // The rectangle is empty when the opacity is 0 or every dab misses the mask; the call still
    // succeeds.
    c->notify(changed);
    return true;
}

void BrushUtils::processFinishStroke(BaseBrushContext* c) {
    // The marker makes the next stroke start with a dab at its own first point instead of a line
    // from this one's end.
    c->lastDab = {BaseBrushContext::kNoDab, BaseBrushContext::kNoDab};
    c->strokeInProgress = false;
    // Commits the touched area. The rectangles may be reset only after the copy and the fill that
    // use them.
    if (c->resultMask && c->snapshotMask) brushpixels::copyRect(*c->snapshotMask, *c->resultMask, c->resultRect);
    c->resultRect = RectZero;
    if (c->coverageMask) brushpixels::fillRect(*c->coverageMask, 0.0f, c->coverageRect);
    c->coverageRect = RectZero;
}

bool BrushUtils::processCancelStroke(BaseBrushContext* c, Rect& restored) {
    if (!c->strokeInProgress) {
        writeDiagnosticAs("static bool vexa::BrushUtils::processCancelStroke(vexa::BaseBrushContext *, vexa::Rect &)",
                          "Can't cancel stroke! Itsn't already beeing in progress!");
        c->success = false;
        return false;
    }
    c->strokeInProgress = false;
    c->lastDab = {BaseBrushContext::kNoDab, BaseBrushContext::kNoDab};
    if (c->resultMask && c->snapshotMask) brushpixels::copyRect(*c->resultMask, *c->snapshotMask, c->resultRect);
    if (c->coverageMask) brushpixels::fillRect(*c->coverageMask, 0.0f, c->coverageRect);
    // Taken before the reset, because the caller and the listener need the area once the buffers
    // are back.
    restored = c->resultRect;
    c->resultRect = RectZero;
    c->coverageRect = RectZero;
    c->notify(restored);
    return true;
}

std::shared_ptr<MaskImage> BrushUtils::getMaskPreview(std::shared_ptr<BrushQueue> queue, ImageTransformSettings settings) {
    if (!queue || !queue->getContext()) return nullptr;
    // Suspension makes the list and the context copy belong to one moment. If the worker went on
    // between them, an operation could be both listed and already contained in the copy, and the
    // replay would apply it twice.
    queue->setSuspended(true);
    const std::vector<std::shared_ptr<BaseBrushOperation>> ops = queue->getOperations();
    const std::shared_ptr<BaseBrushContext> preview = queue->getContext()->copyPreviewContext(settings);
    queue->setSuspended(false);
    // A private copy: nobody is to hear of its changes (the copied listener may belong to a
    // controller that no longer exists).
    preview->updateListener = nullptr;
    if (!ops.empty()) {
        BrushQueue replay(preview, true);
        for (const auto& op : ops) replay.pushOperation(op);
    }
    return preview->resultMask;
}

}  // namespace vexa
