#pragma once

#include <string>

#include <Platform/ImageIO/Image.h>

namespace vexa {

// DNG files for the platform reading path, rendered through the library's DNG road (upright,
// cut to the opaque area or the default crop, in the working space) into a 16-bit RGBX bitmap
// tagged with the working-space profile; callers take its orientation as 1. Null, with "DNG
// Error: <code>" (100006 for a file that is no DNG) or "DNG Unknown Error" on standard error,
// when the file does not render; the platform reader then decodes it itself.
class VXDNGLoader {
public:
    VXDNGLoader() = delete;
    static imageio::ImageRef extractDataFromFile(const std::string& path);
};

}  // namespace vexa
