#include <vexa/io/RadianceReader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string_view>

namespace vexa::radiance {

namespace {

constexpr int kMinRleLength = 8, kMaxRleLength = 0x7fff;  // the new encoding is only used inside these

// Radiance's XYZ has the equal-energy white; Bradford-adapted to D65, then the sRGB matrix,
// so that XYZ (1, 1, 1) comes out as RGB (1, 1, 1).
constexpr float kXyzToRgb[3][3] = {{3.1462510f, -1.6661239f, -0.4801271f},
                                   {-0.9955350f, 1.9557634f, 0.0397715f},
                                   {0.0635978f, -0.2145965f, 1.1509987f}};

[[gnu::format(printf, 3, 4)]] Failure fail(std::string& error, Failure kind, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error = text;
    return kind;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The next line ending before `limit`; false when there is none.
bool nextLine(const uint8_t* data, size_t limit, size_t& pos, std::string_view& line) {
    for (size_t i = pos; i < limit; ++i)
        if (data[i] == '\n') {
            line = std::string_view(reinterpret_cast<const char*>(data) + pos, i - pos);
            pos = i + 1;
            return true;
        }
    return false;
}

std::string_view nextToken(std::string_view& s) {
    s = trimmed(s);
    size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
    const std::string_view token = s.substr(0, n);
    s.remove_prefix(n);
    return token;
}

struct Axis {
    char name = 0;
    bool reverse = false;  // against the upright order: bottom to top, or right to left
    int64_t length = 0;
};

bool parseAxis(std::string_view& line, Axis& axis) {
    const std::string_view a = nextToken(line), n = nextToken(line);
    if (a.size() != 2 || (a[0] != '+' && a[0] != '-') || (a[1] != 'X' && a[1] != 'Y') || n.empty()) return false;
    axis.name = a[1];
    axis.reverse = a[1] == 'Y' ? a[0] == '+' : a[0] == '-';
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), axis.length);
    return ec == std::errc() && end == n.data() + n.size();
}

// One stored scanline of `length` RGBE pixels into `line`; advances `p`.
Failure readScanline(const uint8_t*& p, const uint8_t* end, uint8_t* line, int length, int index,
                     std::string& error) {
    if (length >= kMinRleLength && length <= kMaxRleLength && end - p >= 4 && p[0] == 2 && p[1] == 2 &&
        !(p[2] & 0x80)) {
        const int stated = (p[2] << 8) | p[3];
        if (stated != length)
            return fail(error, Failure::BadData, "scanline %d says %d pixels, the picture has %d", index, stated,
                        length);
        p += 4;
        for (int c = 0; c < 4; ++c)
            for (int j = 0; j < length;) {
                if (p == end) return fail(error, Failure::BadData, "file truncated at scanline %d", index);
                const int code = *p++;
                if (code > 128) {
                    const int count = code - 128;
                    if (count > length - j) return fail(error, Failure::BadData, "bad run length on scanline %d", index);
                    if (p == end) return fail(error, Failure::BadData, "file truncated at scanline %d", index);
                    const uint8_t v = *p++;
                    for (int k = 0; k < count; ++k, ++j) line[size_t(j) * 4 + c] = v;
                } else {
                    if (code == 0 || code > length - j)
                        return fail(error, Failure::BadData, "bad run length on scanline %d", index);
                    if (end - p < code) return fail(error, Failure::BadData, "file truncated at scanline %d", index);
                    for (int k = 0; k < code; ++k, ++j) line[size_t(j) * 4 + c] = *p++;
                }
            }
        return Failure::None;
    }
    // Flat pixels, where (1, 1, 1, n) repeats the pixel before it n times, each further such
    // marker in a row adding eight bits to the count.
    int shift = 0;
    for (int j = 0; j < length;) {
        if (end - p < 4) return fail(error, Failure::BadData, "file truncated at scanline %d", index);
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            if (j == 0 || shift > 16)
                return fail(error, Failure::BadData, "bad run on scanline %d", index);
            const int64_t count = int64_t(p[3]) << shift;
            if (count == 0 || count > length - j)
                return fail(error, Failure::BadData, "bad run length on scanline %d", index);
            for (int64_t k = 0; k < count; ++k, ++j)
                for (int c = 0; c < 4; ++c) line[size_t(j) * 4 + c] = line[size_t(j - 1) * 4 + c];
            shift += 8;
        } else {
            for (int c = 0; c < 4; ++c) line[size_t(j) * 4 + c] = p[c];
            ++j;
            shift = 0;
        }
        p += 4;
    }
    return Failure::None;
}

// The fewest bytes any stored scanline of `length` pixels takes. New run-length lines hold
// 4 header bytes and, per channel, at least one two-byte run for every 127 pixels; flat lines
// at least one pixel, and old-style runs (1, 1, 1, n) then add at most 255 << 0, 8 or 16
// pixels each, three in a row before a pixel must come again.
uint64_t minimumScanlineBytes(int length) {
    uint64_t flat = 0;
    for (uint64_t left = uint64_t(length); left > 0;) {
        flat += 4;
        --left;
        for (int shift = 0; shift <= 16 && left > 0; shift += 8) {
            flat += 4;
            left -= std::min<uint64_t>(left, uint64_t(255) << shift);
        }
    }
    if (length < kMinRleLength || length > kMaxRleLength) return flat;
    const uint64_t runLength = 4 + 8 * ((uint64_t(length) + 126) / 127);
    return std::min(flat, runLength);
}

}  // namespace

