#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// Result codes of the look-up-table readers, held as an int32 in `BaseLUTReader::status`.
struct LUTStatus {
    enum : int32_t {
        Ok = 0,
        NotLoaded = 1,
        ReadFailed = 10,
        WriteFailed = 11,
        UnexpectedEnd = 12,
        NoLineSeparator = 13,
        BadKeyword = 20,
        TitleWithoutQuote = 21,
        DomainReversed = 22,
        SizeOutOfRange = 23,
        BadTableRow = 24,
    };
};

// A reader of one look-up-table file. Readers fill either the nested tables or, when the caller
// sets `useFlatTable` before loading, the flat one the GPU path uploads in one copy.
class BaseLUTReader {
public:
    using FlatEntry = std::array<float, 4>;

    virtual ~BaseLUTReader() = default;

    // Reads the whole table; returns `status`.
    virtual int32_t LoadFile(std::istream& in) = 0;
    // Readers that cannot write return the failure of their last load, or NotLoaded.
    virtual int32_t SaveFile(std::ostream& out);

    int32_t status = LUTStatus::NotLoaded;
    std::string title;
    float domainMin[3] = {0.0f, 0.0f, 0.0f};
    float domainMax[3] = {1.0f, 1.0f, 1.0f};
    // Entry i: the red, green and blue curve values at index i.
    std::vector<PixelRGB<float>> table1D;
    // Indexed [r][g][b].
    std::vector<std::vector<std::vector<PixelRGB<float>>>> table3D;
    // (r, g, b, 0); a 3-D table of side N at r + N g + N^2 b, a 1-D table at i.
    std::vector<FlatEntry> flatTable;
    bool useFlatTable = false;
    bool is3D = true;
    int32_t flatSize = 0;

    // A per-channel curve the input goes through before the table: the pre-tables of a csp
    // file (points in -> out, in not decreasing) or the 1-D shaper of a cube file that also
    // holds a 3-D table (its points spread evenly over the 1-D input range). The curve's
    // output is the table's input. Empty for a channel without one.
    struct PreTable {
        std::vector<float> in, out;
    };
    PreTable preTable[3];
    // The values of the table that mean full output: 1, except for integer 3dl tables, whose
    // bit depth (10, 12 or 16) the largest value gives. The table's input domain is
    // `domainMin`..`domainMax` for a cube file and 0..1 for the other formats.
    float outputMax = 1.0f;
    // Why the last load failed, in words for the user; empty after a good load.
    std::string failure;

protected:
    // Empties the title and the tables and sets `status` to Ok: the start of every load.
    void beginLoad();
    // beginLoad for a table over [0, domainTop] on every axis, then detectLineSeparator.
    void beginLoad(std::istream& in, float domainTop);
    // Finds the line separator among the first characters, then rewinds the stream and clears
    // its state. No separator among the first 252 characters sets NoLineSeparator.
    void detectLineSeparator(std::istream& in);
    // The next line that is neither empty nor a comment. At end of file sets UnexpectedEnd, on a
    // failed read ReadFailed; either way the line read so far is returned.
    std::string nextContentLine(std::istream& in);
    // Three floats from the start of a row, the rest of the line ignored. The first that cannot
    // be read sets BadTableRow and it and the ones after it are 0.
    PixelRGB<float> parseThreeFloats(const std::string& line);
    // Sizes the table the load fills (nested or flat as `useFlatTable` says) to zeros, so a
    // table that ends early still holds defined values. A negative size, one over 256 per axis
    // (3-D) or 65536 entries (1-D), or one that cannot be allocated sets SizeOutOfRange and
    // returns false.
    bool prepareTable(int32_t n, bool threeD);
    // Sets `status` and, unless a reason is already recorded, `failure` (with the line number
    // when one is known); returns the status.
    int32_t fail(int32_t code, const std::string& why);
    // Content lines read so far, for messages.
    int lineNumber = 0;
    // Store one entry; indexes outside the prepared table are ignored.
    void store1D(int32_t i, const PixelRGB<float>& c);
    void store3D(int32_t r, int32_t g, int32_t b, const PixelRGB<float>& c);

    char separator = '\n';
};

}  // namespace vexa
