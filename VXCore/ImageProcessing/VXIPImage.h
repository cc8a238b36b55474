#pragma once

#include <memory>

#include <vexa/image/ImageData/ImageData.h>

#include "VXCore/ImageProcessing/VXImageProtocol.h"

// A library float RGB picture as a framework image. Made only over a picture with pixels: the
// initialisers answer an empty pointer for an empty buffer.
class VXIPImage : public VXImageProtocol {
public:
    // The framework colour space of a library colour profile (the working space for kinds it
    // has no value for).
    static int64_t colorSpaceForColorProfileType(vexa::ImageDataColorProfileType type);

    // Clamping makes a copy limited to 0..1; otherwise the buffer is shared.
    static std::shared_ptr<VXIPImage> initWithImageData(const vexa::ImageDataPtr& data, int64_t colorspace,
                                                        int64_t depth, bool shouldClampImageData);
    static std::shared_ptr<VXIPImage> initWithImageData(const vexa::ImageDataPtr& data, bool shouldClampImageData);
    static std::shared_ptr<VXIPImage> initWithImageData(const vexa::ImageDataPtr& data) {
        return initWithImageData(data, false);
    }

    const vexa::ImageDataPtr& imageData() const { return imageData_; }
    int64_t width() const override { return imageData_->width(); }
    int64_t height() const override { return imageData_->height(); }
    int64_t colorspace() const override { return colorspace_; }
    int64_t depth() const override { return depth_; }

    VXIPImage(vexa::ImageDataPtr data, int64_t colorspace, int64_t depth)
        : imageData_(std::move(data)), colorspace_(colorspace), depth_(depth) {}

private:
    vexa::ImageDataPtr imageData_;
    int64_t colorspace_ = 0;
    int64_t depth_ = 16;
};
