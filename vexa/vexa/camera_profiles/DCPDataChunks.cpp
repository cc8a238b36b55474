/*
 * Unpacks a compressed profile cache and parses the plain chunk form into a profile record. The
 * plain form is a magic number and a version, followed by chunks that start with their absolute
 * end offset and an id byte. parseProfileChunks hands that end to the readers as their limit, so a
 * damaged chunk cannot read into the next one. Failure is reported by returning false, and the
 * record may then be partly filled.
 */
#include "vexa/camera_profiles/DCPDataChunks.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/FLZ/FLZDecoder.h>

namespace vexa {

namespace {

// Created on first use, which the language makes thread-safe, and shared by all calls of
// decompressProfileCache to run the decoder one call at a time.
std::mutex& flzMutex() {
    static std::mutex m;
    return m;
}

constexpr int kCurveSamples = zaze::curve_t::kSampleCount;

// Bounded reading of the plain chunk data; every read checks what is left.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t position() const { return pos_; }
    void seek(size_t p) { pos_ = p; }
    size_t size() const { return size_; }
    // The limit is an absolute position, not a length, and must not exceed the data size. Testing
    // the position first keeps the subtraction from wrapping: at position 10 with limit 12, a
    // float fails because 2 bytes are left. A failed read changes neither the value nor the
    // position. Copying bytes allows values at unaligned offsets.
    template <typename T> bool get(T& v, size_t limit) {
        if (pos_ > limit || limit - pos_ < sizeof(T)) return false;
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A zero presence byte is a valid, absent curve: the result is true and the target is left as it
// was. The target is assigned after the last sample has been read, so a damaged curve does not
// replace it.
bool readCurve(Reader& r, size_t end, std::shared_ptr<DCPData::curve_t>& out) {
    uint8_t present = 0;
    if (!r.get(present, end)) return false;
    if (!present) return true;
    int16_t count = 0;
    if (!r.get(count, end) || count != kCurveSamples) return false;
    auto c = std::make_shared<DCPData::curve_t>();
    c->samples.resize(size_t(kCurveSamples));
    float v = 0.0f;
    if (!r.get(v, end)) return false;
    c->samples[0] = v;
    for (int i = 1; i < kCurveSamples; ++i) {
        float d = 0.0f;
        if (!r.get(d, end)) return false;
        // Samples after the first are stored as differences: 0.1, 0.2, 0.3 stands for 0.1, 0.3,
        // 0.6.
        v += d;
        c->samples[size_t(i)] = v;
    }
    c->updateKnee();
    out = std::move(c);
    return true;
}

bool readMap(Reader& r, size_t end, std::shared_ptr<DCPData::hue_sat_map_t>& out) {
    uint8_t present = 0;
    if (!r.get(present, end)) return false;
    if (!present) return true;
    auto m = std::make_shared<DCPData::hue_sat_map_t>();
    if (!r.get(m->hueDivisions, end) || !r.get(m->satDivisions, end) || !r.get(m->valDivisions, end)) return false;
    if (m->hueDivisions == 0 || m->satDivisions < 2 || m->valDivisions == 0) return false;
    // A triple takes three floats, or 12 bytes, so a map of 90 x 30 x 1 has 2700 triples and needs
    // 32400 bytes in its chunk.
    const uint64_t n = uint64_t(m->hueDivisions) * m->satDivisions * m->valDivisions;
    // The triples must lie inside the chunk: this bounds the allocation by the data size.
    if (n > (end - std::min(end, r.position())) / 12) return false;
    m->deltas.resize(size_t(n));
    for (auto& d : m->deltas)
        if (!r.get(d.hueShift, end) || !r.get(d.satScale, end) || !r.get(d.valScale, end)) return false;
    out = std::move(m);
    return true;
}

// Columns are stored before rows, while the entries follow row by row in the matrix's own element
// type. A zero dimension means no matrix and leaves the target untouched.
bool readMatrix(Reader& r, size_t end, dng::Matrix& out) {
    uint32_t cols = 0, rows = 0;
    if (!r.get(cols, end) || !r.get(rows, end)) return false;
    if (cols == 0 || rows == 0) return true;
    if (cols > uint32_t(dng::Matrix::kMaxSize) || rows > uint32_t(dng::Matrix::kMaxSize)) return false;
    dng::Matrix m{int(rows), int(cols)};
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
            if (!r.get(m(int(i), int(j)), end)) return false;
    out = m;
    return true;
}

// Parses the plain chunk form into `p`; false for anything damaged.
}  // namespace

bool parseProfileChunks(const uint8_t* data, size_t size, const std::string& path, DCPData::profile_t& p) {
    Reader r(data, size);
    int32_t magic = 0, version = 0;
    if (!r.get(magic, size) || magic != kProfileFileMagic) {
        zaze::cout << "Unknown DCPData file '" << path << "'\n";
        return false;
    }
    if (!r.get(version, size)) return false;
    while (r.position() < size) {
        const size_t start = r.position();
        uint32_t end32 = 0;
        uint8_t id = 0;
        if (!r.get(end32, size) || !r.get(id, size)) return false;
        const size_t end = end32;
        // The smallest chunk is its own header, 4 bytes of end offset and 1 of id, so one starting
        // at 8 must end at 13 or later. This also makes each pass move forward, which ends the
        // loop.
        if (end < start + 5 || end > size) {
            writeDiagnosticf(std::source_location::current(), "DCPData file: bad chunk end %zu at %zu", end, start);
            return false;
        }
        bool ok = true;
        switch (id) {
            case kToneCurve: ok = readCurve(r, end, p.toneCurve); break;
            case kGammaCurve: ok = readCurve(r, end, p.gammaCurve); break;
            case kHueSatMap1: ok = readMap(r, end, p.hueSatMap1); break;
            case kHueSatMap2: ok = readMap(r, end, p.hueSatMap2); break;
            case kLookTable: ok = readMap(r, end, p.lookTable); break;
            case kHueSatMapEncode: ok = readCurve(r, end, p.hueSatMapEncode); break;
            case kHueSatMapDecode: ok = readCurve(r, end, p.hueSatMapDecode); break;
            case kLookTableEncode: ok = readCurve(r, end, p.lookTableEncode); break;
            case kLookTableDecode: ok = readCurve(r, end, p.lookTableDecode); break;
            case kTemperature1: ok = r.get(p.temperature1, end); break;
            case kTemperature2: ok = r.get(p.temperature2, end); break;
            case kColorMatrix1: ok = readMatrix(r, end, p.colorMatrix1); break;
            case kColorMatrix2: ok = readMatrix(r, end, p.colorMatrix2); break;
            case kForwardMatrix1: ok = readMatrix(r, end, p.forwardMatrix1); break;
            case kForwardMatrix2: ok = readMatrix(r, end, p.forwardMatrix2); break;
            case kReductionMatrix1: ok = readMatrix(r, end, p.reductionMatrix1); break;
            case kReductionMatrix2: ok = readMatrix(r, end, p.reductionMatrix2); break;
            case kHasColorMatrix2: {
                uint8_t b = 0;
                ok = r.get(b, end);
                p.hasColorMatrix2 = b != 0;
                break;
            }
            case kBaselineExposureOffset: ok = r.get(p.baselineExposureOffset, end); break;
            // An unknown id is not an error: its payload is left unread and skipped below, so a
            // file with additional chunk types still loads.
            default: break;
        }
        if (!ok) {
            zaze::cout << "DCPData file: damaged chunk " << int(id) << "\n";
            return false;
        }
        // Moves to the declared end after an unknown chunk and also after a known one with bytes
        // left over, keeping the next header aligned.
        if (r.position() != end) {
            zaze::cout << "DCPData file: Unknown chunk: " << int(id) << "\n";
            r.seek(end);
        }
    }
    return true;
}

// The packed form is a 4-byte plain length followed by the compressed data. The length is checked
// while still signed, since a negative one would turn into a huge size, and the upper bound limits
// the allocation made before decoding.
bool decompressProfileCache(const std::vector<uint8_t>& packed, std::vector<uint8_t>& plain) {
    int32_t length = 0;
    if (packed.size() < 4) return false;
    std::memcpy(&length, packed.data(), 4);
    if (length < 0 || length > kMaxProfileFileSize) return false;
    plain.assign(size_t(length), 0);
    std::lock_guard lock(flzMutex());
    return FLZDecompressMemory(packed.data() + 4, plain.data(), int(packed.size() - 4), length);
}


}  // namespace vexa
