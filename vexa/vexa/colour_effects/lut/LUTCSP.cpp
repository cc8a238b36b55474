#include <vexa/colour_effects/lut/LUTCSP.h>

#include <sstream>

namespace vexa {

namespace {

constexpr int32_t kMaxSide = 256;

std::string firstWord(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

}  // namespace

int32_t LUTCSP::LoadFile(std::istream& in) {
    beginLoad(in, 4095.0f);
    is3D = true;
    if (status != LUTStatus::Ok) return status;

    // Only two-point blocks carry a range we use; anything before the first is header.
    for (;;) {
        const std::string line = nextContentLine(in);
        if (status != LUTStatus::Ok) return status;
        if (firstWord(line) == "2") break;
    }
    // One block per channel. A size line may itself begin with "2" ("2 2 2"), so after the
    // third block the next line is the size line whatever it begins with.
    std::string line;
    for (int channel = 0;;) {
        std::istringstream range(nextContentLine(in));
        if (status != LUTStatus::Ok) return status;
        float lo = 0.0f, hi = 0.0f;
        range >> lo >> hi;
        domainMin[channel] = lo;
        domainMax[channel] = hi;
        ++channel;
        nextContentLine(in);  // the output values are not used
        if (status != LUTStatus::Ok) return status;
        do {
            line = nextContentLine(in);
            if (status != LUTStatus::Ok) return status;
        } while (firstWord(line).empty());
        if (channel < 3 && firstWord(line) == "2") continue;
        break;
    }
    // The mapper's user divides by each range.
    for (int c = 0; c < 3; ++c)
        if (!(domainMin[c] < domainMax[c])) return status = LUTStatus::DomainReversed;

    int32_t n = 0;
    if (!(std::istringstream(line) >> n)) n = 0;
    if (n < 2 || n > kMaxSide) return status = LUTStatus::SizeOutOfRange;
    if (!prepareTable(n, true)) return status;

    const long long rows = (long long)n * n * n;
    for (long long i = 0; i < rows && status == LUTStatus::Ok; ++i) {
        const PixelRGB<float> c = ParseTableRow(nextContentLine(in));
        if (status != LUTStatus::Ok) break;
        store3D(int32_t(i % n), int32_t(i / n % n), int32_t(i / ((long long)n * n)), c);
    }
    return status;
}

}  // namespace vexa
