/*
 * Reads and writes camera profiles, which are TIFF directories behind a header of their own.
 * parseFile loads the bytes for parse, which checks the header; parse and parseDirectory both end
 * in parseFields, where the tags become members. Only the first colour matrix is required, and its
 * row count sets the number of camera channels the other matrices must match. Going the other way,
 * encode hands the members that are set to a TiffWriter, whose finish lays out the bytes. Reading
 * takes either byte order, writing produces little-endian only.
 */
#include <Platform/DNG/DngCameraProfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <Platform/DNG/TiffFields.h>
#include <Platform/Files/InputFile.h>

namespace dng {

namespace {

// 64 MiB, tested in parseFile before the buffer is allocated and again in parse.
constexpr size_t kMaxFileSize = size_t(64) << 20;
constexpr uint32_t kMaxEntries = 4096;

// These numbers are what stands in the files, so changing one makes existing profiles unreadable.
// Their order here is free, because finish sorts the entries.
enum Tag : uint16_t {
    kColorMatrix1 = 50721,
    kColorMatrix2 = 50722,
    kReductionMatrix1 = 50725,
    kReductionMatrix2 = 50726,
    kCalibrationIlluminant1 = 50778,
    kCalibrationIlluminant2 = 50779,
    kUniqueCameraModel = 50708,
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

using tiff::Field;
using tiff::Reader;
using tiff::numberAt;
using tiff::textOf;
using tiff::unsignedAt;

// The row count follows from the number of values: with 3 columns, 9 values make 3 rows and 12
// make 4. On failure `out` stays as it was.
bool readMatrix(const Reader& r, const Field& f, int cols, Matrix& out) {
    if (f.count == 0 || f.count % uint32_t(cols) != 0) return false;
    const uint32_t rows = f.count / uint32_t(cols);
    if (rows > uint32_t(Matrix::kMaxSize)) return false;
    Matrix m(int(rows), cols);
    for (uint32_t i = 0; i < f.count; ++i) {
        const double v = numberAt(r, f, i);
        if (!std::isfinite(v)) return false;
        // Values are stored row by row: with 3 columns, i = 5 lands in row 1, column 2.
        m(int(i / uint32_t(cols)), int(i % uint32_t(cols))) = v;
    }
    out = m;
    return true;
}

// Forward and reduction matrices have three rows and one column per camera channel.
bool readMatrixRows3(const Reader& r, const Field& f, Matrix& out) {
    if (f.count == 0 || f.count % 3 != 0 || f.count / 3 > uint32_t(Matrix::kMaxSize)) return false;
    // Here the columns follow from the count: 12 values make a 3 by 4 matrix, one column for each
    // of four channels.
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
    // The third division may be left out and then counts as 1: values 90 and 30 give 90, 30, 1.
    for (uint32_t i = 0; i < 3; ++i) dims[i] = i < f.count ? unsignedAt(r, f, i) : 1;
    return true;
}

void readMap(const Reader& r, const Field* data, const uint32_t dims[3], HueSatMap& out) {
    // Type 11 is the TIFF 32-bit float. Missing data, another type or sizes that do not agree
    // leave `out` untouched, so a bad table is dropped without failing the profile.
    if (!data || data->type != 11) return;
    if (dims[0] == 0 || dims[1] == 0 || dims[2] == 0 || dims[0] > kMaxEntries || dims[1] > kMaxEntries ||
        dims[2] > kMaxEntries)
        return;
    // Three floats for each table entry, so 90 × 30 × 1 needs exactly 8100 values. The product is
    // taken in 64 bits: at the limit of 4096 per division it would not fit in 32.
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

// The curve is a flat list of x, y pairs: at least two points, all within 0 to 1, with x strictly
// rising. {0, 0, 0.5, 0.6, 1, 1} passes; a repeated x fails. parseFields stores a curve without
// asking this.
bool CameraProfile::toneCurveIsValid() const {
    if (toneCurve.size() < 4 || toneCurve.size() % 2) return false;
    for (size_t i = 0; i < toneCurve.size(); i += 2) {
        const double x = toneCurve[i], y = toneCurve[i + 1];
        // Written as a negated condition so that NaN, which fails every comparison, is refused
        // too.
        if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) return false;
        if (i > 0 && !(x > toneCurve[i - 2])) return false;
    }
    return true;
}

bool CameraProfile::parse(const uint8_t* data, size_t size) {
    // The header takes eight bytes: two for the byte order, two for the magic number and four for
    // the offset of the directory.
    if (!data || size < 8 || size > kMaxFileSize) return false;
    bool big;
    if (data[0] == 'I' && data[1] == 'I')
        big = false;
    else if (data[0] == 'M' && data[1] == 'M')
        big = true;
    else
        return false;
    const Reader r(data, size, big);
    // An ordinary TIFF has 42 here and is refused. The bytes are 52 43 in a little-endian file, 43
    // 52 in a big-endian one.
    if (r.u16(2) != 0x4352) return false;  // "RC" in the file's byte order
    return parseFields(r, r.u32(4));
}

// For a directory inside a larger file whose header the caller has already read. The offset `ifd`
// counts from the start of `data`.
bool CameraProfile::parseDirectory(const uint8_t* data, size_t size, bool bigEndian, uint32_t ifd) {
    if (!data) return false;
    return parseFields(Reader(data, size, bigEndian), ifd);
}

bool CameraProfile::parseFields(const tiff::Reader& r, uint32_t ifd) {
    std::vector<Field> fields;
    if (!tiff::readDirectory(r, ifd, fields)) return false;
    auto find = [&](uint16_t tag) { return tiff::findField(fields, tag); };

    // Everything is gathered in a fresh profile that replaces this one only at the end. A failed
    // read so leaves the object unchanged, and tags absent from the file do not keep values from
    // an earlier read.
    CameraProfile p;
    const Field* cm1 = find(kColorMatrix1);
    if (!cm1 || !readMatrix(r, *cm1, 3, p.colorMatrix1)) return false;
    const int channels = p.colorMatrix1.rows();
    if (const Field* f = find(kColorMatrix2)) {
        Matrix m;
        // A second matrix for another number of channels cannot belong with the first and is
        // ignored.
        if (readMatrix(r, *f, 3, m) && m.rows() == channels) p.colorMatrix2 = m;
    }
    // These matrices go from camera channels to three values, so it is the columns that must equal
    // the channel count. One that does not fit stays empty.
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
    if (const Field* f = find(kUniqueCameraModel)) p.uniqueCameraModel = textOf(r, *f);
    uint32_t dims[3];
    // Both hue maps share one set of divisions, and each is checked against it on its own. A
    // successful readDims fills all three numbers, so the array can be used again for the look
    // table.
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
    // An odd count cannot be x, y pairs, so such a curve is skipped whole.
    if (const Field* f = find(kToneCurve); f && f->type == 11 && f->count % 2 == 0) {
        p.toneCurve.resize(f->count);
        for (uint32_t i = 0; i < f->count; ++i) p.toneCurve[i] = numberAt(r, *f, i);
    }
    *this = std::move(p);
    return true;
}

bool CameraProfile::parseFile(const std::string& path) {
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // The file was opened at its end, so the position is its size; -1 from a failed tellg is
    // caught by the next test.
    const std::streamoff size = in.tellg();
    if (size <= 0 || uint64_t(size) > kMaxFileSize) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    // Fails as well when fewer bytes arrive than the size promised.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    return parse(bytes.data(), bytes.size());
}

}  // namespace dng

namespace dng {

namespace {

// Tag entries of a little-endian TIFF file, values stored after the directory.
class TiffWriter {
public:
    void ascii(uint16_t tag, const std::string& s) {
        std::vector<uint8_t> v(s.begin(), s.end());
        // The terminating zero belongs to the text and its count: "abc" is stored with count 4.
        v.push_back(0);
        const uint32_t count = uint32_t(v.size());
        add(tag, 2, count, std::move(v));
    }
    void shorts(uint16_t tag, std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> v;
        for (uint32_t x : values) put16(v, uint16_t(x));
        add(tag, 3, uint32_t(values.size()), std::move(v));
    }
    void longs(uint16_t tag, const std::vector<uint32_t>& values) {
        std::vector<uint8_t> v;
        for (uint32_t x : values) put32(v, x);
        add(tag, 4, uint32_t(values.size()), std::move(v));
    }
    void floats(uint16_t tag, const std::vector<float>& values) {
        std::vector<uint8_t> v;
        for (float x : values) {
            uint32_t bits;
            // Copies the float's bit pattern into an integer, so put32 can write it low byte first
            // on any host.
            std::memcpy(&bits, &x, 4);
            put32(v, bits);
        }
        add(tag, 11, uint32_t(values.size()), std::move(v));
    }
    void srationals(uint16_t tag, const std::vector<double>& values) {
        std::vector<uint8_t> v;
        for (double x : values) {
            // Six decimals where the numerator fits, fewer for large values.
            int32_t den = 1000000;
            while (den > 1 && std::abs(x * den) > 2147483647.0) den /= 10;
            // 0.5 becomes 500000/1000000. 3000 would need 3000000000, too large for 32 signed
            // bits, so it becomes 300000000/100000. The clamp takes effect only once the
            // denominator is down to 1.
            const double n = std::clamp(std::round(x * den), -2147483647.0, 2147483647.0);
            put32(v, uint32_t(int32_t(n)));
            put32(v, uint32_t(den));
        }
        add(tag, 10, uint32_t(values.size()), std::move(v));
    }

