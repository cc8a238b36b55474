/*
 * Wraps the platform image in a VXIPImage, lets that do the turning and unwraps the result; null
 * input or a failed turn gives null.
 */
#include "VXCore/Helpers/VXImageOrientationProcessor.h"

#include "VXCore/ImageProcessing/VXIPImage.h"

imageio::ImageRef VXImageOrientationProcessor::createImageByApplyingOrientation(uint32_t orientation,
                                                                                const imageio::ImageRef& toImage) {
    if (!toImage) return nullptr;
    const auto turned = VXIPImage::initWithCGImage(toImage)->imageByApplyingOrientation(orientation);
    return turned ? turned->CGImage() : nullptr;
}
