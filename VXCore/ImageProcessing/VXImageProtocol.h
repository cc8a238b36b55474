#pragma once

#include <cstdint>
#include <vector>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/Image.h>

#include "Platform/Foundation/Geometry.h"
#include "VXCore/ImageProcessing/VXImageColorSpace.h"

// A rendered image as the application receives it: a platform image that crops, turns, tiles
// and resizes into new images, never changing itself.
class VXImageProtocol {
public:
    static constexpr const char* protocolName = "VXImageProtocol";
    virtual ~VXImageProtocol() = default;

    // The object's own image, made on first call; null when there is nothing to show.
    virtual imageio::ImageRef CGImage() = 0;
    virtual imageio::ImageRef CGImageWithColorspace(VXImageColorSpace colorspace, int depth) = 0;
    virtual std::shared_ptr<VXImageProtocol> tileForRect(const ns::Rect& rect, ns::Size size) = 0;
    virtual std::shared_ptr<VXImageProtocol> imageWithCropRect(const ns::Rect& cropRect, double cropAngle) = 0;
    virtual std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t orientation) = 0;
    virtual std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t orientation,
                                                                        VXImageColorSpace colorSpace, uint64_t depth) = 0;
    virtual imageio::ImageRef resize(ns::Size newSize) = 0;
    // The same picture with its pixels in that colour space; the image itself when they already
    // are or it has no float pixels; null when they cannot be converted.
    virtual std::shared_ptr<VXImageProtocol> imageInColorspace(VXImageColorSpace /*colorspace*/) { return nullptr; }
    // The same picture as a display of that ICC profile shows it (its pixels the display's device
    // values, 0..1); null when it has no float pixels or they cannot be converted.
    virtual std::shared_ptr<VXImageProtocol> imageForDisplayProfile(const std::vector<uint8_t>& /*icc*/) {
        return nullptr;
    }
    virtual std::shared_ptr<VXImageProtocol> updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                                   const ns::Rect& inRect) = 0;
    virtual uint64_t imageWidth() const = 0;
    virtual uint64_t imageHeight() const = 0;
    virtual ns::Size size() const = 0;
    virtual const float* floatImageData() = 0;
    virtual imageio::ColorSpaceRef colorSpace() const = 0;
    virtual VXImageColorSpace colorspace() const = 0;
    virtual uint64_t depth() const = 0;
    // The pixel size as signed numbers, for callers that count with them.
    int64_t width() const { return int64_t(imageWidth()); }
    int64_t height() const { return int64_t(imageHeight()); }
};
