/*
 * Answers questions about a DNG file from its tags: its embedded profile, baseline exposure and
 * default crop. The path functions first go through parseDng, which separates a file that is no
 * DNG (an empty or zero answer) from one that cannot be opened (an exception). The profile then
 * passes through dngCameraProfileFromNegative, whether it becomes a record or is written out. Only
 * extractDngCameraProfile turns exceptions into a diagnostic and false; the other functions let
 * them reach the caller.
 */
#include <vexa/camera_profiles/DngCameraProfiles.h>

#include <limits>

#include <Platform/DNG/DngInfo.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/utils/Files/SafeWrite.h>

namespace vexa {

namespace {

// Parses the file's tags; false for a file that is no DNG. Throws when it cannot be opened.
bool parseDng(const std::string& path, dng::DngInfo& info) {
    std::string error;
    // The cause is known only from the error text, so these phrases must stay in step with the
    // reader's messages. Otherwise a missing file would pass for one that is no DNG.
    if (!dng::readDngInfoFile(path, info, error)) {
        // Bytes that are no TIFF structure are simply no DNG; a file that is not there is an error.
        if (error.starts_with("cannot open") || error.starts_with("cannot map") ||
            error.find("not a regular file") != std::string::npos)
            throw dng::Exception(error);
        return false;
    }
    // A file can parse without being a DNG, so this second test is needed.
    return info.isValidDng();
}

}  // namespace

const dng::CameraProfile* dngCameraProfileFromNegative(const dng::DngInfo& negative) {
    return negative.hasProfile ? &negative.profile : nullptr;
}

std::shared_ptr<DCPData::profile_t> dcpDataProfileFromNegative(const dng::DngInfo& negative) {
    const dng::CameraProfile* profile = dngCameraProfileFromNegative(negative);
    if (!profile) return nullptr;
    auto record = std::make_shared<DCPData::profile_t>();
    // Can throw dng::Exception for an unusable profile, which goes on to the caller.
    record->load(profile);
    return record;
}

std::shared_ptr<DCPData::profile_t> dcpDataProfileForDngAtPath(std::string path) {
    dng::DngInfo info;
    if (!parseDng(path, info)) return nullptr;
    return dcpDataProfileFromNegative(info);
}

bool extractDngCameraProfile(std::string dngPath, std::string dcpPath) {
    constexpr const char* kSignature = "bool vexa::extractDngCameraProfile(const std::string, const std::string)";
    try {
        dng::DngInfo info;
        if (!parseDng(dngPath, info)) {
            writeDiagnosticAs(kSignature, "DNG Error: Bad Format (" + dngPath + ")");
            return false;
        }
        const dng::CameraProfile* profile = dngCameraProfileFromNegative(info);
        if (!profile) {
            writeDiagnosticAs(kSignature, dngPath + " carries no camera profile");
            return false;
        }
        // Encoding finishes before the output is touched, so an exception here leaves an existing
        // file alone.
        const std::vector<uint8_t> bytes = profile->encode();
        std::string error;
        if (!writeFileSafely(dcpPath, bytes.data(), bytes.size(), error)) {
            writeDiagnosticAs(kSignature, "DNG Error: " + error);
            return false;
        }
        return true;
    } catch (const dng::Exception& e) {
        writeDiagnosticAs(kSignature, std::string("DNG Error: ") + e.what());
    } catch (...) {
        writeDiagnosticAs(kSignature, "DNG Unknown Error");
    }
    return false;
}

float baselineExposureForDngAtPath(std::string path) {
    dng::DngInfo info;
    if (!parseDng(path, info)) return 0.0f;
    return float(info.baselineExposure);
}

Rect cropRectForDngAtPath(std::string path) {
    dng::DngInfo info;
    if (!parseDng(path, info)) return Rect();
    int64_t left, top, right, bottom;
    info.defaultCropArea(left, top, right, bottom);
    // Reversed edges give an empty side instead of a negative one: left 8 and right 6008 give
    // 6000, left 10 and right 4 give 0.
    const int64_t w = right < left ? 0 : right - left, h = bottom < top ? 0 : bottom - top;
    constexpr int64_t kMax = std::numeric_limits<int>::max();
    if (w > kMax) throw dng::Exception("Overflow computing rectangle width");
    if (h > kMax) throw dng::Exception("Overflow computing rectangle height");
    // The sides and the origin are checked in 64 bits first, so the int casts below cannot change
    // a value.
    if (left < -kMax || left > kMax || top < -kMax || top > kMax) throw dng::Exception("crop origin out of range");
    return Rect(int(left), int(top), int(w), int(h));
}

}  // namespace vexa
