#include <Platform/DNG/DngCameraProfile.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace dng {

namespace {

constexpr size_t kMaxFileSize = size_t(64) << 20;
constexpr uint32_t kMaxEntries = 4096;

enum Tag : uint16_t {
    kColorMatrix1 = 50721,
    kColorMatrix2 = 50722,
    kReductionMatrix1 = 50725,
    kReductionMatrix2 = 50726,
    kCalibrationIlluminant1 = 50778,
    kCalibrationIlluminant2 = 50779,
    kProfileName = 50936,
    kHueSatMapDims = 50937,
    kHueSatMapData1 = 50938,
    kHueSatMapData2 = 50939,
    kToneCurve = 50940,
    kProfileCopyright = 50942,
    kForwardMatrix1 = 50964,
    kForwardMatrix2 = 50965,
    kLookTableDims = 50981,
    kLookTableData = 50982,
    kHueSatMapEncoding = 51107,
    kLookTableEncoding = 51108,
    kBaselineExposureOffset = 51109,
};

// TIFF field types and their sizes.
size_t typeSize(uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;   // byte, ascii, sbyte, undefined
        case 3: case 8: return 2;                   // short, sshort
        case 4: case 9: case 11: case 13: return 4; // long, slong, float, ifd
        case 5: case 10: case 12: return 8;         // rational, srational, double
        default: return 0;
    }
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), big_(bigEndian) {}

    bool fits(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    uint16_t u16(size_t at) const {
        return big_ ? uint16_t(data_[at] << 8 | data_[at + 1]) : uint16_t(data_[at] | data_[at + 1] << 8);
    }
    uint32_t u32(size_t at) const {
        return big_ ? uint32_t(data_[at]) << 24 | uint32_t(data_[at + 1]) << 16 | uint32_t(data_[at + 2]) << 8 | data_[at + 3]
                    : uint32_t(data_[at + 3]) << 24 | uint32_t(data_[at + 2]) << 16 | uint32_t(data_[at + 1]) << 8 | data_[at];
    }
    const uint8_t* at(size_t offset) const { return data_ + offset; }
    bool bigEndian() const { return big_; }

private:
    const uint8_t* data_;
    size_t size_;
    bool big_;
};

struct Field {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    size_t offset = 0;  // of the values, checked to lie inside the data
};

// One value of a numeric field as double; 0 for a type that is not numeric.
double numberAt(const Reader& r, const Field& f, uint32_t i) {
    const size_t at = f.offset + size_t(i) * typeSize(f.type);
    switch (f.type) {
        case 1: case 7: return r.at(at)[0];
        case 6: return int8_t(r.at(at)[0]);
        case 3: return r.u16(at);
        case 8: return int16_t(r.u16(at));
        case 4: return r.u32(at);
        case 9: return int32_t(r.u32(at));
        case 5: {
            const uint32_t d = r.u32(at + 4);
            return d == 0 ? 0.0 : double(r.u32(at)) / d;
        }
        case 10: {
            const int32_t d = int32_t(r.u32(at + 4));
            return d == 0 ? 0.0 : double(int32_t(r.u32(at))) / d;
        }
        case 11: {
            const uint32_t bits = r.u32(at);
            float v;
            std::memcpy(&v, &bits, 4);
            return v;
        }
        case 12: {
            const uint64_t first = r.u32(at), second = r.u32(at + 4);
            const uint64_t bits = r.bigEndian() ? first << 32 | second : second << 32 | first;
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        }
        default: return 0.0;
    }
}

// A numeric field as an unsigned count or code; 0 for values that are no such number.
uint32_t unsignedAt(const Reader& r, const Field& f, uint32_t i) {
    const double v = numberAt(r, f, i);
    return v >= 0.0 && v < 4294967296.0 ? uint32_t(v) : 0;
}

std::string textOf(const Reader& r, const Field& f) {
    if (typeSize(f.type) != 1) return {};
    std::string s(reinterpret_cast<const char*>(r.at(f.offset)), f.count);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

bool readMatrix(const Reader& r, const Field& f, int cols, Matrix& out) {
    if (f.count == 0 || f.count % uint32_t(cols) != 0) return false;
    const uint32_t rows = f.count / uint32_t(cols);
    if (rows > uint32_t(Matrix::kMaxSize)) return false;
    Matrix m(int(rows), cols);
    for (uint32_t i = 0; i < f.count; ++i) {
        const double v = numberAt(r, f, i);
        if (!std::isfinite(v)) return false;
        m(int(i / uint32_t(cols)), int(i % uint32_t(cols))) = v;
    }
    out = m;
    return true;
}

// Forward and reduction matrices have three rows and one column per camera channel.
bool readMatrixRows3(const Reader& r, const Field& f, Matrix& out) {
    if (f.count == 0 || f.count % 3 != 0 || f.count / 3 > uint32_t(Matrix::kMaxSize)) return false;
    const int cols = int(f.count / 3);
    Matrix m(3, cols);
    for (uint32_t i = 0; i < f.count; ++i) {
        const double v = numberAt(r, f, i);
        if (!std::isfinite(v)) return false;
        m(int(i) / cols, int(i) % cols) = v;
    }
    out = m;
    return true;
}

bool readDims(const Reader& r, const Field& f, uint32_t dims[3]) {
    if (f.count < 2 || f.count > 3) return false;
    for (uint32_t i = 0; i < 3; ++i) dims[i] = i < f.count ? unsignedAt(r, f, i) : 1;
    return true;
}

void readMap(const Reader& r, const Field* data, const uint32_t dims[3], HueSatMap& out) {
    if (!data || data->type != 11) return;
    if (dims[0] == 0 || dims[1] == 0 || dims[2] == 0 || dims[0] > kMaxEntries || dims[1] > kMaxEntries ||
        dims[2] > kMaxEntries)
        return;
    const uint64_t n = uint64_t(dims[0]) * dims[1] * dims[2] * 3;
    if (n != data->count) return;
    HueSatMap m;
    m.hueDivisions = dims[0];
    m.satDivisions = dims[1];
    m.valDivisions = dims[2];
    m.deltas.resize(size_t(n));
    for (uint32_t i = 0; i < data->count; ++i) m.deltas[i] = float(numberAt(r, *data, i));
    out = std::move(m);
}

}  // namespace