Failure readHeader(const uint8_t* data, size_t size, Header& header, std::string& error, uint64_t maxPixels) {
    header = Header();
    if (!data || size < 2 || data[0] != '#' || data[1] != '?')
        return fail(error, Failure::NotRadiance, "not a Radiance picture");
    const size_t limit = std::min(size, kMaxHeaderBytes);
    size_t pos = 0;
    std::string_view line;
    if (!nextLine(data, limit, pos, line)) return fail(error, Failure::BadData, "header has no end");
    for (;;) {
        if (!nextLine(data, limit, pos, line)) return fail(error, Failure::BadData, "header has no end");
        if (trimmed(line).empty()) break;
        // EXPOSURE, COLORCORR and PRIMARIES are not applied: the stored values are what every
        // other reader shows, and untagged pictures are read as linear sRGB.
        if (line.substr(0, 7) == "FORMAT=") {
            const std::string_view format = trimmed(line.substr(7));
            if (format == "32-bit_rle_xyze") header.xyz = true;
            else if (format != "32-bit_rle_rgbe")
                return fail(error, Failure::NotRadiance, "unsupported pixel format %.*s", int(std::min<size_t>(format.size(), 64)),
                            format.data());
        }
    }

    if (!nextLine(data, std::min(size, pos + 128), pos, line))
        return fail(error, Failure::BadSize, "missing image size line");
    Axis major, minor;
    if (!parseAxis(line, major) || !parseAxis(line, minor) || !trimmed(line).empty() || major.name == minor.name)
        return fail(error, Failure::BadSize, "malformed image size line");
    const int64_t width = major.name == 'X' ? major.length : minor.length;
    const int64_t height = major.name == 'Y' ? major.length : minor.length;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return fail(error, Failure::BadSize, "bad image dimensions %lldx%lld", (long long)width, (long long)height);
    if (uint64_t(width) * uint64_t(height) > maxPixels)
        return fail(error, Failure::BadSize, "image too large: %lldx%lld", (long long)width, (long long)height);

    header.width = int(width);
    header.height = int(height);
    header.columns = major.name == 'X';
    header.reverseMajor = major.reverse;
    // Column-major files are read down their columns under "+Y", the opposite of the row-major
    // sense: that is how the column-major files we know of are written, and it makes all eight
    // orders show one picture.
    header.reverseMinor = header.columns ? !minor.reverse : minor.reverse;
    header.scanlines = int(major.length);
    header.scanlineLength = int(minor.length);
    header.dataOffset = pos;
    return Failure::None;
}

Failure decode(const uint8_t* data, size_t size, Picture& out, std::string& error, uint64_t maxPixels) {
    out = Picture();
    Header h;
    if (const Failure f = readHeader(data, size, h, error, maxPixels); f != Failure::None) return f;
    // A file too short for its scanlines fails before the allocation: a few bytes of header
    // must not buy gigabytes.
    if (uint64_t(size - h.dataOffset) < uint64_t(h.scanlines) * minimumScanlineBytes(h.scanlineLength))
        return fail(error, Failure::BadData, "file truncated: %zu pixel bytes for %d scanlines of %d pixels",
                    size - h.dataOffset, h.scanlines, h.scanlineLength);
    Picture picture;
    std::vector<uint8_t> line;
    try {
        picture.rgb.resize(size_t(h.width) * size_t(h.height) * 3);
        line.resize(size_t(h.scanlineLength) * 4);
    } catch (const std::bad_alloc&) {
        return fail(error, Failure::BadSize, "not enough memory for %dx%d pixels", h.width, h.height);
    }
    picture.width = h.width;
    picture.height = h.height;

    const uint8_t* p = data + h.dataOffset;
    const uint8_t* end = data + size;
    for (int s = 0; s < h.scanlines; ++s) {
        if (const Failure f = readScanline(p, end, line.data(), h.scanlineLength, s, error); f != Failure::None)
            return f;
        const int major = h.reverseMajor ? h.scanlines - 1 - s : s;
        for (int j = 0; j < h.scanlineLength; ++j) {
            const int minor = h.reverseMinor ? h.scanlineLength - 1 - j : j;
            const int x = h.columns ? major : minor, y = h.columns ? minor : major;
            const uint8_t* px = &line[size_t(j) * 4];
            float* dst = &picture.rgb[(size_t(y) * size_t(h.width) + size_t(x)) * 3];
            if (px[3] == 0) {
                dst[0] = dst[1] = dst[2] = 0.0f;
                continue;
            }
            const float scale = std::ldexp(1.0f, int(px[3]) - 136);
            const float v[3] = {(px[0] + 0.5f) * scale, (px[1] + 0.5f) * scale, (px[2] + 0.5f) * scale};
            if (!h.xyz) {
                dst[0] = v[0], dst[1] = v[1], dst[2] = v[2];
                continue;
            }
            for (int c = 0; c < 3; ++c)
                dst[c] = kXyzToRgb[c][0] * v[0] + kXyzToRgb[c][1] * v[1] + kXyzToRgb[c][2] * v[2];
        }
    }
    out = std::move(picture);
    return Failure::None;
}

}  // namespace vexa::radiance
