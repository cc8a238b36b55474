#include <vexa/color/lut/LUT3DL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace vexa {

namespace {

constexpr int32_t kMaxSide = 256;

std::string trimmedRight(std::string line) {
    const size_t end = line.find_last_not_of(" \t\r\n\v\f");
    line.erase(end == std::string::npos ? 0 : end + 1);
    return line;
}

// Three numbers at the start of the line, as a table row has them.
bool looksLikeRow(const std::string& line) {
    const char* p = line.data();
    const char* end = p + line.size();
    for (int k = 0; k < 3; ++k) {
        while (p != end && (*p == ' ' || *p == '\t')) ++p;
        if (p != end && *p == '+') ++p;
        float v;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || next == p) return false;
        p = next;
    }
    return true;
}

// Integers rising from 0: the input levels of a true mesh line. Their count, else 0.
int32_t meshCount(const std::string& line) {
    std::istringstream in(line);
    std::vector<long long> levels;
    std::string word;
    while (in >> word) {
        long long v = 0;
        const auto [next, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || next != word.data() + word.size()) return 0;
        if (levels.empty() ? v != 0 : v <= levels.back()) return 0;
        levels.push_back(v);
        if (levels.size() > size_t(kMaxSide)) return 0;
    }
    return levels.size() >= 2 ? int32_t(levels.size()) : 0;
}

// The side of a cube of `rows` entries, else 0.
int32_t cubeSide(long long rows) {
    const long long side = std::llround(std::cbrt(double(rows)));
    return side >= 2 && side <= kMaxSide && side * side * side == rows ? int32_t(side) : 0;
}

}  // namespace

int32_t LUT3DL::LoadFile(std::istream& in) {
    beginLoad(in, 4095.0f);
    is3D = true;
    if (status != LUTStatus::Ok) return fail(status, "no line break near the start of the file");

    // The first line of only digits, spaces and dots. A blank one (a lone CR in a CR LF file)
    // holds no levels and is passed over.
    std::streampos candidateAt;
    std::string candidate;
    for (;;) {
        candidateAt = in.tellg();
        candidate = trimmedRight(nextContentLine(in));
        if (status != LUTStatus::Ok) return fail(status, "no mesh line before the end of the file");
        if (!candidate.empty() && candidate.find_first_not_of(" 0123456789.") == std::string::npos) break;
    }
    const std::streampos afterCandidate = in.tellg();

    // Files without a mesh line begin with their first row, which passes for one: a line is the
    // mesh only when its levels rise from 0 and the rows after it fill the cube they describe;
    // otherwise the side comes from the count of rows.
    long long rowsAfter = 0;
    for (;;) {
        const std::string line = nextContentLine(in);
        if (status != LUTStatus::Ok) break;
        if (looksLikeRow(line)) ++rowsAfter;
    }
    status = LUTStatus::Ok;
    in.clear();

    const int32_t mesh = meshCount(candidate);
    const int32_t fromRows = looksLikeRow(candidate) ? cubeSide(rowsAfter + 1) : 0;
    int32_t n = 0;
    bool candidateIsRow = false;
    if (mesh && (long long)mesh * mesh * mesh == rowsAfter) {
        n = mesh;
    } else if (fromRows) {
        n = fromRows;
        candidateIsRow = true;
    } else if (mesh) {
        n = mesh;
    } else {
        std::istringstream levels(candidate);
        for (long long v; levels.good() && levels >> v;) ++n;
    }
    if (n < 2 || n > kMaxSide) return fail(LUTStatus::SizeOutOfRange, "no mesh line or table of a usable size");
    if (!prepareTable(n, true)) return fail(status, "the table is too large");
    in.seekg(candidateIsRow ? candidateAt : afterCandidate);
    lineNumber = 0;  // the rows were counted ahead: line numbers no longer hold

    const long long rows = (long long)n * n * n;
    float largest = 0.0f;
    for (long long i = 0; i < rows && status == LUTStatus::Ok; ++i) {
        const PixelRGB<float> c = ParseTableRow(trimmedRight(nextContentLine(in)));
        if (status != LUTStatus::Ok) break;
        store3D(int32_t(i / ((long long)n * n)), int32_t(i / n % n), int32_t(i % n), c);
        largest = std::max({largest, c.r, c.g, c.b});
    }
    if (status != LUTStatus::Ok) return fail(status, "a row of the table is missing or cannot be read");
    // Integer tables come in 10, 12 or 16 bits and say which only through their values; a
    // table within 0..1 holds floats.
    outputMax = largest <= 1.0f ? 1.0f : largest <= 1023.0f ? 1023.0f : largest <= 4095.0f ? 4095.0f : 65535.0f;
    for (float& top : domainMax) top = outputMax;
    return status;
}

}  // namespace vexa
