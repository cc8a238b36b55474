#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/Image.h>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageBuffers.h>

#include "Platform/Foundation/Geometry.h"
#include "VXCore/ImageProcessing/VXImageColorSpace.h"

namespace vexa {
class Image;
}

// Library images to platform images and back: colour-space choices and profile types, float
// RGB data and masks as 8- or 16-bit (masks: float) bitmaps, the old uncompressed image file and
// the compressed image blob. Class methods only; any thread.
class VXVexaHelper {
public:
    using ImageDataConstPtr = std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>;
    using MaskDataConstPtr = std::shared_ptr<const vexa::_ImageData<float>>;

    static vexa::ImageDataColorProfileType colorProfileTypeForColorSpace(VXImageColorSpace colorSpace);
    static VXImageColorSpace colorSpaceForColorProfileType(vexa::ImageDataColorProfileType type);
    // Null for a choice without a profile.
    static imageio::ColorSpaceRef cgColorSpaceForVXImageColorSpace(VXImageColorSpace colorSpace);

    // R, G, B and a padding sample per pixel at 8 or 16 bits (16: little-endian words), in the
    // profile of the data or, transformed and clamped, of the chosen space; null for no data, a
    // depth other than 8 or 16, or a profile without a colour space. Components outside 0..1 that
    // reach the scaling (no transform ran) saturate.
    // Whether createCGImageWith converts the data into another colour space first.
    static bool needsColorConversion(const vexa::ImageData& data, VXImageColorSpace colorspace);
    // A copy of the data converted into the chosen space (not clamped); null for no data, a
    // space the data is already in, or a transform that cannot be made.
    static vexa::ImageDataPtr convertedImageData(const ImageDataConstPtr& data, VXImageColorSpace colorspace);
    // A copy of the data as a display of that ICC profile shows it: its device values, clamped to
    // 0..1, the profile type left as sRGB so that packing keeps the numbers. Null for no data, a
    // working space without a built-in profile, or a profile no transform goes into.
    static vexa::ImageDataPtr displayImageData(const ImageDataConstPtr& data, const std::vector<uint8_t>& displayProfile);
    static imageio::ImageRef createCGImageWith(const ImageDataConstPtr& data, VXImageColorSpace colorspace,
                                               int depth);
    static imageio::ImageRef createCGImageWith(const ImageDataConstPtr& data) {
        return createCGImageWith(data, VXImageColorSpaceNone, 16);
    }
    // Red with the mask's opacity, float components premultiplied; opaque red without a mask
    // (then at the given size).
    static imageio::ImageRef createCGImageWithMaskData(const MaskDataConstPtr& mask, ns::Size size);

    // The old uncompressed file: width and height (32-bit little-endian), then 12 bytes per
    // pixel. Empty unless both sides are positive and the length matches exactly.
    static std::shared_ptr<vexa::Image> vexaImagePtrFromVexaimagedata(const std::vector<uint8_t>& data);
    // Empty when the blob cannot be decoded.
    static std::shared_ptr<vexa::Image> vexaImagePtrFromVexacompressedimagedata(const std::vector<uint8_t>& data);
    // Empty for no image or when encoding fails.
    static std::vector<uint8_t> compressedImageDataForImage(const std::shared_ptr<vexa::Image>& image);
    // The old file's pixels alone (working space), for callers that need no image around them.
    static vexa::ImageDataPtr imageDataFromVexaimagedata(const std::vector<uint8_t>& data);
};
