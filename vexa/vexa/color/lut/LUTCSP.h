#pragma once

#include <vexa/color/lut/BaseLUTReader.h>

namespace vexa {

// Text tables of extension "csp": a header ("CSPLUTV100", "3D" or "1D", an optional metadata
// block), one pre-table per channel (point count, inputs, outputs) that takes the input to the
// table's 0..1, a size line, then the table: 3-D with red varying fastest (unequal sides are
// resampled onto a cube) or 1-D rows. The domain holds each pre-table's input range. Read only.
class LUTCSP : public BaseLUTReader {
public:
    int32_t LoadFile(std::istream& in) override;

    PixelRGB<float> ParseTableRow(const std::string& line) { return parseThreeFloats(line); }

private:
    // `count` numbers from the next content lines; a short or unreadable list fails the load.
    std::vector<float> readNumbers(std::istream& in, size_t count);
};

}  // namespace vexa
