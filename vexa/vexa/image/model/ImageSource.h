#pragma once

#include <exception>
#include <memory>
#include <string>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/UpdateObserver.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageReaderTypes.h>

namespace vexa {

// The decoded picture behind an Image: a fully decoded RGB float image and its metadata,
// served whole, resampled or as metadata. Always owned as shared_ptr<const ImageSource>.
// The raw-backed source derives from it and overrides every operation but metadata and size.
class ImageSource {
public:
    class ImageSourceException : public std::exception {
    public:
        explicit ImageSourceException(const std::string& text);
        const char* what() const noexcept override { return message_.c_str(); }

    private:
        std::string message_;
    };

    // Throws ImageSourceException when either pointer is empty.
    ImageSource(ImageDataPtrConst imageData, ImageMetadataPtr metadata);
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
    // Waits for the metadata's pending automatic detections; never throws.
    virtual ~ImageSource();

    virtual ImageDataPtrConst getImageData() const { return imageData_; }
    virtual Rect adjustRect(const Rect& rect) const { return rect; }
    // The region resampled to the size; the whole-image rectangle counts as the empty one.
    virtual ImageDataPtr createImage(const Size& size, const Rect& rect, bool smooth) const;
    virtual ImageDataPtrConst fullImage() const { return imageData_; }
    virtual ImageDataColorProfileType colorProfileType() const { return colorProfile_; }
    virtual ImageMetadataPtr metadata() const { return metadata_; }
    virtual Size size() const { return size_; }
    virtual void setUpdateCallback(Listener) const {}
    virtual void waitForFullRaw() const {}
    virtual ImageMetadataPtr fullMetadata() const { return metadata(); }
    virtual ImageLoadState status() const { return FULL_LOADED; }

    // Marks the shared metadata as an HDR merge result; the value is not used.
    void setIsHDR(float) const;

protected:
    // The empty start of a source that fills itself in later (the raw source): no pixels, no
    // metadata, size 0 x 0. Everything it serves it answers through its own overrides.
    ImageSource();
    void setSize(Size size) { size_ = size; }
    // Waits for the record's pending automatic detections, as a source's last owner must
    // before the record goes; never throws.
    static void waitForDetections(const ImageMetadataPtr& metadata);

private:
    ImageDataPtrConst imageData_;
    ImageMetadataPtr metadata_;
    Size size_;
    ImageDataColorProfileType colorProfile_ = ImageDataColorProfileType_sRGB;
};

using ImageSourcePtr = std::shared_ptr<const ImageSource>;

// A raw decoder's error code as a reader result code.
ImageReaderErrorCode convertError(int librawError);

}  // namespace vexa
