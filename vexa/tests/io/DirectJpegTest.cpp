// JPEGs read straight through libjpeg must give exactly the picture the ImageMagick road gives.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <vexa/io/DirectJpeg.h>
#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/image/model/ImageReaderTypes.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// One piece of an ICC profile as a JPEG carries it. The sequence counts from 1 and total is the
// number of pieces in the whole profile. The order in the vector becomes the order in the file,
// whatever the sequence numbers say.
struct Chunk {
    int sequence, total;
    std::vector<uint8_t> bytes;
};

// A JPEG with libjpeg's default 2x2 chroma subsampling and the given APP2 ICC chunks.
std::vector<uint8_t> encodeSubsampled(int w, int h, const std::vector<Chunk>& icc = {}) {
    std::vector<std::vector<uint8_t>> markers;
    for (const Chunk& k : icc) {
        std::vector<uint8_t> m(14);
        // Twelve bytes take in the eleven letters and the terminating zero, which the ICC marker
        // layout requires. The sequence and total follow in one byte each, completing the 14-byte
        // header.
        std::memcpy(m.data(), "ICC_PROFILE", 12);
        m[12] = uint8_t(k.sequence);
        m[13] = uint8_t(k.total);
        m.insert(m.end(), k.bytes.begin(), k.bytes.end());
        markers.push_back(std::move(m));
    }
    return iofix::encodeJpegWith(w, h, 3, 80, false, markers, [h](int x, int y, uint8_t* p) {
        p[0] = uint8_t((x * 7 + y * 3) & 255);
        p[1] = uint8_t((x * x + y) & 255);
        // Runs from 0 on the first row to 255 on the last, so h must be at least 2 to keep the
        // divisor from being zero.
        p[2] = uint8_t(y * 255 / (h - 1));
    });
}

std::vector<Chunk> split(const std::vector<uint8_t>& profile, size_t piece) {
    std::vector<Chunk> chunks;
    // Rounds up, so a short remainder gets its own chunk: 70000 bytes in pieces of 60000 give
    // (70000 + 59999) / 60000 = 2 chunks, the second holding 10000 bytes. An empty profile gives
    // none. With its 14-byte header a 60000-byte piece still fits a JPEG segment, whose 16-bit
    // length ends at 65535.
    const int total = int((profile.size() + piece - 1) / piece);
    for (int i = 0; i < total; ++i) {
        const size_t from = size_t(i) * piece, to = std::min(profile.size(), from + piece);
        chunks.push_back({i + 1, total, std::vector<uint8_t>(profile.begin() + long(from), profile.begin() + long(to))});
    }
    return chunks;
}

// Opens the file with the direct road switched on or off and returns the full picture, or null
// when the open fails. The switch is not tied to this reader, so it is turned on again straight
// after the open, before the result is looked at. Switching it on does not prove the direct road
// was taken, because files it declines go to ImageMagick.
ImageDataPtr open(const std::string& path, bool direct, int* code = nullptr,
                  ImageReaderOpenFlag flags = ImageReaderOpenFlag_None) {
    setDirectJpegDecoding(direct);
    ImageMagickReader reader;
    const int rc = reader.openImage(path, Size(), flags);
    setDirectJpegDecoding(true);
    if (code) *code = rc;
    return rc == NoError ? reader.getOpenedImage()->imageData(Size(), Rect(), false) : nullptr;
}

void expectBothRoadsAgree(const std::string& path) {
    const ImageDataPtr magick = open(path, false);
    const ImageDataPtr direct = open(path, true);
    ASSERT_TRUE(magick);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->size(), magick->size());
    EXPECT_EQ(direct->colorProfileType(), magick->colorProfileType());
    // Equal areas are a precondition of the memcmp below, which takes its length from the direct
    // picture alone. Comparing bytes is stricter than comparing floats with ==, since 0.0 and -0.0
    // would count as different.
    ASSERT_EQ(direct->area(), magick->area());
    EXPECT_EQ(std::memcmp(direct->data(), magick->data(), size_t(direct->area()) * sizeof(PixelRGB<float>)), 0);
}

// Calls the direct decoder without the reader around it, so that NotHandled shows up as an outcome
// instead of being covered by the ImageMagick fallback. The decoded picture is dropped.
DirectJpegOutcome decode(const std::string& path) {
    ImageDataPtr picture;
    return decodeJpegDirectly(path, ImageDataColorProfileType_sRGB, picture);
}

}  // namespace

// The name becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits or underscores. The orientation is the EXIF value from 1 to 8.
struct AgreeCase {
    const char* name;
    int orientation;
    int icc;  // 0 none, 1 a usable wide-gamut profile, 2 an unusable one over two chunks
};

