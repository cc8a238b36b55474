/*
 * Parses tagged directories inside raw files, turning Fuji lens tags into curves and printing Sony
 * entries to the console stream. The public functions open a ByteSource over a file or a memory
 * block; a Reader on top of it decodes integers in a switchable byte order, and readDirectory
 * gathers them into entries. For Fuji, readParams splits a tag into knots and values, and
 * makeCurve wraps them in a closure that later evaluates makerNoteCurveValue. The Fuji path gives
 * up at the first failed read and replaces the caller's profile only at its very end.
 */
#include <vexa/libraw/MakerNotes.h>
#include <Platform/Files/InputFile.h>

#include <array>
#include <cstring>
#include <fstream>
#include <ios>
#include <limits>

#include <vexa/imaging/ZazeCout.h>
#include <vexa/lens/EmbeddedLensProfile.h>

namespace vexa {

namespace {

// Random access to the bytes of a file; every read is checked against the size, because
// every offset and count in a RAF comes from the file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool read(uint64_t offset, void* dst, size_t n) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    bool read(uint64_t offset, void* dst, size_t n) override {
        // Testing offset first keeps size_ - offset from wrapping, and no sum offset + n is formed
        // that could overflow. With 10 bytes, offset 8 and n 4 compare 2 < 4 and are refused.
        if (offset > size_ || size_ - offset < n) return false;
        if (n) std::memcpy(dst, bytes_ + offset, n);
        return true;
    }

private:
    // Borrowed, not copied: the block must outlive this object, but not the finished curves, which
    // own their numbers.
    const uint8_t* bytes_;
    size_t size_;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path) {
        if (files::openRegularFile(in_, path)) {
            in_.seekg(0, std::ios::end);
            const auto end = in_.tellg();
            // A failed tellg gives -1, which becomes size 0, so a read of one or more bytes is
            // then refused.
            size_ = end < 0 ? 0 : uint64_t(end);
        }
    }
    bool good() const { return bool(in_); }
    bool read(uint64_t offset, void* dst, size_t n) override {
        if (offset > size_ || size_ - offset < n) return false;
        // An earlier short read leaves the fail bit set, and seekg does nothing on a stream in
        // that state.
        in_.clear();
        in_.seekg(std::streamoff(offset));
        in_.read(static_cast<char*>(dst), std::streamsize(n));
        return size_t(in_.gcount()) == n;
    }

private:
    std::ifstream in_;
    uint64_t size_ = 0;
};

struct Reader {
    ByteSource& src;
    // Consulted on each read, so readFuji can switch it midway. Bytes 12 34 (hex) give 0x1234 when
    // true and 0x3412 when false.
    bool bigEndian = true;

    bool u16(uint64_t off, uint32_t& v) {
        uint8_t b[2];
        if (!src.read(off, b, 2)) return false;
        v = bigEndian ? (uint32_t(b[0]) << 8 | b[1]) : (uint32_t(b[1]) << 8 | b[0]);
        return true;
    }
    bool u32(uint64_t off, uint32_t& v) {
        uint8_t b[4];
        if (!src.read(off, b, 4)) return false;
        v = bigEndian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                      : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
        return true;
    }
};

struct Entry {
    uint32_t tag = 0, type = 0, count = 0, value = 0;
};

bool readDirectory(Reader& r, uint64_t off, std::vector<Entry>& entries) {
    uint32_t n = 0;
    if (!r.u16(off, n)) return false;
    entries.clear();
    for (uint32_t i = 0; i < n; ++i) {
        // Twelve-byte entries follow the two-byte count: with off 100, entry 2 starts at 126 and
        // its value field at 134.
        const uint64_t e = off + 2 + uint64_t(i) * 12;
        Entry en;
        if (!r.u16(e, en.tag) || !r.u16(e + 2, en.type) || !r.u32(e + 4, en.count) || !r.u32(e + 8, en.value))
            return false;
        entries.push_back(en);
    }
    return true;
}

