#include <vexa/image/BaseImage/Image.h>

#include <vexa/utils/Log/Log.h>

namespace vexa {

ImageDataPtr Image::imageData(Size size, Rect rect, bool smooth) const {
    // The buffer was made writable by whoever decoded it; the source only promises not to change it.
    if (size.isEmpty() && rect.isEmpty()) return std::const_pointer_cast<ImageData>(source->fullImage());
    return source->createImage(size, rect, smooth);
}

ImageDataPtr Image::resize(Size size, const Rect& rect, bool smooth) const {
    const Rect adjusted = source->adjustRect(rect);
    const ImageDataPtrConst data = source->getImageData();
    if (!data) return {};
    // The whole picture at its own size is a copy: the resampler gives the same floats after a
    // full pass over them (each render's working image of a merged 36-MP picture).
    if (size == data->size() && (adjusted.isEmpty() || adjusted == Rect(0, 0, size.width, size.height)))
        return data->copy(Rect());
    ImageDataPtr result;
    data->resizeTo(result, size, smooth, adjusted);
    return result;
}

ImageDataPtr Image::copy(const Rect& rect) const {
    const ImageDataPtrConst data = source->getImageData();
    return data ? data->copy(rect) : nullptr;
}

void Image::copyAffineTransformedTo(ImageDataPtr& target, RectF region, const AffineTransform& transform,
                                    Rect bounds) const {
    // Every caller pays for the full-size image here: a note for whoever measures, in the
    // library's log. It is no failure, and on standard error a render said it dozens of times.
    LogPerformance("Image::copyAffineTransformedTo: the whole picture is read for an affine copy");
    const ImageDataPtrConst full = source->fullImage();
    if (full) full->copyAffineTransformedTo(target, region, transform, bounds);
}

ImageDataPtr NpImage::copy() const {
    if (!image_) return {};
    const ImageDataPtrConst data = image_->imageSource()->getImageData();
    return data ? data->copy(Rect()) : nullptr;
}

}  // namespace vexa
