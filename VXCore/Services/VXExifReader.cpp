/*
 * Reads a photo's shooting data in two stages. The constructor asks the image source for its
 * property dictionary, and when there is none it copies the library's own camera record into the
 * members. Each getter then returns its member if that is filled, and otherwise looks in the main,
 * EXIF or TIFF dictionary and stores what it finds. Values set during construction therefore win
 * over the dictionaries. File size and dates come from the file system instead, the creation date
 * also serving as the last resort for the shooting date.
 */
#include "VXCore/Services/VXExifReader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <Platform/ImageIO/ImageSource.h>
#include <vexa/io/FileProbe.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Formatters.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/Services/VXExifInfo.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace key = imageio::key;

// With an empty path nothing is loaded, and the dictionary getters and file queries all answer
// empty.
VXExifReader::VXExifReader(const std::string& imageAtPath) : path_(imageAtPath) {
    if (!path_.empty()) properties_ = createPropertiesFromURL(path_);
}

// The extension comes without its dot and in any case, so "KDC" matches too. For these types the
// size in the properties is not used.
bool VXExifReader::isExceptionalFileExtension(const std::string& extension) {
    const std::string e = VXStringAdditions::lowercased(extension);
    return e == "kdc" || e == "mef";
}

// Runs while properties_ is still unset, so it must work on the local dictionary; tiffProperties()
// and exifProperties() would give null here. It also fills width_ and height_ as a side effect.
std::optional<imageio::Dictionary> VXExifReader::createPropertiesFromURL(const std::string& url) {
    if (url.empty()) return std::nullopt;
    std::optional<imageio::Dictionary> properties;
    if (const imageio::ImageSourceRef source = vexa::FileProbe::of(url)->source()) {
        properties = source->copyProperties(0);
        // An empty dictionary is treated like an unreadable file, so that the fallback below runs
        // for it as well.
        if (properties && properties->empty()) properties.reset();
    }
    const float w = properties ? float(properties->number(key::PixelWidth)) : 0.0f;
    const float h = properties ? float(properties->number(key::PixelHeight)) : 0.0f;
    // The size is measured separately only when both sides are 0 or the type is exceptional. Once
    // stored, it is what width() and height() return, without their swap for turned images.
    if ((w == 0 && h == 0) || isExceptionalFileExtension(ns::path::pathExtension(url))) {
        const ns::Size size = VXImageUtils::sizeForImageWithPath(url);
        width_ = size.width;
        height_ = size.height;
    }
    if (!properties) fillIvarsByExifInfo();
    return properties;
}

// Reads path_, which the constructor has set before the call. These members are filled ahead of
// the getters, which then return them without a lookup.
void VXExifReader::fillIvarsByExifInfo() {
    const VXExifInfo info = VXImageReader::exifInfoForImageAtPath(path_);
    isoSpeed_ = info.isoSpeed;
    shutterSpeed_ = info.shutterSpeed;
    fNumber_ = info.fNumber;
    focalLength_ = info.focaleLen;
    ev_ = info.ev;
    minFocalLength_ = info.minFocalLen;
    maxFocalLength_ = info.maxFocalLen;
    minShutter_ = info.minShutter;
    maxShutter_ = info.maxShutter;
    bps_ = info.bitsPerSample;
    cameraName_ = info.cameraName;
    cameraModel_ = info.cameraModel;
}

const imageio::Dictionary* VXExifReader::tiffProperties() const {
    return properties_ ? properties_->dictionary(key::TIFFDictionary) : nullptr;
}

const imageio::Dictionary* VXExifReader::exifProperties() const {
    return properties_ ? properties_->dictionary(key::ExifDictionary) : nullptr;
}

// A missing dictionary, a missing key and a value of another type all give an empty result, so
// callers need no checks of their own.
std::optional<double> VXExifReader::exifNumber(const char* name) const {
    const imageio::Dictionary* exif = exifProperties();
    const imageio::Value* v = exif ? exif->find(name) : nullptr;
    if (!v || !v->isNumber()) return std::nullopt;
    return v->number();
}

