/*
 * Checks that Radiance and OpenEXR pictures survive being read, at three levels: the in-memory
 * decoder, the per-format file readers, and ImageReader with its error codes, sizes and
 * thumbnails. Inputs are byte vectors built by small helpers, files written to a temporary
 * directory, or real pictures from the test data. ImageReader hands pictures back in the working
 * space, so its results pass through linearPixels before being compared with linear values, while
 * the lower levels are compared directly. Comparisons use a relative tolerance suited to what a
 * format can store. The last tests cover the EXIF orientation copy and the silence of exiv2 on
 * damaged XMP.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfTiledRgbaFile.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/io/ExifReader.h>
#include <vexa/io/FileIdentity.h>
#include <vexa/io/HdrReaders.h>
#include <vexa/io/HdrWriters.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/RadianceReader.h>
#include <vexa/io/WorkingSpace.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// Builds a whole Radiance file in memory. headerLines must bring its own newline after each entry,
// because the newline added behind it is the blank line that ends the header. The pixel bytes are
// appended untouched, so they may be flat, run-length encoded or deliberately broken.
std::vector<uint8_t> radianceFile(const std::string& headerLines, const std::string& resolution,
                                  const std::vector<uint8_t>& pixels) {
    const std::string text = "#?RADIANCE\n" + headerLines + "\n" + resolution + "\n";
    std::vector<uint8_t> out(text.begin(), text.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// RGBE bytes of one pixel whose channels decode to (v + 0.5) / 128.
std::vector<uint8_t> pixel(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 129}; }

// The exponent byte 129 gives a scale of 2^(129 - 136) = 1/128, and the added half puts the value
// in the middle of its step: 127 becomes 127.5 / 128, about 0.996.
float decoded(uint8_t v) { return (v + 0.5f) / 128.0f; }

// Taking vectors lets a call mix pixel() results with raw marker bytes such as {1, 1, 1, 43} in
// one list.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Opens a file with whatever it prints captured and dropped. GoogleTest allows one capture per
// stream at a time, so a caller must not have its own capture running when it calls this.
ImageReaderResult openQuietly(const std::string& path, Size size = Size()) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ImageReaderResult r = ImageReader::instance()->open(path, size, ImageReaderOpenFlag_None, nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return r;
}

// The opened picture back in linear sRGB, where the files' values live.
ImageDataPtr linearPixels(const ImageReaderResult& r) {
    // A failed open yields null here, so that the calling test can report it with ASSERT_TRUE
    // instead of dereferencing a missing image.
    if (!r.image) return nullptr;
    const ImageDataPtr data = r.image->imageData(Size(), Rect(), false);
    // ASSERT macros need a function returning void, hence EXPECT. The check matters because the
    // conversion below undoes the working space and would give wrong values for pixels in another
    // profile.
    EXPECT_EQ(data->colorProfileType(), ImageDataColorProfileType_KelvraRGB);
    return linearFromWorkingSpace(*data);
}

// Starting from 0 means that a picture with no positive value gives 0, which is what lets a test
// tell a black result from a real one.
float maxValue(const ImageData& image) {
    float m = 0;
    for (int i = 0; i < image.area(); ++i) m = std::max({m, image.data()[i].r, image.data()[i].g, image.data()[i].b});
    return m;
}

// The fixed 1e-4 keeps the bound usable where the wanted value is 0. For a wanted 40 and rel 1e-3
// the allowed difference is 0.04 + 0.0001.
void expectNearRelative(const PixelRGB<float>& got, const PixelRGB<float>& want, float rel) {
    EXPECT_NEAR(got.r, want.r, std::abs(want.r) * rel + 1e-4f);
    EXPECT_NEAR(got.g, want.g, std::abs(want.g) * rel + 1e-4f);
    EXPECT_NEAR(got.b, want.b, std::abs(want.b) * rel + 1e-4f);
}

// Values from 1/64 to 1000 with distinct channels: what a merged bracket holds.
ImageDataPtr highRange(int w, int h) {
    auto img = std::make_shared<ImageData>(Size(w, h), ImageDataColorProfileType_LinearSRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The exponent climbs evenly from -6 towards 10. In a 16 x 8 picture index 0 gives
            // 2^-6 = 1/64 and index 127 gives 2^9.875, about 939.
            const float v = std::exp2(float(x + y * w) * 16.0f / float(w * h) - 6.0f);
            // Fixed ratios between the channels make a swapped channel fail the comparison.
            img->at(x, y) = {v, v * 0.5f, v * 0.25f};
        }
    return img;
}

}  // namespace

// ---- Real files -------------------------------------------------------------------------------

struct RealFile {
    // Becomes part of the GoogleTest test name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* path;
    // A width of 0 means that no fixed size is known. The test then still requires the decoded
    // size and the queried size to agree.
    int width, height;
    bool aboveOne;  // a real HDR photograph: its highlights must survive
};

const RealFile kRealFiles[] = {
    {"RadianceBottles", "hdr-images/radiance/Bottles_Small.hdr", 912, 688, true},
    {"RadianceChurch", "hdr-images/radiance/Oxford_Church.hdr", 1012, 1200, true},
    {"RadianceTiny", "hdr-images/radiance/kimg_rgb.hdr", 32, 32, false},
    {"ExrFloatDwab", "hdr-images/openexr/blender_world_sunrise.exr", 1024, 512, true},
    {"ExrFloatZip", "hdr-images/openexr/colourhdri_IMG_2601_Blend.exr", 564, 376, false},
    {"ExrHalfPizGrey", "hdr-images/openexr/kimg_gray.exr", 0, 0, false},
    {"ExrFloatZipGimp", "hdr-images/openexr/kimg_rgb-gimp.exr", 0, 0, false},
    {"ExrHalfPizNamedLayer", "hdr-images/openexr/kimg_ps2026_testcard_rgb.exr", 0, 0, false},
};

// Carries no state; it exists to bind the table's entries to the parameterised test.
class HdrRealFile : public ::testing::TestWithParam<RealFile> {};

TEST_P(HdrRealFile, OpensWithItsRangeAndSize) {
    const RealFile& c = GetParam();
    VX_REQUIRE_TESTDATA(path, c.path);
    const ImageReaderResult r = openQuietly(path);
    ASSERT_EQ(r.error, NoError);
    ASSERT_TRUE(r.image);
    // The identity stored in the metadata has to match one computed straight from the path, or
    // lookups by file id would miss the opened picture.
    EXPECT_EQ(r.image->imageSource()->metadata()->properties.get<std::string>("file_id", ""), getFileID(path));
    if (c.width) {
        EXPECT_EQ(r.image->size(), Size(c.width, c.height));
    }
    // The size query has to agree with the decoded picture, so a caller can plan a layout before
    // opening the file.
    EXPECT_EQ(ImageReader::instance()->getImageSize(path), r.image->size());
    const ImageDataPtr linear = linearPixels(r);
    ASSERT_TRUE(linear);
    if (c.aboveOne) {
        // A reader that clips at 1 fails here. The distance from 1 to 1.5 keeps rounding in the
        // colour conversion from passing as a preserved highlight.
        EXPECT_GT(maxValue(*linear), 1.5f);
    }
    EXPECT_GT(maxValue(*linear), 0.0f);
}

// The generator turns the entry's name into the suffix, giving for example
// Files/HdrRealFile.OpensWithItsRangeAndSize/RadianceTiny, so a single file can be selected with a
// filter.
INSTANTIATE_TEST_SUITE_P(Files, HdrRealFile, ::testing::ValuesIn(kRealFiles),
                         [](const auto& i) { return std::string(i.param.name); });

// The first file serves as the reference and the other seven must decode to the same pixels.
// readRadiance is called directly, so no colour conversion comes between the stored bytes and the
// comparison.
TEST(HdrRealFiles, AllEightScanlineOrdersComeOutUprightAndIdentical) {
    VX_REQUIRE_TESTDATA(first, "hdr-images/radiance/kimg_orientation1.hdr");
    ImageDataPtr upright;
    ASSERT_EQ(readRadiance(first, upright), NoError);
    ASSERT_EQ(upright->size(), Size(480, 160));
    for (int n = 2; n <= 8; ++n) {
        const std::string path = vxtest::testDataFile("hdr-images/radiance/kimg_orientation" + std::to_string(n) + ".hdr");
        ImageDataPtr other;
        ASSERT_EQ(readRadiance(path, other), NoError) << n;
        // Has to hold before the pixels are compared, since std::equal below takes its length from
        // the reference alone and would otherwise run past a smaller picture.
        ASSERT_EQ(other->size(), upright->size()) << n;
        EXPECT_EQ(ImageReader::instance()->getImageSize(path), Size(480, 160)) << n;
        // Exact equality is right here: reordering scanlines moves values without computing on
        // them.
        EXPECT_TRUE(std::equal(upright->data(), upright->data() + upright->area(), other->data(),
                               [](const PixelRGB<float>& a, const PixelRGB<float>& b) {
                                   return a.r == b.r && a.g == b.g && a.b == b.b;
                               }))
            << "orientation " << n;
    }
}

TEST(HdrRealFiles, SizedOpenAndThumbnailKeepTheAspect) {
    VX_REQUIRE_TESTDATA(path, "hdr-images/radiance/Bottles_Small.hdr");
    const ImageReaderResult r = openQuietly(path, Size(100, -1));
    ASSERT_EQ(r.error, NoError);
    // The -1 asks for a height derived from the aspect. Integer division gives 68800 / 912 = 75,
    // so the expected height is rounded down.
    EXPECT_EQ(r.image->size(), Size(100, 100 * 688 / 912));
    // The thumbnail call bypasses openQuietly and therefore needs a capture of its own, begun
    // after the earlier one has ended.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ImageDataPtr thumb = ImageReader::instance()->getThumbnail(path, 64, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 64);
}

// ---- Round trips with the writers -------------------------------------------------------------

TEST(HdrRoundTrip, WrittenValuesComeBackWithinTheFormatsPrecision) {
    vxtest::TempDir dir;
    const ImageDataPtr img = highRange(16, 8);
    struct Way {
        const char* file;
        // Both writers share this signature, which lets one loop drive them; a false result means
        // the file was not written.
        bool (*write)(const ImageData&, const std::string&);
        // Relative error allowed for the format. With RGBE a largest mantissa of 128 leaves the
        // quarter-sized channel at 32, where one step is 1/32 of the value.
        float rel;
    };
    // Half keeps 11 significant bits; RGBE 8 bits of the largest channel, so the smallest of a
    // pixel (a quarter of it) keeps 6.
    for (const Way& way : {Way{"a.exr", writeOpenExr, 1e-3f}, Way{"b.hdr", writeRadiance, 1.0f / 32}}) {
        const std::string path = dir / way.file;
        ASSERT_TRUE(way.write(*img, path)) << way.file;
        const ImageDataPtr back = linearPixels(openQuietly(path));
        ASSERT_TRUE(back) << way.file;
        ASSERT_EQ(back->size(), img->size());
        for (int y = 0; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x) {
                // expectNearRelative reports its failures from inside the helper, so the trace is
                // what tells which file and pixel went wrong.
                SCOPED_TRACE(std::string(way.file) + " at " + std::to_string(x) + "," + std::to_string(y));
                // The working-space conversion costs a little on top of the file's precision.
                expectNearRelative(back->at(x, y), img->at(x, y), way.rel + 2e-3f);
            }
    }
}

TEST(HdrRoundTrip, MergedResultInTheWorkingSpaceKeepsItsHighlights) {
    // A merge leaves values above 1 in the working space; both formats must store them linear.
    vxtest::TempDir dir;
    // Row 3 of this 8 x 4 picture holds indices 24 to 31, so its red runs from 2^6 = 64 to 2^9.5,
    // about 724. Comparing that row below therefore tests highlights far above 1.
    const ImageDataPtr linear = highRange(8, 4);
    const ImageDataPtr merged = workingSpaceFromLinear(*linear);
    // The two passes differ only in the file name, so the extension is what has to lead
    // writeHDRImage to the format.
    for (const char* file : {"merged.exr", "merged.hdr"}) {
        const std::string path = dir / file;
        ASSERT_TRUE(ImageReader::instance()->writeHDRImage(merged, path)) << file;
        const ImageDataPtr back = linearPixels(openQuietly(path));
        ASSERT_TRUE(back) << file;
        // The looser RGBE bound serves both formats, since this test is about lost highlights and
        // wrong colour space, not about precision.
        for (int x = 0; x < 8; ++x) expectNearRelative(back->at(x, 3), linear->at(x, 3), 1.0f / 32);
    }
}

TEST(HdrWorkingSpace, AgreesWithTheColourEngineInRangeAndKeepsValuesOutsideIt) {
    // Pixels 0 and 1 lie within 0..1 and can be compared with the colour engine. Pixel 2 is far
    // above 1 and pixel 3 is black, so these two are checked through the round trip alone.
    auto img = std::make_shared<ImageData>(Size(4, 1), ImageDataColorProfileType_LinearSRGB);
    img->at(0, 0) = {0.5f, 0.25f, 0.125f};
    img->at(1, 0) = {0.9f, 0.02f, 0.4f};
    img->at(2, 0) = {40.0f, 12.0f, 3.0f};
    img->at(3, 0) = {0.0f, 0.0f, 0.0f};
    const ImageDataPtr working = workingSpaceFromLinear(*img);
    for (int x = 0; x < 2; ++x) {
        PixelRGB<float> engine;
        // Converts one pixel at a time as a 1 x 1 picture. The assertion on the result keeps an
        // unfilled engine value from being compared.
        ASSERT_TRUE(colorTransformIpp(&img->at(x, 0), &engine, ImageDataColorProfileType_LinearSRGB,
                                      ImageDataColorProfileType_KelvraRGB, ImageDataType_RGB, Size(1, 1)));
        expectNearRelative(working->at(x, 0), engine, 2e-3f);
    }
    // There and back uses just the two conversions under test, so the bound is much tighter than
    // against the engine: 40 may move by about 0.004.
    const ImageDataPtr back = linearFromWorkingSpace(*working);
    for (int x = 0; x < 4; ++x) expectNearRelative(back->at(x, 0), img->at(x, 0), 1e-4f);
}

// ---- Radiance encodings -----------------------------------------------------------------------

struct Encoding {
    const char* name;
    // A complete file, header included, ready to be handed to radiance::decode.
    std::vector<uint8_t> file;
    int width, height;
    // Expected pixels by index into the upright picture, each as its stored channel bytes.
    std::vector<std::pair<int, std::array<uint8_t, 3>>> expect;
};

std::vector<Encoding> encodings() {
    std::vector<Encoding> out;
    // A line of 2 pixels is shorter than the 8 that the newer run encoding requires, so the bytes
    // are read as plain RGBE. Index 3 is row 1, column 1, the last stored pixel.
    out.push_back({"Flat", radianceFile("FORMAT=32-bit_rle_rgbe\n", "-Y 2 +X 2",
                                        concat({pixel(1, 2, 3), pixel(4, 5, 6), pixel(7, 8, 9), pixel(10, 11, 12)})),
                   2, 2, {{0, {1, 2, 3}}, {3, {10, 11, 12}}}});
    // Old runs: 1 pixel + 43 repeats + 256 more (the second marker shifts by 8 bits) = 300.
    out.push_back({"OldRuns", radianceFile("", "-Y 1 +X 300",
                                           concat({pixel(9, 9, 9), {1, 1, 1, 43}, {1, 1, 1, 1}})),
                   300, 1, {{0, {9, 9, 9}}, {299, {9, 9, 9}}}});
    // New encoding, 10 pixels: each component one literal of 2 and a run of 8.
    std::vector<uint8_t> rle = {2, 2, 0, 10};
    // For c = 20 this appends 2, 21, 20, 136, 20: a literal of the two values 21 and 20, then a
    // run of 136 - 128 = 8 times 20. That makes 10 values, the first of them different.
    for (uint8_t c : {20, 30, 40}) rle.insert(rle.end(), {2, uint8_t(c + 1), c, 128 + 8, c});
    // The exponents come last, as one run of 138 - 128 = 10 bytes, giving the ten pixels the
    // shared exponent that decoded() assumes.
    rle.insert(rle.end(), {128 + 10, 129});
    // The expected values are the plain decoded bytes, so this case also pins down that decode
    // leaves the EXPOSURE entry unapplied.
    out.push_back({"NewRuns", radianceFile("FORMAT=32-bit_rle_rgbe\nEXPOSURE=2.0\n", "-Y 1 +X 10", rle), 10, 1,
                   {{0, {21, 31, 41}}, {1, {20, 30, 40}}, {9, {20, 30, 40}}}});
    // Columns from the right, each from the top: the stored first pixel is the top-right one.
    out.push_back({"ColumnsFromTheRight", radianceFile("", "-X 2 +Y 3",
                                                       concat({pixel(11, 11, 11), pixel(12, 12, 12), pixel(13, 13, 13),
                                                               pixel(14, 14, 14), pixel(15, 15, 15), pixel(16, 16, 16)})),
                   2, 3, {{1, {11, 11, 11}}, {3, {12, 12, 12}}, {5, {13, 13, 13}}, {0, {14, 14, 14}}, {4, {16, 16, 16}}}});
    return out;
}

TEST(RadianceEncodings, DecodeToTheStoredPixelsUpright) {
    for (const Encoding& e : encodings()) {
        SCOPED_TRACE(e.name);
        radiance::Picture pic;
        std::string error;
        ASSERT_EQ(radiance::decode(e.file.data(), e.file.size(), pic, error), radiance::Failure::None) << error;
        ASSERT_EQ(pic.width, e.width);
        ASSERT_EQ(pic.height, e.height);
        // The index counts pixels row by row, and pic.rgb holds three floats per pixel: index 3,
        // channel 1 is element 10.
        for (const auto& [index, rgb] : e.expect)
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(pic.rgb[size_t(index) * 3 + c], decoded(rgb[c])) << index;
    }
}

// Equal X, Y and Z are white for this format, so the conversion must return three equal channels
// of the same value. The matrix arithmetic may round, hence a tolerance where the RGBE cases need
// almost none.
TEST(RadianceEncodings, XyzeWhiteBecomesRgbWhite) {
    const auto file = radianceFile("FORMAT=32-bit_rle_xyze\n", "-Y 1 +X 1", pixel(127, 127, 127));
    radiance::Picture pic;
    std::string error;
    ASSERT_EQ(radiance::decode(file.data(), file.size(), pic, error), radiance::Failure::None) << error;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pic.rgb[c], decoded(127), 1e-4f);
}

// ---- Bad input --------------------------------------------------------------------------------

struct BadFile {
    const char* name;
    // Each case has its own letter, so a file left by one case cannot be read by another, and the
    // extension names the format being imitated.
    const char* file;
    std::vector<uint8_t> bytes;
    ImageReaderErrorCode code;
};

// The expected code tells how far reading got. UnsupportedFile stands for a signature or pixel
// format that is not recognised, InvalidSize for a missing or unusable resolution line, and
// ReadFailed for data that breaks off or contradicts itself after the signature was accepted.
std::vector<BadFile> badFiles() {
    const auto px = pixel(1, 2, 3);
    std::vector<uint8_t> rleRunOver = {2, 2, 0, 8, 128 + 9, 1};  // a run of 9 in a line of 8
    std::vector<uint8_t> rleZero = {2, 2, 0, 8, 0};
    // The run of 8 would fill the line correctly. What must be refused is the marker's width of 9
    // against the 8 of the resolution line.
    std::vector<uint8_t> rleWidth = {2, 2, 0, 9, 128 + 8, 1};
    std::vector<uint8_t> random(4096);
    // A fixed formula rather than a random generator, so a failure repeats. Multiplication binds
    // before the shift, and index 0 gives byte 0, which differs from the 0x76 that starts an
    // OpenEXR file.
    for (size_t i = 0; i < random.size(); ++i) random[i] = uint8_t(i * 2654435761u >> 13);
    // Some cases turn on simple counts. Truncated supplies three of its four pixels, OldRunTooLong
    // asks for 1 + 5 pixels in a line of 3, and TooManyPixels uses sides that fit an int while
    // their product, 10^10, does not fit 32 bits.
    return {
        {"EmptyHdr", "a.hdr", {}, UnsupportedFile},
        {"WrongMagic", "b.hdr", {'P', '6', '\n', '1', ' ', '1', '\n'}, UnsupportedFile},
        {"UnknownFormat", "c.hdr", radianceFile("FORMAT=32-bit_rle_cmyk\n", "-Y 1 +X 1", px), UnsupportedFile},
        {"NoHeaderEnd", "d.hdr", {'#', '?', 'R', '\n', 'A', '=', '1'}, ReadFailed},
        {"NoSizeLine", "e.hdr", radianceFile("", "", {}), InvalidSize},
        {"NegativeSize", "f.hdr", radianceFile("", "-Y -1 +X 1", px), InvalidSize},
        {"AbsurdSize", "g.hdr", radianceFile("", "-Y 100000000 +X 100000000", px), InvalidSize},
        {"TooManyPixels", "h.hdr", radianceFile("", "-Y 100000 +X 100000", px), InvalidSize},
        {"SameAxisTwice", "i.hdr", radianceFile("", "-Y 1 +Y 1", px), InvalidSize},
        {"Truncated", "j.hdr", radianceFile("", "-Y 2 +X 2", concat({px, px, px})), ReadFailed},
        {"FewerBytesThanScanlines", "k.hdr", radianceFile("", "-Y 60000 +X 2", px), ReadFailed},
        {"RunPastTheLine", "l.hdr", radianceFile("", "-Y 1 +X 8", rleRunOver), ReadFailed},
        {"RunOfZero", "m.hdr", radianceFile("", "-Y 1 +X 8", rleZero), ReadFailed},
        {"LineWidthMismatch", "n.hdr", radianceFile("", "-Y 1 +X 8", rleWidth), ReadFailed},
        {"RepeatWithNothingBefore", "o.hdr", radianceFile("", "-Y 1 +X 2", concat({{1, 1, 1, 1}, px})), ReadFailed},
        {"OldRunTooLong", "p.hdr", radianceFile("", "-Y 1 +X 3", concat({px, {1, 1, 1, 5}})), ReadFailed},
        {"EmptyExr", "q.exr", {}, UnsupportedFile},
        {"RandomBytesExr", "r.exr", random, UnsupportedFile},
        {"ExrMagicThenJunk", "s.exr", concat({{0x76, 0x2f, 0x31, 0x01}, random}), ReadFailed},
    };
}

TEST(HdrBadInput, GivesTheReadersFailureCodes) {
    vxtest::TempDir dir;
    for (const BadFile& b : badFiles()) {
        const std::string path = dir / b.file;
        iofix::writeFile(path, b.bytes);
        const ImageReaderResult r = openQuietly(path);
        EXPECT_EQ(r.error, b.code) << b.name;
        EXPECT_FALSE(r.image) << b.name;
        if (b.code == ReadFailed) continue;  // a sound header still tells the size
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // With an unusable signature or size line, the query must answer with the default Size
        // instead of passing on numbers from the header.
        EXPECT_EQ(ImageReader::instance()->getImageSize(path), Size()) << b.name;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
}

TEST(HdrBadInput, TruncatedRealFilesFailCleanly) {
    VX_REQUIRE_TESTDATA(hdr, "hdr-images/radiance/Bottles_Small.hdr");
    VX_REQUIRE_TESTDATA(exr, "hdr-images/openexr/colourhdri_IMG_2601_Blend.exr");
    vxtest::TempDir dir;
    for (const std::string& source : {hdr.string(), exr.string()}) {
        const std::vector<uint8_t> bytes = iofix::readFile(source);
        // The cuts leave 200 bytes, half the file, and all but the last byte. The last one is the
        // strictest: a picture missing a single byte must be reported as failed, not returned
        // partly filled.
        for (const size_t keep : {size_t(200), bytes.size() / 2, bytes.size() - 1}) {
            // The last four characters are the extension, kept so that the cut file is still
            // presented as its own format.
            const std::string path = dir / ("cut" + std::to_string(keep) + source.substr(source.size() - 4));
            iofix::writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(keep)));
            const ImageReaderResult r = openQuietly(path);
            EXPECT_EQ(r.error, ReadFailed) << source << " cut at " << keep;
            EXPECT_FALSE(r.image);
        }
    }
}

// The file keeps its .hdr name, so this shows that the extension alone is not enough for a picture
// to be accepted.
TEST(HdrBadInput, RadianceWithoutSignatureIsNotTaken) {
    // The same picture as kimg_rgb.hdr with its "#?" line blanked out.
    VX_REQUIRE_TESTDATA(path, "hdr-images/radiance/kimg_fake_earth.hdr");
    EXPECT_EQ(openQuietly(path).error, UnsupportedFile);
}

// ---- OpenEXR windows and channels -------------------------------------------------------------

TEST(OpenExrWindows, DisplayWindowIsThePictureAndOutsideTheDataIsBlack) {
    vxtest::TempDir dir;
    const std::string path = dir / "window.exr";
    // Display 0..5 x 0..3; data 3..7 x -1..1, so columns 3..5 of rows 0..1 hold data.
    const Imath::Box2i display({0, 0}, {5, 3}), data({3, -1}, {7, 1});
    // Both corners of a Box2i are inclusive, so columns 3..7 make 5 and rows -1..1 make 3.
    const int dw = 5, dh = 3;
    std::vector<Imf::Rgba> px(size_t(dw) * dh);
    // The values encode absolute positions, red as column + 10 and green as row + 2. A picture
    // shifted by one pixel would therefore show up in the comparison.
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) px[size_t(y) * dw + x] = Imf::Rgba(float(x + 3) + 10.0f, float(y - 1) + 2.0f, 0.5f);
    {
        // The surrounding block closes the file through the destructor before it is read back.
        Imf::RgbaOutputFile out(path.c_str(), Imf::Header(display, data), Imf::WRITE_RGB);
        // OpenEXR addresses the buffer by absolute coordinates as base + x + y * dw. For the first
        // data pixel (3, -1) this base gives px.data() - 3 + 5 + 3 - 5, which is the start of the
        // vector.
        out.setFrameBuffer(px.data() - 3 - ptrdiff_t(-1) * dw, 1, dw);
        out.writePixels(dh);
    }
    ImageDataPtr img;
    ASSERT_EQ(readOpenExr(path, img), NoError);
    ASSERT_EQ(img->size(), Size(6, 4));
    EXPECT_EQ(highDynamicRangeSize(path), Size(6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const PixelRGB<float> p = img->at(x, y);
            // The overlap of the two windows. Pixel (3, 0) must read red 13 and green 2, while
            // data columns 6 and 7 and row -1 fall outside the display and are dropped.
            if (x >= 3 && y <= 1) {
                EXPECT_FLOAT_EQ(p.r, float(x) + 10.0f);
                EXPECT_FLOAT_EQ(p.g, float(y) + 2.0f);
            } else {
                EXPECT_EQ(p.r + p.g + p.b, 0.0f) << x << "," << y;
            }
        }
}

TEST(OpenExrWindows, LuminanceOnlyIsGrey) {
    vxtest::TempDir dir;
    const std::string path = dir / "grey.exr";
    // Luminance weights add up to 1, so equal channels give a luminance of 2.5 too, a value above
    // 1 that would also reveal clipping.
    std::vector<Imf::Rgba> px(4, Imf::Rgba(2.5f, 2.5f, 2.5f));
    {
        Imf::RgbaOutputFile out(path.c_str(), 2, 2, Imf::WRITE_Y);
        out.setFrameBuffer(px.data(), 1, 2);
        out.writePixels(2);
    }
    ImageDataPtr img;
    ASSERT_EQ(readOpenExr(path, img), NoError);
    const PixelRGB<float> p = img->at(1, 1);
    EXPECT_NEAR(p.r, 2.5f, 1e-2f);
    EXPECT_NEAR(p.g, p.r, 1e-3f);
    EXPECT_NEAR(p.b, p.r, 1e-3f);
}

TEST(OpenExrWindows, EveryCompressionAndTilesRead) {
    struct Case {
        Imf::Compression compression;
        bool tiled;
        float rel;  // the lossy ones on a smooth ramp
    };
    const Case cases[] = {{Imf::NO_COMPRESSION, false, 1e-3f},   {Imf::RLE_COMPRESSION, false, 1e-3f},
                          {Imf::ZIPS_COMPRESSION, false, 1e-3f}, {Imf::ZIP_COMPRESSION, true, 1e-3f},
                          {Imf::PIZ_COMPRESSION, true, 1e-3f},   {Imf::PXR24_COMPRESSION, false, 1e-3f},
                          {Imf::B44_COMPRESSION, false, 0.02f},  {Imf::B44A_COMPRESSION, false, 0.02f},
                          {Imf::DWAA_COMPRESSION, false, 0.05f}, {Imf::DWAB_COMPRESSION, false, 0.05f}};
    vxtest::TempDir dir;
    // Neither side is a multiple of the 16-pixel tile, so the tiled cases get 3 x 3 tiles with
    // partial ones at the right and bottom edges.
    const int w = 40, h = 36;
    std::vector<Imf::Rgba> px(size_t(w) * h);
    // Red rises from 8 to 17.75 across and green from 0.5 to 4.875 down. These steps are exact in
    // half floats, so the lossless cases lose nothing to rounding.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = Imf::Rgba(8.0f + x * 0.25f, 0.5f + y * 0.125f, 3.0f);
    for (const Case& c : cases) {
        const std::string path = dir / ("c" + std::to_string(int(c.compression)) + (c.tiled ? "t" : "") + ".exr");
        Imf::Header header(w, h);
        header.compression() = c.compression;
        if (c.tiled) {
            Imf::TiledRgbaOutputFile out(path.c_str(), header, Imf::WRITE_RGB, 16, 16, Imf::ONE_LEVEL);
            out.setFrameBuffer(px.data(), 1, w);
            // The tile ranges are inclusive, hence the - 1: here 0..2 in both directions.
            out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
        } else {
            Imf::RgbaOutputFile out(path.c_str(), header, Imf::WRITE_RGB);
            out.setFrameBuffer(px.data(), 1, w);
            out.writePixels(h);
        }
        ImageDataPtr img;
        ASSERT_EQ(readOpenExr(path, img), NoError) << path;
        // Both extreme corners and one inner pixel. (17, 20) lies in the second tile of the second
        // tile row, where red is 12.25 and green 3.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{17, 20}}) {
            const Imf::Rgba& want = px[size_t(y) * w + x];
            SCOPED_TRACE(path + " at " + std::to_string(x) + "," + std::to_string(y));
            expectNearRelative(img->at(x, y), {float(want.r), float(want.g), float(want.b)}, c.rel);
        }
    }
}

// ---- Orientation ------------------------------------------------------------------------------

TEST(OrientedCopy, MovesCornersWhereTheOrientationSays) {
    // Source 3 x 2; where source pixels (0, 0) and (1, 0) land, from the EXIF definitions.
    struct Case {
        int orientation;
        Size size;
        Point first, second;
    };
    // Orientations 5 to 8 exchange the sides, so 3 x 2 becomes 2 x 3. Orientation 6 is a clockwise
    // quarter turn: the top-left pixel lands at the top right, (1, 0), and its right neighbour
    // below it, (1, 1).
    const Case cases[] = {{1, {3, 2}, {0, 0}, {1, 0}}, {2, {3, 2}, {2, 0}, {1, 0}}, {3, {3, 2}, {2, 1}, {1, 1}},
                          {4, {3, 2}, {0, 1}, {1, 1}}, {5, {2, 3}, {0, 0}, {0, 1}}, {6, {2, 3}, {1, 0}, {1, 1}},
                          {7, {2, 3}, {1, 2}, {1, 1}}, {8, {2, 3}, {0, 2}, {0, 1}}};
    // Two marked pixels are needed because one corner is ambiguous: orientations 1 and 5 both
    // leave (0, 0) in place, and they differ in where (1, 0) goes.
    ImageData src(Size(3, 2), PixelRGB<float>{0, 0, 0}, ImageDataColorProfileType_LinearSRGB);
    src.at(0, 0) = {1, 0, 0};
    src.at(1, 0) = {0, 1, 0};
    for (const Case& c : cases) {
        const ImageDataPtr out = orientedCopy(src, c.orientation);
        ASSERT_EQ(out->size(), c.size) << c.orientation;
        EXPECT_EQ(out->at(c.first.x, c.first.y).r, 1.0f) << c.orientation;
        EXPECT_EQ(out->at(c.second.x, c.second.y).g, 1.0f) << c.orientation;
    }
}

// ---- exiv2's own messages ---------------------------------------------------------------------

TEST(Exiv2Messages, DamagedXmpDoesNotReachTheConsole) {
    vxtest::TempDir dir;
    const std::string path = dir / "badxmp.jpg";
    std::vector<uint8_t> jpeg = iofix::encodeJpeg(8, 8);
    // The zero byte ends the identifier of an XMP segment. It is added as a character because a
    // string literal would be cut off at it. The packet itself stops inside a tag, which makes it
    // unparsable.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta><rdf:RDF><broken";
    // A JPEG segment length counts its own two bytes but not the marker: 56 bytes of content give
    // 58, stored high byte first.
    const size_t length = xmp.size() + 2;
    std::vector<uint8_t> app1 = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length & 0xFF)};
    app1.insert(app1.end(), xmp.begin(), xmp.end());
    // Offset 2 is just behind the start-of-image marker, which has to stay first in the file.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    iofix::writeFile(path, jpeg);
    testing::internal::CaptureStderr();
    createImageMetadata(path);
    const std::string err = testing::internal::GetCapturedStderr();
    // Looks for the word alone, so unrelated output on stderr does not fail the test.
    EXPECT_EQ(err.find("XMP"), std::string::npos) << err;
}