// A tag's A and n, then n knots and the values (count - 1 - n of them), values times
// scalePerA * A, or times fixedScale when scalePerA is 0.
bool readParams(Reader& r, uint64_t base, const Entry& e, double scalePerA, double fixedScale, std::vector<float>& knots,
                std::vector<float>& values) {
    const uint64_t off = base + e.value;
    uint32_t A = 0, n = 0;
    if (!r.u32(off, A) || !r.u32(off + 4, n)) return false;
    const int32_t a = int32_t(A);
    const int32_t knotCount = int32_t(n);
    // The count is in 8-byte elements, the first being A and n together. It must not be 0 here, or
    // the subtraction wraps; readFuji skips counts below 2. Count 28 with n 9 leaves 27 fractions:
    // 9 knots and 18 values.
    const uint64_t rest = uint64_t(e.count) - 1;
    if (knotCount < 1 || uint64_t(knotCount) >= rest) return false;  // knots and at least one value
    const double scale = scalePerA != 0 ? scalePerA * double(a) : fixedScale;
    zaze::cout << "*: " << a << " ";
    knots.clear();
    values.clear();
    for (uint64_t i = 0; i < rest; ++i) {
        uint32_t num = 0, den = 0;
        if (!r.u32(off + 8 + i * 8, num) || !r.u32(off + 12 + i * 8, den)) return false;
        const double v = double(int32_t(num)) / double(int32_t(den));
        zaze::cout << v << " ";
        if (i < uint64_t(knotCount))
            knots.push_back(float(v));
        else
            values.push_back(float(v * scale));
    }
    zaze::cout << "\n";
    return true;
}

// The closure takes both vectors over, so a curve stays valid after the parsed file and the local
// vectors are gone.
zaze::curve_t makeCurve(std::vector<float> knots, std::vector<float> values, float start) {
    return zaze::curve_t([k = std::move(knots), v = std::move(values), start](float x) {
        return makerNoteCurveValue(k, v, start, x);
    });
}

bool readFuji(ImageMetadata& md, ByteSource& src, const std::string& name) {
    uint8_t header[108];
    if (!src.read(0, header, sizeof header) || std::memcmp(header, "FUJIFILM", 8) != 0) {
        zaze::cout << "Not a FUJIFILM file: '" << name << "'" << "\n";
        return false;
    }
    Reader r{src, true};
    uint32_t metaOffset = 0, containerOffset = 0, records = 0;
    // These two results need no check: the fields end at bytes 96 and 104, inside the 108 bytes
    // just read.
    r.u32(0x5C, metaOffset);
    r.u32(0x64, containerOffset);
    if (!r.u32(metaOffset, records)) return false;
    // B steps over the records, each a 4-byte head plus the size held in its second half. Where it
    // stops is the base to which the directory and tag offsets below are added.
    uint64_t B = uint64_t(metaOffset) + 4;
    for (uint32_t i = 0; i < (records & 0xFFFF); ++i) {
        uint32_t size = 0;
        if (!r.u16(B + 2, size)) return false;
        B += 4 + size;
    }
    uint8_t order[2];
    uint32_t firstDir = 0;
    if (!src.read(containerOffset, order, 2)) return false;
    // The fields so far were read big-endian; from here the container's own two-byte mark decides,
    // and anything but MM means little-endian.
    r.bigEndian = order[0] == 'M' && order[1] == 'M';
    if (!r.u32(uint64_t(containerOffset) + 4, firstDir)) return false;
    std::vector<Entry> dir;
    if (!readDirectory(r, B + firstDir, dir)) return false;
    const Entry* fuji = nullptr;
    for (const Entry& e : dir)
        if (e.tag == 0xF000) {
            fuji = &e;
            break;
        }
    // Lacking this tag is no failure: the caller gets true and an unchanged record.
    if (!fuji) return true;
    std::vector<Entry> sub;
    if (!readDirectory(r, B + fuji->value, sub)) return false;

    // Curves are built aside and stored only once every tag has read cleanly.
    std::shared_ptr<LensCorrectionData::EmbeddedLensProfile> result;
    // Works on a copy, so curves this file does not supply are kept, and other holders of the old
    // profile see no change.
    if (md.exif.lensCorrection.embeddedProfile)
        result = std::make_shared<LensCorrectionData::EmbeddedLensProfile>(*md.exif.lensCorrection.embeddedProfile);
    bool any = false;
    for (const Entry& e : sub) {
        if (e.count < 2) continue;
        std::vector<float> knots, values;
        if (e.tag == 0xF00B) {
            zaze::cout << "GeometricDistortionParams: " << e.count << " elements" << "\n";
            if (!readParams(r, B, e, 0.00909090909090909, 0, knots, values) || values.size() > knots.size()) return false;
            // Repeating the last knot and value closes the curve with a segment of zero width when
            // both lists are equally long. No x falls inside it, so its zero divisor is never
            // used, and larger x get the last value.
            knots.push_back(knots.back());
            values.push_back(values.back());
            if (!result) result = std::make_shared<LensCorrectionData::EmbeddedLensProfile>();
            result->distortion = makeCurve(knots, values, 0.0f);
            any = true;
        } else if (e.tag == 0xF00F) {
            zaze::cout << "ChromaticAberrationParams: " << e.count << " elements" << "\n";
            if (!readParams(r, B, e, 1.0, 0, knots, values)) return false;
            // One list holds two curves over the same knots. An odd count gives the second the
            // extra value: 17 values split into 8 and 9, so the larger half is the one checked
            // against the knots.
            const size_t m = values.size(), h = m / 2;
            if (h < 1 || m - h > knots.size()) return false;
            knots.push_back(knots.back());
            std::vector<float> first(values.begin(), values.begin() + long(h)), second(values.begin() + long(h), values.end());
            first.push_back(first.back());
            second.push_back(second.back());
            if (!result) result = std::make_shared<LensCorrectionData::EmbeddedLensProfile>();
            result->chromaticAberration1 = makeCurve(knots, first, 0.0f);
            result->chromaticAberration2 = makeCurve(knots, second, 0.0f);
            any = true;
        } else if (e.tag == 0xF010) {
            zaze::cout << "VignettingParams: " << e.count << " elements" << "\n";
            if (!readParams(r, B, e, 0, 0.01, knots, values) || values.size() > knots.size()) return false;
            knots.push_back(knots.back());
            values.push_back(values.back());
            if (!result) result = std::make_shared<LensCorrectionData::EmbeddedLensProfile>();
            // Vignetting starts from 1 at x = 0, where the other curves start from 0; a stored
            // value of 95 becomes 0.95 through the fixed scale.
            result->vignetting = makeCurve(knots, values, 1.0f);
            any = true;
        }
    }
    if (any) md.exif.lensCorrection.embeddedProfile = result;
    return true;
}

