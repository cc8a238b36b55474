// Input: a DNG file (TIFF-structured tags, sub-directories, a transparency mask).
#include <Platform/DNG/DngCameraProfile.h>
#include <Platform/DNG/DngInfo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    dng::DngInfo info;
    std::string error;
    if (!dng::readDngInfo(data, size, info, error)) return 0;
    int64_t l, t, r, b;
    info.defaultCropArea(l, t, r, b);
    std::vector<uint8_t> mask;
    if (dng::readTransparencyMask(data, size, info, mask, error) &&
        mask.size() != size_t(info.maskWidth) * info.maskHeight)
        __builtin_trap();
    if (info.hasProfile) {
        // What extraction does next: the written profile must read back.
        const std::vector<uint8_t> dcp = info.profile.encode();
        dng::CameraProfile back;
        if (!back.parse(dcp.data(), dcp.size())) __builtin_trap();
    }
    return 0;
}
