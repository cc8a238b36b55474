#include "Classes/Application/Document/VXDocument.h"

#include "Classes/Common/VXNotificationNames.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/Utils/VXImageUtils.h"

void VXDocument::setProcessedThumbnail(std::shared_ptr<VXImageProtocol> thumbnail) {
    if (thumbnail == processedThumbnail_) return;
    processedThumbnail_ = std::move(thumbnail);
    preview_.reset();
    ns::NotificationCenter::defaultCenter().post(kVXProcessedThumbnailDidChange, vxIdentity(this));
}

const std::optional<imageio::NSImage>& VXDocument::preview() {
    if (!preview_) preview_ = generateThumbnail();
    return preview_;
}

std::optional<imageio::NSImage> VXDocument::generateThumbnail() {
    imageio::ImageRef bitmap;
    if (processedThumbnail_) {
        const uint64_t orientation = imageProcessor_ ? imageProcessor_->orientation() : 1;
        if (auto turned = processedThumbnail_->imageByApplyingOrientation(uint32_t(orientation)))
            bitmap = turned->CGImage();
    } else if (auto url = originalImageURL()) {
        bitmap = VXImageUtils::thumbnailJPEGFromImageAtPath(url->path(), 100);
    }
    if (!bitmap) return std::nullopt;
    return imageio::NSImage::withCGImage(std::move(bitmap));
}

const std::optional<imageio::Dictionary>& VXDocument::imageProperties() {
    if (!imageProperties_) {
        if (auto url = originalImageURL())
            if (auto source = VXImageUtils::imageSourceForImageAtPath(url->path()))
                imageProperties_ = extractProperties(source);
    }
    return imageProperties_;
}

std::optional<imageio::Dictionary> VXDocument::extractProperties(const imageio::ImageSourceRef& source) {
    if (!source) return std::nullopt;
    auto properties = source->copyProperties(0);
    if (!properties) return std::nullopt;
    properties->remove(imageio::key::Orientation);
    if (imageio::Dictionary* tiff = properties->dictionary(imageio::key::TIFFDictionary))
        tiff->remove(imageio::key::TIFFOrientation);
    else
        properties->set(imageio::key::TIFFDictionary, imageio::Dictionary());
    return properties;
}
