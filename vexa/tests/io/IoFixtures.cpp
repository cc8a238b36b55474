/*
 * Builds test pictures in memory: JPEGs through libjpeg, and TIFF and DNG containers byte by byte.
 * The encoders return byte vectors that writeFile stores, and setExif and setXmp then edit a file
 * already on disk. MiniDng::build turns its fields into tags and strips on a TiffBuilder, whose
 * own build lays out the header, fixed-size directories, outlying values and pixel blobs in that
 * order. Until then a strip refers to its pixels by index, because file offsets are known only
 * once every tag has been added.
 */
#include "IoFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>
#include <zlib.h>
#include <exiv2/exiv2.hpp>

#include <vexa/core/CropDescription.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>

namespace iofix {

// Compresses one row at a time, calling `pixel` left to right and top to bottom. Width and height
// must be at least 1: libjpeg treats an empty image as a fatal error, and its standard handler
// ends the process instead of returning.
std::vector<uint8_t> encodeJpegWith(int w, int h, int components, int quality, bool fullChroma,
                                    const std::vector<std::vector<uint8_t>>& app2,
                                    const std::function<void(int, int, uint8_t*)>& pixel) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer itself and replaces it as the data grows, so `mem` and `size`
    // are final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space and overwrite quality and sampling factors, so this
    // call belongs after the colour space and before the two settings below.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (fullChroma)
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline. One
    // marker holds at most 65533 payload bytes.
    for (const std::vector<uint8_t>& m : app2) jpeg_write_marker(&c, JPEG_APP0 + 2, m.data(), unsigned(m.size()));
    std::vector<unsigned char> row(size_t(w) * components);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < w; ++x) pixel(x, y, &row[size_t(x) * components]);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Destroying the compressor does not release the memory destination's buffer, so it is copied
    // out and then freed here.
    std::vector<uint8_t> out(mem, mem + size);
    free(mem);
    return out;
}

// `cmyk` is read only for JpegKind::Cmyk, and must then point to four values; the null default
// suits the other kinds.
std::vector<uint8_t> encodeJpeg(int w, int h, JpegKind kind, const uint8_t cmyk[4]) {
    const int comps = kind == JpegKind::Grey ? 1 : kind == JpegKind::Cmyk ? 4 : 3;
    return encodeJpegWith(w, h, comps, 95, true, {}, [&](int x, int y, uint8_t* p) {
        if (kind == JpegKind::Rgb) {
            // With w = 5, column 2 gives 2 * 255 / 4 = 127. A picture one pixel wide gets 0, which
            // avoids dividing by zero.
            p[0] = (unsigned char)(w > 1 ? x * 255 / (w - 1) : 0);
            p[1] = (unsigned char)(h > 1 ? y * 255 / (h - 1) : 0);
            p[2] = 64;
        } else if (kind == JpegKind::Grey) {
            p[0] = (unsigned char)(w > 1 ? x * 255 / (w - 1) : 0);
        } else {
            for (int k = 0; k < 4; ++k) p[k] = cmyk[k];
        }
    });
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // This one check also covers a failed open, since writing to an unopened stream leaves it in
    // the failed state.
    if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty vector, not as an error.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

vexa::ImageDataPtrConst developedOnTheRawRoad(const std::string& path) {
    vexa::ImagePtr image;
    // Takes the fast-opening bit out of the full-open set; the cast is needed because the bitwise
    // result is an integer.
    const auto flags = vexa::ImageReaderOpenFlag(vexa::ImageReaderOpenFlag_HDRFullOpen &
                                                 ~vexa::ImageReaderOpenFlag_FastRawOpening);
    if (vexa::rawImageRead(path, image, flags, nullptr) != vexa::NoError || !image) return nullptr;
    return image->imageData(vexa::SizeZero, vexa::RectZero, true);
}

void setExif(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags) {
    auto image = Exiv2::ImageFactory::open(path);
    // Reading first keeps the tags already in the file, because writeMetadata stores the whole set
    // held in memory. Indexing by key adds a missing tag, and a repeated key keeps its last value.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    for (const auto& [key, value] : tags) exif[key] = value;
    image->writeMetadata();
}

void setXmp(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::XmpData& xmp = image->xmpData();
    for (const auto& [key, value] : tags) xmp[key] = value;
    image->writeMetadata();
}

}  // namespace iofix

