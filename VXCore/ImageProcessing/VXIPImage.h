/*
 * Declares an image that is built through static makers and read through the VXImageProtocol
 * interface. The makers take float data, a mask or a platform image, and the overrides hand
 * results out as platform images or as further VXImageProtocol objects. The three kinds of content
 * sit side by side in one object, next to the size, depth, colour space and clamp flag that
 * describe them, with one mutex beside them.
 */
#pragma once

#include <memory>
#include <mutex>

#include <Platform/ImageIO/NSImage.h>

#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "Platform/VXClasses/VXObject.h"

// The framework's image value: float RGB data, a mask shown as a red overlay, or a finished
// platform image. Float data becomes a platform image once, lazily; every geometric operation
// gives a new object. Any thread.
class VXIPImage : public VXImageProtocol, public VXObject, public std::enable_shared_from_this<VXIPImage> {
public:
    using ImageDataConstPtr = VXVexaHelper::ImageDataConstPtr;
    using MaskDataConstPtr = VXVexaHelper::MaskDataConstPtr;

    // Empty for no data.
    static std::shared_ptr<VXIPImage> initWithImageData(const ImageDataConstPtr& data, VXImageColorSpace colorspace,
                                                        uint64_t depth, bool shouldClampImageData = false);
    // In the data's own colour space, 16 bits.
    static std::shared_ptr<VXIPImage> initWithImageData(const ImageDataConstPtr& data, bool shouldClampImageData = false);
    static std::shared_ptr<VXIPImage> initWithMaskData(const MaskDataConstPtr& mask, ns::Size size);
    static std::shared_ptr<VXIPImage> initWithCGImage(const imageio::ImageRef& image);
    static std::shared_ptr<VXIPImage> initWithNSImage(const imageio::NSImage& image, VXImageColorSpace colorspace,
                                                      uint64_t depth);
    // Names no colour space and asks for 8 bits, not the 16 that depth_ starts with; callers that
    // need another depth use the three-argument form.
    static std::shared_ptr<VXIPImage> initWithNSImage(const imageio::NSImage& image) {
        return initWithNSImage(image, VXImageColorSpaceNone, 8);
    }

    imageio::ImageRef CGImage() override;
    imageio::ImageRef CGImageWithColorspace(VXImageColorSpace colorspace, int depth) override;
    std::shared_ptr<VXImageProtocol> tileForRect(const ns::Rect& rect, ns::Size size) override;
    std::shared_ptr<VXImageProtocol> imageWithCropRect(const ns::Rect& cropRect, double cropAngle) override;
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t orientation) override;
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t orientation, VXImageColorSpace colorSpace,
                                                                uint64_t depth) override;
    imageio::ImageRef resize(ns::Size newSize) override;
    std::shared_ptr<VXImageProtocol> imageInColorspace(VXImageColorSpace colorspace) override;
    std::shared_ptr<VXImageProtocol> imageForDisplayProfile(const std::vector<uint8_t>& icc) override;
    std::shared_ptr<VXImageProtocol> updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                           const ns::Rect& inRect) override;
    // The size is kept in doubles and the cast drops the fraction: a stored width of 100.7 is
    // reported as 100 here, while size() still gives 100.7.
    uint64_t imageWidth() const override { return uint64_t(imageWidth_); }
    uint64_t imageHeight() const override { return uint64_t(imageHeight_); }
    ns::Size size() const override { return ns::Size{imageWidth_, imageHeight_}; }
    // A bare pointer carries no ownership, so the caller must keep the data alive while reading
    // it; imageData() gives a counted pointer instead.
    const float* floatImageData() override;
    imageio::ColorSpaceRef colorSpace() const override;

    // The float data after the lazy clamp (a private copy; holders of the original keep theirs).
    ImageDataConstPtr imageData();
    void clampIfNeeded();
    bool colorProfileMatchesWithColorSpace(VXImageColorSpace colorSpace);
    uint64_t depth() const override { return depth_; }
    VXImageColorSpace colorspace() const override { return colorspace_; }
    bool isMaskPreview() const { return isMaskPreview_; }

private:
    // Private, so outside code can get an object only from the static makers, which return shared
    // pointers. That matters because shared_from_this() throws on an object no shared pointer
    // owns. std::make_shared cannot reach this constructor either.
    VXIPImage() = default;

    // Recursive, so a method that holds it may call another locking method of the same object on
    // the same thread without deadlock. As a member it also makes the image neither copyable nor
    // movable.
    std::recursive_mutex lock_;
    imageio::ImageRef cgImage_;
    ImageDataConstPtr cppImageData_;
    MaskDataConstPtr maskData_;
    VXImageColorSpace colorspace_ = VXImageColorSpaceNone;
    uint64_t depth_ = 16;
    double imageWidth_ = 0, imageHeight_ = 0;
    bool shouldClampImageData_ = false;
    bool isMaskPreview_ = false;
};
