// Input: a ".dcp" camera profile (TIFF-structured tags).
#include <Platform/DNG/DngCameraProfile.h>
#include <Platform/DNG/DngColor.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    dng::CameraProfile profile;
    try {
        if (profile.parse(data, size)) {
            // Shapes the parser accepted must be usable as they are.
            if (profile.colorMatrix1.rows() > dng::Matrix::kMaxSize) __builtin_trap();
            (void)profile.hueSatMap1.isValid();
            // What loading does with the parsed tags next.
            (void)dng::normalizeForwardMatrix(profile.forwardMatrix1);
            if (profile.toneCurveIsValid()) {
                dng::SplineSolver spline;
                for (size_t i = 0; i < profile.toneCurve.size(); i += 2) spline.add(profile.toneCurve[i], profile.toneCurve[i + 1]);
                spline.solve();
                (void)spline.evaluate(0.5);
            }
        }
    } catch (const dng::Exception&) {
    }
    return 0;
}
