#include <vexa/image/model/ImageMetadata.h>

#include <ostream>

namespace vexa {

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

ImageMetadata::ImageMetadata(const ImageMetadata& other) : exif(other.exif), exifData(other.exifData) {}

}  // namespace vexa
