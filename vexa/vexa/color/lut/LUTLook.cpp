#include <vexa/color/lut/LUTLook.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace vexa {

namespace {

constexpr long long kMaxSide = 256;
constexpr size_t kDigitsPerEntry = 24;

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 20;  // not a digit; decodes to whatever the byte rule makes of it
}

void removeAll(std::string& text, const char* characters) {
    text.erase(std::remove_if(text.begin(), text.end(), [&](char c) { return std::strchr(characters, c) && c; }),
               text.end());
}

// The leading decimal integer; 0 without one, kMaxSide + 1 for anything longer than a side can be.
long long leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min(v * 10 + (text[i] - '0'), kMaxSide + 1);
    return negative ? -v : v;
}

}  // namespace

PixelRGB<float> LUTLook::ParseTableRow(const std::string& data, size_t& at) {
    float channel[3];
    for (int c = 0; c < 3; ++c) {
        uint32_t bits = 0;
        for (int byte = 0; byte < 4; ++byte) {
            const uint32_t value = uint32_t(digit(data[at]) * 16 + digit(data[at + 1])) & 0xFFu;
            bits |= value << (8 * byte);
            at += 2;
        }
        float v;
        std::memcpy(&v, &bits, sizeof v);
        channel[c] = std::isnan(v) ? domainMin[c] : v;
    }
    return {channel[0], channel[1], channel[2]};
}

int32_t LUTLook::LoadFile(std::istream& in) {
    beginLoad(in, 1.0f);
    is3D = true;
    if (status != LUTStatus::Ok) return status;

    std::string line = nextContentLine(in);
    if (status != LUTStatus::Ok) return status;
    auto advanceTo = [&](const char* marker) {
        while (status == LUTStatus::Ok && line.find(marker) == std::string::npos) line = nextContentLine(in);
        return status == LUTStatus::Ok;
    };
    // The text between an opening and a closing marker, over as many lines as it takes; on
    // the closing line the character before the marker (the closing quote) is left out.
    auto enclosed = [&](const char* open, const char* close, bool& oneLine) {
        const size_t from = line.find(open) + std::strlen(open);
        const size_t to = line.find(close, from);
        oneLine = to != std::string::npos;
        if (oneLine) return line.substr(from, to - from);
        std::string text = line.substr(from);
        for (;;) {
            line = nextContentLine(in);
            if (status != LUTStatus::Ok) return text;
            const size_t end = line.find(close);
            if (end != std::string::npos) {
                text += line.substr(0, end == 0 ? 0 : end - 1);
                return text;
            }
            text += line;
        }
    };

    if (!advanceTo("<LUT>") || !advanceTo("<size>")) return status;
    bool oneLine = false;
    std::string sizeText = enclosed("<size>", "</size>", oneLine);
    if (status != LUTStatus::Ok) return status;
    removeAll(sizeText, "\"");
    const long long n = leadingInteger(sizeText);
    // The size alone decides how much is allocated, so it is held to what the other formats allow.
    if (n < 2 || n > kMaxSide) return status = LUTStatus::SizeOutOfRange;

    if (!advanceTo("<data>")) return status;
    std::string data = enclosed("<data>", "</data>", oneLine);
    if (status != LUTStatus::Ok) return status;
    removeAll(data, oneLine ? "\"" : "\"\t\r ");

    // Checked before the table is sized: a short text must not cost a table of its claimed size.
    const size_t entries = size_t(n * n * n);
    if (data.size() / 2 != entries * kDigitsPerEntry / 2) return status = LUTStatus::BadTableRow;
    if (!prepareTable(int32_t(n), true)) return status;

    size_t at = 0;
    for (long long b = 0; b < n; ++b)
        for (long long g = 0; g < n; ++g)
            for (long long r = 0; r < n; ++r)
                store3D(int32_t(r), int32_t(g), int32_t(b), ParseTableRow(data, at));
    return status;
}

}  // namespace vexa
