#pragma once

#include <vexa/color/lut/BaseLUTReader.h>

namespace vexa {

// Text tables of extension "3dl": header lines, a mesh line of input levels, then rows with
// blue varying fastest. Values stay in their integer units; the domain and `outputMax` are
// the bit depth's full scale (1023, 4095 or 65535, or 1 for a float table). Read only.
class LUT3DL : public BaseLUTReader {
public:
    int32_t LoadFile(std::istream& in) override;

    PixelRGB<float> ParseTableRow(const std::string& line) { return parseThreeFloats(line); }
};

}  // namespace vexa
