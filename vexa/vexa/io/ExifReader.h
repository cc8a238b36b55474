#pragma once

#include <memory>
#include <set>
#include <string>

#include <vexa/image/model/ImageMetadata.h>

namespace Exiv2 {
class Image;
class XmpData;
}  // namespace Exiv2

namespace vexa {

// Lower-case extensions without the dot, built once.
const std::set<std::string>& supportedRAWFormats();
const std::set<std::string>& supportedJPGFormats();
const std::set<std::string>& supportedTIFFFormats();

// The file opened by exiv2 with its metadata read, pixels untouched. Exiv2 errors reach the
// caller (exiv2 0.27 and 0.28 differ in their pointer type; this one is ours).
std::unique_ptr<Exiv2::Image> getExifImage(const std::string& path);

// The file's EXIF tag set: empty (not null) for a file without EXIF, null when exiv2 fails.
std::shared_ptr<const Exiv2::ExifData> getExif(const std::string& path);

// Camera record from EXIF, or from XMP when the file has no EXIF, with the full tag set.
// Null when the file cannot be opened or read.
std::shared_ptr<ImageMetadata> createImageMetadata(const std::string& path);

QuarnelExifData fillQuarnelExifFromExiv(const Exiv2::ExifData& exif);
QuarnelExifData fillQuarnelExifFromExivXmp(const Exiv2::XmpData& xmp);

// The make is exactly "apple" in any case.
bool IsIphoneImage(const std::string& make);

// One line per tag on standard output: key, tag number, type, count and value.
void printExiv2ExifData(const Exiv2::ExifData& exif);

// TIFF from one of the few cameras that wrote raw data as TIFF, told by the EXIF model.
bool isTiffRaw(std::string path);

class ExifReader {
public:
    // By extension, for TIFF by the camera model in its EXIF, and for a file whose extension
    // names no raster format by its content: what the raw decoder opens (a ".qtk"), or a
    // camera-raw container it may not decode (a Canon CR3, a DNG-family TIFF such as ".gpr").
    static bool isRawImage(std::string path);
    // The raw format the file holds, for messages: "Canon CR3", "GoPro GPR (VC-5 compressed
    // DNG)", else its extension in capitals.
    static std::string rawFormatName(const std::string& path);
};

}  // namespace vexa