    std::vector<uint8_t> finish() const {
        std::vector<const Entry*> sorted;
        for (const Entry& e : entries_) sorted.push_back(&e);
        // TIFF wants the entries in ascending tag order, so callers may add them in any order.
        // Sorting pointers leaves the entries where they are.
        std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->tag < b->tag; });
        std::vector<uint8_t> out = {'I', 'I', 'R', 'C'};
        put32(out, 8);
        put16(out, uint16_t(sorted.size()));
        // The offset where the values after the directory begin: header 8, entry count 2, 12 per
        // entry, and 4 for the next-directory offset. Three entries give 50.
        size_t values = 8 + 2 + sorted.size() * 12 + 4;
        std::vector<uint8_t> tail;
        for (const Entry* e : sorted) {
            put16(out, e->tag);
            put16(out, e->type);
            put32(out, e->count);
            // Values of up to four bytes stand in the offset slot itself, filled up with zeros:
            // the short 21 becomes 15 00 00 00.
            if (e->bytes.size() <= 4) {
                std::vector<uint8_t> inlined = e->bytes;
                inlined.resize(4, 0);
                out.insert(out.end(), inlined.begin(), inlined.end());
            } else {
                // TIFF offsets must be even. `tail` and `values` have to grow together, or the
                // offsets that follow would point at the wrong bytes.
                if (values % 2) {
                    tail.push_back(0);
                    ++values;
                }
                put32(out, uint32_t(values));
                tail.insert(tail.end(), e->bytes.begin(), e->bytes.end());
                values += e->bytes.size();
            }
        }
        // Zero means that no further directory follows. It must come before the tail, as the start
        // offset above already counts these four bytes.
        put32(out, 0);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }

private:
    struct Entry {
        uint16_t tag, type;
        // Counts values, not bytes: one signed rational has count 1 and eight bytes.
        uint32_t count;
        std::vector<uint8_t> bytes;
    };
    static void put16(std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    }
    static void put32(std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
    }
    // Entries of the same tag are not merged; encode adds each tag at most once.
    void add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> bytes) {
        entries_.push_back({tag, type, count, std::move(bytes)});
    }
    std::vector<Entry> entries_;
};

// Row by row, the order in which the two matrix readers put the values back.
std::vector<double> valuesOf(const Matrix& m) {
    std::vector<double> v;
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.cols(); ++c) v.push_back(m(r, c));
    return v;
}

}  // namespace

