#pragma once

#include <memory>

#include <vexa/core/AffineTransform.h>
#include <vexa/image/BaseImage/BaseImage.h>

namespace vexa {

// An opened picture: forwards every request to its source.
class Image : public BaseImage {
public:
    using BaseImage::BaseImage;
    Image(const Image& other) = default;
    ~Image() override = default;

    // The empty size with the empty rectangle: the source's own full image (shared, so changing
    // it changes the source's pixels). Anything else: a new image from the source.
    ImageDataPtr imageData(Size size, Rect rect, bool smooth) const;
    ImageDataPtr resize(Size size, const Rect& rect, bool smooth) const;
    ImageDataPtr copy(const Rect& rect) const;
    // Always renders from the full-size source image.
    void copyAffineTransformedTo(ImageDataPtr& target, RectF region, const AffineTransform& transform,
                                 Rect bounds) const;
    void setUpdateCallback(Listener listener) const { source->setUpdateCallback(listener); }
    void waitForFullRaw() const { source->waitForFullRaw(); }
    void setIsHDR(float value) const { source->setIsHDR(value); }
};

using ImagePtr = std::shared_ptr<Image>;

// The in-memory image the library's image-creation entry point hands out.
class NpImage : public PxImage {
public:
    explicit NpImage(std::shared_ptr<Image> image) : image_(std::move(image)) {}
    // A whole copy of the source's pixels; empty without an image.
    ImageDataPtr copy() const override;
    const std::shared_ptr<Image>& image() const { return image_; }

private:
    std::shared_ptr<Image> image_;
};

}  // namespace vexa