bool CameraProfile::toneCurveIsValid() const {
    if (toneCurve.size() < 4 || toneCurve.size() % 2) return false;
    for (size_t i = 0; i < toneCurve.size(); i += 2) {
        const double x = toneCurve[i], y = toneCurve[i + 1];
        if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) return false;
        if (i > 0 && !(x > toneCurve[i - 2])) return false;
    }
    return true;
}

bool CameraProfile::parse(const uint8_t* data, size_t size) {
    if (!data || size < 8 || size > kMaxFileSize) return false;
    bool big;
    if (data[0] == 'I' && data[1] == 'I')
        big = false;
    else if (data[0] == 'M' && data[1] == 'M')
        big = true;
    else
        return false;
    const Reader r(data, size, big);
    if (r.u16(2) != 0x4352) return false;  // "RC" in the file's byte order
    const uint32_t ifd = r.u32(4);
    if (!r.fits(ifd, 2)) return false;
    const uint16_t entries = r.u16(ifd);
    if (!r.fits(uint64_t(ifd) + 2, uint64_t(entries) * 12)) return false;

    std::vector<Field> fields;
    fields.reserve(entries);
    for (uint16_t e = 0; e < entries; ++e) {
        const size_t at = ifd + 2 + size_t(e) * 12;
        Field f;
        f.tag = r.u16(at);
        f.type = r.u16(at + 2);
        f.count = r.u32(at + 4);
        const size_t unit = typeSize(f.type);
        if (unit == 0) continue;
        const uint64_t bytes = uint64_t(unit) * f.count;
        if (bytes <= 4) {
            f.offset = at + 8;
        } else {
            const uint32_t off = r.u32(at + 8);
            if (!r.fits(off, bytes)) continue;  // a field pointing outside the data is not read
            f.offset = off;
        }
        fields.push_back(f);
    }
    auto find = [&](uint16_t tag) -> const Field* {
        for (const Field& f : fields)
            if (f.tag == tag) return &f;
        return nullptr;
    };

    CameraProfile p;
    const Field* cm1 = find(kColorMatrix1);
    if (!cm1 || !readMatrix(r, *cm1, 3, p.colorMatrix1)) return false;
    const int channels = p.colorMatrix1.rows();
    if (const Field* f = find(kColorMatrix2)) {
        Matrix m;
        if (readMatrix(r, *f, 3, m) && m.rows() == channels) p.colorMatrix2 = m;
    }
    auto camMatrix = [&](uint16_t tag, Matrix& out) {
        if (const Field* f = find(tag)) {
            Matrix m;
            if (readMatrixRows3(r, *f, m) && m.cols() == channels) out = m;
        }
    };
    camMatrix(kForwardMatrix1, p.forwardMatrix1);
    camMatrix(kForwardMatrix2, p.forwardMatrix2);
    camMatrix(kReductionMatrix1, p.reductionMatrix1);
    camMatrix(kReductionMatrix2, p.reductionMatrix2);
    if (const Field* f = find(kCalibrationIlluminant1); f && f->count >= 1)
        p.calibrationIlluminant1 = unsignedAt(r, *f, 0);
    if (const Field* f = find(kCalibrationIlluminant2); f && f->count >= 1)
        p.calibrationIlluminant2 = unsignedAt(r, *f, 0);
    if (const Field* f = find(kProfileName)) p.name = textOf(r, *f);
    if (const Field* f = find(kProfileCopyright)) p.copyright = textOf(r, *f);
    uint32_t dims[3];
    if (const Field* f = find(kHueSatMapDims); f && readDims(r, *f, dims)) {
        readMap(r, find(kHueSatMapData1), dims, p.hueSatMap1);
        readMap(r, find(kHueSatMapData2), dims, p.hueSatMap2);
    }
    if (const Field* f = find(kLookTableDims); f && readDims(r, *f, dims)) readMap(r, find(kLookTableData), dims, p.lookTable);
    if (const Field* f = find(kHueSatMapEncoding); f && f->count >= 1) p.hueSatMapEncoding = unsignedAt(r, *f, 0);
    if (const Field* f = find(kLookTableEncoding); f && f->count >= 1) p.lookTableEncoding = unsignedAt(r, *f, 0);
    if (const Field* f = find(kBaselineExposureOffset); f && f->count >= 1) {
        const double v = numberAt(r, *f, 0);
        if (std::isfinite(v)) p.baselineExposureOffset = v;
    }
    if (const Field* f = find(kToneCurve); f && f->type == 11 && f->count % 2 == 0) {
        p.toneCurve.resize(f->count);
        for (uint32_t i = 0; i < f->count; ++i) p.toneCurve[i] = numberAt(r, *f, i);
    }
    *this = std::move(p);
    return true;
}

bool CameraProfile::parseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || uint64_t(size) > kMaxFileSize) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    return parse(bytes.data(), bytes.size());
}

}  // namespace dng