// Sony's substitution of enciphered maker-note bytes: the encoding is b^3 mod 249 for bytes
// below 249, so decoding raises to the power 55 (3 * 55 = 1 mod 248); 249..255 stay.
std::array<uint8_t, 256> sonyDecipherTable() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 249) {
            t[size_t(c)] = uint8_t(c);
            continue;
        }
        uint32_t v = 1;
        // Reducing at each step keeps the product at most 248 * 248, far inside 32 bits. For
        // example 2 enciphers to 8, and table entry 8 comes out as 2.
        for (int i = 0; i < 55; ++i) v = v * uint32_t(c) % 249;
        t[size_t(c)] = uint8_t(v);
    }
    return t;
}

}  // namespace

// Below the first knot the line runs from (0, c); from the last paired knot on, the last value
// holds. With knots 0.5 and 1, values 2 and 4 and c = 0, x = 0.25 gives 1, x = 0.75 gives 3 and x
// = 1 gives 4. Without values the result is c.
float makerNoteCurveValue(const std::vector<float>& X, const std::vector<float>& Y, float c, float x) {
    const size_t n = std::min(X.size(), Y.size());
    for (size_t i = 0; i + 1 < n; ++i)
        if (X[i] <= x && x < X[i + 1]) return Y[i] + (x - X[i]) * (Y[i + 1] - Y[i]) / (X[i + 1] - X[i]);
    if (!X.empty() && !Y.empty() && x < X[0]) return c + (Y[0] - c) * x / X[0];
    return Y.empty() ? c : Y.back();
}

bool getFujiMetadata(ImageMetadata& metadata, const std::string& path) {
    FileSource src(path);
    if (!src.good()) return false;
    return readFuji(metadata, src, path);
}

bool getFujiMetadata(ImageMetadata& metadata, const uint8_t* bytes, size_t size) {
    MemorySource src(bytes, size);
    return readFuji(metadata, src, "<memory>");
}

bool getSonyMetadata(ImageMetadata&, const std::string& path, unsigned long offset, bool bigEndian) {
    FileSource src(path);
    if (!src.good()) return false;
    Reader r{src, bigEndian};
    std::vector<Entry> dir;
    if (!readDirectory(r, offset, dir)) return false;
    auto dump = [](const std::vector<Entry>& entries) {
        for (const Entry& e : entries) zaze::cout << "ID 0x" << std::hex << e.tag << " type: " << e.type << "\n";
    };
    dump(dir);
    static const std::array<uint8_t, 256> table = sonyDecipherTable();
    for (const Entry& e : dir) {
        if (e.tag == 0x9405 && e.count > 0) {
            // The size comes from the file, so the buffer is capped at 1 MiB; the count test above
            // guarantees that bytes[0] exists.
            std::vector<uint8_t> bytes(std::min<uint32_t>(e.count, 1u << 20));
            // The value is used as an offset from the start of the file, not from the directory.
            // An unreadable block is skipped and the function still returns true.
            if (!src.read(e.value, bytes.data(), bytes.size())) continue;
            for (auto& b : bytes) b = table[b];
            zaze::cout << "0x" << char(bytes[0]) << "\n";
        } else if (e.tag == 0x2010) {
            std::vector<Entry> sub;
            if (readDirectory(r, e.value, sub)) dump(sub);
        }
    }
    return true;
}

}  // namespace vexa
