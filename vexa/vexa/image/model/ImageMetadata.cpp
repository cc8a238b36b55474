/*
 * Guards the camera profile of a metadata record, prints the EXIF values and builds or copies
 * records. The profile and its path can be switched even through a const record, so their
 * accessors here go through one process-wide lock.
 */
#include <vexa/image/model/ImageMetadata.h>

#include <mutex>
#include <ostream>

namespace vexa {

namespace {

// One lock for the profile fields of every record: switches are rare and short.
std::mutex& dcpMutex() {
    // Built on first use, which the language makes thread-safe, so it is ready even during static
    // initialisation.
    static std::mutex m;
    return m;
}

}  // namespace

std::shared_ptr<DCPData> QuarnelExifData::currentDcp() const {
    std::lock_guard lock(dcpMutex());
    // The shared pointer is copied under the lock, so the caller's profile stays alive after a
    // later switch.
    return dcpData;
}

std::string QuarnelExifData::currentDcpPath() const {
    std::lock_guard lock(dcpMutex());
    return customDcpPath;
}

// Both fields change under one lock, so neither getter sees a half-written value. Two separate
// getter calls may still straddle a switch and return a profile and a path that don't belong
// together.
void QuarnelExifData::setCurrentDcp(std::shared_ptr<DCPData> dcp, std::string path) const {
    std::lock_guard lock(dcpMutex());
    dcpData = std::move(dcp);
    customDcpPath = std::move(path);
}

void QuarnelExifData::print(std::ostream& out) const {
    const auto line = [&out](const char* label, const auto& value) { out << "*: " << label << value << "\n"; };
    line("cameraName: ", cameraName);
    line("cameraModel: ", cameraModel);
    line("fNumber: ", fNumber);
    line("aperture: ", aperture);
    line("shutterSpeed: ", shutterSpeed);
    line("isoSpeed: ", isoSpeed);
    line("focalLen: ", focalLen);
    line("focalLen35mm: ", focalLen35mm);
    line("minFocalLen: ", minFocalLen);
    line("maxFocalLen: ", maxFocalLen);
    line("WBTint: ", WBTint);
    line("WBTemperature: ", WBTemperature);
    line("lensMaker: ", lensMaker);
    line("lensModel: ", lensModel);
    line("lensId: ", lensId);
    line("exposureBias: ", exposureBias);
    line("focalPlaneXResolution: ", focalPlaneXResolution);
    line("focalPlaneYResolution: ", focalPlaneYResolution);
    line("sizeRawMatrix.first: ", sizeRawMatrix.first);
    line("sizeRawMatrix.second: ", sizeRawMatrix.second);
}

ImageMetadata::ImageMetadata(const QuarnelExifData& e, std::shared_ptr<const Exiv2::ExifData> data)
    : exif(e), exifData(std::move(data)) {}

// Copies the EXIF values but shares the read-only Exiv2 data. A member added to the class must be
// listed here too, or copies will start with its default.
ImageMetadata::ImageMetadata(const ImageMetadata& other) : exif(other.exif), exifData(other.exifData) {}

}  // namespace vexa
