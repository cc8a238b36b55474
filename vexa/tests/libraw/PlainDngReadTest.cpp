// The side-by-side reader of uncompressed 16-bit DNG strips against LibRaw's own reader.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <tbb/global_control.h>

#include <vexa/libraw/VXLibRaw.h>

namespace {

namespace fs = std::filesystem;

// One test file to generate. The name goes into the temporary file's name and the failure trace,
// so it has to be unique and fit for a path.
struct DngShape {
    const char* name;
    bool bigEndian;
    uint16_t bits;                       // 16: one short a sample; 12: packed, LibRaw's reader stays
    std::vector<uint16_t> linearization;  // the file's curve, empty for none
    uint32_t width, height;
};

// One directory holding the raw itself, its out-of-line values, then the strip.
std::vector<uint8_t> dngBytes(const DngShape& s) {
    // Builds the file in memory in two passes: first all values are encoded and their offsets
    // computed, then everything is written in that same order. The offsets hold only as long as
    // both passes agree on order and padding.
    std::vector<uint8_t> out;
    auto put16 = [&](std::vector<uint8_t>& b, uint16_t v) {
        if (s.bigEndian) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) {
        if (s.bigEndian) b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // The value bytes are already in the file's byte order; count is the number of values, not of
    // bytes.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> value;
    };
    auto shorts = [&](uint16_t tag, std::vector<uint16_t> v) {
        Entry e{tag, 3, uint32_t(v.size()), {}};
        for (uint16_t x : v) put16(e.value, x);
        return e;
    };
    auto longs = [&](uint16_t tag, std::vector<uint32_t> v) {
        Entry e{tag, 4, uint32_t(v.size()), {}};
        for (uint32_t x : v) put32(e.value, x);
        return e;
    };
    auto bytes = [](uint16_t tag, std::vector<uint8_t> v) { return Entry{tag, 1, uint32_t(v.size()), v}; };
    // The count includes the terminating NUL, so "Vexa" takes 5 bytes.
    auto text = [](uint16_t tag, const char* t) {
        return Entry{tag, 2, uint32_t(std::strlen(t) + 1), std::vector<uint8_t>(t, t + std::strlen(t) + 1)};
    };
    auto srationals = [&](uint16_t tag, std::vector<double> v) {
        Entry e{tag, 10, uint32_t(v.size()), {}};
        for (double x : v) {
            // A fraction over 10000, so -0.3 is stored as -3000 / 10000. The cast goes through
            // int32_t because converting a negative double straight to an unsigned type is
            // undefined.
            put32(e.value, uint32_t(int32_t(x * 10000)));
            put32(e.value, 10000);
        }
        return e;
    };
    // Samples with distinct high and low bytes, so that a byte order mixed up shows.
    std::vector<uint16_t> samples(size_t(s.width) * s.height);
    // Starts 0x0123, 0x0224, and so on, and stays below 16,100 for the sizes used here, so the
    // cast does not wrap.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(0x0123 + 0x0101 * (i % 61) + 7 * (i / 61));
    const uint32_t maxValue = s.bits == 16 ? 65535 : 4095;
    std::vector<uint8_t> strip;
    if (s.bits == 16) {
        for (uint16_t v : samples) put16(strip, v);
    } else {
        // 12-bit samples, two in three bytes, most significant first.
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            // For example 0x123 and 0x224 become the bytes 0x12, 0x32, 0x24. The loop takes
            // samples in pairs, so a 12-bit shape needs an even width for its rows to end on whole
            // bytes.
            const uint16_t a = samples[i] & 0xfff, b = samples[i + 1] & 0xfff;
            strip.insert(strip.end(), {uint8_t(a >> 4), uint8_t((a << 4) | (b >> 8)), uint8_t(b)});
        }
    }
    std::vector<Entry> entries = {
        longs(254, {0}),
        longs(256, {s.width}),
        longs(257, {s.height}),
        shorts(258, {s.bits}),
        shorts(259, {1}),
        shorts(262, {32803}),
        text(271, "Vexa"),
        text(272, "Plain Strip"),
        longs(273, {0}),  // the strip's offset, set below
        shorts(277, {1}),
        longs(278, {s.height}),
        longs(279, {uint32_t(strip.size())}),
        shorts(33421, {2, 2}),
        bytes(33422, {0, 1, 1, 2}),
        bytes(50706, {1, 4, 0, 0}),
        text(50708, "Vexa Plain Strip"),
        longs(50717, {maxValue}),
        srationals(50721, {0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6}),
    };
    if (!s.linearization.empty()) entries.push_back(shorts(50712, s.linearization));
    // TIFF wants directory entries in ascending tag order. Sorting has to come before the offsets
    // are assigned, since offsets[] is matched to entries[] by index.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // A 2-byte entry count, 12 bytes an entry and a 4-byte link to the next directory. With 18
    // entries that is 222 bytes, so after the 8-byte header the out-of-line values start at 230.
    const uint32_t ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
    uint32_t extra = 8 + ifdSize;
    std::vector<uint32_t> offsets(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value.size() > 4) {
            offsets[i] = extra;
            // Rounded up to an even length: 5 bytes take up 6. The padding byte written further
            // down has to follow the same rule.
            extra += uint32_t((entries[i].value.size() + 1) & ~size_t(1));
        }
    for (Entry& e : entries)
        if (e.tag == 273) {
            // By now extra points past the last out-of-line value, which is where the strip
            // begins. The placeholder was one 4-byte long as well, so filling it in moves nothing.
            e.value.clear();
            put32(e.value, extra);
        }
    out.insert(out.end(), s.bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    put16(out, 42);
    put32(out, 8);
    put16(out, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.value.size() > 4) {
            put32(out, offsets[i]);
        } else {
            // Values of up to 4 bytes sit in the offset field itself, from its first byte on, with
            // zeros after them. A big-endian short 16 is thus written as 00 10 00 00.
            std::vector<uint8_t> inlined = e.value;
            inlined.resize(4, 0);
            out.insert(out.end(), inlined.begin(), inlined.end());
        }
    }
    put32(out, 0);
    // The same order and the same size test as in the offset pass, or the offsets would point at
    // the wrong bytes.
    for (const Entry& e : entries)
        if (e.value.size() > 4) {
            out.insert(out.end(), e.value.begin(), e.value.end());
            if (e.value.size() & 1) out.push_back(0);
        }
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// The process id keeps test runs going on at the same time from overwriting each other's files.
// The caller removes the file.
std::string writeTemporary(const std::vector<uint8_t>& bytes, const char* name) {
    const fs::path path = fs::temp_directory_path() / (std::string("vx-plain-dng-") + name + "-" +
                                                       std::to_string(::getpid()) + ".dng");
    // The stream is a temporary, closed at the end of this statement, so the data is written out
    // before the path reaches a reader.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// The sensor samples after the unpack, and the reader it used.
struct Unpacked {
    // Left empty when opening or unpacking fails, so callers have to check the size before they
    // compare.
    std::vector<uint16_t> samples;
    std::string reader;
};

// Runs the same steps with either reader class. The callback comes after the file is open and
// before the unpack function's name is read, so the name reflects any reader the callback switched
// on.
template <class Raw, class BeforeUnpack>
Unpacked unpacked(const std::string& path, BeforeUnpack&& beforeUnpack) {
    Raw raw;
    Unpacked u;
    if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS) return u;
    beforeUnpack(raw);
    u.reader = raw.unpack_function_name();
    if (raw.unpack() != LIBRAW_SUCCESS || !raw.imgdata.rawdata.raw_image) return u;
    const auto& s = raw.imgdata.sizes;
    // Copied out because the buffer belongs to raw, which is destroyed on return. The whole raw
    // area is taken, not just the visible part.
    u.samples.assign(raw.imgdata.rawdata.raw_image, raw.imgdata.rawdata.raw_image + size_t(s.raw_width) * s.raw_height);
    return u;
}

}  // namespace

