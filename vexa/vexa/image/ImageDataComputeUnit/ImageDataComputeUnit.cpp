/*
 * Keeps up to four renderings of one image through the current crop and transform: the working
 * image, the preview, the thumbnail and the transformed canvas. setTransform drops the ones that
 * the new settings make stale, and the getters rebuild a missing one on demand, mostly through
 * createTransformedRoi, which either resamples directly or renders through the affine map. When
 * part of the image changes, the update methods turn the changed rectangle into target pixels and
 * redraw just those in place.
 */
#include <vexa/image/ImageDataComputeUnit/ImageDataComputeUnit.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/MaskImage/MaskImage.h>

namespace vexa {

namespace {

// The two overloads let createTransformedRoi ask for the colour space in the same way for a
// source-backed image and for a pixel buffer.
ImageDataColorProfileType profileOf(const Image& image) { return image.imageSource()->colorProfileType(); }
template <typename T>
ImageDataColorProfileType profileOf(const _ImageData<T>& image) { return image.colorProfileType(); }

// Float to int for pixel coordinates, never converting what does not fit.
int toPixel(float v) {
    // NaN has to be caught here, since clamp would pass it through to the conversion.
    if (!(v == v)) return 0;
    // With this limit the sum of two results, at most 2,000,000,000, still fits an int;
    // imageRectForRect adds a position and a size that way.
    return int(std::clamp(v, -1.0e9f, 1.0e9f));
}

bool sameCustomTransform(const ImageTransformSettings& a, const ImageTransformSettings& b) {
    // Different alternatives count as different even if custom() yields equal transforms for them.
    return a.customTransform.index() == b.customTransform.index() && a.custom() == b.custom();
}

}  // namespace

template <typename In, typename Out>
Size ImageDataComputeUnit<In, Out>::previewSizeFor(Size extent) {
    if (extent.width <= 0 || extent.height <= 0) return {};
    const float w = float(extent.width), h = float(extent.height);
    // The smaller ratio makes the whole extent fit into 500 x 500, and small extents are enlarged:
    // 4000 x 3000 becomes 500 x 375 and 100 x 50 becomes 500 x 250.
    const float s = std::min(500.0f / w, 500.0f / h);
    return {int(std::roundf(w * s)), int(std::roundf(h * s))};
}

template <typename In, typename Out>
Size ImageDataComputeUnit<In, Out>::thumbnailSizeFor(Size extent) {
    const int w = extent.width;
    // An extent of 4000 x 3000 gives 120 x 90. A width below 4 divides to 0, and the result is
    // then the empty size.
    const int tw = std::min(w / 4, 120);
    if (w == 0 || tw <= 0) return {std::max(tw, 0), 0};
    return {tw, int(std::roundf(float(tw) / float(w) * float(extent.height)))};
}

template <typename In, typename Out>
Size ImageDataComputeUnit<In, Out>::viewExtent() const {
    const CropDescription& crop = _transformSettings.crop;
    return crop.isNone() ? _transformSettings.size : Size{crop.rect.width, crop.rect.height};
}

template <typename In, typename Out>
bool ImageDataComputeUnit<In, Out>::viewTransform(AffineTransform& transform) const {
    const AffineTransform cropTransform = _transformSettings.crop.getAffineTransform();
    if (_transformSettings.mode == 0) {
        transform = cropTransform;
        return true;
    }
    if (_transformSettings.mode == 1) {
        // The custom transform comes first and the crop second, because the crop is laid over the
        // already transformed picture.
        transform = _transformSettings.custom();
        transform.append(cropTransform);
        return true;
    }
    // For other modes render leaves the target as it is.
    return false;
}

template <typename In, typename Out>
bool ImageDataComputeUnit<In, Out>::resizesStraight(Size size, RectF region) const {
    const ImageTransformSettings& s = _transformSettings;
    // Resampling is used only when neither axis is enlarged: a 1000 x 800 region goes straight to
    // 500 x 400, while a 200 x 160 region is rendered. An empty size passes the test as well.
    return s.crop.isNone() && s.mode == 0 && region.width >= float(size.width) && region.height >= float(size.height);
}

// An empty targetRect means the whole target, so a caller whose changed area came out empty must
// return before calling this.
template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::render(std::shared_ptr<Out>& target, RectF region, const Rect& targetRect) const {
    AffineTransform transform;
    if (!_image || !target || !viewTransform(transform)) return;
    _image->copyAffineTransformedTo(target, region, transform, targetRect);
}

template <typename In, typename Out>
Rect ImageDataComputeUnit<In, Out>::unite(const Rect& p, const Rect& a) {
    // An empty rectangle must not take part in the union, or its position would stretch the
    // result. The second argument has to be non-empty, which the callers check.
    if (p.isEmpty()) return a;
    const int x = std::min(p.x, a.x), y = std::min(p.y, a.y);
    return {x, y, std::max(p.right(), a.right()) - x, std::max(p.bottom(), a.bottom()) - y};
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::setTransform(const ImageTransformSettings& s) {
    // This is a reference to the stored settings, not a copy, so both comparisons must run before
    // the assignment at the end.
    const ImageTransformSettings& old = _transformSettings;
    if (old != s) {
        _transformedImage.reset();
        _workingImage.reset();
        _thumbnail.reset();
        _workingImageUpdateRect = Rect();
    }
    // The preview shows the whole view and does not use roi or finalSize, so it survives panning
    // and zooming.
    if (old.mode != s.mode || !sameCustomTransform(old, s) || !(old.crop == s.crop)) {
        _preview.reset();
        _previewUpdateRect = Rect();
    }
    _transformSettings = s;
}

template <typename In, typename Out>
std::shared_ptr<Out> ImageDataComputeUnit<In, Out>::workingImage() {
    // A failed creation leaves the pointer null, so the next call tries again.
    if (!_workingImage) createWorkingImage();
    return _workingImage;
}

template <typename In, typename Out>
std::shared_ptr<Out> ImageDataComputeUnit<In, Out>::thumbnail() {
    if (!_thumbnail) createThumbnail();
    return _thumbnail;
}

template <typename In, typename Out>
std::shared_ptr<Out> ImageDataComputeUnit<In, Out>::preview() requires kBuffers {
    if (!_preview) createPreview();
    return _preview;
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::createWorkingImage() {
    if (!_image) return;
    _workingImage = createTransformedRoi(_transformSettings.finalSize, _transformSettings.roi);
    // All pixels are new, so the update rectangle covers the entire image.
    _workingImageUpdateRect = _workingImage ? _workingImage->rect() : Rect();
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::createPreview() requires kBuffers {
    if (!_image) return;
    _preview = createTransformedRoi(getPreviewSize(), getPreviewRoi());
    _previewUpdateRect = _preview ? _preview->rect() : Rect();
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::createThumbnail() {
    if (!_image) return;
    _thumbnail = createTransformedRoi(getThumbnailSize(), getThumbnailRoi());
}

template <typename In, typename Out>
std::shared_ptr<Out> ImageDataComputeUnit<In, Out>::createTransformedRoi(Size size, RectF region) {
    if (!_image) return {};
    // This test comes before the size check so that an empty size still reaches resize, which
    // answers it with a plain copy for pixel buffers.
    if (resizesStraight(size, region)) {
        const Rect whole{toPixel(region.x), toPixel(region.y), toPixel(region.width), toPixel(region.height)};
        return _image->resize(size, whole, true);
    }
    if (size.width <= 0 || size.height <= 0) return {};
    // Zeroed, so a mode that renders nothing hands out black rather than stale pool memory.
    auto target = std::make_shared<Out>(size, typename Out::Pixel{}, profileOf(*_image));
    render(target, region, Rect());
    return target;
}

// Hands out the source's own pixels when the working image would be an identical copy, for example
// a 4000 x 3000 picture shown at that size with a roi of {0, 0, 4000, 3000}. Otherwise the result
// is null and the caller needs workingImage(). The pixels are const because they belong to the
// source.
template <typename In, typename Out>
std::shared_ptr<const Out> ImageDataComputeUnit<In, Out>::workingImageSharedWithImage() const {
    const ImageTransformSettings& s = _transformSettings;
    if (!_image || !resizesStraight(s.finalSize, s.roi)) return {};
    if constexpr (std::is_same_v<std::remove_const_t<In>, Image>) {
        const ImageDataPtrConst pixels = _image->imageSource()->getImageData();
        if (!pixels) return {};
        const Size size = pixels->size();
        if (!(s.finalSize == size) || !(s.roi == RectF{0.0f, 0.0f, float(size.width), float(size.height)})) return {};
        return pixels;
    } else if constexpr (std::is_same_v<std::remove_const_t<In>, Out>) {
        // A buffer resized to no size or to its own size is copied whole.
        if (!s.finalSize.isEmpty() && !(s.finalSize == _image->size())) return {};
        return _image;
    } else {
        return {};
    }
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::createTransformedImage() requires kBuffers {
    const Size canvas = _transformSettings.size;
    if (!_image || canvas.width <= 0 || canvas.height <= 0 || _image->width() <= 0 || _image->height() <= 0) {
        writeDiagnostic("Can't create transformed image with these canvas and/or image sizes!");
        return;
    }
    if (_transformSettings.mode != 0 || !_transformSettings.crop.isNone()) {
        _transformedImage = createTransformedRoi(canvas, {0, 0, float(canvas.width), float(canvas.height)});
        return;
    }
    if (_image->size() == canvas) {
        // A mutable buffer of the same type is shared, not copied, so writing to the transformed
        // image would then change the source too. Other inputs need a copy to get a writable
        // buffer.
        if constexpr (std::is_same_v<In, Out>) _transformedImage = _image;
        else _transformedImage = _image->copy(Rect());
        return;
    }
    // The larger ratio makes the picture cover the canvas, and the surplus is cut off evenly on
    // both sides. An 800 x 400 image on a 200 x 200 canvas gets s = 0.5, is resized to 400 x 200
    // and is copied from x = 100.
    const float s = std::max(float(canvas.width) / float(_image->width()), float(canvas.height) / float(_image->height()));
    const int sw = int(float(_image->width()) * s), sh = int(float(_image->height()) * s);
    const std::shared_ptr<Out> scaled = _image->resize({sw, sh}, Rect(), true);
    if (!scaled) return;
    _transformedImage = scaled->copy({int(float(sw - canvas.width) * 0.5f), int(float(sh - canvas.height) * 0.5f),
                                      canvas.width, canvas.height});
}

template <typename In, typename Out>
Size ImageDataComputeUnit<In, Out>::getThumbnailSize() { return thumbnailSizeFor(viewExtent()); }

template <typename In, typename Out>
RectF ImageDataComputeUnit<In, Out>::getThumbnailRoi() {
    const Size e = viewExtent();
    return {0, 0, float(e.width), float(e.height)};
}

template <typename In, typename Out>
Size ImageDataComputeUnit<In, Out>::getPreviewSize() const { return previewSizeFor(viewExtent()); }

template <typename In, typename Out>
RectF ImageDataComputeUnit<In, Out>::getPreviewRoi() const {
    const Size e = viewExtent();
    return {0, 0, float(e.width), float(e.height)};
}

// Maps a changed rectangle to the pixels it touches in a target of `size` showing `region`. With a
// 1000 x 1000 region on 500 x 500 pixels and no crop, {101, 101, 48, 48} grows to {100, 100, 50,
// 50} and becomes {50, 50, 25, 25}. The result is clipped to the target, and it is empty when
// nothing overlaps.
template <typename In, typename Out>
Rect ImageDataComputeUnit<In, Out>::imageRectForRect(const Rect& rect, RectF region, Size size) const {
    RectF r = toRectF(rect);
    if (!_transformSettings.crop.isNone()) r = _transformSettings.crop.roiForWorkingRoi(r);
    // Bilinear filtering also reads the neighbouring pixels, so a change shows slightly beyond its
    // own rectangle.
    r = {r.x - 1, r.y - 1, r.width + 2, r.height + 2};
    const float x0 = std::max(region.x, r.x), y0 = std::max(region.y, r.y);
    const float x1 = std::min(region.x + region.width, r.x + r.width), y1 = std::min(region.y + region.height, r.y + r.height);
    // Written as a negated test so that NaN ends here too. Passing it also means the region has a
    // positive width and height for the divisions below.
    if (!(x1 - x0 > 0 && y1 - y0 > 0)) return {};
    const float sx = float(size.width) / region.width, sy = float(size.height) / region.height;
    const int w = toPixel(std::ceil((x1 - x0) * sx)), h = toPixel(std::ceil((y1 - y0) * sy));
    if (w <= 0 || h <= 0) return {};
    const int x = toPixel(std::floor((x0 - region.x) * sx)), y = toPixel(std::floor((y0 - region.y) * sy));
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + w, size.width), bottom = std::min(y + h, size.height);
    if (right - left <= 0 || bottom - top <= 0) return {};
    return {left, top, right - left, bottom - top};
}

template <typename In, typename Out>
Rect ImageDataComputeUnit<In, Out>::workingRectForRect(const Rect& rect) const {
    // Region and size must be the ones createWorkingImage uses, or the redrawn patch would not
    // line up with the cached pixels.
    return imageRectForRect(rect, _transformSettings.roi, _transformSettings.finalSize);
}

template <typename In, typename Out>
Rect ImageDataComputeUnit<In, Out>::previewRectForRect(const Rect& rect) const {
    return imageRectForRect(rect, getPreviewRoi(), getPreviewSize());
}

template <typename In, typename Out>
bool ImageDataComputeUnit<In, Out>::acceptUpdate(const std::shared_ptr<const std::remove_const_t<In>>& image,
                                                 const Rect& rect) requires kBuffers {
    // The passed image serves only for the null and size checks once this unit has its own; render
    // reads _image, so the change must already be in there.
    if (!image) return false;
    if (!_image) {
        writeDiagnostic("Should not be here.");
        if constexpr (std::is_same_v<std::remove_const_t<In>, ImageDataF>)
            _image = std::make_shared<MaskImage>(image->data(), image->size());  // mask units stay mask units
        else
            _image = image->copy(Rect());
        return false;
    }
    return image->width() == _image->width() && image->height() == _image->height() && rect.isInside(_image->size());
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::updateWorkingImage(std::shared_ptr<const std::remove_const_t<In>> image,
                                                       const Rect& rect) requires kBuffers {
    if (!acceptUpdate(image, rect)) return;
    const Rect wr = workingRectForRect(rect);
    if (wr.isEmpty()) {
        // The thumbnail shows the whole view, so it goes stale even when the change lies outside
        // the visible roi.
        _thumbnail.reset();
        return;
    }
    if (_workingImage) render(_workingImage, _transformSettings.roi, wr);
    // Successive updates add up to one bounding rectangle.
    _workingImageUpdateRect = unite(_workingImageUpdateRect, wr);
    _thumbnail.reset();
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::updatePreview(std::shared_ptr<const std::remove_const_t<In>> image,
                                                  const Rect& rect) requires kBuffers {
    if (!acceptUpdate(image, rect)) return;
    const Rect pr = previewRectForRect(rect);
    // Without this return the empty rectangle would redraw the whole preview.
    if (pr.isEmpty()) return;
    if (_preview) render(_preview, getPreviewRoi(), pr);
    _previewUpdateRect = unite(_previewUpdateRect, pr);
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::updateTransformedRoi(std::shared_ptr<Out> target, RectF region,
                                                         const Rect& targetRect) requires kBuffers {
    // Pixels are written into the caller's buffer, and a null target is ignored.
    render(target, region, targetRect);
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::updateFinalSize() requires kBuffers {
    // Rescales the pixels at hand instead of rendering again. If the resampler fails the cache
    // becomes null, and the next workingImage() call renders it anew.
    if (_workingImage) _workingImage = _workingImage->resize(_transformSettings.finalSize, Rect(), true);
}

template <typename In, typename Out>
void ImageDataComputeUnit<In, Out>::clearCache() {
    // The image and the settings stay, so the getters can rebuild everything from them.
    _thumbnail.reset();
    _workingImage.reset();
    _transformedImage.reset();
    _preview.reset();
}

// The template bodies are in this source file, so a new pair of input and output types needs its
// own line here. Members constrained by kBuffers are instantiated only for pairs that satisfy it.
template class ImageDataComputeUnit<ImageData, ImageData>;
template class ImageDataComputeUnit<const ImageData, ImageData>;
template class ImageDataComputeUnit<ImageDataF, ImageDataF>;
template class ImageDataComputeUnit<Image, ImageData>;

}  // namespace vexa
