/*
 * Checks the thumbnail roads of ImageReader, the writing of HDR and exported pictures, and the
 * cutting of a picture into tiles. The tests mainly build a small picture with known pixels, pass
 * it through a file in a TempDir or through NpTileImage, and compare size, colour profile and
 * values with what was put in. The written files are read back with OpenEXR, with Magick++ or byte
 * by byte, so a writer is not judged by its own reader. Tests of the quick thumbnail road count a
 * null result as a proper answer: it tells the caller to open the image instead.
 */
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <ImfRgbaFile.h>
#include <ImfArray.h>
#include <Magick++.h>

#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/NpTileImage.h>
#include <vexa/io/ThumbnailReader.h>
#include <vexa/image/VexaException.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// One JPEG and the thumbnail it must give. The name becomes part of the test's name.
struct ThumbCase {
    const char* name;
    // The size as stored in the file, before the orientation is applied; orientations 6 and 7 swap
    // the two sides.
    int w, h, orientation;
    // In asked, {-1, -1} takes the default longest side of 512, {256, -1} sets that side to 256,
    // and {0, 0} keeps the stored size. The expected size is the upright one.
    Size asked, expected;
};

// Sides are rounded down: 800 * 512 / 1200 = 341.3 gives 341, and 800 * 256 / 1200 = 170.7 gives
// 170. In the turned cases the limit holds for the height, which is the longer side once the
// picture is upright.
const ThumbCase kThumbCases[] = {
    {"DefaultLongestSide512", 1200, 800, 1, {-1, -1}, {512, 341}},
    {"TurnedBySix", 1200, 800, 6, {-1, -1}, {341, 512}},
    {"MirroredTurnBySeven", 1200, 800, 7, {256, -1}, {170, 256}},
    {"StoredSize", 300, 200, 1, {0, 0}, {300, 200}},
    {"NeverEnlarged", 300, 200, 1, {512, -1}, {300, 200}},
};

class JpegThumbnail : public ::testing::TestWithParam<ThumbCase> {};

// Encodes a JPEG, adds the orientation through Exif, and asks only the quick road, so a null here
// means that the JPEG was not served without a full open.
TEST_P(JpegThumbnail, ReducedUprightAndSized) {
    const ThumbCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = dir / "t.jpg";
    iofix::writeFile(path, iofix::encodeJpeg(c.w, c.h));
    // Orientation 1 is not written, so the upright cases run without a tag from setExif.
    if (c.orientation != 1) iofix::setExif(path, {{"Exif.Image.Orientation", std::to_string(c.orientation)}});
    ImageMetadataPtr meta;
    const ImageDataPtr thumb = ImageReader::instance()->getThumbnailQuickly(path, c.asked, &meta, nullptr);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), c.expected);
    EXPECT_EQ(thumb->colorProfileType(), ImageDataColorProfileType_sRGB);
    ASSERT_TRUE(meta);
    // The size alone cannot tell a turn to the right from one to the left, as both give 341 x 512.
    // The red ramp can.
    if (c.orientation == 6) {
        // Red grew to the right in the file and grows downwards once upright.
        EXPECT_LT(thumb->at(thumb->width() / 2, 2).r + 0.5f, thumb->at(thumb->width() / 2, thumb->height() - 3).r);
    }
}

// The generator turns the case's name into the test's suffix; gtest needs these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, JpegThumbnail, ::testing::ValuesIn(kThumbCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The quick road answers null for a PNG, while getThumbnail goes on to open the image and so still
// delivers picture and metadata.
TEST(Thumbnail, NonJpegFallsBackToOpeningTheImage) {
    vxtest::TempDir dir;
    const std::string png = dir / "p.png";
    Magick::Image img(Magick::Geometry(300, 200), Magick::Color("orange"));
    img.write(png);
    ImageReader* reader = ImageReader::instance();
    EXPECT_FALSE(reader->getThumbnailQuickly(png, Size(100, -1), nullptr, nullptr));
    ImageMetadataPtr meta;
    const ImageDataPtr thumb = reader->getThumbnail(png, 100, &meta, nullptr);
    ASSERT_TRUE(thumb);
    // 200 * 100 / 300 = 66.7 is rounded down to 66.
    EXPECT_EQ(thumb->size(), Size(100, 66));  // the open's rule: the width is 100
    EXPECT_TRUE(meta);
    // Started just before the failing call, so that the captured text holds nothing from the
    // successful open above.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader->getThumbnail(dir / "none.png", 100, nullptr, nullptr));
    // Reported once, by the open, naming the file.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("none.png"), std::string::npos) << said;
    // The first line break must be the last character, so there is exactly one line. On empty text
    // both sides would be npos and agree, which is why the name is looked for first.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    // The reader is a shared instance: its tasks are awaited here, while the TempDir still exists.
    reader->waitForAllTasks();
}

