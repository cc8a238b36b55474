#pragma once

#include <vexa/color/lut/BaseLUTReader.h>

namespace vexa {

// Text tables of extension "cube": keywords (TITLE, DOMAIN_MIN, DOMAIN_MAX and one of
// LUT_1D_SIZE / LUT_3D_SIZE), then rows with red varying fastest. The one format we also write.
class LUTCube : public BaseLUTReader {
public:
    int32_t LoadFile(std::istream& in) override;
    // The title, a "# Created by LUTCube" line, the domain, the size and the rows; Ok, or
    // WriteFailed when the stream went bad. Writes nothing for a reader whose load failed.
    int32_t SaveFile(std::ostream& out) override;

    PixelRGB<float> ParseTableRow(const std::string& line) { return parseThreeFloats(line); }

    // The title as a save writes it: line breaks (a title read from a file with CR separators
    // may hold a line feed) become spaces, so the saved file reads back with one title line.
    static std::string savedTitle(const std::string& title);
};

}  // namespace vexa
