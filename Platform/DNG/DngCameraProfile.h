#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Platform/DNG/DngMatrix.h>

namespace dng::tiff {
class Reader;
}

namespace dng {

// One hue/saturation/value delta table as a camera profile stores it: hue x sat x val entries
// of (hue shift in degrees, saturation scale, value scale), value-major, then hue, then
// saturation.
struct HueSatMap {
    uint32_t hueDivisions = 0;
    uint32_t satDivisions = 0;
    uint32_t valDivisions = 0;
    std::vector<float> deltas;  // 3 floats per entry

    bool isValid() const {
        return hueDivisions > 0 && satDivisions > 1 && valDivisions > 0 &&
               deltas.size() == size_t(hueDivisions) * satDivisions * valDivisions * 3;
    }
};

// A camera profile read from a ".dcp" file: the colour tags of a DNG camera profile.
class CameraProfile {
public:
    std::string name;
    std::string copyright;
    std::string uniqueCameraModel;  // the camera the profile is restricted to; empty: any
    uint32_t calibrationIlluminant1 = 0;
    uint32_t calibrationIlluminant2 = 0;
    Matrix colorMatrix1, colorMatrix2;
    Matrix forwardMatrix1, forwardMatrix2;
    Matrix reductionMatrix1, reductionMatrix2;
    HueSatMap hueSatMap1, hueSatMap2, lookTable;
    uint32_t hueSatMapEncoding = 0;
    uint32_t lookTableEncoding = 0;
    double baselineExposureOffset = 0.0;
    std::vector<double> toneCurve;  // x0, y0, x1, y1, ...

    // A usable second colour matrix: three columns and as many rows as the first.
    bool hasColorMatrix2() const {
        return colorMatrix2.cols() == 3 && colorMatrix2.rows() == colorMatrix1.rows() && colorMatrix1.notEmpty();
    }
    // At least two points, all in [0, 1], x strictly rising.
    bool toneCurveIsValid() const;

    // Parses a camera profile file ("IIRC" or "MMCR" TIFF structure). Every offset, count and
    // size is checked against the data; false (profile left as it was) for anything that is not
    // a well-formed profile with a first colour matrix.
    bool parse(const uint8_t* data, size_t size);
    // The profile tags of one directory of a TIFF-structured buffer (a DNG's first directory
    // carries its camera's profile); the same checks and result as `parse`.
    bool parseDirectory(const uint8_t* data, size_t size, bool bigEndian, uint32_t ifd);
    // The profile as a ".dcp" file: little-endian "IIRC" structure with every tag held here,
    // the camera-model restriction included. Rationals keep six decimals.
    std::vector<uint8_t> encode() const;
    // Reads the file and parses it; false when it cannot be read or parsed. Files above 64 MiB
    // are refused.
    bool parseFile(const std::string& path);

private:
    bool parseFields(const tiff::Reader& r, uint32_t ifd);
};

}  // namespace dng
