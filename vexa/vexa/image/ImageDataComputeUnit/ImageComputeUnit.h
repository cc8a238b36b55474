#pragma once

#include <memory>

#include <vexa/image/ImageDataComputeUnit/ImageDataComputeUnit.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>

namespace vexa {

// The view cache of a source-backed picture (an image layer, a texture). While the layer's own
// transform leaves part of the canvas uncovered it keeps a process mask: a mask of the image's
// extent rendered through the same view, telling which view pixels the image covers.
class ImageComputeUnit : public ImageDataComputeUnit<Image, ImageData> {
public:
    explicit ImageComputeUnit(std::shared_ptr<Image> image);
    // Shares the image; no caches and no process mask until the next setTransform.
    ImageComputeUnit(const ImageComputeUnit& other);

    // Whether some canvas corner maps outside the image (never in crop-only mode).
    bool needProcessMaskForTransformSettings(const ImageTransformSettings& settings) const;
    void setTransform(const ImageTransformSettings& settings);

    std::shared_ptr<ImageDataF> getWorkingProcessMask();
    std::shared_ptr<ImageDataF> getProcessMaskPreview();
    std::shared_ptr<ImageDataF> getProcessMaskThumbnail();
    const MaskComputeUnitPtr& processMask() const { return _processMask; }

    void setUpdateCallback(Listener listener) const;
    ImageLoadState getLoadState() const;
    // 0 no distortion correction, 1 from the lens database, 2 the automatically detected one
    // (waits for the detection to finish).
    int distortionCorrectionType() const;

private:
    MaskComputeUnitPtr _processMask;
};

}  // namespace vexa
