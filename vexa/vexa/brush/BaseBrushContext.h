#pragma once

#include <functional>
#include <memory>

#include <vexa/brush/BrushSetting.h>
#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/image/model/ImageTransformSettings.h>

namespace vexa {

// The state brush operations read and write: the masks a stroke paints, the tip caches, the
// dirty rectangles, the stroke state and, for a preview context, the view transform. A
// context is used by one thread at a time (its queue's). Always held by shared_ptr of its
// concrete type.
class BaseBrushContext {
public:
    using Listener = std::function<void(Rect)>;

    // lastDab.x holds this while no dab of the current stroke has been placed.
    static constexpr float kNoDab = -100000000.0f;

    BaseBrushContext() = default;
    // Shares the buffers and copies the listener; the view transform starts at its default,
    // since every caller converts the copy at once.
    BaseBrushContext(const BaseBrushContext& other);
    BaseBrushContext& operator=(const BaseBrushContext&) = delete;
    virtual ~BaseBrushContext() = default;

    // A copy of the same kind whose buffers are deep copies.
    virtual std::shared_ptr<BaseBrushContext> copy() const;
    virtual std::shared_ptr<BaseBrushContext> copyPreviewContext(ImageTransformSettings settings) const;
    // Resamples the masks to the view of `settings` and maps the dirty rectangles into it.
    virtual void convertToPreviewContext(ImageTransformSettings settings);

    // Tells the listener, when there is one, that `rect` of resultMask changed.
    void notify(Rect rect) const {
        if (updateListener) updateListener(rect);
    }
    // The transform from canvas pixels to this context's pixels (the identity for a main
    // context): the view's crop (and custom transform), then origin and scale.
    AffineTransform canvasToContext() const;

    bool strokeInProgress = false;
    MaskImagePtr coverageMask;
    MaskImagePtr brushTip;
    MaskImagePtr workingBrushTip;
    PointF workingBrushScale{0.0f, 0.0f};
    MaskImagePtr snapshotMask;
    MaskImagePtr resultMask;
    PointF brushTipRadii{-1.0f, -1.0f};
    float brushTipOpacity = -1.0f;
    Rect resultRect;
    Rect coverageRect;
    bool success = false;
    BrushMode brushMode = BrushModePaint;
    Size canvasSize;
    PointF lastDab{kNoDab, kNoDab};
    Listener updateListener;
    bool isPreview = false;
    ImageTransformSettings transformSettings;

protected:
    void deepCopyBuffers();
};

using BaseBrushContextPtr = std::shared_ptr<BaseBrushContext>;

// `mask` resampled to the view of `settings` through a mask compute unit; a new mask.
MaskImagePtr resampledMask(const MaskImagePtr& mask, const ImageTransformSettings& settings);

}  // namespace vexa