namespace iofix {

namespace {
// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Bits above the sixteenth
// are dropped.
void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
// Bytes reserved for each directory, so directory k starts at 8 + k * 1024 before anything is
// written. A directory of n entries takes 2 + 12n + 4 bytes, so it must stay within 84 entries;
// build cuts each one to this size.
constexpr uint32_t kDirSpace = 1024;
}  // namespace

int TiffBuilder::directory() {
    dirs_.emplace_back();
    return int(dirs_.size()) - 1;
}
void TiffBuilder::shorts(int d, uint16_t tag, const std::vector<uint16_t>& v) {
    std::vector<uint8_t> b;
    for (uint16_t x : v) put16(b, x);
    dirs_[size_t(d)].push_back({tag, 3, uint32_t(v.size()), b});
}
void TiffBuilder::longs(int d, uint16_t tag, const std::vector<uint32_t>& v) {
    std::vector<uint8_t> b;
    for (uint32_t x : v) put32(b, x);
    dirs_[size_t(d)].push_back({tag, 4, uint32_t(v.size()), b});
}
void TiffBuilder::bytes(int d, uint16_t tag, const std::vector<uint8_t>& v) {
    dirs_[size_t(d)].push_back({tag, 1, uint32_t(v.size()), v});
}
void TiffBuilder::ascii(int d, uint16_t tag, const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    // The closing zero is part of a TIFF string and of its count: "Test Camera" has 11 characters
    // and is stored with count 12.
    b.push_back(0);
    dirs_[size_t(d)].push_back({tag, 2, uint32_t(b.size()), b});
}
void TiffBuilder::srationals(int d, uint16_t tag, const std::vector<double>& v) {
    std::vector<uint8_t> b;
    for (double x : v) {
        // Four decimals are kept over a fixed denominator: -0.3 becomes -3000 / 10000, the sign
        // carried as two's complement. The entry counts pairs, not single integers.
        put32(b, uint32_t(int32_t(std::lround(x * 10000))));
        put32(b, 10000);
    }
    dirs_[size_t(d)].push_back({tag, 10, uint32_t(v.size()), b});
}
void TiffBuilder::rationals(int d, uint16_t tag, const std::vector<double>& v) {
    std::vector<uint8_t> b;
    for (double x : v) {
        // The numerator is unsigned here, so values must be zero or more.
        put32(b, uint32_t(std::lround(x * 10000)));
        put32(b, 10000);
    }
    dirs_[size_t(d)].push_back({tag, 5, uint32_t(v.size()), b});
}
void TiffBuilder::floats(int d, uint16_t tag, const std::vector<float>& v) {
    std::vector<uint8_t> b;
    for (float x : v) {
        uint32_t bits = 0;
        // Copies the bit pattern, so each float is stored exactly, without rounding.
        std::memcpy(&bits, &x, sizeof bits);
        put32(b, bits);
    }
    dirs_[size_t(d)].push_back({tag, 11, uint32_t(v.size()), b});
}
// The offset entry gets an empty value and a blob index, which build replaces with the real
// position. Call it once per directory, since a second call would repeat both tags.
void TiffBuilder::strip(int d, const std::vector<uint8_t>& pixels) {
    blobs_.push_back(pixels);
    dirs_[size_t(d)].push_back({273, 4, 1, {}, int(blobs_.size()) - 1});
    longs(d, 279, {uint32_t(pixels.size())});
}

// Works in two passes: the first measures the outlying values to fix where blobs start, the second
// writes the directories with final offsets. It changes only a copy of the directories, so it can
// be called again with the same result.
std::vector<uint8_t> TiffBuilder::build() const {
    const uint32_t valuesStart = 8 + uint32_t(dirs_.size()) * kDirSpace;
    std::vector<std::vector<Entry>> dirs = dirs_;
    if (dirs.size() > 1) {
        Entry sub{330, 4, uint32_t(dirs.size() - 1), {}};
        // Tag 330 lists where the sub-directories start. With three directories that is 1032 and
        // 2056; with two, the single offset fits inside the entry itself.
        for (size_t j = 1; j < dirs.size(); ++j) put32(sub.value, 8 + uint32_t(j) * kDirSpace);
        dirs[0].push_back(sub);
    }
    std::vector<uint8_t> values;
    std::vector<uint32_t> blobAt;
    uint32_t blobsStart = valuesStart;
    for (const auto& d : dirs)
        for (const Entry& e : d)
            if (e.value.size() > 4) blobsStart += uint32_t(e.value.size() + (e.value.size() & 1));
    uint32_t at = blobsStart;
    for (const auto& b : blobs_) {
        blobAt.push_back(at);
        at += uint32_t(b.size());
    }
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    put32(out, 8);
    for (size_t k = 0; k < dirs.size(); ++k) {
        std::vector<Entry> entries = dirs[k];
        // TIFF requires entries in ascending tag order; sorting here lets callers add tags in any
        // order.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<uint8_t> dir;
        put16(dir, uint32_t(entries.size()));
        for (const Entry& e : entries) {
            put16(dir, e.tag);
            put16(dir, e.type);
            put32(dir, e.count);
            // Tested first because a blob entry's value is empty and would otherwise pass for a
            // short inline value, written as zeros.
            if (e.blob >= 0) {
                put32(dir, blobAt[size_t(e.blob)]);
            } else if (e.value.size() <= 4) {
                std::vector<uint8_t> v = e.value;
                // Short values sit at the start of the four-byte field: a single short 8 is
                // written as 08 00 00 00.
                v.resize(4, 0);
                dir.insert(dir.end(), v.begin(), v.end());
            } else {
                put32(dir, valuesStart + uint32_t(values.size()));
                values.insert(values.end(), e.value.begin(), e.value.end());
                if (values.size() & 1) values.push_back(0);
            }
        }
        // A zero next-directory offset ends the chain, so the other directories are reached
        // through tag 330 alone.
        put32(dir, 0);
        dir.resize(kDirSpace, 0);
        out.insert(out.end(), dir.begin(), dir.end());
    }
    out.insert(out.end(), values.begin(), values.end());
    // The values already end at blobsStart while both passes agree, so this normally changes
    // nothing.
    out.resize(blobsStart, 0);
    for (const auto& b : blobs_) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Directory 0 carries the preview and the colour tags, directory 1 the raw image and directory 2
// the optional mask. If several raw kinds are filled in, linearRgb wins over cfa, and plain grey
// is used when neither applies.
std::vector<uint8_t> MiniDng::build() const {
    TiffBuilder t;
    const int ifd0 = t.directory();
    // A tiny preview in the first directory, as DNG writers do.
    t.longs(ifd0, 254, {1});
    t.longs(ifd0, 256, {4});
    t.longs(ifd0, 257, {3});
    t.shorts(ifd0, 258, {8});
    t.shorts(ifd0, 259, {1});
    t.shorts(ifd0, 262, {1});
    t.shorts(ifd0, 274, {uint16_t(orientation)});
    t.shorts(ifd0, 277, {1});
    // Twelve bytes match the 4 x 3 pixels declared above.
    t.strip(ifd0, std::vector<uint8_t>(12, 128));
    if (dngVersion) t.bytes(ifd0, 50706, {1, 4, 0, 0});
    t.ascii(ifd0, 50708, "Test Camera");
    if (profile) {
        t.srationals(ifd0, 50721, {0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6});
        t.srationals(ifd0, 50722, {0.7, -0.2, -0.05, -0.45, 1.25, 0.22, -0.1, 0.2, 0.65});
        t.shorts(ifd0, 50778, {17});
        t.shorts(ifd0, 50779, {21});
        t.ascii(ifd0, 50936, "Embedded");
    }
    if (!neutral.empty()) t.rationals(ifd0, 50728, neutral);
    if (baselineExposure != 0) t.srationals(ifd0, 50730, {baselineExposure});
    // Any other length leaves the tag out without an error. The second forward matrix goes in only
    // along with the second colour matrix.
    if (forwardMatrix.size() == 9) {
        t.srationals(ifd0, 50964, forwardMatrix);
        if (profile) t.srationals(ifd0, 50965, forwardMatrix);
    }
    // The dims alone decide whether the map is written; the deltas go in as given, three floats
    // per table point, so {2, 2, 1} calls for 12.
    if (hueSatDims.size() == 3) {
        t.longs(ifd0, 50937, hueSatDims);
        t.floats(ifd0, 50938, hueSatDeltas);
    }
    if (lookDims.size() == 3) {
        t.longs(ifd0, 50981, lookDims);
        t.floats(ifd0, 50982, lookDeltas);
    }
    if (!toneCurve.empty()) t.floats(ifd0, 50940, toneCurve);
    const int raw = t.directory();
    t.longs(raw, 254, {0});
    t.longs(raw, 256, {uint32_t(width)});
    t.longs(raw, 257, {uint32_t(height)});
    if (linearRgb.size() == 3) {
        t.shorts(raw, 258, {16, 16, 16});
        t.shorts(raw, 259, {1});
        t.shorts(raw, 262, {34892});
        t.shorts(raw, 277, {3});
        t.longs(raw, 278, {uint32_t(height)});
        std::vector<uint8_t> pixels;
        // Six bytes per pixel: the default 16 x 12 size gives a strip of 1152 bytes.
        for (size_t i = 0; i < size_t(width) * height; ++i)
            for (uint16_t v : linearRgb) put16(pixels, v);
        t.strip(raw, pixels);
    } else if (!cfa.empty()) {
        t.shorts(raw, 258, {16});
        t.shorts(raw, 259, {1});
        t.shorts(raw, 262, {32803});
        t.shorts(raw, 277, {1});
        t.longs(raw, 278, {uint32_t(height)});
        t.shorts(raw, 33421, {2, 2});
        t.bytes(raw, 33422, {0, 1, 1, 2});
        t.shorts(raw, 50714, {blackLevel});
        t.shorts(raw, 50717, {whiteLevel});
        std::vector<uint8_t> pixels;
        // The strip is as long as `cfa`, so it needs width * height samples to match the size
        // declared above.
        for (uint16_t v : cfa) put16(pixels, v);
        t.strip(raw, pixels);
    } else {
        t.shorts(raw, 258, {8});
        t.shorts(raw, 259, {1});
        t.shorts(raw, 262, {1});
        t.shorts(raw, 277, {1});
        t.longs(raw, 278, {uint32_t(height)});
        t.strip(raw, std::vector<uint8_t>(size_t(width) * height, 100));
    }
    if (crop.size() == 4) {
        t.rationals(raw, 50719, {crop[0], crop[1]});
        t.rationals(raw, 50720, {crop[2], crop[3]});
    }
    if (!mask.empty()) {
        const int m = t.directory();
        t.longs(m, 254, {4});
        const uint32_t mw = maskWidth ? maskWidth : uint32_t(width);
        const uint32_t mh = maskHeight ? maskHeight : uint32_t(height);
        t.longs(m, 256, {mw});
        t.longs(m, 257, {mh});
        t.shorts(m, 258, {8});
        t.shorts(m, 259, {uint16_t(maskDeflated ? 8 : 1)});
        t.shorts(m, 262, {4});
        t.shorts(m, 277, {1});
        t.longs(m, 278, {mh});
        if (maskDeflated) {
            // compressBound gives the worst-case size. compress2 then sets n to the real length,
            // and the resize trims the buffer so that the strip's byte count covers just the
            // deflated data.
            uLongf n = compressBound(uLong(mask.size()));
            std::vector<uint8_t> packed(n);
            compress2(packed.data(), &n, mask.data(), uLong(mask.size()), 9);
            packed.resize(n);
            t.strip(m, packed);
        } else {
            t.strip(m, mask);
        }
    }
    return t.build();
}

}  // namespace iofix
