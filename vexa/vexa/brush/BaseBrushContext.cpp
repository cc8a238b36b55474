/*
 * Holds how a brush context is copied and turned into a preview of one view. The copy constructor
 * shares the mask buffers; copy() then duplicates them, while copyPreviewContext() has
 * convertToPreviewContext() replace the stroke masks with resampled ones. The same view transform
 * that canvasToContext() builds carries the dirty rectangles along, so they keep matching the
 * masks.
 */
#include <vexa/brush/BaseBrushContext.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>

namespace vexa {

namespace {

MaskImagePtr deepCopy(const MaskImagePtr& mask) { return mask ? std::make_shared<MaskImage>(*mask) : nullptr; }

// A rectangle of canvas pixels as the pixels of a context that `toContext` maps into, grown
// by one pixel for the resampling and clipped to `bounds`.
Rect mappedRect(const Rect& r, const AffineTransform& toContext, Size bounds) {
    if (r.isEmpty()) return {};
    float left = std::numeric_limits<float>::max(), top = left;
    float right = -std::numeric_limits<float>::max(), bottom = right;
    const PointF corners[4] = {{float(r.x), float(r.y)}, {float(r.right()), float(r.y)},
                               {float(r.x), float(r.bottom())}, {float(r.right()), float(r.bottom())}};
    for (const PointF& c : corners) {
        const PointF p = toContext.transformPoint(c);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Comparisons with NaN are false, so NaN corners never replace the starting values and left
    // stays above right.
    if (!(left <= right && top <= bottom)) return {};  // NaN
    // The clamp keeps the conversion to int defined and the later x2 - grown.x, at most about
    // 2.0e9, within an int.
    const auto toInt = [](float v) { return int(std::clamp(v, -1.0e9f, 1.0e9f)); };
    const Rect grown{toInt(std::floor(left)) - 1, toInt(std::floor(top)) - 1, 0, 0};
    const int x2 = toInt(std::ceil(right)) + 1, y2 = toInt(std::ceil(bottom)) + 1;
    // A rectangle from x = 10 to 20 at scale 0.25 spans 2.5 to 5, so it becomes x = 1 to 6 before
    // clipping.
    return Rect{grown.x, grown.y, x2 - grown.x, y2 - grown.y}.clipped(bounds);
}

}  // namespace

MaskImagePtr resampledMask(const MaskImagePtr& mask, const ImageTransformSettings& settings) {
    if (!mask) return nullptr;
    MaskComputeUnit unit(mask);
    unit.setTransform(settings);
    const std::shared_ptr<ImageDataF> view = unit.workingImage();
    // No view gives an empty mask instead of null, so callers may dereference the result whenever
    // they passed a mask.
    if (!view) return std::make_shared<MaskImage>(Size(), 0.0f);
    return std::make_shared<MaskImage>(view->data(), view->size());
}

// Each member is listed by hand: a new one has to be added here, or copies silently start with its
// default.
BaseBrushContext::BaseBrushContext(const BaseBrushContext& o)
    : strokeInProgress(o.strokeInProgress),
      coverageMask(o.coverageMask),
      brushTip(o.brushTip),
      workingBrushTip(o.workingBrushTip),
      workingBrushScale(o.workingBrushScale),
      snapshotMask(o.snapshotMask),
      resultMask(o.resultMask),
      brushTipRadii(o.brushTipRadii),
      brushTipOpacity(o.brushTipOpacity),
      resultRect(o.resultRect),
      coverageRect(o.coverageRect),
      success(o.success),
      brushMode(o.brushMode),
      canvasSize(o.canvasSize),
      lastDab(o.lastDab),
      updateListener(o.updateListener),
      isPreview(o.isPreview) {}

// Until this runs, a copied context paints into the same masks as its source. Null masks stay
// null.
void BaseBrushContext::deepCopyBuffers() {
    brushTip = deepCopy(brushTip);
    workingBrushTip = deepCopy(workingBrushTip);
    resultMask = deepCopy(resultMask);
    snapshotMask = deepCopy(snapshotMask);
    coverageMask = deepCopy(coverageMask);
}

std::shared_ptr<BaseBrushContext> BaseBrushContext::copy() const {
    // Builds the base type, so a derived context has to override this to keep its own kind and
    // members.
    auto c = std::make_shared<BaseBrushContext>(*this);
    c->transformSettings = transformSettings;
    c->deepCopyBuffers();
    return c;
}

std::shared_ptr<BaseBrushContext> BaseBrushContext::copyPreviewContext(ImageTransformSettings settings) const {
    auto c = std::make_shared<BaseBrushContext>(*this);
    // No deep copy is needed for the stroke masks, as the conversion puts new ones in their place;
    // the brush tips stay shared with this context.
    c->convertToPreviewContext(settings);
    return c;
}

AffineTransform BaseBrushContext::canvasToContext() const {
    AffineTransform m;
    if (!isPreview) return m;
    const ImageTransformSettings& s = transformSettings;
    // An empty region gives scale 0 instead of a division by zero. Otherwise, with roi.x = 100,
    // roi.width = 200 and a final width of 50, canvas x = 180 lands on (180 - 100) * 0.25 = 20.
    const float sx = s.roi.width > 0.0f ? float(s.finalSize.width) / s.roi.width : 0.0f;
    const float sy = s.roi.height > 0.0f ? float(s.finalSize.height) / s.roi.height : 0.0f;
    m.scale(sx, sy);
    m.translate(-s.roi.x, -s.roi.y);
    // The order the mask's view cache renders in: custom transform, then crop.
    if (!s.crop.isNone()) m.prepend(s.crop.getAffineTransform());
    // Prepended last, so it acts on a point first.
    if (s.mode == 1) m.prepend(s.custom());
    return m;
}

// Expects masks and rectangles in canvas pixels; calling it again on a converted context would map
// them twice.
void BaseBrushContext::convertToPreviewContext(ImageTransformSettings settings) {
    isPreview = true;
    transformSettings = settings;
    if (!resultMask) {
        writeDiagnosticAs("virtual void vexa::BaseBrushContext::convertToPreviewContext(vexa::ImageTransformSettings)",
                          "Result buffer should be not nullptr");
        return;
    }
    resultMask = resampledMask(resultMask, settings);
    // Without a snapshot the preview gets its own copy of the result, not a second pointer to it,
    // so painting the result leaves the snapshot alone.
    snapshotMask = snapshotMask ? resampledMask(snapshotMask, settings) : std::make_shared<MaskImage>(*resultMask);
    coverageMask = coverageMask ? resampledMask(coverageMask, settings)
                                : std::make_shared<MaskImage>(resultMask->size(), 0.0f);
    // Depends on isPreview and transformSettings set above; with isPreview false it would be the
    // identity.
    const AffineTransform toView = canvasToContext();
    resultRect = mappedRect(resultRect, toView, snapshotMask->size());
    coverageRect = mappedRect(coverageRect, toView, coverageMask->size());
}

}  // namespace vexa
