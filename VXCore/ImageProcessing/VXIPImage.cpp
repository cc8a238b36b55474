/*
 * Holds a picture as library image data, mask data or a platform image, and builds the platform
 * image from the other two when it is first asked for. Cropping, tiling and turning go through
 * CGImage() and draw into a new image, while colour conversion goes through imageData(). A
 * requested clamp is put off until the data is needed. lock_ guards this lazy state and is taken
 * again by nested calls, from CGImage to imageData to clampIfNeeded, so it has to be a recursive
 * mutex.
 */
#include "VXCore/ImageProcessing/VXIPImage.h"

#include <cmath>
#include <numbers>

#include <Platform/ImageIO/BitmapContext.h>
#include <Platform/ImageIO/ImageSource.h>

#include "VXCore/Utils/VXImageUtils.h"

namespace {

// The image drawn through the transform into a new platform image of the size, as a drawing
// handler of the platform does.
imageio::NSImage drawn(const imageio::ImageRef& source, ns::Size size, const imageio::AffineTransform& transform,
                       imageio::CompositingOperation operation) {
    // Negative sizes become 0 and fractions are cut off, so a width of 100.6 gives 100 pixels.
    const size_t w = size_t(std::max(0.0, size.width)), h = size_t(std::max(0.0, size.height));
    // The canvas takes the source's ICC profile, so the result stays in the same colours. A null
    // source is caught only on the next line, hence the empty profile here.
    imageio::BitmapContext context(w, h, source ? source->iccProfile : std::vector<uint8_t>());
    if (!source || !context.valid()) return {};
    context.drawImage(*source, transform, operation);
    imageio::NSImage image = imageio::NSImage::withCGImage(context.image(8));
    // The logical size keeps its fraction, so it can differ from the pixel count; initWithNSImage
    // reacts to such a difference.
    image.width = size.width, image.height = size.height;
    return image;
}

}  // namespace

std::shared_ptr<VXIPImage> VXIPImage::initWithImageData(const ImageDataConstPtr& data, VXImageColorSpace colorspace,
                                                        uint64_t depth, bool shouldClampImageData) {
    if (!data) return nullptr;
    std::shared_ptr<VXIPImage> image(new VXIPImage());
    image->cppImageData_ = data;
    image->colorspace_ = colorspace;
    image->depth_ = depth;
    // Only noted here; clampIfNeeded does the work on the first read.
    image->shouldClampImageData_ = shouldClampImageData;
    image->imageWidth_ = data->width();
    image->imageHeight_ = data->height();
    return image;
}

std::shared_ptr<VXIPImage> VXIPImage::initWithImageData(const ImageDataConstPtr& data, bool shouldClampImageData) {
    if (!data) return nullptr;
    return initWithImageData(data, VXVexaHelper::colorSpaceForColorProfileType(data->colorProfileType()), 16,
                             shouldClampImageData);
}

std::shared_ptr<VXIPImage> VXIPImage::initWithMaskData(const MaskDataConstPtr& mask, ns::Size size) {
    std::shared_ptr<VXIPImage> image(new VXIPImage());
    image->maskData_ = mask;
    image->isMaskPreview_ = true;
    // The size argument counts only when there is no mask; CGImage later passes the dimensions on
    // together with the null mask.
    image->imageWidth_ = mask ? mask->width() : size.width;
    image->imageHeight_ = mask ? mask->height() : size.height;
    return image;
}

std::shared_ptr<VXIPImage> VXIPImage::initWithCGImage(const imageio::ImageRef& cg) {
    std::shared_ptr<VXIPImage> image(new VXIPImage());
    image->cgImage_ = cg;
    // A null platform image still gives an object, just without dimensions or depth taken from it.
    if (cg) {
        image->imageWidth_ = double(cg->width);
        image->imageHeight_ = double(cg->height);
        image->depth_ = cg->bitsPerComponent;
    }
    return image;
}

std::shared_ptr<VXIPImage> VXIPImage::initWithNSImage(const imageio::NSImage& ns, VXImageColorSpace colorspace,
                                                      uint64_t depth) {
    imageio::ImageRef cg = ns.cgImage;
    // Redraws when a colour space is asked for or when logical and pixel size differ, as with a
    // 200-pixel image shown 100 wide. Otherwise the source is used as it is.
    if (cg && (colorspace != VXImageColorSpaceNone || ns.width != double(cg->width) || ns.height != double(cg->height)))
        cg = VXImageUtils::cgImageFromCGImage(cg, ns::Size{ns.width, ns.height}, colorspace, int(depth));
    auto image = initWithCGImage(cg);
    image->colorspace_ = colorspace;
    // Replaces the bits per component that initWithCGImage took from the picture.
    image->depth_ = depth;
    return image;
}

