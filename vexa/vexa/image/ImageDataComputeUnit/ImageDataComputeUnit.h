#pragma once

#include <memory>
#include <type_traits>

#include <vexa/core/Geometry.h>
#include <vexa/core/AffineTransform.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageTransformSettings.h>

namespace vexa {

// The view cache of one image of the layer stack: from the full-size image it derives, on
// demand and under the current transform settings, the working image (the view's region at
// the view's pixel size), the preview (the cropped canvas fitted into 500 × 500), the thumbnail
// (at most 120 wide) and the transformed image (the full image on the canvas). Changed
// rectangles of the full image re-render only what they touch and are collected until the owner
// takes them. The full image is shared with the owner, who changes it in place.
//
// In is the input image type (an RGB float or float buffer, possibly const, or Image); Out the
// output buffer type. Units over an Image have no preview, transformed image or updates.
// No lock: callers use a unit from one thread at a time.
template <typename In, typename Out>
class ImageDataComputeUnit {
public:
    static constexpr bool kBuffers = !std::is_same_v<std::remove_const_t<In>, Image>;

    explicit ImageDataComputeUnit(std::shared_ptr<In> image) : _image(std::move(image)) {}
    // Only the transform settings are copied; the owner sets the image itself.
    ImageDataComputeUnit(const ImageDataComputeUnit& other) : _transformSettings(other._transformSettings) {}
    ImageDataComputeUnit& operator=(const ImageDataComputeUnit&) = delete;
    virtual ~ImageDataComputeUnit() = default;

    const std::shared_ptr<In>& image() const { return _image; }
    ImageTransformSettings imageTransformSettings() const { return _transformSettings; }
    // Unequal settings drop the working image, thumbnail and transformed image; a changed mode,
    // custom transform or crop drops the preview as well.
    void setTransform(const ImageTransformSettings& settings);

    std::shared_ptr<Out> workingImage();
    std::shared_ptr<Out> thumbnail();
    std::shared_ptr<Out> preview() requires kBuffers;
    bool hasWorkingImage() const { return bool(_workingImage); }
    bool hasThumbnail() const { return bool(_thumbnail); }

    void createWorkingImage();
    void createThumbnail();
    void createPreview() requires kBuffers;
    void createTransformedImage() requires kBuffers;
    std::shared_ptr<Out> createTransformedRoi(Size size, RectF region);
    // The image's own pixels when the working image would be a whole copy of them (no crop, no
    // transform, all of the image at its own size); empty otherwise. For a caller that only
    // reads the working image: it need not hold a second full frame of the same pixels.
    std::shared_ptr<const Out> workingImageSharedWithImage() const;

    Size getThumbnailSize();
    RectF getThumbnailRoi();
    Size getPreviewSize() const;
    RectF getPreviewRoi() const;

    // The pixels of a target of `size` showing `region` that a rectangle of the full image
    // touches (grown by one pixel for resampling); the empty rectangle when none.
    Rect imageRectForRect(const Rect& rect, RectF region, Size size) const;
    Rect workingRectForRect(const Rect& rect) const;
    Rect previewRectForRect(const Rect& rect) const;

    // `rect` of the full image changed (the owner changed the unit's own image in place).
    void updateWorkingImage(std::shared_ptr<const std::remove_const_t<In>> image, const Rect& rect) requires kBuffers;
    void updatePreview(std::shared_ptr<const std::remove_const_t<In>> image, const Rect& rect) requires kBuffers;
    void updateTransformedRoi(std::shared_ptr<Out> target, RectF region, const Rect& targetRect) requires kBuffers;
    void markWorkingImageUpdatedInRect(const Rect& rect) requires kBuffers { _workingImageUpdateRect = unite(_workingImageUpdateRect, rect); }
    void markPreviewUpdatedInRect(const Rect& rect) requires kBuffers { _previewUpdateRect = unite(_previewUpdateRect, rect); }
    Rect getWorkingImageUpdateRect() requires kBuffers { return std::exchange(_workingImageUpdateRect, Rect()); }
    Rect getPreviewUpdateRect() requires kBuffers { return std::exchange(_previewUpdateRect, Rect()); }
    void updateFinalSize() requires kBuffers;
    const std::shared_ptr<Out>& transformedImage() const requires kBuffers { return _transformedImage; }

    void clearCache();

    // The preview's fit and the thumbnail's width rule for a view extent.
    static Size previewSizeFor(Size extent);
    static Size thumbnailSizeFor(Size extent);

protected:
    // The crop rectangle's size when there is a crop, else the canvas size.
    Size viewExtent() const;
    // Image to view: the crop in mode 0, the custom transform then the crop in mode 1; none otherwise.
    bool viewTransform(AffineTransform& transform) const;
    // Whether a target of `size` showing `region` is the image resized straight, without crop
    // or transform: then it is resized from the image instead of rendered through the view.
    bool resizesStraight(Size size, RectF region) const;
    void render(std::shared_ptr<Out>& target, RectF region, const Rect& targetRect) const;
    static Rect unite(const Rect& pending, const Rect& added);
    // Whether an update of `rect` applies: a unit without an image adopts a copy instead, and
    // an image of another size or a rectangle outside it are ignored.
    bool acceptUpdate(const std::shared_ptr<const std::remove_const_t<In>>& image, const Rect& rect) requires kBuffers;

    std::shared_ptr<In> _image;
    std::shared_ptr<Out> _thumbnail;
    std::shared_ptr<Out> _transformedImage;
    std::shared_ptr<Out> _preview;
    std::shared_ptr<Out> _workingImage;
    Rect _workingImageUpdateRect;
    Rect _previewUpdateRect;
    ImageTransformSettings _transformSettings;
};

extern template class ImageDataComputeUnit<ImageData, ImageData>;
extern template class ImageDataComputeUnit<const ImageData, ImageData>;
extern template class ImageDataComputeUnit<ImageDataF, ImageDataF>;
extern template class ImageDataComputeUnit<Image, ImageData>;

}  // namespace vexa
