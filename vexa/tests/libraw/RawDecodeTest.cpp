/*
 * Checks the raw decoding layer built on LibRaw, from small static helpers up to whole files being
 * opened. The helpers are fed plain numbers, the maker-note reader gets RAF bytes built by hand,
 * and the unpacking tests start from an in-memory mosaic or from sample files; loops over sample
 * files pass over those that are absent. In the unpacking tests a VXLibRaw is opened first and
 * handed to RawImageLibRaw::unpack, which leaves its result in rawData as Bayer, X-Trans or RGB
 * data, and the tests tell these apart by dynamic cast. The console switch, the memory manager and
 * the camera profile registry are shared by the whole process, so what one test does to them is
 * still there for the next.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <tbb/global_control.h>

#include <vexa/imaging/ZazeCout.h>
#include <vexa/lens/EmbeddedLensProfile.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>
#include <vexa/raw/RawImageDataRGB.h>
#include <vexa/raw/RawImage.h>
#include <vexa/libraw/MakerNotes.h>
#include <vexa/libraw/RawFlip.h>
#include <vexa/libraw/RawImageLibRaw.h>
#include <vexa/libraw/VXLibRaw.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <Platform/Memory/LargeBlocks.h>

#include "support/Capture.h"
#include "support/TestData.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// Console lines of the raw code, captured with the switch open.
template <typename F>
std::string consoleOf(F&& f) {
    // The switch has to open before f runs, or the lines under test would not be printed. It is
    // left closed afterwards whatever it was before. Calls cannot be nested, because GoogleTest
    // allows one stdout capture at a time.
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    f();
    zaze::cout.muted = true;
    return testing::internal::GetCapturedStdout();
}

// Compares field by field, so a failure names the coordinate that is off. A rectangle of four
// zeros is how the crop functions report that no crop applies.
void expectRect(const Rect& r, int x, int y, int w, int h) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

}  // namespace

// The crop is centred: half of what the frame has beyond the crop goes to the left and top. For
// the 5D Mark III that is (5796 - 5760) / 2 = 18 and (3870 - 3840) / 2 = 15.
TEST(RawCrop, TableAndCentring) {
    const libraw_raw_inset_crop_t none{};
    expectRect(RawImageLibRaw::getCropRect("Canon", "EOS 5D Mark III", none, 5796, 3870, false), 18, 15, 5760, 3840);
    // The last argument says that the frame is turned: the table's 5760 x 3840 is swapped to 3840
    // x 5760 before centring, and the margins swap with it.
    expectRect(RawImageLibRaw::getCropRect("Canon", "EOS 5D Mark III", none, 3870, 5796, true), 15, 18, 3840, 5760);
    // A frame smaller than the listed crop, here 5000 against 5760, yields the empty rectangle
    // instead of negative margins.
    expectRect(RawImageLibRaw::getCropRect("Canon", "EOS 5D Mark III", none, 5000, 3000, false), 0, 0, 0, 0);
    expectRect(RawImageLibRaw::getCropRect("Nikon", "d850", none, 9000, 6000, false), 0, 0, 0, 0);
    // The two blanks in the model name are part of the key being looked up, so they must not be
    // tidied away. Margins: (3600 - 3504) / 2 = 48 and (2400 - 2336) / 2 = 32.
    expectRect(RawImageLibRaw::getCropRect("Canon", "EOS 1D Mark II  N", none, 3600, 2400, false), 48, 32, 3504, 2336);
    // The first of two rows decides: the X10 is 2816 x 2116, not 4000 x 3000.
    expectRect(RawImageLibRaw::getCropRect("Fujifilm", "FinePix X10", none, 4000, 3000, false), 592, 442, 2816, 2116);
    // Olympus: the aspect frame LibRaw reports, whatever the table says.
    libraw_raw_inset_crop_t frame{};
    // Just the size of the frame is filled in; the origin stays zero. The expected 16, 8 therefore
    // comes from centring: (4640 - 4608) / 2 and (3472 - 3456) / 2.
    frame.cwidth = 4608;
    frame.cheight = 3456;
    expectRect(RawImageLibRaw::getCropRect("Olympus", "E-M1", frame, 4640, 3472, false), 16, 8, 4608, 3456);
    expectRect(RawImageLibRaw::cropRectForCropSize(4000, 3000, 4016, 3016, false), 8, 8, 4000, 3000);
    // Swapped, the crop is 3000 x 4000, and 4000 does not fit into a height of 3016, so the result
    // is empty.
    expectRect(RawImageLibRaw::cropRectForCropSize(4000, 3000, 4016, 3016, true), 0, 0, 0, 0);
    // An odd remainder rounds up: (10 - 5) / 2 is 2.5 and becomes 3.
    EXPECT_EQ(RawImageLibRaw::cropRectForCropSize(5, 5, 10, 10, false).x, 3);

    // Flip 6 turns the picture a quarter clockwise, so the old bottom margin becomes the left one:
    // 4000 - 20 - 3960 = 20. The old left margin, 10, becomes the top one, and the sides swap.
    expectRect(RawImageLibRaw::orientDngCrop(Rect(10, 20, 5980, 3960), 6000, 4000, 6), 20, 10, 3960, 5980);
    // A half turn measures from the opposite corner: 6000 - 10 - 5980 = 10 and 4000 - 20 - 3960 =
    // 20. The margins are equal on both sides, so the rectangle comes back unchanged.
    expectRect(RawImageLibRaw::orientDngCrop(Rect(10, 20, 5980, 3960), 6000, 4000, 3), 10, 20, 5980, 3960);
    // 10 + 5995 = 6005 passes the right edge at 6000. A crop that leaves the frame is dropped as a
    // whole and not trimmed.
    expectRect(RawImageLibRaw::orientDngCrop(Rect(10, 20, 5995, 3960), 6000, 4000, 0), 0, 0, 0, 0);
}

TEST(RawFlip, IndicesPatternsAndUnknownFlips) {
    // The arguments are width, height, flip, x and y of the source; the result is the linear index
    // in the turned picture. Under flip 6 a 3 x 2 source becomes 2 wide and 3 high, at x * 2 + (1
    // - y): (0, 0) goes to 1 and (2, 1) to 2 * 2 + 0 = 4.
    EXPECT_EQ(flippedIndex(3, 2, 6, 0, 0), 1u);
    EXPECT_EQ(flippedIndex(3, 2, 6, 2, 1), 4u);
    // Flip 5 is the quarter turn the other way, at (2 - x) * 2 + y, so (0, 0) goes to 4. Flip 3
    // counts from the end, so it goes to 5.
    EXPECT_EQ(flippedIndex(3, 2, 5, 0, 0), 4u);
    EXPECT_EQ(flippedIndex(3, 2, 3, 0, 0), 5u);
    for (int flip : {0, 3, 5, 6}) {
        // One counter per destination pixel: all six must end at exactly 1, which shows that a
        // flip neither skips a destination nor writes one twice.
        std::vector<int> hits(6, 0);
        auto copy = [&](int, int, size_t d) { ++hits[d]; };
        flipImage(3, 2, flip, copy);
        EXPECT_EQ(hits, std::vector<int>(6, 1)) << flip;
    }
    // An unknown flip warns once and then copies as if there were no turn; order records the
    // destination of each source pixel and must come out as 0 to 5.
    std::vector<size_t> order(6);
    auto same = [&](int x, int y, size_t d) { order[size_t(y * 3 + x)] = d; };
    const std::string warned = consoleOf([&] { flipImage(3, 2, 7, same); });
    EXPECT_EQ(warned, "Warning! Unknown flip: 7\n");
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    // The warning does not depend on there being pixels: with a height of 0 it is still printed,
    // while the callback is never reached.
    int calls = 0;
    auto count = [&](int, int, size_t) { ++calls; };
    EXPECT_EQ(consoleOf([&] { flipImage(3, 0, 4, count); }), "Warning! Unknown flip: 4\n");
    EXPECT_EQ(calls, 0);

    // A 2 x 2 colour pattern, row by row. After a clockwise quarter turn the new first row is the
    // old left column read from the bottom, 1 then 0, and the second row is the old right column,
    // 2 then 1.
    const char P[4] = {0, 1, 1, 2};
    char Q[4];
    flipPattern(P, Q, 2, 6, 4, 6);
    EXPECT_EQ(std::vector<char>(Q, Q + 4), (std::vector<char>{1, 0, 2, 1}));
    // With an odd side of 3 the far edge falls on the same phase of the pattern as the near one,
    // as index 2 modulo 2 is 0. The turned pattern therefore starts with 0 again. Turning the 2 x
    // 2 cell without regard to the picture's size would give the wrong colours here.
    flipPattern(P, Q, 2, 5, 3, 3);
    EXPECT_EQ(std::vector<char>(Q, Q + 4), (std::vector<char>{0, 1, 1, 2}));
}

// The forward and inverse transforms must be exact inverses on 16-bit values, and the inverse must
// clamp: below the range it gives 0, above it 65535, rather than wrapping round.
TEST(CfaHook, TransformNoiseLevelAndZeroClip) {
    for (uint16_t v : {0, 1, 1000, 30000, 65535})
        EXPECT_EQ(VXLibRaw::inverseTransform(VXLibRaw::forwardTransform(v)), v);
    EXPECT_EQ(VXLibRaw::inverseTransform(-1.0f), 0);
    EXPECT_EQ(VXLibRaw::inverseTransform(2.0f), 65535);
    EXPECT_FLOAT_EQ(RawImage::noiseLevelFor({}, 200), 1.09375f);
    EXPECT_FLOAT_EQ(RawImage::noiseLevelFor({}, 25700), 2.5f);
    // Not-a-number as the second argument must not spread into the result; it yields 1.0.
    EXPECT_FLOAT_EQ(RawImage::noiseLevelFor({}, NAN), 1.0f);

    // A zero multiplier: no clip level, the picture stays as it is.
    VXLibRaw raw;
    EXPECT_EQ(raw.getFujiSize(), Size(0, 0));
    const int W = 8, H = 8;
    std::vector<uint16_t> pixels(W * H * 4, 60000);
    // LibRaw keeps four 16-bit values per pixel, hence W * H * 4. The buffer is lent: the vector
    // goes on owning the memory while raw points into it.
    raw.imgdata.image = reinterpret_cast<ushort(*)[4]>(pixels.data());
    raw.imgdata.sizes.iwidth = W;
    raw.imgdata.sizes.iheight = H;
    raw.imgdata.idata.colors = 3;
    // The zero sits on a single channel, yet the expectation covers all of them: no sample may
    // move, although the mask handed in is non-zero at each pixel.
    raw.imgdata.color.pre_mul[0] = 0;
    raw.imgdata.color.pre_mul[1] = raw.imgdata.color.pre_mul[2] = 1;
    std::vector<unsigned char> mask(W * H, 2);
    raw.VXHighlightsRecovery(mask.data());
    EXPECT_EQ(pixels, std::vector<uint16_t>(W * H * 4, 60000));
    // The mask of a uniformly bright picture marks every channel.
    raw.VXGetClippedWhitesMask(mask.data());
    // The mask holds one byte per pixel with one bit per colour, so three colours give 1 + 2 + 4 =
    // 7. The 2 it was filled with must have been replaced.
    EXPECT_EQ(mask, std::vector<unsigned char>(W * H, 7));
    // LibRaw frees imgdata.image when it is destroyed. Without this reset it would free memory
    // that belongs to the vector.
    raw.imgdata.image = nullptr;
}

namespace {

// A big-endian RAF whose Fujifilm directory holds the given parameter tags.
struct RafTag {
    uint16_t tag;
    std::vector<int32_t> rationals;  // numerator, denominator pairs, A and n first
};

// Writes the smallest file the reader accepts, in this order: a 108-byte header, a metadata record
// up to byte 120, a TIFF block at 120 and the lens directory at 146. Offsets inside the TIFF block
// count from its own start, not from the start of the file.
std::vector<uint8_t> makeRaf(const std::vector<RafTag>& tags, bool withFujiDir = true) {
    std::vector<uint8_t> f(108, 0);
    // Both writers store the highest byte first and lengthen the vector when needed, filling gaps
    // with zeros. Fields can therefore be written by position without reserving space first.
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        if (v.size() < at + 4) v.resize(at + 4);
        for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (24 - 8 * i));
    };
    auto put16 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        if (v.size() < at + 2) v.resize(at + 2);
        v[at] = uint8_t(x >> 8);
        v[at + 1] = uint8_t(x);
    };
    std::memcpy(f.data(), "FUJIFILMCCD-RAW ", 16);
    // The header's two offsets: the metadata records start at 108 and the TIFF block at 120. They
    // must agree with where the code below puts those parts.
    put32(f, 0x5C, 108);
    put32(f, 0x64, 120);
    put32(f, 108, 1);  // one metadata record of 4 bytes
    put16(f, 112, 0x100);
    put16(f, 114, 4);
    // The record's four data bytes, 116 to 119, are never written; the resize supplies them as
    // zeros. It also brings the size to exactly B, so that the two pushed letters land at 120 and
    // 121.
    const size_t B = 120;
    f.resize(B);
    f.push_back('M');
    f.push_back('M');
    put16(f, B + 2, 42);
    put32(f, B + 4, 8);
    // The first directory has one entry, of TIFF type 13 (a directory offset), pointing to 26: 8
    // bytes of header, 2 of count, 12 of entry and 4 for the link to the next directory. Without
    // the lens directory only the tag number changes, so the layout stays the same.
    put16(f, B + 8, 1);
    put16(f, B + 10, withFujiDir ? 0xF000 : 0x0100);
    put16(f, B + 12, 13);
    put32(f, B + 14, 1);
    put32(f, B + 18, 26);
    put32(f, B + 22, 0);
    const size_t sub = B + 26;
    put16(f, sub, uint32_t(tags.size()));
    // The values follow the entry table: a 2-byte count, 12 bytes per tag and a 4-byte link. With
    // four tags they begin at 146 + 2 + 48 + 4 = 200.
    size_t data = sub + 2 + 12 * tags.size() + 4;
    for (size_t i = 0; i < tags.size(); ++i) {
        const size_t e = sub + 2 + 12 * i;
        put16(f, e, tags[i].tag);
        // Type 10 is the signed rational, 8 bytes each, so the count is half the number of
        // integers. Eight bytes do not fit into an entry's 4-byte value field, which is why the
        // entry holds an offset from B.
        put16(f, e + 2, 10);
        put32(f, e + 4, uint32_t(tags[i].rationals.size() / 2));
        put32(f, e + 8, uint32_t(data - B));
        for (size_t k = 0; k < tags[i].rationals.size(); ++k) put32(f, data + 4 * k, uint32_t(tags[i].rationals[k]));
        data += 4 * tags[i].rationals.size();
    }
    // The zero link ends the chain of directories. When there are no tags, this write is also what
    // extends the file over the link field.
    put32(f, sub + 2 + 12 * tags.size(), 0);
    return f;
}

}  // namespace

TEST(MakerNotes, FujifilmLensCurvesAndDamagedFiles) {
    // The first rational carries A = 110 and n = 2; then come the knots 0 and 1 and the values
    // 5/10 and 15/10. At 0.5 the curve is halfway between 0.5 and 1.5, which gives the 1.0
    // expected below.
    const RafTag distortion{0xF00B, {110, 2, 0, 1, 1, 1, 5, 10, 15, 10}};
    // The knots are 0.2 and 1, the values 90 and 80 in percent. Below the first knot the curve
    // runs from 1.0 at the centre to 0.9 at 0.2, so 0.1 gives 0.95.
    const RafTag vignetting{0xF010, {1, 2, 2, 10, 1, 1, 90, 1, 80, 1}};
    // Two curves share the knots 0, 0.5 and 1, so there are six values for three knots: the first
    // three belong to one curve, the rest to the other. At 0.75 they give (2 + 3) / 2 = 2.5 and (5
    // + 6) / 2 = 5.5.
    const RafTag aberration{0xF00F, {1, 3, 0, 1, 1, 2, 1, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1}};
    // A tag with a single rational has no curve in it and is passed over. It repeats the
    // distortion tag's number and comes last, so the test also shows that it does not disturb the
    // curve read earlier.
    const RafTag single{0xF00B, {110, 2}};
    std::vector<uint8_t> raf = makeRaf({distortion, vignetting, aberration, single});

    ImageMetadata md;
    ASSERT_TRUE(getFujiMetadata(md, raf.data(), raf.size()));
    const auto& p = md.exif.lensCorrection.embeddedProfile;
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->distortion.lookup(0.0f), 0.5f, 1e-4);
    EXPECT_NEAR(p->distortion.lookup(0.5f), 1.0f, 1e-4);
    EXPECT_NEAR(p->vignetting.lookup(0.0f), 1.0f, 1e-4);
    EXPECT_NEAR(p->vignetting.lookup(0.1f), 0.95f, 1e-4);
    EXPECT_NEAR(p->chromaticAberration1.lookup(0.75f), 2.5f, 1e-3);  // values 1 2 3
    EXPECT_NEAR(p->chromaticAberration2.lookup(0.75f), 5.5f, 1e-3);  // values 4 5 6

    ImageMetadata plain;
    // A file without the lens directory is a success with no profile, not an error. Both
    // temporaries live until the end of the statement and two equal builds have the same size, so
    // pointer and length belong together.
    EXPECT_TRUE(getFujiMetadata(plain, makeRaf({}, false).data(), makeRaf({}, false).size()));
    EXPECT_FALSE(plain.exif.lensCorrection.embeddedProfile);
    std::vector<uint8_t> notRaf = raf;
    notRaf[0] = 'X';
    EXPECT_FALSE(getFujiMetadata(plain, notRaf.data(), notRaf.size()));

    // Little-endian containers read their integers unswapped.
    std::vector<uint8_t> le = raf;
    // Only the byte-order mark changes. The offset bytes 00 00 00 08 now read as 0x08000000, about
    // 134 million, in a file of 368 bytes.
    le[120] = 'I';
    le[121] = 'I';
    ImageMetadata leMd;
    EXPECT_FALSE(getFujiMetadata(leMd, le.data(), le.size()));  // a big-endian offset read little-endian leaves the file

    // Malformed tags: more values than knots, no values, knots beyond the count.
    for (const RafTag& bad : {RafTag{0xF00B, {110, 1, 0, 1, 1, 1, 2, 1}}, RafTag{0xF00B, {110, 2, 0, 1, 1, 1}},
                              RafTag{0xF010, {1, 9, 0, 1, 1, 1}}, RafTag{0xF00F, {1, 1, 0, 1, 1, 1}}}) {
        ImageMetadata m;
        std::vector<uint8_t> f = makeRaf({bad});
        EXPECT_FALSE(getFujiMetadata(m, f.data(), f.size()));
        EXPECT_FALSE(m.exif.lensCorrection.embeddedProfile);
    }
    // Every cut before the last byte that is read is refused (the skipped tag's 8 bytes are not).
    for (size_t cut = 0; cut + 8 < raf.size(); ++cut) {
        ImageMetadata m;
        EXPECT_FALSE(getFujiMetadata(m, raf.data(), cut)) << cut;
    }

    vxtest::TempDir dir;
    const fs::path path = dir / "x.raf";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is read back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(raf.data()), std::streamsize(raf.size()));
    ImageMetadata fromFile;
    EXPECT_TRUE(getFujiMetadata(fromFile, path.string()));
    EXPECT_TRUE(fromFile.exif.lensCorrection.embeddedProfile);
    EXPECT_FALSE(getFujiMetadata(fromFile, (dir / "missing.raf").string()));
    // 146 is 120 + 26, where makeRaf puts the lens directory. The last argument selects big-endian
    // reading; at offset 0 the letters F and U are then taken as the entry count 0x4655, that is
    // 18005 entries of 12 bytes.
    EXPECT_TRUE(getSonyMetadata(fromFile, path.string(), 146, true));  // the Fujifilm directory
    EXPECT_FALSE(getSonyMetadata(fromFile, path.string(), 0, true));  // 0x4655 entries run past the end
    EXPECT_FALSE(getSonyMetadata(fromFile, path.string(), 1u << 30, true));
}

TEST(RawThumbnail, SizesTurnsAndMismatches) {
    std::vector<uint8_t> bitmap(160 * 120 * 3, 128);
    size_t w = 0, h = 0;
    float* px = nullptr;
    ASSERT_TRUE(RawImageLibRaw::extractThumbnail(bitmap.data(), int(bitmap.size()), ThumbnailFormat_Bitmap, 0, 160, 120,
                                                 &w, &h, &px, 0, nullptr));
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 120u);
    // The pixels come from the memory manager and pass to the caller on success, so they must go
    // back to the same manager, not to free or delete.
    MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(px));

    // Cleared first, so that the null check at the end shows that the failed call left the pointer
    // alone.
    px = nullptr;
    std::string err;
    const std::string out = consoleOf([&] {
        err = vxtest::stderrOf([&] {
            // The bitmap needs 160 * 120 * 3 = 57600 bytes and is announced one byte short. The
            // mismatch is reported on stdout and the failure itself on stderr, hence the two
            // nested captures.
            EXPECT_FALSE(RawImageLibRaw::extractThumbnail(bitmap.data(), 57599, ThumbnailFormat_Bitmap, 0, 160, 120, &w,
                                                          &h, &px, 0, nullptr));
        });
    });
    EXPECT_EQ(out, "Thumbnail size mismatch!\n");
    EXPECT_NE(err.find("Cannot load thumbnail"), std::string::npos);
    EXPECT_EQ(px, nullptr);

    // Orientation 6 on 4 x 2: the source's top-left pixel ends top-right of a 2 x 4 picture.
    std::vector<uint8_t> small(4 * 2 * 3, 0);
    small[0] = small[1] = small[2] = 255;
    ASSERT_TRUE(RawImageLibRaw::extractThumbnail(small.data(), int(small.size()), ThumbnailFormat_Bitmap, 6, 4, 2, &w,
                                                 &h, &px, 0, nullptr));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 4u);
    // Three floats per pixel, so index 3 is the second pixel of the first row, the top right of a
    // picture 2 wide.
    EXPECT_GT(px[3 * 1], 0.9f);
    EXPECT_LT(px[0], 0.1f);
    MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(px));

    std::vector<uint8_t> big(640 * 480 * 3, 50);
    ASSERT_TRUE(RawImageLibRaw::extractThumbnail(big.data(), int(big.size()), ThumbnailFormat_Bitmap, 0, 640, 480, &w,
                                                 &h, &px, 50, nullptr));
    // The limit applies to the width, and the height follows in proportion, rounded down: 480 * 50
    // / 640 = 37.5 becomes 37.
    EXPECT_EQ(w, 50u);
    EXPECT_EQ(h, 37u);
    MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(px));
    EXPECT_FALSE(RawImageLibRaw::extractThumbnail(big.data(), int(big.size()), ThumbnailFormat_None, 0, 640, 480, &w,
                                                  &h, &px, 0, nullptr));
}

TEST(RawNames, MendsThresholdsAndMultipliers) {
    std::string model = "X100";
    // The prefix is added for listed models of one exact spelling of the maker: another model, or
    // the maker in capitals, leaves the name as it is.
    RawImageLibRaw::mendCameraName("Fujifilm", model);
    EXPECT_EQ(model, "FinePix X100");
    model = "X-T2";
    RawImageLibRaw::mendCameraName("Fujifilm", model);
    EXPECT_EQ(model, "X-T2");
    model = "X100";
    RawImageLibRaw::mendCameraName("FUJIFILM", model);
    EXPECT_EQ(model, "X100");
    EXPECT_FLOAT_EQ(RawImageLibRaw::clippedWhiteThreshold("Panasonic", "DMC-FZ1000"), 0.9f);
    EXPECT_FLOAT_EQ(RawImageLibRaw::clippedWhiteThreshold("DJI", "FC300C"), 0.85f);
    EXPECT_FLOAT_EQ(RawImageLibRaw::clippedWhiteThreshold("DJI", "FC220"), 0.95f);
    float d = 7;
    // Accepts a fraction or a decimal number. On failure, including a zero denominator, the output
    // keeps its earlier value; d is set to 7 to show this.
    EXPECT_TRUE(RawImageLibRaw::parseFocusDistance("3/2", d));
    EXPECT_FLOAT_EQ(d, 1.5f);
    EXPECT_TRUE(RawImageLibRaw::parseFocusDistance("2.25", d));
    EXPECT_FLOAT_EQ(d, 2.25f);
    d = 7;
    EXPECT_FALSE(RawImageLibRaw::parseFocusDistance("none", d));
    EXPECT_FALSE(RawImageLibRaw::parseFocusDistance("1/0", d));
    EXPECT_FLOAT_EQ(d, 7.0f);

    // LibRaw's brightening: the level the brightest 1 % of a colour reach goes to white.
    std::vector<uint16_t> image(1000 * 4, 10000);
    // Twenty of 1000 pixels are 2 %, enough to pass the 1 % mark in the third channel alone. With
    // three colours the factor follows 30000, about 2.18; with one colour that channel is not
    // looked at and 10000 gives about 6.55.
    for (int i = 0; i < 20; ++i) image[size_t(i) * 4 + 2] = 30000;
    const auto* pixels = reinterpret_cast<const uint16_t(*)[4]>(image.data());
    EXPECT_NEAR(RawImageLibRaw::autoBrightFactor(pixels, 1000, 3), 65535.0f / 30000.0f, 1e-3f);
    EXPECT_NEAR(RawImageLibRaw::autoBrightFactor(pixels, 1000, 1), 65535.0f / 10000.0f, 1e-3f);
    // A camera that fills its range stays where it is (LibRaw's top level is 8 short of 65535).
    std::fill(image.begin(), image.end(), uint16_t(65535));
    EXPECT_NEAR(RawImageLibRaw::autoBrightFactor(pixels, 1000, 3), 1.0f, 2e-4f);

    float out[4];
    const float daylight[4] = {2, 1, 1.5f, 1};
    const float shot[4] = {2, 1, 0, 1};
    // The shot's blue multiplier is 0, so the daylight set supplies 1.5; divided by the largest
    // multiplier, 2, it gives 0.75. With the arguments exchanged the shot is complete, and the
    // zero in the daylight set has no effect.
    RawImageLibRaw::normaliseMultipliers(shot, daylight, out);
    EXPECT_FLOAT_EQ(out[2], 0.75f);
    RawImageLibRaw::normaliseMultipliers(daylight, shot, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1.0f, 0.5f, 0.75f, 0.5f}));
}

namespace {

// A 64 x 48 RGGB mosaic of a smooth gradient through LibRaw's in-memory open.
std::vector<uint16_t> mosaic(int W, int H) {
    // The brightest sample is 200 + 40 * 63 + 30 * 47 = 4130, well inside 16 bits, so the gradient
    // never wraps.
    std::vector<uint16_t> m(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) m[size_t(y) * W + x] = uint16_t(200 + 40 * x + 30 * y);
    return m;
}

// LibRaw asks its progress handler between steps and stops when the answer is not zero.
int cancelAlways(void*, enum LibRaw_progress, int, int) { return 1; }

}  // namespace

TEST(RawUnpack, InMemoryBayerIntoEveryRoad) {
    const int W = 64, H = 48;
    std::vector<uint16_t> data = mosaic(W, H);
    // LibRaw reads from the given buffer without taking a copy, so data has to outlive each
    // decoder opened here. The length is in bytes, 64 * 48 * 2 = 6144, and all margins are 0, so
    // the visible picture is the whole mosaic.
    auto openBayer = [&](VXLibRaw& raw) {
        return raw.open_bayer(reinterpret_cast<unsigned char*>(data.data()), unsigned(data.size() * 2), W, H, 0, 0, 0,
                              0, 0, LIBRAW_OPENBAYER_RGGB, 0, 0, 0);
    };
    {
        VXLibRaw raw;
        ASSERT_EQ(openBayer(raw), LIBRAW_SUCCESS);
        RawImageLibRaw image(nullptr);
        // The flag goes in as a request and comes out as the decision taken: false must stay false
        // for a mosaic that can be kept as colour-filter data.
        bool force = false;
        ASSERT_TRUE(image.unpack(&raw, force));
        EXPECT_FALSE(force);
        auto bayer = std::dynamic_pointer_cast<RawImageDataCFABayer>(image.rawData);
        ASSERT_TRUE(bayer);
        EXPECT_EQ(bayer->width, W);
        EXPECT_EQ(bayer->height, H);
        EXPECT_EQ(bayer->filterPattern()[0][0], 0);  // red at the origin
    }
    {
        // Forced: our hook demosaics inside the decoder's processing.
        VXLibRaw raw;
        ASSERT_EQ(openBayer(raw), LIBRAW_SUCCESS);
        RawImageLibRaw image(nullptr);
        bool force = true;
        ASSERT_TRUE(image.unpack(&raw, force));
        EXPECT_TRUE(force);
        auto rgb = std::dynamic_pointer_cast<RawImageDataRGB>(image.rawData);
        ASSERT_TRUE(rgb);
        const PixelRGB<float> c = rgb->pixels[size_t(H / 2) * W + W / 2];
        EXPECT_GT(c.g, 0.0f);
        EXPECT_LE(c.g, 1.0f);
        // Forced data that keep another number of colours are refused.
        raw.imgdata.idata.colors = 2;
        const std::string err = vxtest::stderrOf([&] { EXPECT_FALSE(image.storeProcessed(&raw, true)); });
        EXPECT_NE(err.find("bool vexa::RawImageLibRaw::unpack(LibRaw *, bool &) Unknown pixel format 2"),
                  std::string::npos);
    }
    {
        VXLibRaw raw;
        ASSERT_EQ(openBayer(raw), LIBRAW_SUCCESS);
        // The handler is installed after the open, so the cancellation strikes during unpack. It
        // must surface as an exception rather than a false return, with no half-filled rawData.
        raw.set_progress_handler(&cancelAlways, nullptr);
        RawImageLibRaw image(nullptr);
        bool force = false;
        EXPECT_THROW(image.unpack(&raw, force), ImageProcessingStatus::cancelException);
        EXPECT_FALSE(image.rawData);
    }
}

TEST(RawUnpack, LayoutsOfRealFiles) {
    struct Case {
        const char* file;
        bool forcedOnEntry;
        bool forced;
        int kind;  // 0 Bayer, 1 X-Trans, 2 RGB
    };
    // The CMYG file is the one that enters unforced and comes out forced: unpack itself changes
    // the flag and delivers RGB, since its colours are not those of an ordinary Bayer pattern.
    for (const Case& c : {Case{"raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng", false, false, 1},
                          Case{"raw-real/canon-eos-6d-lossy-linear.dng", false, false, 2},
                          Case{"raw-real/canon-powershot-g1-cmyg.crw", false, true, 2},
                          Case{"raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng", false, false, 0}}) {
        const fs::path path = vxtest::testDataFile(c.file);
        if (path.empty()) continue;
        VXLibRaw raw;
        ASSERT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS) << c.file;
        RawImageLibRaw image(nullptr);
        bool force = c.forcedOnEntry;
        ASSERT_TRUE(image.unpack(&raw, force)) << c.file;
        EXPECT_EQ(force, c.forced) << c.file;
        const bool isKind = c.kind == 0   ? bool(std::dynamic_pointer_cast<RawImageDataCFABayer>(image.rawData))
                            : c.kind == 1 ? bool(std::dynamic_pointer_cast<RawImageDataCFAXTrans>(image.rawData))
                                          : bool(std::dynamic_pointer_cast<RawImageDataRGB>(image.rawData));
        EXPECT_TRUE(isKind) << c.file;
        if (c.kind == 0) {
            // Orientation 6: the upright picture is taller than wide.
            EXPECT_EQ(image.rawData->width, raw.imgdata.sizes.height);
            EXPECT_EQ(image.rawData->height, raw.imgdata.sizes.width);
        }
    }
}

TEST(RawOpen, FilesGiveTheirCameraOrFailCleanly) {
    std::vector<fs::path> files;
    for (const char* sub : {"raw-real", "raw-synth/ghost-bayer", "raw-synth/grbg-orient6-realestate", "raw"}) {
        const fs::path dir = vxtest::testDataFile(sub);
        if (dir.empty()) continue;
        // The iterator does not descend into subdirectories, so the damaged files in the folder
        // below raw are not picked up here; they have their own loop further down.
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            // The G2 is kept for the profile test: the registry remembers a camera's first answer.
            if (entry.is_regular_file() && ext != ".md" && ext != ".json" && ext != ".gpr" &&
                entry.path().filename() != "canon-powershot-g2-colorchecker.crw")
                files.push_back(entry.path());
        }
    }
    for (const fs::path& path : files) {
        const std::string file = path.filename().string();

        // A bare LibRaw opens the same file as the reference for names, sizes and multipliers, so
        // nothing has to be listed per camera.
        LibRaw plain;
        ASSERT_EQ(plain.open_file(path.c_str()), LIBRAW_SUCCESS);
        ASSERT_EQ(plain.unpack(), LIBRAW_SUCCESS);
        RawImageLibRaw image(std::make_shared<bool>(false));
        image.open(path.string(), true, true);
        EXPECT_EQ(image.make, plain.imgdata.idata.make) << file;
        EXPECT_EQ(image.model, plain.imgdata.idata.model) << file;
        // Flips 5 and 6 are the quarter turns. The recorded matrix size is that of the upright
        // picture, so its first number is then the sensor's height.
        const bool turned = plain.imgdata.sizes.flip == 5 || plain.imgdata.sizes.flip == 6;
        EXPECT_EQ(image.exifData.sizeRawMatrix.first,
                  turned ? plain.imgdata.sizes.raw_height : plain.imgdata.sizes.raw_width)
            << file;
        const float* shot = plain.imgdata.color.cam_mul;
        // The comparison is made only if the first three multipliers are all above the threshold.
        // The stored balance is divided by the largest of the four: 2, 1, 1.5, 1 would give 0.5
        // for green. That is also why the largest stored value must be 1 further down.
        if (std::min({shot[0], shot[1], shot[2]}) > 1.5259022e-05f) {
            EXPECT_FLOAT_EQ(image.cameraWhiteBalance[1], shot[1] / std::max({shot[0], shot[1], shot[2], shot[3]})) << file;
        }
        EXPECT_EQ(image.exifData.cameraName, image.make);
        EXPECT_GT(image.exifData.sizeRawMatrix.first, 0);
        ASSERT_TRUE(image.rawData);
        EXPECT_GT(image.rawData->width, 0);
        const float* m = image.cameraWhiteBalance;
        EXPECT_FLOAT_EQ(std::max({m[0], m[1], m[2], m[3]}), 1.0f) << file;
        image.cameraThumbnail();  // waits for the background decode
        // A file need not have a thumbnail, so a failed open is no error here; once it has opened,
        // unpacking must succeed within the width of 200.
        if (image.openThumbnail(path.string())) {
            EXPECT_TRUE(image.unpackThumbnail(200)) << file;  // JPEG or bitmap, turned and reduced
            ASSERT_TRUE(image.thumbnailImage) << file;
            EXPECT_GT(image.thumbnailImage->height(), 0) << file;
            EXPECT_GT(image.thumbnailImage->width(), 0) << file;
            EXPECT_LE(image.thumbnailImage->width(), 200) << file;
        }
    }

    vxtest::TempDir dir;
    std::ofstream(dir / "note.txt") << "not a raw file";
    for (const fs::path& p : {dir / "missing.cr2", dir / "note.txt"}) {
        RawImageLibRaw image(nullptr);
        try {
            image.open(p.string(), false, true);
            ADD_FAILURE() << p;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file: '" + p.string() + "'");
        }
        // Nor has it a thumbnail, which the diagnostic line says with LibRaw's reason.
        bool thumbnail = true;
        // The flag starts as true, so a false afterwards can only come from the call. The rfind
        // from position 0 tests how the line begins and leaves LibRaw's error text after it free.
        const std::string why = vxtest::stderrOf([&] { thumbnail = image.openThumbnail(p.string()); });
        EXPECT_FALSE(thumbnail) << p;
        EXPECT_EQ(why.rfind("vexa::RawImageLibRaw::openThumbnail Cannot load thumbnail: err ", 0), 0u) << why;
    }
    for (const char* pruned : {"raw/fuzz-and-pruned/IMG_1361.dng", "raw/fuzz-and-pruned/issue_1097_poc.crw",
                               "raw/fuzz-and-pruned/issue_1791_new.raf", "raw-real/gopro-hero7-vc5.gpr"}) {
        const fs::path path = vxtest::testDataFile(pruned);
        if (path.empty()) continue;
        RawImageLibRaw image(nullptr);
        // Damaged or special files may open or be refused; both are accepted. Any exception other
        // than the two caught here, or a crash, fails the test.
        try {
            image.open(path.string(), true, true);
        } catch (const std::runtime_error&) {
        } catch (const RawImageLibRaw::DngIsNotRaw&) {
        }
    }
    {
        const fs::path path = vxtest::testDataFile("raw-real/nikon-d1.nef");
        if (!path.empty()) {
            // The shared flag is already true when the open begins, so the open must give up with
            // the cancel exception instead of returning an image.
            RawImageLibRaw image(std::make_shared<bool>(true));
            EXPECT_THROW(image.open(path.string(), false, true), ImageProcessingStatus::cancelException);
        }
    }
}

#include <vexa/camera_profiles/DCPData.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/utils/Plist/Plist.h>

TEST(RawOpen, ACameraWithAProfileOpensIntoColourFilterData) {
    VX_REQUIRE_TESTDATA(dcp, "dcp/Canon EOS 5D Mark II.dcp");
    VX_REQUIRE_TESTDATA(crw, "raw-real/canon-powershot-g2-colorchecker.crw");
    vxtest::TempDir dir;
    fs::create_directories(dir / "internal" / "canon");
    fs::create_directories(dir / "external");
    // An empty dictionary is enough for the registry's list. The profile of another Canon is
    // stored under the G2's name, because the lookup goes by the camera and not by what the
    // profile says.
    Plist::writePlistXML((dir / "CamerasProfiles.plist").c_str(), boost::any(Plist::Dictionary{}));
    DCPData::profile_t p;
    ASSERT_TRUE(p.load(dcp.string()));
    ASSERT_TRUE(p.save((dir / "internal" / "canon" / "Canon PowerShot G2.qdcp").string()));
    // The registry is a process-wide object, so it has to be pointed at these folders before the
    // image is opened.
    CamerasProfiles::instance().init({(dir / "CamerasProfiles.plist").string(), (dir / "external").string(),
                                      (dir / "internal").string()});

    RawImageLibRaw image(std::make_shared<bool>(false));
    image.open(crw.string(), false, true);
    auto bayer = std::dynamic_pointer_cast<RawImageDataCFABayer>(image.rawData);
    ASSERT_TRUE(bayer);
    EXPECT_TRUE(image.exifData.hasCameraProfile);
    EXPECT_TRUE(image.exifData.dcpData);
    EXPECT_NE(image.whiteXY[0], 0.3127f);  // the as-shot white through the profile
    EXPECT_TRUE(bayer->clipMask);      // colour-filter data get their clip mask
    EXPECT_EQ(image.defaultCrop().width, bayer->visibleRect.width);
}

// An open whose development is the whole frame (the DC120's full-colour picture, 18 bytes a
// sensor pixel) comes back only once the distortion detection has let go of it and of the
// thumbnail enlarged to it: a render begun beside them held the sensor data, itself and both
// (80 bytes a sensor pixel against 63). The detection holds one of them at a time: beside the
// sensor data, the reserve's blocks never hold a third frame (its height is what they held when
// one went back). At one thread and with every core, where the detections run apart from the
// open; the distortion the same.
TEST(RawOpen, AWholeFrameDevelopmentIsLetGoOfBeforeTheOpenReturns) {
    VX_REQUIRE_TESTDATA(kdc, "raw-real/kodak-dc120-uncompressed.kdc");
    struct Opened : RawImageLibRaw {
        using RawImageLibRaw::RawImageLibRaw;
        // Asks whether the development has expired without taking hold of it, so the question
        // itself cannot keep it alive. The derived struct is there to reach this member.
        bool developmentHeld() const { return !openDevelopment.expired(); }
    };
    struct Seen {
        // Starts at the failing value, so a run that never got as far as the reading cannot pass.
        bool held = true;
        double frames = 0;  // the reserve's height, in frames of the sensor data's size
        LensCorrectionData::AutoDetected::distortion_t distortion;
    };
    auto openAt = [&](size_t threads) {
        // The limit lasts as long as this object, that is for the whole run, and is lifted when
        // the lambda returns.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        Seen seen;
        // The runs share one reserve, so it is trimmed before the image is made and its height is
        // read at the end.
        MemoryManager::instance()->trim();
        Opened image(std::make_shared<bool>(false));
        image.open(kdc.string(), true, true);
        // Must be read directly after the open returns and before get() below, so that nothing
        // done there can hide a development released late.
        seen.held = image.developmentHeld();
        EXPECT_TRUE(image.exifData.lensCorrection.autoDistortion);
        if (image.exifData.lensCorrection.autoDistortion)
            seen.distortion = image.exifData.lensCorrection.autoDistortion->get();
        const size_t frame = size_t(image.rawData->width) * size_t(image.rawData->height) * sizeof(PixelRGB<float>);
        seen.frames = double(blocks::reserve().counts().highWater) / double(frame);
        return seen;
    };
    const Seen one = openAt(1);
    EXPECT_FALSE(one.held);
    // The height is counted in frames: two frames stay below 2.5, and a third held at the same
    // time would exceed it.
    EXPECT_LT(one.frames, 2.5);
    EXPECT_GT(one.distortion.amount, 0.0f);
    for (int run = 0; run < 3; ++run) {
        // hardware_concurrency may return 0, and a 1 would merely repeat the serial run; the lower
        // bound of 2 keeps the work parallel. Several runs are made because the scheduling differs
        // from one to the next.
        const Seen all = openAt(std::max(2u, std::thread::hardware_concurrency()));
        EXPECT_FALSE(all.held) << run;
        EXPECT_LT(all.frames, 2.5) << run;
        // Compared exactly, not within a tolerance: the detection must not depend on the number of
        // threads or the order in which they finish.
        EXPECT_EQ(all.distortion.amount, one.distortion.amount) << run;
        EXPECT_EQ(all.distortion.scale, one.distortion.scale) << run;
    }
}

namespace {

// LibRaw set up as the colour-filter road sets it: raw colours, unit multipliers, no
// interpolation.
void setUpForTheColourFilterRoad(LibRaw& raw) {
    auto& p = raw.imgdata.params;
    p.output_bps = 16;
    // Power and slope of 1 make LibRaw's tone curve a straight line; together with switched-off
    // brightening and white balance it leaves the samples in proportion.
    p.gamm[0] = p.gamm[1] = 1.0;
    p.use_auto_wb = 0;
    p.use_camera_wb = 0;
    p.no_auto_bright = 1;
    p.output_color = 0;
    p.highlight = 1;
    p.use_camera_matrix = 1;
    // Non-zero user multipliers take the place of those LibRaw would choose from the file, so no
    // channel is scaled against another.
    for (float& m : p.user_mul) m = 1.0f;
    p.no_interpolation = 1;
}

}  // namespace

// The samples read on demand from the decoder's frame are those LibRaw's processing puts in its
// image at each site's colour, with the same white, on every layout of the samples (Bayer CRW,
// NEF and DNG, one with its rows turned, and X-Trans); the DC120's non-square pixels, which
// LibRaw stretches over its image, keep the copy.
TEST(RawUnpack, SamplesOnDemandEqualLibRawsProcessedImage) {
    const struct {
        const char* file;
        bool deferred;
    } cases[] = {{"raw-real/canon-powershot-g2-colorchecker.crw", true},
                 {"raw-real/canon-eos-d30.crw", true},
                 {"raw-real/nikon-d1.nef", true},
                 {"raw-real/kodak-dc120-uncompressed.kdc", false},
                 {"raw-real/canon-eos-550d-magiclantern.dng", true},
                 {"raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng", true},
                 {"raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng", true}};
    int compared = 0;
    for (const auto& [file, expectDeferred] : cases) {
        const fs::path path = vxtest::testDataFile(file);
        if (path.empty()) continue;
        SCOPED_TRACE(file);
        vexa::VXLibRaw copied, deferred;
        // Set before the open, and the one difference between the two decoders: both then go
        // through the same steps, so any deviation in the samples comes from this flag.
        deferred.samplesOnDemand = true;
        for (vexa::VXLibRaw* raw : {&copied, &deferred}) {
            ASSERT_EQ(raw->open_file(path.c_str()), LIBRAW_SUCCESS);
            ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
            setUpForTheColourFilterRoad(*raw);
            ASSERT_EQ(raw->dcraw_process(), LIBRAW_SUCCESS);
        }
        ASSERT_FALSE(copied.samplesDeferred());
        ASSERT_EQ(deferred.samplesDeferred(), expectDeferred);
        EXPECT_EQ(deferred.imgdata.color.maximum, copied.imgdata.color.maximum);
        const int W = copied.imgdata.sizes.width, H = copied.imgdata.sizes.height;
        ASSERT_EQ(deferred.imgdata.sizes.width, W);
        ASSERT_EQ(deferred.imgdata.sizes.height, H);
        // Differences are counted and checked once per file, so a failure does not print millions
        // of lines. The lit samples guard against a hollow success: two black pictures would agree
        // as well, so more than half must be above zero.
        size_t differing = 0, lit = 0;
        std::vector<uint16_t> row(static_cast<size_t>(W));
        for (int y = 0; y < H; ++y) {
            if (expectDeferred) deferred.sampleRow(y, row.data());
            for (int x = 0; x < W; ++x) {
                // The processed image has four channels per pixel, of which a site fills the one
                // of its own colour; fcol names it and the mask keeps the index within 0 to 3. The
                // deferred row already holds one sample per site.
                const uint16_t want = copied.imgdata.image[size_t(y) * size_t(W) + size_t(x)][copied.fcol(y, x) & 3];
                const uint16_t got = expectDeferred
                                         ? row[size_t(x)]
                                         : deferred.imgdata.image[size_t(y) * size_t(W) + size_t(x)][deferred.fcol(y, x) & 3];
                differing += got != want;
                lit += want > 0;
            }
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(lit, size_t(W) * size_t(H) / 2);
        ++compared;
    }
    // Without this the test would pass on a machine that has none of the files, although nothing
    // had been compared.
    if (compared == 0) GTEST_SKIP() << "no sample raw present";
}