void VXIPImage::clampIfNeeded() {
    std::lock_guard guard(lock_);
    // The data is shared and const, so the clamp makes a new object and swaps the pointer; holders
    // of the old pointer keep the unclamped values.
    if (!shouldClampImageData_ || !cppImageData_) return;
    // One parallel pass, where a copy and then a clamp went over the picture twice on one thread.
    if (auto clamped = cppImageData_->copy_saturated()) cppImageData_ = std::move(clamped);
    shouldClampImageData_ = false;
}

VXIPImage::ImageDataConstPtr VXIPImage::imageData() {
    std::lock_guard guard(lock_);
    // Clamps under the same lock, so no caller gets the data with its clamp still pending.
    clampIfNeeded();
    return cppImageData_;
}

imageio::ImageRef VXIPImage::CGImage() {
    std::lock_guard guard(lock_);
    if (cgImage_) return cgImage_;
    if (isMaskPreview_) {
        cgImage_ = VXVexaHelper::createCGImageWithMaskData(maskData_, ns::Size{imageWidth_, imageHeight_});
        // The mask is released once the image is cached; after a failure it stays, so the next
        // call can try again.
        if (cgImage_) maskData_.reset();
    } else if (shouldClampImageData_ && cppImageData_ && !VXVexaHelper::needsColorConversion(*cppImageData_, colorspace_)) {
        // Packing saturates each channel as the clamp would: the clamped copy is not needed.
        cgImage_ = VXVexaHelper::createCGImageWith(cppImageData_, colorspace_, int(depth_));
    } else if (const ImageDataConstPtr data = imageData()) {
        // Reached when no clamp is pending or when colours must be converted. In the second case
        // imageData() clamps first, so the conversion starts from values in range.
        cgImage_ = VXVexaHelper::createCGImageWith(data, colorspace_, int(depth_));
    }
    return cgImage_;
}

imageio::ImageRef VXIPImage::CGImageWithColorspace(VXImageColorSpace colorspace, int depth) {
    ImageDataConstPtr data;
    {
        // The lock covers only the pointer copy, so the slower packing runs outside it. The result
        // is not cached, and an image without library data gives null.
        std::lock_guard guard(lock_);
        data = cppImageData_;
    }
    return data ? VXVexaHelper::createCGImageWith(data, colorspace, depth) : nullptr;
}

std::shared_ptr<VXImageProtocol> VXIPImage::tileForRect(const ns::Rect& rect, ns::Size size) {
    // A tile that covers the whole image at its own size needs no drawing.
    if (rect.size == size && this->size() == size && rect.origin == ns::Point{}) return shared_from_this();
    const imageio::ImageRef source = CGImage();
    if (!source || rect.size.width <= 0 || rect.size.height <= 0) return nullptr;
    // The step added last acts first: shift, then scale. For a rect at (100, 50) of 200 x 100 and
    // a size of 400 x 200, the corner (300, 150) moves to (200, 100) and then to (400, 200).
    const imageio::AffineTransform t = imageio::AffineTransform()
                                           .scaled(size.width / rect.size.width, size.height / rect.size.height)
                                           .translated(-rect.origin.x, -rect.origin.y);
    return initWithCGImage(drawn(source, size, t, imageio::CompositingOperation::Copy).cgImage);
}

std::shared_ptr<VXImageProtocol> VXIPImage::imageWithCropRect(const ns::Rect& cropRect, double cropAngle) {
    const imageio::ImageRef source = CGImage();
    if (!source) return nullptr;
    const double w = cropRect.size.width, h = cropRect.size.height;
    // Rounding keeps logical and pixel size equal: 100.6 becomes 101 for both, where drawn would
    // cut to 100 pixels and cause a second drawing in initWithNSImage.
    const ns::Size out{std::round(w), std::round(h)};
    // Moves the crop's centre to the origin, turns there and moves it to the middle of the output.
    // For a crop at (10, 20) of 100 x 50, the centre (60, 45) lands on (50, 25) at any angle.
    const imageio::AffineTransform t = imageio::AffineTransform()
                                           .translated(w / 2, h / 2)
                                           .rotated(-cropAngle)
                                           .translated(-(w / 2 + cropRect.origin.x), -(h / 2 + cropRect.origin.y));
    return initWithNSImage(drawn(source, out, t, imageio::CompositingOperation::SourceOver));
}

std::shared_ptr<VXImageProtocol> VXIPImage::imageByApplyingOrientation(uint32_t orientation) {
    if (orientation == 1) return shared_from_this();
    return imageByApplyingOrientation(orientation, VXImageColorSpaceNone, depth_);
}