// Size(0, 0) yields the embedded preview as stored, 160 x 120. Asked for 512, the quick road
// returns null, as it neither enlarges the preview nor hands out one that is too small.
TEST(Thumbnail, RawPreviewTooSmallFallsToTheHardWay) {
    VX_REQUIRE_TESTDATA(path, "raw-real/nikon-d1.nef");
    ImageReader* reader = ImageReader::instance();
    const ImageDataPtr stored = reader->getThumbnailQuickly(path.string(), Size(0, 0), nullptr, nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), Size(160, 120));
    EXPECT_FALSE(reader->getThumbnailQuickly(path.string(), Size(512, -1), nullptr, nullptr));
    EXPECT_EQ(reader->getColorDepth(path.string()), 16);
}

TEST(Thumbnail, RawPreviewOrNothing) {
    // The text file only serves to find the folder of the raws; missing.nef is then a path in it.
    VX_REQUIRE_TESTDATA(path, "raw/SOURCE.md");
    // A cancelled raw read never opens the file.
    const auto raw = path.parent_path() / "missing.nef";
    RawThumbnailReader reader(raw.string(), Size(64, -1));
    auto cancel = std::make_shared<bool>(true);
    // The flag is shared with the reader and already true before process() starts.
    reader.setCancelFlag(cancel);
    EXPECT_FALSE(reader.process());
    // A file LibRaw rejects gives no quick thumbnail.
    vxtest::TempDir dir;
    // The name says raw but the content is 2048 equal bytes, so the refusal has to come from the
    // content.
    iofix::writeFile(dir / "junk.cr2", std::vector<uint8_t>(2048, 3));
    EXPECT_FALSE(ImageReader::instance()->getThumbnailQuickly(dir / "junk.cr2", Size(64, -1), nullptr, nullptr));
}

// ---- HDR writing ----------------------------------------------------------------------------

TEST(HdrWriting, ExrKeepsValuesAboveOneAsLinear) {
    vxtest::TempDir dir;
    // The extension in capitals must select EXR too; the OpenEXR reader below would throw on
    // another format.
    const std::string path = dir / "merged.EXR";
    auto img = std::make_shared<ImageData>(Size(4, 2), PixelRGB<float>{4.0f, 0.5f, 0.0f},
                                           ImageDataColorProfileType_LinearSRGB);
    ASSERT_TRUE(ImageReader::instance()->writeHDRImage(img, path));
    Imf::RgbaInputFile in(path.c_str());
    const auto box = in.dataWindow();
    ASSERT_EQ(box.max.x - box.min.x + 1, 4);
    Imf::Array2D<Imf::Rgba> px(2, 4);
    // The strides count pixels: 1 to the next column, 4 to the next row, matching the array of 2
    // rows by 4 columns. The base pointer stands for pixel (0, 0).
    in.setFrameBuffer(&px[0][0], 1, 4);
    in.readPixels(box.min.y, box.max.y);
    // The last pixel of the last row is read, so a short or shifted write shows. Both 4.0 and 0.5
    // are exact in half floats.
    EXPECT_NEAR(float(px[1][3].r), 4.0f, 1e-3);
    EXPECT_NEAR(float(px[1][3].g), 0.5f, 1e-3);
}

TEST(HdrWriting, RadianceKeepsValuesAboveOne) {
    vxtest::TempDir dir;
    const std::string path = dir / "merged.hdr";
    auto img = std::make_shared<ImageData>(Size(3, 2), PixelRGB<float>{2.0f, 1.0f, 0.25f},
                                           ImageDataColorProfileType_LinearSRGB);
    ASSERT_TRUE(ImageReader::instance()->writeHDRImage(img, path));
    const auto bytes = iofix::readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    // The resolution line, height first, ends the header; it is 10 characters long with its line
    // break, and the pixels start right behind it.
    const size_t header = text.find("-Y 2 +X 3\n");
    ASSERT_NE(header, std::string::npos);
    const uint8_t* p = bytes.data() + header + 10;
    // RGBE keeps three mantissas and one exponent offset by 128, and 8 more for the mantissa bits
    // makes 136. For 2.0 the exponent byte is 130, the scale 1/64 and the mantissa 128: 128.5 / 64
    // = 2.008. Blue is 16.5 / 64 = 0.258, also within 0.02.
    const float scale = std::ldexp(1.0f, int(p[3]) - 136);
    EXPECT_NEAR((p[0] + 0.5f) * scale, 2.0f, 0.02f);
    EXPECT_NEAR((p[2] + 0.5f) * scale, 0.25f, 0.02f);
}

