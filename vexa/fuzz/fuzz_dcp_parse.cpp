// Input: a ".dcp" camera profile (TIFF-structured tags).
#include <Platform/DNG/DngCameraProfile.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    dng::CameraProfile profile;
    try {
        if (profile.parse(data, size)) {
            // Shapes the parser accepted must be usable as they are.
            if (profile.colorMatrix1.rows() > dng::Matrix::kMaxSize) __builtin_trap();
            (void)profile.toneCurveIsValid();
            (void)profile.hueSatMap1.isValid();
        }
    } catch (const dng::Exception&) {
    }
    return 0;
}
