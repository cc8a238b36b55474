/*
 * Reads what an image source knows about its image 0 and reshapes it for the caller: pixels,
 * camera numbers, orientation, properties and a colour-space class. Both property routes lift the
 * orientation out of the dictionaries, let the TIFF entry win and leave a TIFF dictionary behind.
 * The colour-space class is guessed from the text of a profile description, with a default profile
 * standing in when the image carries none. createColorSpace goes the other way, from a profile
 * type to the built-in bytes.
 */
#include <vexa/io/imageio/CoreGraphicsHelpers.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <Platform/ImageIO/ColorSync.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/image/model/ImageMetadata.h>
#include <Platform/Text/Text.h>

using imageio::Dictionary;
namespace key = imageio::key;

namespace {

// Base of the EXIF aperture scale, where the f-number is the square root of 2 raised to the
// aperture value.
constexpr double kSqrt2 = 1.4142135623730951;

// Without a bundle information dictionary the stand-in has no application name and version.
constexpr const char* kSoftware = "Velmora";

// The profile an image without its own is taken in: sRGB for colour, grey gamma 2.2 otherwise.
std::vector<uint8_t> profileOf(const imageio::Image& image) {
    if (!image.iccProfile.empty()) return image.iccProfile;
    // One or two components mean grey, with or without alpha; three or more are taken as colour.
    return image.componentsPerPixel() > 2 ? imageio::sRGBProfile() : imageio::genericGrayGamma22Profile();
}

// Drops the orientation entries; the TIFF one wins. Ensures a "{TIFF}" dictionary.
int takeOrientation(Dictionary& properties) {
    int orientation = int(properties.number(key::Orientation));
    properties.remove(key::Orientation);
    if (Dictionary* tiff = properties.dictionary(key::TIFFDictionary)) {
        if (const imageio::Value* o = tiff->find(key::TIFFOrientation)) {
            orientation = int(o->integer());
            tiff->remove(key::TIFFOrientation);
        }
    } else {
        properties.set(key::TIFFDictionary, Dictionary());
    }
    return orientation;
}

// Accepts a single number or a list, of which the last entry counts: 100 and 200 give 200. A
// missing value or an empty list gives 0.
float lastNumber(const imageio::Value* v) {
    if (!v) return 0;
    if (v->isNumber()) return float(v->number());
    const auto& a = v->array();
    return a.empty() ? 0.0f : float(a.back().number());
}

}  // namespace

ImageReaderColorSpace colorSpaceOfDescription(const std::string& description) {
    const std::string d = text::lowerCase(description);
    // The order of the tests decides when a text holds several names: one with both "srgb" and
    // "adobe" counts as sRGB.
    if (d.find("srgb") != std::string::npos) return ImageReaderColorSpace_sRGB;
    if (d.find("adobe") != std::string::npos) return ImageReaderColorSpace_AdobeRGB;
    if (d.find("prophoto") != std::string::npos) return ImageReaderColorSpace_ProPhoto;
    return ImageReaderColorSpace_Other;
}

