#pragma once

#include <memory>

#include <vexa/brush/BaseBrushContext.h>

namespace vexa {

// The clone stamp's context: the committed image, the image strokes and preview dabs write,
// an optional process mask weighing each copied pixel at its source, the shift (destination
// minus source, in canvas pixels) and the rectangle of the preview dab now drawn. All images
// of one context have one size.
class CloneAndStampContext : public BaseBrushContext {
public:
    CloneAndStampContext() = default;
    explicit CloneAndStampContext(const BaseBrushContext& base) : BaseBrushContext(base) {}
    // Shares the images.
    CloneAndStampContext(const CloneAndStampContext& other);

    std::shared_ptr<BaseBrushContext> copy() const override;
    std::shared_ptr<BaseBrushContext> copyPreviewContext(ImageTransformSettings settings) const override;
    void convertToPreviewContext(ImageTransformSettings settings) override;

    void init();
    // A shift of canvas pixels in this context's pixels.
    Point mappedShift(Point canvasShift) const;
    // Whether both images are present and share one size.
    bool hasConsistentImages() const;
    // The process mask when it fits the images; null otherwise.
    const MaskImage* usableProcessMask() const {
        return processMask && sourceImage && processMask->size() == sourceImage->size() ? processMask.get() : nullptr;
    }

    ImageDataPtr sourceImage;
    ImageDataPtr resultImage;
    MaskImagePtr processMask;
    Point shift;
    Rect previewRect;
};

}  // namespace vexa
