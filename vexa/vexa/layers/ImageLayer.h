#pragma once

#include <memory>

#include <vexa/effects/Effect.h>
#include <vexa/effects/EffectIdentifiers.h>
#include <vexa/effects/ProcessMaskEffect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageDataComputeUnit/ImageComputeUnit.h>
#include <vexa/image/UpdateObserver.h>
#include <vexa/layers/BaseLayer.h>

namespace vexa {

class AdjustmentLayer;

// The layer that brings pixels into the stack: a source image in an image compute unit, plus
// the pictures the renderer starts from, prepared on demand and cached: the working image
// with lens correction, then with raw development, the same two at thumbnail size, and a
// raw-developed but uncorrected picture for the before/after view. No lock: one thread drives
// the layer.
class ImageLayer : public BaseLayer {
public:
    explicit ImageLayer(std::shared_ptr<Image> image);
    // Copies the compute unit (sharing the image); no lens-correction link, masks or caches.
    ImageLayer(const ImageLayer& other);
    // The layer part of `other` over another image.
    ImageLayer(const ImageLayer& other, std::shared_ptr<Image> image);
    ~ImageLayer() override;

    void setTransform(const ImageTransformSettings& settings) override;
    bool isNeedBlend() const override;
    LayerType type() const override { return LayerType_Image; }
    std::shared_ptr<BaseLayer> copy() const override;
    // Drops the unit's derived images only; resetCachedImages drops the layer's own.
    void clearCache() override;

    std::shared_ptr<Image> getSourceImage() const;
    ImageDataPtr getSourceThumbnail();
    ImageDataPtr getWorkingImage();
    ImageDataPtr getWorkingImageWithLensCorrection();
    ImageDataPtr getWorkingImageWithRawDevelop();
    ImageDataPtr getWorkingThumbnailWithLensCorrection();
    ImageDataPtr getWorkingThumbnailWithRawDevelop();
    ImageDataPtr getWorkingImageForCompare();
    // The source's own pixels when the working image with lens correction would be a whole copy
    // of them (no transform, no crop, the source's size, no correction to run); empty otherwise.
    ImageDataPtrConst workingImageSharedWithSource() const;
    void resetCachedImages();

    // The lens correction's mask when set, else the unit's own process mask (may be empty).
    std::shared_ptr<ImageDataF> processWorkingMask() const;
    std::shared_ptr<ImageDataF> processMaskThumbnail() const;
    void setProcessWorkingMask(std::shared_ptr<ImageDataF> mask) { processWorkingMask_ = std::move(mask); }
    void setProcessMaskThumbnail(std::shared_ptr<ImageDataF> mask) { processMaskThumbnail_ = std::move(mask); }

    std::shared_ptr<AdjustmentLayer> getLensCorrectionLayer() const { return lensCorrectionLayer_.lock(); }
    void setLensCorrectionLayer(const std::shared_ptr<AdjustmentLayer>& layer) { lensCorrectionLayer_ = layer; }

    void setUpdateCallback(Listener listener);
    ImageLoadState getLoadState() const;
    int distortionCorrectionType() const;
    const std::shared_ptr<ImageComputeUnit>& unit() const { return unit_; }

private:
    // The first effect of the lens-correction layer when it is one and has work to do.
    std::shared_ptr<Effect> pendingLensCorrection() const;
    ImageTransformSettings thumbnailSettings() const;
    ImageDataPtr lensCorrected(const ImageDataPtr& start, const ImageTransformSettings& settings,
                               std::shared_ptr<ImageDataF>& processMask);
    // Raw development of `picture`, kept inside `processMask` when there is one.
    ImageDataPtr rawDeveloped(const ImageDataPtr& picture, const ImageTransformSettings& settings, bool thumbnail,
                              const std::shared_ptr<ImageDataF>& processMask);

    std::shared_ptr<ImageComputeUnit> unit_;
    std::weak_ptr<AdjustmentLayer> lensCorrectionLayer_;
    std::shared_ptr<ImageDataF> processWorkingMask_;
    std::shared_ptr<ImageDataF> processMaskThumbnail_;
    ImageDataPtr workingImageWithRawDevelop_;
    ImageDataPtr workingThumbnailWithRawDevelop_;
    ImageDataPtr workingImageWithLensCorrection_;
    ImageDataPtr workingThumbnailWithLensCorrection_;
    ImageDataPtr workingImageForCompare_;
};

using ImageLayerPtr = std::shared_ptr<ImageLayer>;

// The image layer behind `layer`; null when there is none or it is of another kind. The type
// tag decides, so the check stays cheap on the render road.
inline std::shared_ptr<ImageLayer> asImageLayer(const std::shared_ptr<BaseLayer>& layer) {
    return layer && layer->type() == LayerType_Image ? std::static_pointer_cast<ImageLayer>(layer) : nullptr;
}
inline const ImageLayer* asImageLayer(const BaseLayer& layer) {
    return layer.type() == LayerType_Image ? static_cast<const ImageLayer*>(&layer) : nullptr;
}

// The source picture of the image layer behind `layer`; null for any other layer.
inline std::shared_ptr<Image> sourceImageOf(const std::shared_ptr<BaseLayer>& layer) {
    const auto image = asImageLayer(layer);
    return image ? image->getSourceImage() : nullptr;
}

}  // namespace vexa
