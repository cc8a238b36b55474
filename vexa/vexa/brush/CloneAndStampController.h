#pragma once

#include <memory>

#include <vexa/brush/BaseBrushController.h>
#include <vexa/brush/CloneAndStampContext.h>
#include <vexa/image/ImageDataComputeUnit/ImageDataComputeUnit.h>

namespace vexa {

// The clone stamp over one image: strokes blend each destination pixel towards the pixel a
// fixed shift away in the committed image. The main context works at the image's size on the
// worker; the working context holds the whole canvas at the view's scale and alone serves
// previews and on-screen results. Calls come from one thread at a time.
class CloneAndStampController : public BaseBrushController {
public:
    using ImageComputeUnitRGB = ImageDataComputeUnit<ImageData, ImageData>;

    explicit CloneAndStampController(std::shared_ptr<const ImageData> image);
    ~CloneAndStampController() override;

    // Waits for the main queue, then weighs every copied pixel by the mask at its source; a
    // mask of another size than the image is refused.
    void setProcessMask(std::shared_ptr<const MaskImage> mask);
    // Canvas pixels. A new clone point changes only what previews show until a stamp point.
    void setClonePoint(Point point);
    Point getClonePoint() const { return clonePoint; }
    void setStampPoint(Point point);
    Point getStampPoint() const { return stampPoint; }
    // One dab at a relative point into the working result, replacing the previous dab.
    void preview(PointF point, BrushSetting setting);
    void cancelPreview();

    bool startStroke() override;
    bool cancelStroke() override;
    std::shared_ptr<BaseBrushOperation> createStrokeOperation(PointF point, BrushSetting setting) override;
    std::shared_ptr<BaseBrushOperation> createFinishStrokeOperation() override;

    // Rebuilds the working context for a view; nothing for an empty output size.
    void adjustWorkingContext(ImageTransformSettings settings);
    // The visible part of the working result for a view (canvas pixels) shown at `size`;
    // `finalRect`, relative to the view, narrows it. Empty for an empty size.
    ImageDataPtr getLastResult(RectF view, Size size, Rect finalRect);
    // Waits for the main queue; the whole result, or with `reduced` at most 1700 pixels a
    // side, limited to [0, 1].
    ImageDataPtr getFullResult(bool reduced);
    ImageDataPtr getPreview();
    Rect getPreviewUpdateRect();
    Rect getWorkingImageUpdateRect();
    std::shared_ptr<ImageComputeUnitRGB> getPreviewComputeUnit();
    CloneAndStampContext* getWCAContext() const { return static_cast<CloneAndStampContext*>(wmBrushContext.get()); }
    CloneAndStampContext* getCAContext() const { return static_cast<CloneAndStampContext*>(brushContext.get()); }

    void updatedInRect(Rect rect) override;
    void wmUpdatedInRect(Rect rect) override;

private:
    Point clonePoint;
    Point stampPoint;
    bool stampPointSet = false;
    Rect workingImageUpdateRect;
    std::shared_ptr<ImageComputeUnitRGB> previewComputeUnit;
    Rect viewRect;
};

}  // namespace vexa
