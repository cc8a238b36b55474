/*
 * Reads typed values out of image property dictionaries and decides from them whether two shots
 * can belong to one HDR bracket. The accessors go through two helpers that turn an absent
 * dictionary, an absent entry or a wrong type into an empty optional. The bracket test builds on
 * those optionals, so how it treats a missing value matters as much as how it compares present
 * ones.
 */
#include "VXCore/Categories/NSDictionary+Metadata.h"

#include "Platform/Foundation/Formatters.h"

namespace key = imageio::key;

namespace NSDictionaryMetadata {

namespace {
// Accepts a null dictionary, so callers can pass the result of exifData or tiffData unchecked.
std::optional<double> numberIn(const imageio::Dictionary* dictionary, const char* name) {
    const imageio::Value* v = dictionary ? dictionary->find(name) : nullptr;
    if (!v || !v->isNumber()) return std::nullopt;
    return v->number();
}

// The pattern has colons in the date part as well, as EXIF and TIFF write it, and carries no time
// zone.
std::optional<ns::Date> parsed(const imageio::Dictionary* dictionary, const char* name) {
    const imageio::Value* v = dictionary ? dictionary->find(name) : nullptr;
    if (!v || !v->isString()) return std::nullopt;
    ns::DateFormatter formatter;
    formatter.setDateFormat("yyyy:MM:dd HH:mm:ss");
    return formatter.dateFromString(v->string());
}
}  // namespace

const imageio::Dictionary* exifData(const imageio::Dictionary& p) { return p.dictionary(key::ExifDictionary); }
const imageio::Dictionary* tiffData(const imageio::Dictionary& p) { return p.dictionary(key::TIFFDictionary); }

ns::Size imageSize(const imageio::Dictionary& p) {
    // The detour through float rounds sides above 2^24: 16777217 becomes 16777216.
    return ns::Size{double(float(p.number(key::PixelWidth))), double(float(p.number(key::PixelHeight)))};
}

std::optional<double> orientation(const imageio::Dictionary& p) { return numberIn(&p, key::Orientation); }
std::optional<double> exposureProgram(const imageio::Dictionary& p) { return numberIn(exifData(p), key::ExifExposureProgram); }
std::optional<double> focalLength(const imageio::Dictionary& p) { return numberIn(exifData(p), key::ExifFocalLength); }
std::optional<double> fNumber(const imageio::Dictionary& p) { return numberIn(exifData(p), key::ExifFNumber); }
std::optional<double> shutterSpeed(const imageio::Dictionary& p) { return numberIn(exifData(p), key::ExifShutterSpeedValue); }
std::optional<double> exposureBias(const imageio::Dictionary& p) { return numberIn(exifData(p), key::ExifExposureBiasValue); }
std::optional<double> exposureTime(const imageio::Dictionary& p) { return numberIn(exifData(p), key::ExifExposureTime); }

// The ratings entry is an array, unlike the plain number tried first; ratings of [200, 400] yield
// 200.
std::optional<double> iso(const imageio::Dictionary& p) {
    if (auto v = numberIn(exifData(p), key::ExifISOSpeed)) return v;
    const imageio::Dictionary* exif = exifData(p);
    const imageio::Value* ratings = exif ? exif->find(key::ExifISOSpeedRatings) : nullptr;
    if (ratings && ratings->isArray() && !ratings->array().empty() && ratings->array().front().isNumber())
        return ratings->array().front().number();
    return std::nullopt;
}

ns::Date datestamp(const imageio::Dictionary& p) {
    if (auto d = parsed(exifData(p), key::ExifDateTimeOriginal)) return *d;
    if (auto d = parsed(tiffData(p), key::TIFFDateTime)) return *d;
    return ns::Date::now();
}

// The sign follows the argument order: p taken at 10:00:00 and other at 10:00:05 give 5, swapped
// they give −5.
double datestampDiffWithMetadata(const imageio::Dictionary& p, const imageio::Dictionary& other) {
    return datestamp(other).timeIntervalSinceDate(datestamp(p));
}

}  // namespace NSDictionaryMetadata

namespace NSDictionaryHDRBrackets {

double timeDiffTo(const imageio::Dictionary& p, const imageio::Dictionary& other) {
    return NSDictionaryMetadata::datestampDiffWithMetadata(p, other);
}

bool isHDRBracketTo(const imageio::Dictionary& p, const imageio::Dictionary& q) {
    using namespace NSDictionaryMetadata;
    // Two missing values do not count as the same, because both optionals must hold a number.
    auto same = [](std::optional<double> a, std::optional<double> b) { return a && b && *a == *b; };
    if (imageSize(p) != imageSize(q)) return false;
    // Unlike the fields tested through same, a missing orientation reads as 0, so two files
    // without one agree.
    if (int64_t(orientation(p).value_or(0)) != int64_t(orientation(q).value_or(0))) return false;
    if (!same(exposureProgram(p), exposureProgram(q)) || !same(focalLength(p), focalLength(q))) return false;
    // At least one of the three must differ: equal shutter speed and ISO with biases −2 and 0
    // pass. A value absent from both files also counts as differing.
    return !(same(shutterSpeed(p), shutterSpeed(q)) && same(exposureBias(p), exposureBias(q)) && same(iso(p), iso(q)));
}

}  // namespace NSDictionaryHDRBrackets
