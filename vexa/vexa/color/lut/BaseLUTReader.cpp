/*
 * Holds the steps that readers of text look-up tables share: resetting the state, finding the line
 * separator, reading lines and rows, and sizing and filling the table. A load starts with
 * beginLoad, sizes its table with prepareTable and then stores entries. Errors travel through the
 * status member, so a caller tests it after each step instead of catching exceptions.
 */
#include <vexa/color/lut/BaseLUTReader.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <stdexcept>

#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

// How many characters may pass before a file counts as having no line separator.
constexpr int kSeparatorSearchLength = 252;
// The largest tables any of the formats accepts; a size beyond them in a file is damage, not a
// table worth gigabytes.
constexpr size_t kMaxSide3D = 256;
constexpr size_t kMaxEntries1D = 65536;

}  // namespace

// Even after a good load the answer is an error, so no caller takes an unwritten file for a saved
// one.
int32_t BaseLUTReader::SaveFile(std::ostream&) { return status != LUTStatus::Ok ? status : LUTStatus::NotLoaded; }

// Leaves the domain, is3D, flatSize and useFlatTable as they were; the last is the caller's choice
// and must survive the reset.
void BaseLUTReader::beginLoad() {
    title.clear();
    failure.clear();
    lineNumber = 0;
    outputMax = 1.0f;
    for (PreTable& t : preTable) t = {};
    table1D.clear();
    table3D.clear();
    flatTable.clear();
    status = LUTStatus::Ok;
}

void BaseLUTReader::beginLoad(std::istream& in, float domainTop) {
    beginLoad();
    for (int c = 0; c < 3; ++c) {
        domainMin[c] = 0.0f;
        domainMax[c] = domainTop;
    }
    // Must come after the reset, which would otherwise wipe out a NoLineSeparator status.
    detectLineSeparator(in);
}

void BaseLUTReader::detectLineSeparator(std::istream& in) {
    separator = '\n';
    for (int counted = 0;;) {
        const int c = in.get();
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF keeps '\n' as the separator, so such lines still end in '\r' when read, and a
            // blank one is not empty.
            if (in.get() != '\n') {
                separator = '\r';
                writeDiagnosticAs("", "INFO: This file uses non-compliant line separator \\r (0x0D)");
            }
            break;
        }
        // Reads past the end count as well, so a short file without a line break also stops here.
        if (++counted == kSeparatorSearchLength) {
            status = LUTStatus::NoLineSeparator;
            break;
        }
    }
    // A seek on a failed stream does nothing, so the state is cleared first; the second clear
    // drops a failure of the seek itself.
    in.clear();
    in.seekg(0);
    in.clear();
}

std::string BaseLUTReader::nextContentLine(std::istream& in) {
    std::string line;
    while (line.empty() || line[0] == '#') {
        // Set when the last line had no separator after it. Otherwise the end shows up as a failed
        // getline below, so callers test for anything but Ok.
        if (in.eof()) {
            status = LUTStatus::UnexpectedEnd;
            return line;
        }
        if (!std::getline(in, line, separator)) {
            status = LUTStatus::ReadFailed;
            return line;
        }
        // Skipped blank and comment lines count too, which keeps the number equal to the line's
        // place in the file.
        ++lineNumber;
    }
    return line;
}

PixelRGB<float> BaseLUTReader::parseThreeFloats(const std::string& line) {
    std::istringstream row(line);
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (float& x : v) {
        if (!(row >> x)) {
            // A failed extraction may leave another value behind, such as the largest float on
            // overflow. "1 2 x" gives (1, 2, 0).
            x = 0.0f;
            status = LUTStatus::BadTableRow;
            break;
        }
    }
    return {v[0], v[1], v[2]};
}

int32_t BaseLUTReader::fail(int32_t code, const std::string& why) {
    status = code;
    // The first reason stays, so an outer caller can add a general message without hiding the
    // precise one.
    if (failure.empty()) failure = lineNumber > 0 ? why + " (line " + std::to_string(lineNumber) + ")" : why;
    return status;
}

bool BaseLUTReader::prepareTable(int32_t n, bool threeD) {
    is3D = threeD;
    // Checked before any multiplication: a negative n would turn into a huge size_t. At 256 per
    // axis the flat table already takes 16,777,216 entries of 16 bytes, or 256 MiB.
    if (n < 0 || size_t(n) > (threeD ? kMaxSide3D : kMaxEntries1D)) {
        writeDiagnosticf(std::source_location::current(), "table size %d is out of range", n);
        status = LUTStatus::SizeOutOfRange;
        return false;
    }
    const size_t side = size_t(n);
    try {
        if (useFlatTable) {
            flatTable.assign(threeD ? side * side * side : side, FlatEntry{0.0f, 0.0f, 0.0f, 0.0f});
            flatSize = n;
        } else if (threeD) {
            table3D.assign(side, std::vector<std::vector<PixelRGB<float>>>(
                                     side, std::vector<PixelRGB<float>>(side, PixelRGB<float>{0, 0, 0})));
        } else {
            table1D.assign(side, PixelRGB<float>{0, 0, 0});
        }
    } catch (const std::bad_alloc&) {
        status = LUTStatus::SizeOutOfRange;
    } catch (const std::length_error&) {
        status = LUTStatus::SizeOutOfRange;
    }
    // Both handlers end up here, so a partly built table is dropped.
    if (status == LUTStatus::SizeOutOfRange) {
        writeDiagnosticf(std::source_location::current(), "cannot hold a table of size %d", n);
        table1D.clear();
        table3D.clear();
        flatTable.clear();
        return false;
    }
    return true;
}

void BaseLUTReader::store1D(int32_t i, const PixelRGB<float>& c) {
    if (i < 0) return;
    if (useFlatTable) {
        if (size_t(i) < flatTable.size()) flatTable[size_t(i)] = {c.r, c.g, c.b, 0.0f};
    } else if (size_t(i) < table1D.size()) {
        table1D[size_t(i)] = c;
    }
}

void BaseLUTReader::store3D(int32_t r, int32_t g, int32_t b, const PixelRGB<float>& c) {
    if (r < 0 || g < 0 || b < 0) return;
    if (useFlatTable) {
        const size_t n = size_t(flatSize);
        // Each axis is tested by itself, because r = n with g = 0 would otherwise land on the
        // entry of r = 0, g = 1.
        if (size_t(r) >= n || size_t(g) >= n || size_t(b) >= n) return;
        // For n = 33, entry (1, 2, 3) is at 1 + 66 + 3267 = 3334.
        const size_t at = size_t(r) + n * size_t(g) + n * n * size_t(b);
        if (at < flatTable.size()) flatTable[at] = {c.r, c.g, c.b, 0.0f};
        return;
    }
    if (size_t(r) < table3D.size() && size_t(g) < table3D[size_t(r)].size() &&
        size_t(b) < table3D[size_t(r)][size_t(g)].size())
        table3D[size_t(r)][size_t(g)][size_t(b)] = c;
}

}  // namespace vexa
