#pragma once

#include <memory>
#include <string>

#include <vexa/core/Geometry.h>
#include <vexa/camera_profiles/DCPData.h>

namespace dng {
struct DngInfo;
}

namespace vexa {

// Queries on a DNG file's tags that need neither its pixels nor a render. The parsed tags
// (dng::DngInfo) play the part of the parsed negative.

// The first camera profile of the parsed file; null when it carries none. Owned by `negative`.
const dng::CameraProfile* dngCameraProfileFromNegative(const dng::DngInfo& negative);
// That profile as the developer's record; empty when there is none.
std::shared_ptr<DCPData::profile_t> dcpDataProfileFromNegative(const dng::DngInfo& negative);

// The embedded profile of the DNG at the path; empty for a file that is no DNG (a JPEG, a plain
// TIFF) or carries no profile. Throws dng::Exception when the file cannot be opened.
std::shared_ptr<DCPData::profile_t> dcpDataProfileForDngAtPath(std::string path);

// Writes the DNG's first camera profile as a ".dcp" file. False (with a message) when the file
// is no DNG, has no profile or the output cannot be written; the output then does not exist
// or keeps its old content: it is written to a temporary file and renamed.
bool extractDngCameraProfile(std::string dngPath, std::string dcpPath);

// The file's baseline exposure in EV; 0 for a file that is no DNG or names none. Throws
// dng::Exception when the file cannot be opened.
float baselineExposureForDngAtPath(std::string path);

// The default crop in stored raw pixels (relative to the active area); the empty rectangle for
// a file that is no DNG. Throws dng::Exception when the file cannot be opened, or when a side
// of the crop does not fit an int.
Rect cropRectForDngAtPath(std::string path);

}  // namespace vexa