// Members that are empty or zero are left out, and parse gives them their defaults again.
// colorMatrix1 must be set for parse to accept the result.
std::vector<uint8_t> CameraProfile::encode() const {
    TiffWriter w;
    auto matrix = [&](uint16_t tag, const Matrix& m) {
        if (m.notEmpty()) w.srationals(tag, valuesOf(m));
    };
    matrix(kColorMatrix1, colorMatrix1);
    matrix(kColorMatrix2, colorMatrix2);
    matrix(kForwardMatrix1, forwardMatrix1);
    matrix(kForwardMatrix2, forwardMatrix2);
    matrix(kReductionMatrix1, reductionMatrix1);
    matrix(kReductionMatrix2, reductionMatrix2);
    if (calibrationIlluminant1) w.shorts(kCalibrationIlluminant1, {calibrationIlluminant1});
    if (calibrationIlluminant2) w.shorts(kCalibrationIlluminant2, {calibrationIlluminant2});
    if (!uniqueCameraModel.empty()) w.ascii(kUniqueCameraModel, uniqueCameraModel);
    if (!name.empty()) w.ascii(kProfileName, name);
    if (!copyright.empty()) w.ascii(kProfileCopyright, copyright);
    auto map = [&](uint16_t dimsTag, const HueSatMap& m, uint16_t dataTag) {
        if (!m.isValid()) return;
        // A tag of 0 means that the divisions are already written, as for the second hue map.
        if (dimsTag) w.longs(dimsTag, {m.hueDivisions, m.satDivisions, m.valDivisions});
        w.floats(dataTag, m.deltas);
    };
    if (hueSatMap1.isValid()) {
        map(kHueSatMapDims, hueSatMap1, kHueSatMapData1);
        const HueSatMap& second = hueSatMap2;
        // The file has only one set of divisions for both hue maps, so a second map of another
        // size could not be read back and is left out.
        if (second.isValid() && second.hueDivisions == hueSatMap1.hueDivisions &&
            second.satDivisions == hueSatMap1.satDivisions && second.valDivisions == hueSatMap1.valDivisions)
            map(0, second, kHueSatMapData2);
        if (hueSatMapEncoding) w.longs(kHueSatMapEncoding, {hueSatMapEncoding});
    }
    if (lookTable.isValid()) {
        map(kLookTableDims, lookTable, kLookTableData);
        if (lookTableEncoding) w.longs(kLookTableEncoding, {lookTableEncoding});
    }
    // Narrowed to floats because parseFields accepts the curve only as type 11.
    if (!toneCurve.empty()) w.floats(kToneCurve, std::vector<float>(toneCurve.begin(), toneCurve.end()));
    if (baselineExposureOffset != 0.0) w.srationals(kBaselineExposureOffset, {baselineExposureOffset});
    return w.finish();
}

}  // namespace dng
