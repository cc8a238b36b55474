#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Platform/DNG/DngCameraProfile.h>

namespace dng {

// What the library needs to know of a DNG file without decoding its raw pixels: the tags of
// its first directory (version, orientation, camera profile, as-shot neutral), the main raw
// image's size and crop tags, and where its transparency mask is.
struct DngInfo {
    uint8_t version[4] = {0, 0, 0, 0};  // DNGVersion, major first; all zero when absent
    uint32_t orientation = 1;            // TIFF orientation 1..8
    std::string uniqueCameraModel;
    std::vector<double> asShotNeutral;
    double baselineExposure = 0.0;  // EV the file asks its renders to add; 0 when absent
    bool hasProfile = false;  // the first directory carries a usable colour matrix
    CameraProfile profile;

    uint32_t rawWidth = 0, rawHeight = 0;  // the main raw image (new-subfile type 0)
    bool hasActiveArea = false;
    uint32_t activeArea[4] = {0, 0, 0, 0};  // top, left, bottom, right
    bool hasDefaultCrop = false;
    double defaultCropOrigin[2] = {0, 0};  // horizontal, vertical; relative to the active area
    double defaultCropSize[2] = {0, 0};

    uint32_t maskDirectory = 0;  // file offset of the transparency mask's directory; 0: none
    uint32_t maskWidth = 0, maskHeight = 0;

    // A DNG the library can read: version 1.x and a main raw image of some size.
    bool isValidDng() const { return version[0] == 1 && rawWidth > 0 && rawHeight > 0; }
    // Version 1.4.0.0 or later.
    bool atLeast14() const {
        return version[0] > 1 || (version[0] == 1 && version[1] >= 4);
    }
    // The default crop in active-area pixels as left, top, right, bottom (rounded); the whole
    // active area when the file names none.
    void defaultCropArea(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) const;
};

// Reads the tags of a TIFF-structured buffer. False, with the reason in `error`, when the bytes
// are no TIFF structure; a TIFF that is no DNG reads as true with an all-zero version.
bool readDngInfo(const uint8_t* data, size_t size, DngInfo& info, std::string& error);
// The same for a file, which is mapped, not read whole.
bool readDngInfoFile(const std::string& path, DngInfo& info, std::string& error);

// False when the file is a TIFF container (a DNG or a TIFF-based camera raw, RW2 included) cut
// short: one of its directories, values, strips or tiles runs past the end; the same for a CIFF
// raw (CRW), a RAF and a CR3 (tiff::imageDataInside).
// True otherwise, also when the file cannot be mapped.
bool imageDataInsideFile(const std::string& path);

// The transparency mask as one byte per pixel (255 opaque), rows top to bottom, decoded by
// libtiff; false with the reason when there is none or it cannot be decoded.
bool readTransparencyMask(const uint8_t* data, size_t size, const DngInfo& info, std::vector<uint8_t>& mask,
                          std::string& error);
bool readTransparencyMaskFile(const std::string& path, const DngInfo& info, std::vector<uint8_t>& mask,
                              std::string& error);

}  // namespace dng
