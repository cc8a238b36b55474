#pragma once

#include <vexa/color/lut/BaseLUTReader.h>

namespace vexa {

// Tables of extension "look": a 3-D table inside <LUT>, its side in <size>, its entries in
// <data> as 24 hexadecimal digits each (three little-endian floats), red varying fastest.
// Markers are found by text search, not by parsing the markup. Read only.
class LUTLook : public BaseLUTReader {
public:
    int32_t LoadFile(std::istream& in) override;

    // The entry of the 24 digits at `at`; moves `at` past them. The caller makes sure they exist.
    PixelRGB<float> ParseTableRow(const std::string& data, size_t& at);
};

}  // namespace vexa