// Each shape is read by plain LibRaw and by VXLibRaw, and the samples must match one for one.
// LibRaw's own result is the reference, so the test needs no table of expected values.
TEST(PlainDngRead, SameSamplesAsLibRawsReaderInEveryByteOrderAndCurve) {
    std::vector<uint16_t> curve(65536);
    // Runs from 65535 down to 32768; the first sample, 0x0123 = 291, maps to 65390.
    for (size_t v = 0; v < curve.size(); ++v) curve[v] = uint16_t(65535 - v / 2);  // falling: a curve missed shows
    const DngShape shapes[] = {
        {"little-endian", false, 16, {}, 64, 48},
        {"big-endian", true, 16, {}, 64, 48},
        {"linearised", false, 16, curve, 37, 23},
        {"big-endian-linearised", true, 16, curve, 37, 23},
        {"packed-12-bit", true, 12, {}, 64, 48},
    };
    for (const DngShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string path = writeTemporary(dngBytes(shape), shape.name);
        const Unpacked theirs = unpacked<LibRaw>(path, [](LibRaw&) {});
        // Without this, two failed reads would compare as equal, since both would be empty.
        ASSERT_EQ(theirs.samples.size(), size_t(shape.width) * shape.height);
        // Makes sure the 16-bit files take the LibRaw path the side-by-side reader is measured
        // against. For the packed shape the name is compared with itself, so any reader is
        // accepted.
        ASSERT_EQ(theirs.reader, shape.bits == 16 ? "packed_dng_load_raw()" : theirs.reader);
        for (int threads : {1, 4}) {
            // Caps TBB at one thread, then four, until the end of the loop body. The samples must
            // not depend on how the strip is divided among threads.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
            const Unpacked ours = unpacked<vexa::VXLibRaw>(path, [](vexa::VXLibRaw& raw) { raw.readPlainDngSideBySide(); });
            // Only the 16-bit strips take the side-by-side reader; the packed one keeps LibRaw's.
            EXPECT_EQ(ours.reader == theirs.reader, shape.bits != 16);
            EXPECT_EQ(ours.samples, theirs.samples) << threads << " threads";
        }
        fs::remove(path);
    }
}
