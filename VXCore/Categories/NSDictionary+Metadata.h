#pragma once

#include <optional>

#include <Platform/ImageIO/Properties.h>

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Geometry.h"

// Read-only accessors over the properties of a file's first image; a missing dictionary or
// entry gives nothing.
namespace NSDictionaryMetadata {

const imageio::Dictionary* exifData(const imageio::Dictionary& properties);
const imageio::Dictionary* tiffData(const imageio::Dictionary& properties);
// Not corrected for orientation; 0 for a missing side.
ns::Size imageSize(const imageio::Dictionary& properties);
std::optional<double> orientation(const imageio::Dictionary& properties);
std::optional<double> exposureProgram(const imageio::Dictionary& properties);
std::optional<double> focalLength(const imageio::Dictionary& properties);
std::optional<double> fNumber(const imageio::Dictionary& properties);
// The APEX value, not the exposure time.
std::optional<double> shutterSpeed(const imageio::Dictionary& properties);
std::optional<double> exposureBias(const imageio::Dictionary& properties);
std::optional<double> exposureTime(const imageio::Dictionary& properties);
// ISO speed, else the first of the ISO speed ratings.
std::optional<double> iso(const imageio::Dictionary& properties);
// The capture date (original, else the TIFF date), local time; now when neither parses.
ns::Date datestamp(const imageio::Dictionary& properties);
// Seconds from the receiver's capture to the other's.
double datestampDiffWithMetadata(const imageio::Dictionary& properties, const imageio::Dictionary& other);

}  // namespace NSDictionaryMetadata

namespace NSDictionaryHDRBrackets {

double timeDiffTo(const imageio::Dictionary& properties, const imageio::Dictionary& other);
// Same size, orientation, exposure program and focal length, and not the same shutter speed,
// bias and ISO; a value missing on the receiver's side never counts as equal.
bool isHDRBracketTo(const imageio::Dictionary& properties, const imageio::Dictionary& other);

}  // namespace NSDictionaryHDRBrackets
