#pragma once

#include <vexa/colour_effects/lut/BaseLUTReader.h>

namespace vexa {

// Text tables of extension "csp": a header, one two-point pre-table block per channel giving
// its input range, a size line, then a 3-D table with red varying fastest. Read only.
class LUTCSP : public BaseLUTReader {
public:
    int32_t LoadFile(std::istream& in) override;

    PixelRGB<float> ParseTableRow(const std::string& line) { return parseThreeFloats(line); }
};

}  // namespace vexa
