/*
 * The conversion needs the complete class, hence this include; null stays null.
 */
#include "VXCore/ImageProcessing/VXIPImageRef.h"

#include "VXCore/ImageProcessing/VXIPImage.h"

std::shared_ptr<VXImageProtocol> VXImageProtocolOf(const std::shared_ptr<VXIPImage>& image) { return image; }
