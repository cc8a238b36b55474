/*
 * Stores a camera profile as a chunked binary file and reads it back, together with a compressed
 * copy named by a hash of the file's name. Saving gathers the chunks in a memory buffer, writes it
 * out, then compresses the written file. Loading picks the parser by extension, brings both
 * chunked forms to the same plain bytes and parses them into a copy of the profile, which replaces
 * the live one only on success. Each chunk carries its own end offset, so a reader can step over
 * ids it does not know.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include <Platform/DNG/DngCameraProfile.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/DCPData.h>
#include <vexa/raw/profiles/CamerasProfiles.h>
#include <vexa/utils/FLZ/FLZDecoder.h>
#include <vexa/utils/FLZ/FLZEncoder.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Stream/FStream.h>

namespace vexa {

namespace {

constexpr int32_t kMagic = 0x51444350;  // "PCDQ" bytes: 'QDCP' read as a little-endian int
// readCurve accepts curves of just this length, so after a change here curves saved with the old
// length fail to load.
constexpr int kCurveSamples = zaze::curve_t::kSampleCount;
// Larger plain files are refused before anything is allocated for them.
constexpr int64_t kMaxPlainSize = int64_t(64) << 20;

// These numbers are stored in files: inserting one in the middle would shift those after it, and
// old files would be read into the wrong fields. New ids go at the end, from 20 on.
enum ChunkId : uint8_t {
    kToneCurve = 1,
    kGammaCurve,
    kHueSatMap1,
    kHueSatMap2,
    kLookTable,
    kHueSatMapEncode,
    kHueSatMapDecode,
    kLookTableEncode,
    kLookTableDecode,
    kTemperature1,
    kTemperature2,
    kColorMatrix1,
    kColorMatrix2,
    kForwardMatrix1,
    kForwardMatrix2,
    kReductionMatrix1,
    kReductionMatrix2,
    kHasColorMatrix2,
    kBaselineExposureOffset,
};

std::mutex& flzMutex() {
    static std::mutex m;
    return m;
}

class Writer {
public:
    // Appends the value's raw bytes in the machine's own byte order and without alignment padding,
    // so T has to be trivially copyable and its width is part of the file format.
    template <typename T> void put(const T& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    // Samples after the first are stored as differences: 0, 0.25, 1 becomes 0, 0.25, 0.75, which
    // readCurve sums up again. A null curve, fewer than 2 samples or more than the int16 count can
    // hold becomes a single 0 byte, read back as absent.
    void curve(const std::shared_ptr<DCPData::curve_t>& c) {
        if (!c || c->samples.size() < 2 || c->samples.size() > 32767) {
            put<uint8_t>(0);
            return;
        }
        put<uint8_t>(1);
        put<int16_t>(int16_t(c->samples.size()));
        put<float>(c->samples[0]);
        for (size_t i = 1; i < c->samples.size(); ++i) put<float>(c->samples[i] - c->samples[i - 1]);
    }
    // The reader works out the entry count from the divisions, so deltas must hold hue * sat * val
    // entries: 90, 30 and 1 mean 2700 entries of 12 bytes.
    void map(const std::shared_ptr<DCPData::hue_sat_map_t>& m) {
        if (!m) {
            put<uint8_t>(0);
            return;
        }
        put<uint8_t>(1);
        put<uint32_t>(m->hueDivisions);
        put<uint32_t>(m->satDivisions);
        put<uint32_t>(m->valDivisions);
        for (const auto& d : m->deltas) {
            put<float>(d.hueShift);
            put<float>(d.satScale);
            put<float>(d.valScale);
        }
    }
    // Columns go before rows, then the values row by row; readMatrix relies on the same order. A 3
    // x 3 matrix takes 8 + 72 = 80 bytes and an empty one just the 8.
    void matrix(const dng::Matrix& m) {
        put<uint32_t>(uint32_t(m.cols()));
        put<uint32_t>(uint32_t(m.rows()));
        for (int r = 0; r < m.rows(); ++r)
            for (int c = 0; c < m.cols(); ++c) put<double>(m(r, c));
    }
    // Reserves four bytes for the end offset, lets the payload append through the same writer,
    // then fills the offset in. It counts from the start of the buffer: the first chunk begins at
    // 8, so with a double as payload it ends at 8 + 5 + 8 = 21.
    template <typename F> void chunk(uint8_t id, const char* name, F&& payload) {
        zaze::cout << name << "\n";
        const size_t start = bytes.size();
        put<uint32_t>(0);
        put<uint8_t>(id);
        payload();
        const uint32_t end = uint32_t(bytes.size());
        std::memcpy(bytes.data() + start, &end, 4);
    }
    std::vector<uint8_t> bytes;
};

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // Closing flushes the stream, so a late write error, such as a full disk, is still seen by the
    // test below.
    out.close();
    return bool(out);
}

// Bounded reading of the plain chunk data; every read checks what is left.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t position() const { return pos_; }
    void seek(size_t p) { pos_ = p; }
    size_t size() const { return size_; }
    // limit is an absolute offset, like the chunk ends. Testing pos_ > limit first keeps the
    // unsigned subtraction from wrapping, and memcpy copes with unaligned values. A refused read
    // leaves v and the position as they were.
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

// An absent curve counts as success and leaves out alone, so the caller keeps what it had. out is
// likewise assigned only after the last sample is read, never with a half-filled curve.
bool readCurve(Reader& r, size_t end, std::shared_ptr<DCPData::curve_t>& out) {
    uint8_t present = 0;
    if (!r.get(present, end)) return false;
    if (!present) return true;
    int16_t count = 0;
    if (!r.get(count, end) || count != kCurveSamples - 1 + 1) return false;
    auto c = std::make_shared<DCPData::curve_t>();
    c->samples.resize(size_t(kCurveSamples));
    float v = 0.0f;
    if (!r.get(v, end)) return false;
    c->samples[0] = v;
    for (int i = 1; i < kCurveSamples; ++i) {
        float d = 0.0f;
        if (!r.get(d, end)) return false;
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
    const uint64_t n = uint64_t(m->hueDivisions) * m->satDivisions * m->valDivisions;
    // The triples must lie inside the chunk: this bounds the allocation by the data size.
    if (n > (end - std::min(end, r.position())) / 12) return false;
    m->deltas.resize(size_t(n));
    for (auto& d : m->deltas)
        if (!r.get(d.hueShift, end) || !r.get(d.satScale, end) || !r.get(d.valScale, end)) return false;
    out = std::move(m);
    return true;
}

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
bool parseChunks(const uint8_t* data, size_t size, const std::string& path, DCPData::profile_t& p) {
    Reader r(data, size);
    int32_t magic = 0, version = 0;
    if (!r.get(magic, size) || magic != kMagic) {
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
        // An end at least 5 past the start (4 for the offset, 1 for the id) makes every turn move
        // forward, so the loop ends. One beyond the data is refused before a reader uses it as its
        // limit.
        if (end < start + 5 || end > size) {
            zaze::cout << "DCPData file: bad chunk end " << end << " at " << start << "\n";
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
            default: break;
        }
        if (!ok) {
            zaze::cout << "DCPData file: damaged chunk " << int(id) << "\n";
            return false;
        }
        // The readers are bounded by end, so the position can only fall short of it. Surplus bytes
        // in a known chunk are skipped just like the payload of an unknown id.
        if (r.position() != end) {
            zaze::cout << "DCPData file: Unknown chunk: " << int(id) << "\n";
            r.seek(end);
        }
    }
    return true;
}

bool loadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    // Opened at the end so that tellg gives the size, which is checked before the buffer is
    // allocated; a failed tellg gives -1.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxPlainSize) return false;
    bytes.resize(size_t(size));
    in.seekg(0);
    return size == 0 || bool(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// The packed form is a 4-byte plain length followed by the FLZ data. The length is checked against
// kMaxPlainSize first, since it decides the allocation.
bool decompress(const std::vector<uint8_t>& packed, std::vector<uint8_t>& plain) {
    int32_t length = 0;
    if (packed.size() < 4) return false;
    std::memcpy(&length, packed.data(), 4);
    if (length < 0 || length > kMaxPlainSize) return false;
    plain.assign(size_t(length), 0);
    std::lock_guard lock(flzMutex());
    return FLZDecompressMemory(packed.data() + 4, plain.data(), int(packed.size() - 4), length);
}

}  // namespace

// The name is taken by value, so canonizing it leaves the caller's string alone; spellings that
// canonize alike share one cache file.
std::string DCPData::profile_t::cacheFileName(std::string cameraName) {
    CamerasProfiles::canonizeName(cameraName);
    return std::to_string(FHash::GetHash(cameraName)) + ".vxqcp";
}

// Returns false as soon as a step fails, and files already written stay on disk. The gamma curve
// has no chunk because load sets the default one anyway. Without a tone curve chunk, load keeps
// the curve it had or, having none, picks one from the exposure offset.
bool DCPData::profile_t::save(const std::string& path) const {
    Writer w;
    w.put<int32_t>(kMagic);
    w.put<int32_t>(1);
    if (!omitToneCurve) w.chunk(kToneCurve, "TONE_CURVE", [&] { w.curve(toneCurve); });
    w.chunk(kHueSatMap1, "HUE_SAT_MAP1", [&] { w.map(hueSatMap1); });
    w.chunk(kHueSatMap2, "HUE_SAT_MAP2", [&] { w.map(hueSatMap2); });
    w.chunk(kLookTable, "LOOK_TABLE", [&] { w.map(lookTable); });
    w.chunk(kHueSatMapEncode, "HUE_SAT_MAP_ENCODE_CURVE", [&] { w.curve(hueSatMapEncode); });
    w.chunk(kHueSatMapDecode, "HUE_SAT_MAP_DECODE_CURVE", [&] { w.curve(hueSatMapDecode); });
    w.chunk(kLookTableEncode, "LOOK_TABLE_ENCODE_CURVE", [&] { w.curve(lookTableEncode); });
    w.chunk(kLookTableDecode, "LOOK_TABLE_DECODE_CURVE", [&] { w.curve(lookTableDecode); });
    w.chunk(kTemperature1, "TEMPERATURE1", [&] { w.put<double>(temperature1); });
    w.chunk(kTemperature2, "TEMPERATURE2", [&] { w.put<double>(temperature2); });
    w.chunk(kColorMatrix1, "COLOR_MATRIX1", [&] { w.matrix(colorMatrix1); });
    w.chunk(kColorMatrix2, "COLOR_MATRIX2", [&] { w.matrix(colorMatrix2); });
    w.chunk(kForwardMatrix1, "FORWARD_MATRIX1", [&] { w.matrix(forwardMatrix1); });
    w.chunk(kForwardMatrix2, "FORWARD_MATRIX2", [&] { w.matrix(forwardMatrix2); });
    w.chunk(kReductionMatrix1, "REDUCTION_MATRIX1", [&] { w.matrix(reductionMatrix1); });
    w.chunk(kReductionMatrix2, "REDUCTION_MATRIX2", [&] { w.matrix(reductionMatrix2); });
    w.chunk(kHasColorMatrix2, "HAS_COLOR_MATRIX2", [&] { w.put<uint8_t>(hasColorMatrix2 ? 1 : 0); });
    w.chunk(kBaselineExposureOffset, "BASELINE_EXPOSURE_OFFSET", [&] { w.put<float>(baselineExposureOffset); });
    if (!writeFile(path, w.bytes.data(), w.bytes.size())) return false;

    // The compressed cache beside it, named by the camera; read back once as a check copy.
    std::string folder = getFileParentPath(path);
    const std::string cachePath = (folder.empty() ? std::string() : folder + "/") + cacheFileName(getFileName(path));
    FStream plain;
    if (!plain.loadFile(path)) return false;
    plain.setPosition(plain.length());
    FStream packed;
    FLZEncoder encoder(3);
    encoder.quiet = 1;
    if (!encoder.ProcessStream(plain, packed)) return false;
    std::vector<uint8_t> file(4 + packed.length());
    const int32_t length = int32_t(plain.length());
    std::memcpy(file.data(), &length, 4);
    if (packed.length()) std::memcpy(file.data() + 4, packed.data(), packed.length());
    if (!writeFile(cachePath, file.data(), file.size())) return false;

    std::vector<uint8_t> check;
    // This copy is a by-product: neither a failed decompression nor a failed write changes the
    // result.
    if (decompress(file, check)) writeFile(cachePath + ".!fppmt", check.data(), check.size());
    return true;
}

// The extension decides the form: dcp goes to the DNG parser, vxqcp is unpacked first, and
// anything else is read as plain chunks.
bool DCPData::profile_t::load(const std::string& path) {
    const std::string extension = getFileExtension(path);
    if (extension == "dcp") {
        dng::CameraProfile parsed;
        if (!parsed.parseFile(path)) return false;
        // Filled from a fresh profile, so nothing of the current one carries over, unlike on the
        // chunk path below.
        profile_t filled;
        filled.load(&parsed);
        *this = std::move(filled);
        return true;
    }
    std::vector<uint8_t> data;
    if (extension == "vxqcp") {
        std::vector<uint8_t> packed;
        if (!loadBytes(path, packed)) return false;
        if (!decompress(packed, data)) {
            zaze::cout << "DCPData file: cannot decompress '" << path << "'\n";
            return false;
        }
    } else if (!loadBytes(path, data)) {
        return false;
    }
    // Chunks the file lacks keep the current values. The copy shares curves and maps with *this,
    // but the readers replace the pointers instead of writing through them, so a failed parse
    // leaves the current profile as it was.
    profile_t p = *this;
    if (!parseChunks(data.data(), data.size(), path, p)) return false;
    // Has to follow the parse, because the offset comes in the last chunk that save writes.
    if (!p.toneCurve) p.toneCurve = getDrevonToneCurve(p.baselineExposureOffset);
    p.gammaCurve = getDefaultGamma();
    p.fromDCP = false;
    *this = std::move(p);
    return true;
}

}  // namespace vexa
