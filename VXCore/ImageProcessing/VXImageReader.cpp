#include "VXCore/ImageProcessing/VXImageReader.h"

#include <vexa/core/CropDescription.h>
#include <vexa/image/io/ImageReader.h>

VXImageReader& VXImageReader::sharedReader() {
    static VXImageReader* shared = new VXImageReader();  // lives for the process
    return *shared;
}

uint32_t VXImageReader::openFlags(bool applyRawDevelop, bool fastRawPreview) const {
    uint32_t flags = vexa::ImageReaderOpenFlag_EngineDefault;
    if (isUseNewOpenMethod()) flags |= vexa::ImageReaderOpenFlag_NewOpenMethod;
    if (applyRawDevelop) flags |= vexa::ImageReaderOpenFlag_ApplyRawDevelopment;
    if (isFineDenoise()) flags |= vexa::ImageReaderOpenFlag_FineDenoise;
    if (fastRawPreview) flags |= vexa::ImageReaderOpenFlag_FastRawPreview;
    return flags;
}

std::shared_ptr<vexa::Image> VXImageReader::readImageWithPath(const std::string& path, bool applyRawDevelop,
                                                              bool fastRawPreview) {
    const auto flags = vexa::ImageReaderOpenFlag(openFlags(applyRawDevelop, fastRawPreview));
    return vexa::ImageReader::instance()->open(path, vexa::SizeZero, flags, std::make_shared<bool>(false)).image;
}

void VXImageReader::cancelAll() { vexa::ImageReader::instance()->cancelAll(); }
