#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include <boost/property_tree/ptree.hpp>

#include <vexa/core/Geometry.h>
#include <vexa/image/model/IFuture.h>

namespace Exiv2 {
class ExifData;
}

namespace vexa {

class RawAutoCorrection;  // automatic raw correction (raw development)
class DCPData;            // camera colour profile (raw development)
class LensMapper;         // lens-profile mapper (lens correction)

// Lens-correction state of an image. The members' meaning belongs to lens correction; here
// they are only carried, copied and shared.
struct LensCorrectionData {
    struct AutoDetected {
        // Amount 0 and scale 1: no correction.
        struct distortion_t {
            float amount = 0.0f;
            float scale = 1.0f;
        };
        // Lateral chromatic-aberration scale of red and blue; 1 and 1: no correction.
        struct ca_t {
            float red = 1.0f;
            float blue = 1.0f;
        };
    };
    struct EmbeddedLensProfile;

    std::shared_ptr<IFuture<AutoDetected::distortion_t>> autoDistortion;
    std::shared_ptr<IFuture<AutoDetected::ca_t>> autoCA;
    std::shared_ptr<LensMapper> mapper;          // first boolean switch off
    std::shared_ptr<LensMapper> mapperAlt;       // first boolean switch on
    std::shared_ptr<EmbeddedLensProfile> embeddedProfile;
    Rect rect;
};

// The flat camera record every opened image travels with. Unset numbers hold the defaults
// below, which readers test for.
struct QuarnelExifData {
    // The automatic tone detection of a freshly opened raw.
    struct AutoDetectedTone {
        float exposureBias = 0.0f;  // EV
        float contrast = 0.0f;
    };

    float isoSpeed = -1;
    float shutterSpeed = -1;
    float fNumber = -1;
    float focalLen = -1;
    float focalLen35mm = -1;
    float ev = -1;
    float minFocalLen = -1;
    float maxFocalLen = -1;
    float minFNumberAtMinFocal = -1;
    float minFNumberAtMaxFocal = -1;
    float focalPlaneXResolution = 0;
    float focalPlaneYResolution = 0;
    float aperture = 0;
    float focusDistance = 0;
    int32_t bitsPerSample = 0;
    bool isAppleCamera = false;
    bool isRaw = false;
    // Marked through the shared, const metadata of a source (ImageSource::setIsHDR).
    mutable bool isHDR = false;
    bool isTiff = false;
    bool isDng = false;
    float WBTint = 0;
    float WBTemperature = 6500;
    float wbMultipliers[4] = {1, 1, 1, 1};
    std::shared_ptr<RawAutoCorrection> rawAutoCorrection;
    std::string extension;
    std::string cameraName;
    std::string cameraModel;
    std::string lensMaker;
    std::string lensModel;
    std::string lensName;
    int32_t lensId = -1;
    float exposureBias = -999;
    // The exposure a DNG asks its renders to add (its baseline exposure), EV; 0 for other files.
    float baselineExposure = 0;
    std::shared_ptr<IFuture<AutoDetectedTone>> autoDetectedTone;
    // Lens correction fills it in while opening, through the record it is handed as const.
    mutable LensCorrectionData lensCorrection;
    // The camera profile in use, prepared in place by every develop; the camera's own profile;
    // the path of a custom profile in use (empty for the camera's own). The raw develop effect
    // switches the profile in use through the shared, const metadata of a source while other
    // renders read it: such changes and their readers go through the locked pair below.
    mutable std::shared_ptr<DCPData> dcpData;
    std::shared_ptr<DCPData> defaultDcp;
    mutable std::string customDcpPath;

    std::shared_ptr<DCPData> currentDcp() const;
    std::string currentDcpPath() const;
    void setCurrentDcp(std::shared_ptr<DCPData> dcp, std::string path) const;
    bool hasCameraProfile = false;
    // Clip levels of red, green and blue of the last raw render.
    float clippedWhite[3] = {0, 0, 0};
    std::pair<int32_t, int32_t> sizeRawMatrix{0, 0};
    bool developed = true;

    // A copy whose dcpData is a private copy of the profile in use (raw development defines it,
    // where the profile type is complete); without a profile, the plain copy.
    QuarnelExifData deepCopyDCP() const;

    // Diagnostic listing, one "*: label value" line per value.
    void print(std::ostream& out) const;
};

// Camera record, the file's complete EXIF tag set and a free-form property tree.
class ImageMetadata {
public:
    QuarnelExifData exif;
    std::shared_ptr<const Exiv2::ExifData> exifData;
    boost::property_tree::ptree properties;

    ImageMetadata() = default;
    ImageMetadata(const QuarnelExifData& exif, std::shared_ptr<const Exiv2::ExifData> exifData);
    // Shares the tag set and copies the record; the property tree starts empty.
    ImageMetadata(const ImageMetadata& other);
    ImageMetadata& operator=(const ImageMetadata&) = delete;
};

using ImageMetadataPtr = std::shared_ptr<const ImageMetadata>;

}  // namespace vexa