std::optional<std::string> VXExifReader::exifText(const char* name) const {
    const imageio::Dictionary* exif = exifProperties();
    const imageio::Value* v = exif ? exif->find(name) : nullptr;
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

std::optional<double> VXExifReader::orientation() {
    if (orientation_) return orientation_;
    if (!properties_) return std::nullopt;
    const imageio::Value* v = properties_->find(key::Orientation);
    // The top-level entry goes first; the TIFF one is consulted only when that is absent or not a
    // number.
    if (!v || !v->isNumber()) {
        const imageio::Dictionary* tiff = tiffProperties();
        v = tiff ? tiff->find(key::TIFFOrientation) : nullptr;
    }
    if (v && v->isNumber()) orientation_ = v->number();
    return orientation_;
}

std::optional<double> VXExifReader::width() {
    if (width_) return width_;
    if (!properties_) return std::nullopt;
    // EXIF orientations 5 to 8 include a quarter turn, so the stored sides trade places: 4000 x
    // 3000 pixels with orientation 6 give width 3000 and height 4000. An unknown orientation
    // counts as 0, meaning no swap.
    const bool turned = int64_t(orientation().value_or(0)) >= 5;
    const imageio::Value* v = properties_->find(turned ? key::PixelHeight : key::PixelWidth);
    if (v && v->isNumber()) width_ = v->number();
    return width_;
}

std::optional<double> VXExifReader::height() {
    if (height_) return height_;
    if (!properties_) return std::nullopt;
    // Must use the same test as width(), or the two could report the same side.
    const bool turned = int64_t(orientation().value_or(0)) >= 5;
    const imageio::Value* v = properties_->find(turned ? key::PixelWidth : key::PixelHeight);
    if (v && v->isNumber()) height_ = v->number();
    return height_;
}

std::optional<double> VXExifReader::isoSpeed() {
    if (isoSpeed_) return isoSpeed_;
    const imageio::Dictionary* exif = exifProperties();
    const imageio::Value* v = exif ? exif->find(key::ExifISOSpeedRatings) : nullptr;
    // The ratings are a list and the first one counts: [400, 200] gives 400. An empty list leaves
    // the value unset.
    if (v && v->isArray() && !v->array().empty() && v->array().front().isNumber())
        isoSpeed_ = v->array().front().number();
    return isoSpeed_;
}

// Defines one caching getter for a numeric EXIF entry. A value not found is not remembered, so the
// next call looks again.
#define VX_EXIF_NUMBER(getter, field, exifKey) \
    std::optional<double> VXExifReader::getter() { \
        if (!field) field = exifNumber(exifKey); \
        return field; \
    }
VX_EXIF_NUMBER(shutterSpeed, shutterSpeed_, key::ExifShutterSpeedValue)
VX_EXIF_NUMBER(fNumber, fNumber_, key::ExifFNumber)
VX_EXIF_NUMBER(focalLength, focalLength_, key::ExifFocalLength)
VX_EXIF_NUMBER(focalLength35, focalLength35_, key::ExifFocalLenIn35mmFilm)
VX_EXIF_NUMBER(ev, ev_, key::ExifExposureBiasValue)
VX_EXIF_NUMBER(aperture, aperture_, key::ExifApertureValue)
#undef VX_EXIF_NUMBER

std::optional<std::string> VXExifReader::cameraName() {
    if (!cameraName_) cameraName_ = exifText(key::ExifCameraOwnerName);
    return cameraName_;
}

std::optional<std::string> VXExifReader::lensMaker() {
    if (!lensMaker_) lensMaker_ = exifText(key::ExifLensMake);
    return lensMaker_;
}

std::optional<std::string> VXExifReader::lensPrettyName() {
    if (!lensPrettyName_) lensPrettyName_ = exifText(key::ExifLensModel);
    return lensPrettyName_;
}

std::optional<ns::Date> VXExifReader::date() {
    if (date_) return date_;
    // The digitizing time is preferred, then the TIFF time; the file's creation date is used only
    // when neither text exists, not when a text fails to parse.
    std::optional<std::string> text = exifText(key::ExifDateTimeDigitized);
    if (!text) {
        const imageio::Dictionary* tiff = tiffProperties();
        const imageio::Value* v = tiff ? tiff->find(key::TIFFDateTime) : nullptr;
        if (v && v->isString()) text = v->string();
    }
    if (text) {
        ns::DateFormatter formatter;
        formatter.setDateFormat("yyyy:MM:dd HH:mm:ss");
        date_ = formatter.dateFromString(*text);
    } else {
        date_ = creationDate();
    }
    return date_;
}

std::optional<uint64_t> VXExifReader::fileSize() {
    if (fileSize_ || path_.empty()) return fileSize_;
    ns::Error error;
    // A failure is logged and leaves the member empty, so a later call tries again; a success is
    // kept even if the file changes afterwards.
    if (const auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(path_, &error))
        fileSize_ = attributes->size;
    else
        VXSLOG("Error: %s", error.message.c_str());
    return fileSize_;
}

std::optional<ns::Date> VXExifReader::modificationDate() {
    if (modificationDate_ || path_.empty()) return modificationDate_;
    ns::Error error;
    if (const auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(path_, &error))
        modificationDate_ = attributes->modificationDate;
    else
        VXSLOG("Error: %s", error.message.c_str());
    return modificationDate_;
}

std::optional<ns::Date> VXExifReader::creationDate() const {
    if (path_.empty()) return std::nullopt;
    struct statx st {};
    // statx can succeed on a file system that records no birth time; the returned mask tells
    // whether the field was really filled.
    if (statx(AT_FDCWD, path_.c_str(), 0, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME)) {
        VXSLOG("Error: no creation date of %s", path_.c_str());
        return std::nullopt;
    }
    // Joins seconds and nanoseconds into one number: 10 s and 500000000 ns become 10.5.
    return ns::Date(double(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec * 1e-9);
}
