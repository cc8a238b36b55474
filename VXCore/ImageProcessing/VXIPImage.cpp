#include "VXCore/ImageProcessing/VXIPImage.h"

int64_t VXIPImage::colorSpaceForColorProfileType(vexa::ImageDataColorProfileType type) {
    switch (type) {
        case vexa::ImageDataColorProfileType_sRGB:
        case vexa::ImageDataColorProfileType_LinearSRGB: return 1;
        case vexa::ImageDataColorProfileType_AdobeRGB: return 2;
        case vexa::ImageDataColorProfileType_ProPhoto: return 3;
        case vexa::ImageDataColorProfileType_DCIP3: return 4;
        default: return 0;
    }
}

std::shared_ptr<VXIPImage> VXIPImage::initWithImageData(const vexa::ImageDataPtr& data, int64_t colorspace,
                                                        int64_t depth, bool shouldClampImageData) {
    if (!data || data->width() <= 0 || data->height() <= 0) return nullptr;
    vexa::ImageDataPtr pixels = shouldClampImageData ? data->copy_saturated() : data;
    if (!pixels) return nullptr;
    return std::make_shared<VXIPImage>(std::move(pixels), colorspace, depth);
}

std::shared_ptr<VXIPImage> VXIPImage::initWithImageData(const vexa::ImageDataPtr& data, bool shouldClampImageData) {
    if (!data) return nullptr;
    return initWithImageData(data, colorSpaceForColorProfileType(data->colorProfileType()), 16, shouldClampImageData);
}
