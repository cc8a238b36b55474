/*
 * Decodes image files and reads their camera records through the library's shared reader. The
 * current switches and the caller's arguments become open flags, and the library's image is handed
 * on as it is. Camera records need no shared object: static methods fetch the metadata and copy it
 * field by field into the framework's own struct.
 */
#include "VXCore/ImageProcessing/VXImageReader.h"

#include <vexa/core/CropDescription.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/ImageModel.h>

VXImageReader& VXImageReader::sharedReader() {
    // Lives for the process; the registry holds it weakly.
    static const std::shared_ptr<VXImageReader> shared = [] {
        auto reader = std::make_shared<VXImageReader>();
        // Registered inside the initializer, which runs once even when several threads make the
        // first call, so the registry gets one entry.
        VXComputeUnitsManager::sharedManager().registerComputeUnit(reader);
        return reader;
    }();
    return *shared;
}

// Only the open method and fine denoise are taken from the switches here. Raw development and the
// fast preview come from the arguments, so a single read can differ from the stored settings.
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

void VXImageReader::cancelWithCompletionHandler(std::function<void(VXComputeUnitProtocol&)> handler) {
    // The cancel comes first, so that the blocking wait covers reads already told to stop. An
    // empty handler is allowed.
    cancelAll();
    vexa::ImageReader::instance()->waitForAllTasks();
    if (handler) handler(*this);
}

vexa::QuarnelExifData VXImageReader::readQuarnelExif(const std::string& path) {
    if (const vexa::ImageMetadataPtr metadata = vexa::ImageReader::instance()->readMetadata(path)) return metadata->exif;
    return vexa::QuarnelExifData();
}

VXExifInfo VXImageReader::exifInfoFromQuarnelExif(const vexa::QuarnelExifData& exif) {
    VXExifInfo info;
    info.isoSpeed = exif.isoSpeed;
    info.shutterSpeed = exif.shutterSpeed;
    info.fNumber = exif.fNumber;
    info.focaleLen = exif.focalLen;
    info.ev = exif.ev;
    info.minFocalLen = exif.minFocalLen;
    info.maxFocalLen = exif.maxFocalLen;
    info.minShutter = exif.minFNumberAtMinFocal;
    info.maxShutter = exif.minFNumberAtMaxFocal;
    info.isAppleCamera = exif.isAppleCamera;
    info.isRaw = exif.isRaw;
    info.isHDR = exif.isHDR;
    info.extension = exif.extension;
    info.cameraName = exif.cameraName;
    info.cameraModel = exif.cameraModel;
    // Either of the two mappers is enough for a lens correction to count as available.
    info.lcpAvailable = exif.lensCorrection.mapper || exif.lensCorrection.mapperAlt;
    return info;
}

VXExifInfo VXImageReader::exifInfoForImageAtPath(const std::string& path) {
    return exifInfoFromQuarnelExif(readQuarnelExif(path));
}