void CreateCGImageFromSource(const imageio::ImageSourceRef& source, imageio::ImageRef* image, VXExifData* exifData,
                             int* orientation, int* depth, std::optional<imageio::Dictionary>* properties,
                             std::string* type, ImageReaderColorSpace* colorSpace) {
    imageio::ImageRef decoded = source ? source->createImage(0) : nullptr;
    std::optional<Dictionary> props;
    // These values reach the caller unchanged when nothing could be decoded.
    int o = -1, d = 8;
    ImageReaderColorSpace space = ImageReaderColorSpace_Other;
    const std::string sourceType = source ? source->type() : std::string();
    if (decoded) {
        props = source->copyProperties(0);
        if (!props) props = Dictionary();
        Dictionary& p = *props;
        o = int(p.number(key::Orientation));
        p.remove(key::Orientation);
        if (exifData) {
            // An empty dictionary stands in for missing EXIF data, so the lookups below need no
            // null test of their own.
            const Dictionary* ex = p.dictionary(key::ExifDictionary);
            const Dictionary none;
            const Dictionary& e = ex ? *ex : none;
            exifData->exposureTime = float(e.number(key::ExifExposureTime));
            exifData->isoSpeed = lastNumber(e.find(key::ExifISOSpeedRatings));
            exifData->fNumber = float(e.number(key::ExifFNumber));
            exifData->exposureBias = float(e.number(key::ExifExposureBiasValue));
            // The aperture value is used only when the f-number is missing or zero: a value of 4
            // gives f/4, a value of 6 gives f/8.
            if (exifData->fNumber == 0) {
                const double av = e.number(key::ExifApertureValue);
                if (av != 0) exifData->fNumber = float(std::pow(kSqrt2, av));
            }
            exifData->focalLength = float(e.number(key::ExifFocalLength));
            const Dictionary* tiff = p.dictionary(key::TIFFDictionary);
            const imageio::Value* make = tiff ? tiff->find(key::TIFFMake) : nullptr;
            // An exact, case-sensitive match on the whole make text.
            exifData->isAppleCamera = make && make->string() == "Apple";
        }
        d = int(p.number(key::Depth));
        if (Dictionary* tiff = p.dictionary(key::TIFFDictionary)) {
            // Read after the top-level entry so that it overrides it, then removed so that no
            // orientation is left in the properties handed out.
            if (const imageio::Value* to = tiff->find(key::TIFFOrientation)) {
                o = int(to->integer());
                tiff->remove(key::TIFFOrientation);
            }
        } else {
            p.set(key::TIFFDictionary, Dictionary());
        }
        // The branch above has made sure the dictionary exists, so the pointer can be used
        // unchecked. A software name from the file is overwritten.
        p.dictionary(key::TIFFDictionary)->set(key::TIFFSoftware, kSoftware);
        space = colorSpaceOfDescription(imageio::profileDescription(profileOf(*decoded)));
    }
    // `p` refers into props, so the move has to come after the last use of it. Each output pointer
    // may be null, and is then skipped.
    if (properties) *properties = std::move(props);
    if (type) *type = sourceType;
    if (image) *image = decoded;
    if (depth) *depth = d;
    if (orientation) *orientation = o;
    if (colorSpace) *colorSpace = space;
    // Set even when decoding failed; in that case the camera numbers keep what the caller had in
    // them.
    if (exifData) exifData->imageType = sourceType;
}

std::optional<imageio::Dictionary> ExtractProperties(const imageio::ImageSourceRef& source) {
    if (!source) return std::nullopt;
    std::optional<Dictionary> props = source->copyProperties(0);
    if (!props) return std::nullopt;
    // Called for its effect on the dictionary; the orientation it returns is dropped.
    takeOrientation(*props);
    return props;
}

imageio::ColorSpaceRef createColorSpace(vexa::ImageDataColorProfileType profile) {
    const char* name = nullptr;
    switch (profile) {
        case vexa::ImageDataColorProfileType_sRGB: name = "sRGB.icc"; break;
        case vexa::ImageDataColorProfileType_KelvraRGB: name = "KelvraRGB.icc"; break;
        case vexa::ImageDataColorProfileType_ProPhoto: name = "ProPhoto.icc"; break;
        case vexa::ImageDataColorProfileType_AdobeRGB: name = "AdobeRGB1998.icc"; break;
        case vexa::ImageDataColorProfileType_DCIP3: name = "DCI-P3.icc"; break;
        default: break;
    }
    // Types outside the switch end here with a diagnostic, apart from the one below for a known
    // name whose bytes cannot be found.
    if (!name) {
        vexa::writeDiagnosticAs("CGColorSpaceRef createColorSpace(vexa::ImageDataColorProfileType)",
                                "Unknown color space!");
        return nullptr;
    }
    unsigned long size = 0;
    const unsigned char* bytes = vexa::find_embedded_ICCProfile(name, &size);
    if (!bytes || size == 0) {
        vexa::writeDiagnosticf(std::source_location::current(), "built-in profile %s is missing", name);
        return nullptr;
    }
    return imageio::createColorSpaceWithICCProfile(bytes, size);
}

namespace vexa {

QuarnelExifData quarnelExifDataFromTechnicalInfo(const VXExifData& info) {
    QuarnelExifData r;
    r.isoSpeed = info.isoSpeed;
    r.shutterSpeed = info.exposureTime;
    r.fNumber = info.fNumber;
    r.focalLen = info.focalLength;
    r.ev = info.exposureBias;
    // The four lens numbers are in EXIF order: shortest and longest focal length, then the lowest
    // f-number at each. A 24-70 mm lens might hold 24, 70, 2.8, 4.
    r.minFocalLen = info.lensSpecification[0];
    r.maxFocalLen = info.lensSpecification[1];
    r.minFNumberAtMinFocal = info.lensSpecification[2];
    r.minFNumberAtMaxFocal = info.lensSpecification[3];
    r.isAppleCamera = info.isAppleCamera;
    r.isRaw = info.isRaw;
    r.extension = info.imageType;
    r.WBTint = info.tint;
    r.WBTemperature = info.temperature;
    return r;
}

}  // namespace vexa