// The eight orientations run without a profile, then the two profile cases run upright, so a
// failure points to either the turning or the colour handling.
const AgreeCase kAgreeCases[] = {
    {"Plain", 1, 0},          {"MirroredHorizontally", 2, 0}, {"Turned180", 3, 0},
    {"MirroredVertically", 4, 0}, {"Transposed", 5, 0},      {"TurnedClockwise", 6, 0},
    {"Transversed", 7, 0},    {"TurnedCounterClockwise", 8, 0}, {"WideGamutProfile", 1, 1},
    {"UnusableProfileInTwoChunks", 1, 2},
};

class DirectJpegAgrees : public ::testing::TestWithParam<AgreeCase> {};

TEST_P(DirectJpegAgrees, WithTheImageMagickRoadBitForBit) {
    const AgreeCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = dir / "frame.jpg";
    std::vector<Chunk> icc;
    if (c.icc == 1) icc = split(builtinProfile(ImageDataColorProfileType_KelvraRGB), 60000);
    if (c.icc == 2) icc = split(std::vector<uint8_t>(70000, 0x5a), 60000);
    // 150 rows cross the decoder's bands; odd sides exercise the subsampled edges.
    iofix::writeFile(path, encodeSubsampled(203, 150, icc));
    // The tag is added to the finished file. Orientation 1 writes no tag, so the upright cases
    // also cover a file without one.
    if (c.orientation != 1) iofix::setExif(path, {{"Exif.Image.Orientation", std::to_string(c.orientation)}});
    // Must come first: if the decoder declined the file, both opens below would go through
    // ImageMagick and agree without testing anything.
    ASSERT_EQ(decode(path), DirectJpegOutcome::Decoded);
    expectBothRoadsAgree(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectJpegAgrees, ::testing::ValuesIn(kAgreeCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DirectJpeg, LeavesWhatImageMagickMayReadDifferentlyToIt) {
    vxtest::TempDir dir;
    const std::string grey = dir / "grey.jpg", cmyk = dir / "cmyk.jpg", cut = dir / "cut.jpg",
                      shuffled = dir / "shuffled.jpg", png = dir / "png.jpg";
    const uint8_t ink[4] = {10, 200, 30, 0};
    iofix::writeFile(grey, iofix::encodeJpeg(40, 30, iofix::JpegKind::Grey));
    iofix::writeFile(cmyk, iofix::encodeJpeg(40, 30, iofix::JpegKind::Cmyk, ink));
    std::vector<uint8_t> bytes = encodeSubsampled(203, 150);
    bytes.resize(bytes.size() / 2);
    iofix::writeFile(cut, bytes);
    std::vector<Chunk> chunks = split(std::vector<uint8_t>(70000, 1), 60000);
    // Puts chunk 2 of 2 ahead of chunk 1 of 2 in the file, while each keeps its own sequence
    // number.
    std::swap(chunks[0], chunks[1]);
    iofix::writeFile(shuffled, encodeSubsampled(32, 32, chunks));
    // The PNG signature under a .jpg name, so the content contradicts the extension.
    iofix::writeFile(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    for (const std::string& p : {grey, cmyk, cut, shuffled, png}) EXPECT_EQ(decode(p), DirectJpegOutcome::NotHandled) << p;
    // The cut file still opens through ImageMagick with its missing part filled in.
    int code = -1;
    EXPECT_TRUE(open(cut, true, &code));
    EXPECT_EQ(code, NoError);
}

TEST(DirectJpeg, RefusesAHeaderOverThePixelBudget) {
    vxtest::TempDir dir;
    const std::string path = dir / "big.jpg";
    iofix::writeFile(path, encodeSubsampled(203, 150));
    // The picture has 203 * 150 = 30450 pixels and the budget is 30449, so it is over by a single
    // pixel.
    setPixelBudget(203 * 150 - 1);
    int code = -1;
    const ImageDataPtr data = open(path, true, &code);
    // Reset before the checks, because the budget outlives this test and later ones open pictures
    // of the same size.
    setPixelBudget(0);
    EXPECT_FALSE(data);
    EXPECT_EQ(code, InvalidSize);
}

// Holds photographs to the same bit-for-bit comparison as the synthetic frames.
TEST(RealPhotos, BracketFramesReadTheSameThroughEitherRoad) {
    VX_REQUIRE_TESTDATA(stlouis, "brackets-stlouis-arch/2_StLouisArchMultExpEV+1.18.jpeg");
    expectBothRoadsAgree(stlouis);
    VX_REQUIRE_TESTDATA(people, "brackets-ghost-people/IMG_0960.JPG");
    expectBothRoadsAgree(people);
}

TEST(DirectJpeg, TheBracketFlagConvertsThroughTheTablesAndLeavesTabledProfilesAlone) {
    // The flag's picture is Little CMS's float conversion of the decoded codes, close to the
    // plain open's 16-bit one but not the same; an RGB profile read through a table (its A2B0
    // tag) keeps the 16-bit conversion.
    vxtest::TempDir dir;
    const std::string plain = dir / "plain.jpg", tabled = dir / "tabled.jpg";
    iofix::writeFile(plain, encodeSubsampled(203, 150));
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    // The three entries of curves point to this one curve, so it is freed once. The profile holds
    // its own copy by now.
    cmsFreeToneCurve(gamma);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    // Null curves make an identity stage, so the table changes no values; what matters is that it
    // exists, because Little CMS prefers it to the matrix and curves. The pipeline takes ownership
    // of the stage.
    ASSERT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)));
    ASSERT_TRUE(cmsWriteTag(h, cmsSigAToB0Tag, lut));
    cmsPipelineFree(lut);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size needed; the second fills the buffer.
    ASSERT_TRUE(cmsSaveProfileToMem(h, nullptr, &size));
    std::vector<uint8_t> profile(size);
    ASSERT_TRUE(cmsSaveProfileToMem(h, profile.data(), &size));
    cmsCloseProfile(h);
    iofix::writeFile(tabled, encodeSubsampled(203, 150, split(profile, 60000)));
    for (const std::string& path : {plain, tabled}) {
        const ImageDataPtr flagged = open(path, true, nullptr, ImageReaderOpenFlag_EightBitTables);
        const ImageDataPtr unflagged = open(path, true);
        ASSERT_TRUE(flagged && unflagged) << path;
        ASSERT_EQ(flagged->size(), unflagged->size());
        const size_t bytes = size_t(flagged->area()) * sizeof(PixelRGB<float>);
        // Walks the pixels as one run of floats, which relies on r coming first and on three
        // floats per pixel without padding.
        const float* a = &flagged->data()->r;
        const float* b = &unflagged->data()->r;
        float worst = 0;
        for (size_t i = 0; i < size_t(flagged->area()) * 3; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
        // The plain file must differ somewhere, which proves the flag had an effect, yet by less
        // than 0.003, under one eight-bit step of 1/255 or about 0.0039. The tabled file must
        // match to the bit.
        if (path == plain) {
            EXPECT_NE(std::memcmp(a, b, bytes), 0);
            EXPECT_LT(worst, 3e-3f);
        } else {
            EXPECT_EQ(std::memcmp(a, b, bytes), 0) << path;
        }
        // Kept in its codes, the picture gives the flag's floats; the tabled profile keeps floats.
        ImageMagickReader reader;
        ASSERT_EQ(reader.openImage(path, Size(), ImageReaderOpenFlag_EightBitTables | ImageReaderOpenFlag_EightBitCodes),
                  NoError);
        const std::shared_ptr<EightBitPicture> codes = reader.getOpenedCodes();
        EXPECT_EQ(bool(codes), path == plain) << path;
        if (codes) {
            EXPECT_EQ(std::memcmp(codes->toFloat()->data(), a, bytes), 0);
        } else {
            // Without codes the reader must still hand out the picture as floats.
            EXPECT_EQ(reader.getOpenedImage()->imageData(Size(), Rect(), false)->size(), flagged->size());
        }
    }
}

TEST(DirectJpeg, TheReaderKeepsCodesOnlyForAFullSizeReadWithoutTheAberrationCorrection) {
    vxtest::TempDir dir;
    const std::string path = dir / "frame.jpg";
    iofix::writeFile(path, encodeSubsampled(203, 150));
    const ImageReaderOpenFlag codes = ImageReaderOpenFlag_EightBitTables | ImageReaderOpenFlag_EightBitCodes;
    const ImageReaderResult full = ImageReader::instance()->open(path, Size(), codes, nullptr);
    ASSERT_EQ(full.error, NoError);
    // The codes come in addition to the ordinary image, which still carries the metadata.
    ASSERT_TRUE(full.eightBit && full.image);
    EXPECT_EQ(full.eightBit->size(), Size(203, 150));
    EXPECT_TRUE(full.image->imageSource()->metadata());
    // A height of -1 leaves the height to the aspect ratio: 150 * 100 / 203 is 73.9, cut to 73.
    // The codes are not kept for a resized picture even though both flags ask for them.
    const ImageReaderResult sized = ImageReader::instance()->open(path, Size(100, -1), codes, nullptr);
    ASSERT_EQ(sized.error, NoError);
    EXPECT_FALSE(sized.eightBit);
    EXPECT_EQ(sized.image->size(), Size(100, 73));
    const ImageReaderResult corrected =
        ImageReader::instance()->open(path, Size(), codes | ImageReaderOpenFlag_ChromaticAberration, nullptr);
    ASSERT_EQ(corrected.error, NoError);
    EXPECT_FALSE(corrected.eightBit);
    // The correction costs the codes but leaves the size unchanged.
    EXPECT_EQ(corrected.image->size(), Size(203, 150));
}
