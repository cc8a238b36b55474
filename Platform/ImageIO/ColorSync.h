#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Platform/ImageIO/Image.h>

namespace imageio {

// ICC profiles the platform has built in.
std::vector<uint8_t> sRGBProfile();
// Grey with a gamma of 2.2 and the D50 white.
std::vector<uint8_t> genericGrayGamma22Profile();

// The profile's description text; empty when the bytes are no ICC profile.
std::string profileDescription(const std::vector<uint8_t>& icc);

// The name the platform gives the sRGB space of a picture that says so in its EXIF alone.
inline constexpr const char* kSRGBProfileName = "sRGB IEC61966-2.1";
// Whether the profile is one of sRGB (its description names it, as every sRGB profile's does).
bool isSRGBProfile(const std::vector<uint8_t>& icc);

// Converts every pixel of the image, perceptual intent, from `source` (the image's own
// profile) to `destination` (an RGB profile) into `out`: width x height pixels of four 16-bit
// samples X, R, G, B, `outRowBytes` apart. X is left as it was in `out`. False, writing
// nothing, for an image of another model than grey or RGB, a sample depth other than 8 or
// 16 bits, profiles that do not open or do not fit the image, or a buffer too small.
bool convertToXRGB16(const Image& image, const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
                     uint16_t* out, size_t outRowBytes, size_t outSize);

}  // namespace imageio
