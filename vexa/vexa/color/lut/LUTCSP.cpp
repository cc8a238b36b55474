/*
 * Reads a csp table: a header, up to three per-channel pre-tables, a size line and the rows of a
 * 1-D or 3-D table. Each stage leaves its last line in a shared variable, and that line opens the
 * next stage, so the order of reads matters. A 3-D table with unequal sides goes through a
 * temporary grid and is resampled to a cube, since the base class stores only cubes. Failures set
 * the status and end the load.
 */
#include <vexa/color/lut/LUTCSP.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <sstream>

namespace vexa {

namespace {

constexpr int32_t kMaxSide = 256;
constexpr int32_t kMaxPoints = 65536;

// Gives an empty word for a line of white space, including the lone '\r' of a blank CR LF line.
std::string firstWord(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

// The whole word as a decimal integer.
bool asInteger(const std::string& word, long long& v) {
    const char* end = word.data() + word.size();
    const auto [next, ec] = std::from_chars(word.data(), end, v);
    // Requiring the whole word keeps "1D" or "10.5" from passing as a count.
    return ec == std::errc() && next == end && !word.empty();
}

// Stops at the first word that is not a number, so text after the sizes is ignored.
std::vector<float> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<float> v;
    for (float x; in >> x;) v.push_back(x);
    return v;
}

// The value at x of a table sampled at the corners of an n-point axis, n >= 1.
struct AxisPoint {
    int lo, hi;
    float f;
};
// Places point i of a to-point axis on a from-point axis with the same ends. For from = 17 and to
// = 33, i = 1 falls at 0.5, giving lo 0, hi 1, f 0.5; the last, i = 32, falls at 16, where hi is
// held at 16 and f is 0.
AxisPoint axisPoint(int i, int from, int to) {
    if (from <= 1 || to <= 1) return {0, 0, 0.0f};
    const float t = float(i) * float(from - 1) / float(to - 1);
    const int lo = std::min(int(t), from - 1);
    return {lo, std::min(lo + 1, from - 1), t - float(lo)};
}

}  // namespace

// The points may be spread over several lines. For a count of 4, "0 0.5" followed by "0.7 1 9"
// gives four values and drops the 9. With a status other than Ok on entry it reads nothing.
std::vector<float> LUTCSP::readNumbers(std::istream& in, size_t count) {
    std::vector<float> values;
    while (values.size() < count && status == LUTStatus::Ok) {
        const std::string line = nextContentLine(in);
        if (status != LUTStatus::Ok) break;
        std::istringstream row(line);
        for (float x; values.size() < count && row >> x;) values.push_back(x);
        // A row that simply ran out has reached its end; stopping earlier means a word that is not
        // a number.
        if (!row.eof() && values.size() < count) {
            fail(LUTStatus::ReadFailed, "a pre-table holds text where a number belongs");
            break;
        }
    }
    // After the failure above this changes neither status nor reason; it supplies the reason when
    // the line itself could not be read.
    if (status != LUTStatus::Ok) fail(status, "a pre-table is short of its points");
    return values;
}

int32_t LUTCSP::LoadFile(std::istream& in) {
    beginLoad(in, 4095.0f);
    is3D = true;
    if (status != LUTStatus::Ok) return fail(status, "no line break near the start of the file");

    // Header: the format line, the table kind and an optional metadata block, up to the first
    // line that is a number (the point count of the first pre-table).
    std::string line;
    for (bool metadata = false;;) {
        line = nextContentLine(in);
        if (status != LUTStatus::Ok) return fail(status, "the file ends before its pre-tables");
        const std::string word = firstWord(line);
        long long count = 0;
        // Inside the block only END counts, so a metadata line that starts with a number is not
        // taken for a point count.
        if (metadata) {
            metadata = word != "END";
        } else if (word == "BEGIN") {
            metadata = true;
        } else if (word == "1D" || word == "3D") {
            is3D = word == "3D";
        } else if (asInteger(word, count)) {
            break;
        }
    }

    // One pre-table per channel, red, green, blue: a point count, the inputs, the outputs. A
    // line of three numbers after fewer blocks is the size line (the other channels go
    // straight to the table).
    for (int channel = 0; channel < 3; ++channel) {
        long long count = 0;
        // A word that does not start with a number leaves count at 0, which the range check
        // refuses.
        asInteger(firstWord(line), count);
        if (count < 2 || count > kMaxPoints)
            return fail(LUTStatus::SizeOutOfRange, "a pre-table of " + std::to_string(count) + " points");
        PreTable& t = preTable[channel];
        t.in = readNumbers(in, size_t(count));
        t.out = readNumbers(in, size_t(count));
        // One test covers both reads, as the second does nothing once the first has failed.
        if (status != LUTStatus::Ok) return status;
        // Equal neighbours are refused too, so no interval has zero width; the negated test would
        // also catch a NaN.
        for (size_t i = 1; i < t.in.size(); ++i)
            if (!(t.in[i - 1] < t.in[i]))
                return fail(LUTStatus::DomainReversed, "the inputs of a pre-table do not rise");
        domainMin[channel] = t.in.front();
        domainMax[channel] = t.in.back();
        // Blank CR LF lines get through nextContentLine and are skipped here.
        do {
            line = nextContentLine(in);
            if (status != LUTStatus::Ok) return fail(status, "the file ends before its table");
        } while (firstWord(line).empty());
        // Channels not reached keep an empty pre-table and the domain set by beginLoad. After the
        // third channel the line is taken as the size line however many numbers it has.
        if (numbersOf(line).size() >= 3) break;
    }

    const std::vector<float> sizes = numbersOf(line);
    int32_t side[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // Missing sizes repeat the last one given: "17 33" means 17, 33, 33, and "33" means a
        // cube.
        const float v = sizes.empty() ? 0.0f : sizes[std::min(size_t(k), sizes.size() - 1)];
        // The range is tested before the cast, which is undefined for a float that int32_t cannot
        // hold; -1 then fails the size checks below.
        side[k] = v >= 0.0f && v <= float(kMaxPoints) ? int32_t(v) : -1;
    }
    if (!is3D) {
        if (side[0] < 2 || side[0] > kMaxPoints)
            return fail(LUTStatus::SizeOutOfRange, "a 1-D table of " + std::to_string(side[0]) + " entries");
        if (!prepareTable(side[0], false)) return fail(status, "the table is too large");
        for (int32_t i = 0; i < side[0] && status == LUTStatus::Ok; ++i) {
            const PixelRGB<float> c = ParseTableRow(nextContentLine(in));
            if (status == LUTStatus::Ok) store1D(i, c);
        }
        if (status != LUTStatus::Ok) return fail(status, "a row of the table is missing or cannot be read");
        return status;
    }
    for (int32_t s : side)
        if (s < 2 || s > kMaxSide)
            return fail(LUTStatus::SizeOutOfRange, "a 3-D table of side " + std::to_string(s));
    const int32_t n = std::max({side[0], side[1], side[2]});
    if (!prepareTable(n, true)) return fail(status, "the table is too large");

    // Red varies fastest. A table of unequal sides is read whole, then resampled onto the
    // cube of its longest side, linearly along each axis.
    const size_t rows = size_t(side[0]) * size_t(side[1]) * size_t(side[2]);
    const bool cube = side[0] == n && side[1] == n && side[2] == n;
    std::vector<PixelRGB<float>> grid;
    try {
        // A cube goes straight into the prepared table and needs no grid.
        grid.resize(cube ? 0 : rows);
    } catch (const std::bad_alloc&) {
        return fail(LUTStatus::SizeOutOfRange, "the table is too large");
    }
    for (size_t i = 0; i < rows && status == LUTStatus::Ok; ++i) {
        const PixelRGB<float> c = ParseTableRow(nextContentLine(in));
        if (status != LUTStatus::Ok) break;
        // For sides 2, 3, 4, row 17 is r = 1, g = 8 % 3 = 2, b = 17 / 6 = 2. The lookup in `at`
        // reverses this: 1 + 2 * (2 + 3 * 2) = 17.
        const int32_t r = int32_t(i % size_t(side[0])), g = int32_t(i / size_t(side[0]) % size_t(side[1]));
        const int32_t b = int32_t(i / (size_t(side[0]) * size_t(side[1])));
        if (cube)
            store3D(r, g, b, c);
        else
            grid[i] = c;
    }
    if (status != LUTStatus::Ok) return fail(status, "a row of the table is missing or cannot be read");
    if (cube) return status;
    auto at = [&](int r, int g, int b) -> const PixelRGB<float>& {
        return grid[size_t(r) + size_t(side[0]) * (size_t(g) + size_t(side[1]) * size_t(b))];
    };
    for (int32_t b = 0; b < n; ++b)
        for (int32_t g = 0; g < n; ++g)
            for (int32_t r = 0; r < n; ++r) {
                const AxisPoint x = axisPoint(r, side[0], n), y = axisPoint(g, side[1], n), z = axisPoint(b, side[2], n);
                PixelRGB<float> v{0, 0, 0};
                // Bits 0, 1 and 2 of corner pick the upper neighbour in red, green and blue; the
                // eight weights add up to 1.
                for (int corner = 0; corner < 8; ++corner) {
                    const float w = (corner & 1 ? x.f : 1 - x.f) * (corner & 2 ? y.f : 1 - y.f) * (corner & 4 ? z.f : 1 - z.f);
                    // Skipping a zero weight also keeps an infinite entry out of the sum, where 0
                    // times infinity would make it NaN.
                    if (w == 0.0f) continue;
                    const PixelRGB<float>& e = at(corner & 1 ? x.hi : x.lo, corner & 2 ? y.hi : y.lo, corner & 4 ? z.hi : z.lo);
                    v = {v.r + w * e.r, v.g + w * e.g, v.b + w * e.b};
                }
                store3D(r, g, b, v);
            }
    return status;
}

}  // namespace vexa