// The source PNG is written without a profile, so there is none to keep; the export must then
// embed the profile of the working space and leave the pixel values as they are.
TEST(ExportProfile, KeepSourceWithoutProfileAttachesTheWorkingSpace) {
    vxtest::TempDir dir;
    const std::string source = dir / "src.png";
    Magick::Image(Magick::Geometry(4, 4), Magick::Color("white")).write(source);
    auto img = std::make_shared<ImageData>(Size(4, 4), PixelRGB<float>{0.2f, 0.4f, 0.6f},
                                           ImageDataColorProfileType_KelvraRGB);
    auto params = std::make_shared<ExportParameters>();
    params->outputPath = dir / "out.tif";
    params->sourcePath = source;
    params->keepSourceProfile = true;
    params->bitDepth = 16;
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(img, params));
    Magick::Image back(params->outputPath);
    EXPECT_GT(back.iccColorProfile().length(), 0u);
    std::vector<uint16_t> px(3);
    // Exports one pixel as three 16-bit values, which is just what px has room for.
    back.write(0, 0, 1, 1, "RGB", Magick::ShortPixel, px.data());
    EXPECT_NEAR(px[0] / 65535.0, 0.2, 2e-3);  // converted into KelvraRGB: unchanged
    EXPECT_NEAR(px[2] / 65535.0, 0.6, 2e-3);

    // The same parameters serve a second export, now to a chosen profile; sourcePath stays set
    // from the first.
    params->keepSourceProfile = false;
    params->colorProfile = ImageDataColorProfileType_sRGB;
    params->outputPath = dir / "srgb.jpg";
    params->fileType = 1;
    params->quality = 95;
    params->bitDepth = 8;
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(img, params));
    Magick::Image jpg(params->outputPath);
    EXPECT_EQ(jpg.quality(), 95u);
    EXPECT_GT(jpg.iccColorProfile().length(), 0u);
}

// ---- tiled images ---------------------------------------------------------------------------

struct TileCase {
    // The picture's size and the tile grid it must give.
    const char* name;
    int w, h;
    uint64_t columns, rows;
};

// Tiles are 256 pixels wide and high, and a started tile counts as a whole one: 257 gives 2
// columns, 600 gives 3, and 300 gives 2 rows.
const TileCase kTileCases[] = {
    {"OneTile", 256, 256, 1, 1},
    {"OnePixelOver", 257, 1, 2, 1},
    {"Grid", 600, 300, 3, 2},
};

class TiledImage : public ::testing::TestWithParam<TileCase> {};

TEST_P(TiledImage, CopyGivesThePictureBack) {
    const TileCase& c = GetParam();
    auto img = std::make_shared<ImageData>(Size(c.w, c.h), ImageDataColorProfileType_ProPhoto);
    // The pattern gives every pixel its own value, so tiles that are swapped, turned or shifted
    // cannot compare equal.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) img->at(x, y) = {float(x), float(y), float(x ^ y)};
    NpTileImage tiles(img);
    EXPECT_EQ(tiles.tileColumns(), c.columns);
    EXPECT_EQ(tiles.tileRows(), c.rows);
    const auto back = tiles.copy();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->colorProfileType(), ImageDataColorProfileType_ProPhoto);
    ASSERT_EQ(back->size(), img->size());
    // Compares bit for bit; the sizes are asserted first, since a smaller copy would be read past
    // its end.
    EXPECT_EQ(0, std::memcmp(back->data(), img->data(), size_t(img->sizeInBytes())));
    // A tile made again from changed pixels replaces the old one.
    img->at(c.w - 1, c.h - 1) = {-1, -1, -1};
    // Tile indices start at 0, so this is the tile with the last pixel. The value -1 does not
    // occur in the pattern and can only come from the new tile.
    tiles.initImageTile(img, c.columns - 1, c.rows - 1);
    EXPECT_EQ(tiles.copy()->at(c.w - 1, c.h - 1).r, -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiledImage, ::testing::ValuesIn(kTileCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The messages are compared as well as the type, hence try and catch; FAIL() ends the test if the
// constructor returns.
TEST(TiledImage, RefusesEmptyPictures) {
    try {
        NpTileImage t(nullptr);
        FAIL();
    } catch (const VexaException& e) {
        EXPECT_STREQ(e.what(), "[NpTileImage::NpTileImage] invalid argument");
    }
    try {
        NpTileImage t(std::make_shared<ImageData>(Size(0, 5), ImageDataColorProfileType_sRGB));
        FAIL();
    } catch (const VexaException& e) {
        EXPECT_STREQ(e.what(), "[NpTileImage::NpTileImage] invalid source size");
    }
    // The size is fixed by the constructor: a later initialize with a picture one pixel wider must
    // throw.
    auto img = std::make_shared<ImageData>(Size(10, 10), ImageDataColorProfileType_sRGB);
    NpTileImage t(img);
    EXPECT_THROW(t.initialize(std::make_shared<ImageData>(Size(11, 10), ImageDataColorProfileType_sRGB)),
                 VexaException);
}

}  // namespace
