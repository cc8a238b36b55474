/*
 * Ties the shared view cache to its two concrete kinds, masks and source-backed pictures. A
 * picture unit passes each new transform to its own cache and then creates, updates or drops a
 * mask unit of the image's size, whose renderings show where the view is covered. The mask getters
 * return null while no such unit exists.
 */
#include <vexa/image/ImageDataComputeUnit/ImageComputeUnit.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>

#include <vexa/core/Diagnostics.h>

namespace vexa {

MaskComputeUnit::MaskComputeUnit(Size size) : ImageDataComputeUnit(std::make_shared<MaskImage>(size, 1.0f)) {}

MaskComputeUnit::MaskComputeUnit(std::shared_ptr<MaskImage> mask) : ImageDataComputeUnit(std::move(mask)) {}

// Both units point at the same mask, so a change to its pixels concerns both.
MaskComputeUnit::MaskComputeUnit(const MaskComputeUnit& other) : ImageDataComputeUnit(other) { _image = other._image; }

ImageComputeUnit::ImageComputeUnit(std::shared_ptr<Image> image) : ImageDataComputeUnit(std::move(image)) {}

ImageComputeUnit::ImageComputeUnit(const ImageComputeUnit& other) : ImageDataComputeUnit(other) { _image = other._image; }

bool ImageComputeUnit::needProcessMaskForTransformSettings(const ImageTransformSettings& s) const {
    if (s.mode == 0 || !_image) return false;
    const float cw = float(s.size.width), ch = float(s.size.height);
    const float w = float(_image->width()), h = float(_image->height());
    for (const PointF corner : {PointF{0, 0}, PointF{0, ch}, PointF{cw, ch}, PointF{cw, 0}}) {
        const PointF p = s.transformPointToImageCoordinateSystem(corner);
        // The limits are inclusive, so a canvas that fits the image exactly needs no mask: a
        // corner mapped to (800, 600) on an 800 x 600 image passes.
        if (!(p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h)) return true;  // NaN counts as outside
    }
    return false;
}

void ImageComputeUnit::setTransform(const ImageTransformSettings& s) {
    ImageDataComputeUnit::setTransform(s);
    if (needProcessMaskForTransformSettings(s)) {
        // An existing mask unit is kept, so its caches survive when the same settings are set
        // again.
        if (!_processMask) _processMask = std::make_shared<MaskComputeUnit>(_image->size());
        _processMask->setTransform(s);
    } else {
        _processMask.reset();
    }
}

std::shared_ptr<ImageDataF> ImageComputeUnit::getWorkingProcessMask() {
    return _processMask ? _processMask->workingImage() : nullptr;
}

std::shared_ptr<ImageDataF> ImageComputeUnit::getProcessMaskPreview() {
    return _processMask ? _processMask->preview() : nullptr;
}

std::shared_ptr<ImageDataF> ImageComputeUnit::getProcessMaskThumbnail() {
    return _processMask ? _processMask->thumbnail() : nullptr;
}

void ImageComputeUnit::setUpdateCallback(Listener listener) const {
    if (_image) _image->setUpdateCallback(std::move(listener));
}

ImageLoadState ImageComputeUnit::getLoadState() const { return _image ? _image->imageSource()->status() : LOAD_ERROR; }

int ImageComputeUnit::distortionCorrectionType() const {
    if (!_image) return 0;
    const ImageMetadataPtr metadata = _image->imageSource()->metadata();
    if (!metadata) return 0;
    const LensCorrectionData& lens = metadata->exif.lensCorrection;
    // The lens mapper is checked first, so a picture that has one does not wait for the detection.
    if (lens.mapper) return 1;
    if (lens.autoDistortion) {
        try {
            // get() rethrows an exception stored by the detection.
            if (lens.autoDistortion->get().amount > 0.01f) return 2;
        } catch (const std::exception& e) {
            writeDiagnostic(e.what());  // a failed detection corrects nothing
        }
    }
    return 0;
}

}  // namespace vexa