std::shared_ptr<VXImageProtocol> VXIPImage::imageByApplyingOrientation(uint32_t orientation,
                                                                       VXImageColorSpace colorSpace, uint64_t depth) {
    const imageio::ImageRef source = CGImage();
    if (!source) return nullptr;
    const double W = imageWidth_, H = imageHeight_;
    const double pi = std::numbers::pi;
    imageio::AffineTransform t;
    ns::Size out{W, H};
    // Cases 2 to 4 mirror and shift back into view: with W = 100, case 2 sends x = 0 to 100. Cases
    // 5 to 8 turn about the centre: with 100 x 60, the point (50, 30) goes to (30, 50), the middle
    // of a 60 x 100 canvas. Other values draw the picture unturned.
    switch (orientation) {
        case 2: t = t.translated(W, 0).scaled(-1, 1); break;
        case 3: t = t.translated(W, H).scaled(-1, -1); break;
        case 4: t = t.translated(0, H).scaled(1, -1); break;
        case 5: t = t.translated(H / 2, W / 2).scaled(1, -1).rotated(pi / 2).translated(-W / 2, -H / 2); break;
        case 6: t = t.translated(H / 2, W / 2).rotated(-pi / 2).translated(-W / 2, -H / 2); break;
        case 7: t = t.translated(H / 2, W / 2).scaled(1, -1).rotated(-pi / 2).translated(-W / 2, -H / 2); break;
        case 8: t = t.translated(H / 2, W / 2).rotated(pi / 2).translated(-W / 2, -H / 2); break;
        default: break;
    }
    if (orientation >= 5 && orientation <= 8) out = ns::Size{H, W};
    imageio::NSImage turned = drawn(source, out, t, imageio::CompositingOperation::SourceOver);
    return initWithNSImage(turned, colorSpace, depth);
}

imageio::ImageRef VXIPImage::resize(ns::Size newSize) {
    const int w = int(newSize.width), h = int(newSize.height);
    // Library data is resized before it is packed to colorspace_ and depth_; images without it are
    // resized from the platform image.
    if (const ImageDataConstPtr data = imageData()) {
        if (w <= 0 || h <= 0) return nullptr;
        const auto resized = data->resize(vexa::Size(w, h), vexa::Rect(), true);
        return resized ? VXVexaHelper::createCGImageWith(resized, colorspace_, int(depth_)) : nullptr;
    }
    const imageio::ImageRef source = CGImage();
    if (!source || w <= 0 || h <= 0) return nullptr;
    return imageio::resizeImage(source, size_t(w), size_t(h));
}

std::shared_ptr<VXImageProtocol> VXIPImage::updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                                  const ns::Rect& inRect) {
    const imageio::ImageRef own = CGImage();
    if (!own) return nullptr;
    imageio::BitmapContext context(size_t(imageWidth()), size_t(imageHeight()), own->iccProfile);
    if (!context.valid()) return nullptr;
    // Drawn first, so the other image covers it inside inRect. Without another image the result is
    // a plain copy.
    context.drawImageInRect(*own, 0, 0, double(imageWidth()), double(imageHeight()));
    if (image)
        if (const imageio::ImageRef other = image->CGImage())
            context.drawImageInRect(*other, inRect.origin.x, inRect.origin.y, inRect.size.width, inRect.size.height);
    return initWithCGImage(context.image(own->bitsPerComponent == 16 ? 16 : 8));
}

const float* VXIPImage::floatImageData() {
    // The pointer stays owned by this object's data, so the caller must keep the image alive while
    // using it. The clamp is already done here and will not swap the buffer later.
    const ImageDataConstPtr data = imageData();
    return data ? reinterpret_cast<const float*>(data->data()) : nullptr;
}

std::shared_ptr<VXImageProtocol> VXIPImage::imageInColorspace(VXImageColorSpace colorspace) {
    const ImageDataConstPtr data = imageData();
    // With no library data or nothing to convert, the image itself is returned; null means that
    // the conversion failed.
    if (!data || colorspace == VXImageColorSpaceNone || !VXVexaHelper::needsColorConversion(*data, colorspace))
        return shared_from_this();
    const vexa::ImageDataPtr converted = VXVexaHelper::convertedImageData(data, colorspace);
    return converted ? initWithImageData(converted, colorspace, depth_) : nullptr;
}

std::shared_ptr<VXImageProtocol> VXIPImage::imageForDisplayProfile(const std::vector<uint8_t>& icc) {
    const ImageDataConstPtr data = imageData();
    // Unlike imageInColorspace, missing data or an empty profile gives null here, not this image.
    if (!data || icc.empty()) return nullptr;
    const vexa::ImageDataPtr shown = VXVexaHelper::displayImageData(data, icc);
    return shown ? initWithImageData(shown, VXImageColorSpaceSRGB, depth_) : nullptr;
}

imageio::ColorSpaceRef VXIPImage::colorSpace() const { return VXVexaHelper::cgColorSpaceForVXImageColorSpace(colorspace_); }

bool VXIPImage::colorProfileMatchesWithColorSpace(VXImageColorSpace colorSpace) {
    // No colour space matches any image, even one without library data; every other request needs
    // that data to compare.
    if (colorSpace == VXImageColorSpaceNone) return true;
    const ImageDataConstPtr data = imageData();
    return data && data->colorProfileType() == VXVexaHelper::colorProfileTypeForColorSpace(colorSpace);
}
