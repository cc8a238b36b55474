/*
 * Checks ImageMagickReader end to end: scaling and turning on read, colour spaces, what the
 * writers store, error codes and metadata, and last several large pictures opened at once through
 * ImageReader. Apart from one sample photograph, the tests make their input files in a temporary
 * directory, open them, mostly through openData, and look at the pixels. The reader may hand
 * pixels back in a space other than the file's, so expected values go through expectedIn with the
 * profile the result reports. Tests of the exact stored numbers read the file with Magick++
 * directly, which leaves the reader's conversion out.
 */
#include <cmath>
#include <future>
#include <fstream>

#include <gtest/gtest.h>
#include <Magick++.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/color/ColorTransform.h>
#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/FileIdentity.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/utils/Settings/TuningTree.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// A value written in `from` as it must appear in a picture tagged `to`.
PixelRGB<float> expectedIn(PixelRGB<float> value, ImageDataColorProfileType from, ImageDataColorProfileType to) {
    // With equal profiles the value comes back bit for bit; otherwise it is converted as a picture
    // of one pixel.
    PixelRGB<float> out = value;
    if (from != to) {
        EXPECT_TRUE(colorTransformIpp(&value, &out, from, to, ImageDataType_RGB, Size(1, 1)));
    }
    return out;
}

void expectPixel(const PixelRGB<float>& got, const PixelRGB<float>& want, float tol) {
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
}

// Returns null when opening fails, so callers assert on the pointer before using it; `code`, if
// given, is set on both paths. GoogleTest allows one stdout capture at a time, so this must not be
// called while another capture is open.
ImageDataPtr openData(const std::string& path, Size size = Size(), int* code = nullptr) {
    ImageMagickReader reader;
    testing::internal::CaptureStdout();
    const int rc = reader.openImage(path, size);
    testing::internal::GetCapturedStdout();
    if (code) *code = rc;
    if (rc != NoError) return nullptr;
    return reader.getOpenedImage()->imageData(Size(), Rect(), false);
}

ImageDataPtr flat(int w, int h, PixelRGB<float> v, ImageDataColorProfileType type) {
    return std::make_shared<ImageData>(Size(w, h), v, type);
}

// `asked` is in the file's own orientation, before the turn, and `expected` is the upright result.
// A side of -1 follows from the other: for 400 x 300 at height 30 the width is 400 * 30 / 300 =
// 40. With orientation 6 that 40 x 30 then becomes 30 x 40. Two positive sides are taken as they
// are, even if the aspect changes.
struct SizeCase {
    const char* name;
    int orientation;
    Size asked, expected;
};

const SizeCase kSizeCases[] = {
    {"KeepSize", 1, {0, 0}, {400, 300}},
    {"WidthFromHeight", 1, {-1, 30}, {40, 30}},
    {"HeightFromWidth", 1, {80, -1}, {80, 60}},
    {"AspectChanged", 1, {50, 50}, {50, 50}},
    {"ScaledThenTurned", 6, {-1, 30}, {30, 40}},
    {"TurnedFullSize", 6, {0, 0}, {300, 400}},
};

class RasterSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RasterSize, ScalesThenTurnsUpright) {
    const SizeCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = dir / "a.jpg";
    iofix::writeFile(path, iofix::encodeJpeg(400, 300));
    // The tag is written into the file already on disk, so this has to follow writeFile. Cases
    // with orientation 1 keep the file as the encoder made it.
    if (c.orientation != 1) iofix::setExif(path, {{"Exif.Image.Orientation", std::to_string(c.orientation)}});
    const ImageDataPtr data = openData(path, c.asked);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), c.expected);
}

// The lambda's result becomes part of the test name, so each `name` must be unique in its table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RasterSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RasterRead, OrientationSixComesUprightTurnedClockwise) {
    vxtest::TempDir dir;
    const std::string path = dir / "turn.jpg";
    // The gradient grows red to the right: after a clockwise quarter turn it grows downwards.
    iofix::writeFile(path, iofix::encodeJpeg(64, 32));
    iofix::setExif(path, {{"Exif.Image.Orientation", "6"}});
    const ImageDataPtr data = openData(path);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), Size(32, 64));
    // Brings the pixel to sRGB so that the 0.5 margins below mean the same whatever space the
    // reader chose.
    const auto srgb = [&](int x, int y) {
        return expectedIn(data->at(x, y), data->colorProfileType(), ImageDataColorProfileType_sRGB);
    };
    EXPECT_LT(srgb(16, 2).r + 0.5f, srgb(16, 61).r);
    // Green grew downwards in the file and now grows to the left.
    EXPECT_GT(srgb(2, 32).g, srgb(29, 32).g + 0.5f);
}

TEST(RasterRead, AlphaIsCompositedAway) {
    vxtest::TempDir dir;
    const std::string path = dir / "alpha.png";
    Magick::Image img(Magick::Geometry(8, 8), Magick::Color(0, 0, 65535, 65535));  // fully transparent blue
    img.backgroundColor(Magick::Color("white"));
    img.write(path);
    const ImageDataPtr data = openData(path);
    ASSERT_TRUE(data);
    // A reader that dropped alpha and kept the stored colour would return blue, with red and green
    // far from 1.
    expectPixel(data->at(3, 3), expectedIn({1, 1, 1}, ImageDataColorProfileType_sRGB, data->colorProfileType()), 0.02f);
}

// `untagged` serves twice: the test picture is written in this space, and a file without a profile
// must be read as being in it.
struct ProfileCase {
    const char* name;
    const char* file;
    ImageDataColorProfileType untagged;
};

const ProfileCase kProfileCases[] = {
    {"ExrIsLinear", "a.exr", ImageDataColorProfileType_LinearSRGB},
    {"HdrUpperCaseIsLinear", "b.HDR", ImageDataColorProfileType_LinearSRGB},
    {"TiffIsSrgb", "c.tif", ImageDataColorProfileType_sRGB},
};

class UntaggedProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(UntaggedProfile, ReadFromTheFormatsOwnSpace) {
    const ProfileCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = dir / c.file;
    // Three different values show swapped channels, and mid-tones show a wrong transfer curve:
    // linear 0.5 is about 0.735 in sRGB, far outside the 0.01 tolerance.
    const PixelRGB<float> value{0.25f, 0.5f, 0.75f};
    ASSERT_TRUE(ImageMagickReader::writeHDRImageToFile(flat(6, 4, value, c.untagged), path));
    const ImageDataPtr data = openData(path);
    ASSERT_TRUE(data);
    // The working space when the conversion exists, else the file's own space, never a mix.
    EXPECT_TRUE(data->colorProfileType() == ImageDataColorProfileType_KelvraRGB ||
                data->colorProfileType() == c.untagged);
    // The expectation follows the profile the result claims, so pixels left unconverted under a
    // new tag fail here.
    expectPixel(data->at(2, 2), expectedIn(value, c.untagged, data->colorProfileType()), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, UntaggedProfile, ::testing::ValuesIn(kProfileCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RasterWrite, SixteenBitAndFloatTiffRoundTrips) {
    vxtest::TempDir dir;
    auto img = std::make_shared<ImageData>(Size(5, 3), ImageDataColorProfileType_sRGB);
    // Red and green run from 0 to 1 inclusive. Blue is a value 8 bits can't hold closely enough:
    // 0.123456 * 255 is 31.48, and 31 / 255 is off by about 0.0019, well over the 2e-4 tolerance,
    // while a 16-bit step is only about 1.5e-5.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img->at(x, y) = {x / 4.0f, y / 2.0f, 0.123456f};
    const std::string t16 = dir / "a16.tif", tf = dir / "af.tiff";
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(img, t16));
    ASSERT_TRUE(ImageMagickReader::writeHDRImageToFile(img, tf));
    for (const std::string& path : {t16, tf}) {
        const ImageDataPtr back = openData(path);
        ASSERT_TRUE(back) << path;
        ASSERT_EQ(back->size(), img->size());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                expectPixel(back->at(x, y),
                            expectedIn(img->at(x, y), ImageDataColorProfileType_sRGB, back->colorProfileType()), 2e-4f);
    }
    Magick::Image probe;
    // ping reads the picture's attributes without decoding its pixels, which is enough for the
    // depth.
    probe.ping(t16);
    EXPECT_EQ(probe.depth(), 16u);
    EXPECT_EQ(probe.iccColorProfile().length(), 0u);  // the plain writer attaches no profile
}

TEST(RasterWrite, QuantisesAfterClamping) {
    vxtest::TempDir dir;
    auto img = std::make_shared<ImageData>(Size(3, 1), ImageDataColorProfileType_sRGB);
    img->at(0, 0) = {1.2f, -0.1f, 0.5f};
    img->at(1, 0) = {1.0f, 0.0f, std::nanf("")};
    img->at(2, 0) = {1e9f, -1e9f, 0.25f};
    const std::string path = dir / "clamp.tif";
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(img, path));
    Magick::Image back(path);
    std::vector<uint16_t> px(9);
    // Three pixels of three channels fill the nine values. Magick++ writes through the bare
    // pointer, so the vector must have its full size beforehand.
    back.write(0, 0, 3, 1, "RGB", Magick::ShortPixel, px.data());
    // Scaling truncates: 0.5 * 65535 = 32767.5 is stored as 32767 and 0.25 * 65535 = 16383.75 as
    // 16383, where rounding would give 32768 and 16384. Values out of range end at 0 or 65535, and
    // NaN becomes 0.
    EXPECT_EQ(px, (std::vector<uint16_t>{65535, 0, 32767, 65535, 0, 0, 65535, 0, 16383}));
}

// The order shows because the picture is a single row: mirrored first, it would stay unchanged and
// the turn would leave red on top.
TEST(RasterWrite, ExportRotatesBeforeMirroringAndSetsDensity) {
    vxtest::TempDir dir;
    auto img = std::make_shared<ImageData>(Size(2, 1), ImageDataColorProfileType_sRGB);
    img->at(0, 0) = {1, 0, 0};
    img->at(1, 0) = {0, 0, 1};
    auto params = std::make_shared<ExportParameters>();
    params->outputPath = dir / "out.tif";
    params->fileType = 5;
    params->bitDepth = 16;
    params->resolution = 300;
    params->rotationAngle = 90;
    params->flipVertical = true;
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(img, params));
    Magick::Image back(params->outputPath);
    ASSERT_EQ(back.columns(), 1u);
    ASSERT_EQ(back.rows(), 2u);
    std::vector<uint16_t> px(6);
    back.write(0, 0, 1, 2, "RGB", Magick::ShortPixel, px.data());
    // Turned: red above blue; then mirrored top to bottom: blue above red.
    EXPECT_EQ(px[2], 65535);
    // Index 2 is the blue of the upper pixel and index 3 the red of the lower one.
    EXPECT_EQ(px[3], 65535);
    EXPECT_EQ(back.depth(), 16u);
    EXPECT_NEAR(back.density().width(), 300, 1);
}

TEST(RasterWrite, SeveralPicturesGoIntoOnePageEach) {
    vxtest::TempDir dir;
    auto list = std::make_shared<std::list<ImageDataPtrConst>>();
    list->push_back(flat(4, 4, {1, 0, 0}, ImageDataColorProfileType_sRGB));
    list->push_back(flat(4, 4, {0, 1, 0}, ImageDataColorProfileType_sRGB));
    auto params = std::make_shared<ExportParameters>();
    params->outputPath = dir / "pages.tif";
    params->fileType = 7;
    params->compression = 2;
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(list, params));
    std::list<Magick::Image> pages;
    // readImages gives one list entry per page, while a single Magick::Image would hold only one
    // of them.
    Magick::readImages(&pages, params->outputPath);
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages.front().compressType(), Magick::LZWCompression);
}

struct BadCase {
    const char* name;
    const char* file;
    int kind;  // 0 empty, 1 random bytes, 2 PNG content, 3 half a PNG
    int code;
};

const BadCase kBadCases[] = {
    {"EmptyJpeg", "empty.jpg", 0, UnsupportedFile},
    {"RandomBytesNamedTif", "noise.tif", 1, UnsupportedFile},
    {"PngNamedJpg", "png.jpg", 2, NoError},  // ImageMagick goes by content
    {"TruncatedPng", "half.png", 3, UnsupportedFile},
};

class RasterBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(RasterBadInput, GivesItsCodeWithoutCrashing) {
    const BadCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = dir / c.file;
    std::vector<uint8_t> bytes;
    if (c.kind == 1) {
        // The bytes come from a fixed formula, starting 0, 221, 187, so a failure repeats on each
        // run. The largest product, 4095 * 7919, still fits an int.
        for (int i = 0; i < 4096; ++i) bytes.push_back(uint8_t(i * 7919 >> 3));
    } else if (c.kind >= 2) {
        Magick::Image img(Magick::Geometry(64, 64), Magick::Color("green"));
        // Noise compresses badly, which keeps the PNG's pixel data long, so that cutting the file
        // in half loses part of it.
        img.addNoise(Magick::GaussianNoise);
        Magick::Blob blob;
        // A blob has no file name to take the format from, so it must be set before the write.
        img.magick("PNG");
        img.write(&blob);
        const auto* b = static_cast<const uint8_t*>(blob.data());
        // Copies the data out, since the pointer is only good while `blob` lives. Kind 0 reaches
        // neither branch and leaves `bytes` empty.
        bytes.assign(b, b + (c.kind == 3 ? blob.length() / 2 : blob.length()));
    }
    iofix::writeFile(path, bytes);
    int code = -1;
    const ImageDataPtr data = openData(path, Size(), &code);
    EXPECT_EQ(code, c.code);
    // Code and pointer must agree: there are pixels exactly when the code is NoError.
    EXPECT_EQ(bool(data), c.code == NoError);
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterBadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RasterRead, MetadataCarriesIdentityButNoHashByDefault) {
    vxtest::TempDir dir;
    const std::string path = dir / "id.jpg";
    iofix::writeFile(path, iofix::encodeJpeg(8, 8));
    ImageMagickReader reader;
    ASSERT_EQ(reader.openImage(path, Size()), NoError);
    const auto& props = reader.getOpenedImage()->imageSource()->metadata()->properties;
    // The identity is the path, an underscore and the file's length in bytes.
    EXPECT_EQ(props.get<std::string>("file_id"), path + "_" + std::to_string(iofix::readFile(path).size()));
    EXPECT_FALSE(props.get_optional<std::string>("file_hash"));

    vexa::settings_mutable().put("calculate_file_hash", true);
    ImageMagickReader hashing;
    ASSERT_EQ(hashing.openImage(path, Size()), NoError);
    // The setting is shared beyond this test, so it is taken out again as soon as the file is
    // open.
    vexa::settings_mutable().erase("calculate_file_hash");
    const auto& hashed = hashing.getOpenedImage()->imageSource()->metadata()->properties;
    EXPECT_EQ(hashed.get<std::string>("file_hash"), calculateFileHash(path));
}

TEST(RealPhotos, BracketFrameOpensWithItsExposure) {
    VX_REQUIRE_TESTDATA(path, "brackets-stlouis-arch/0_StLouisArchMultExpEV-4.72.jpeg");
    ImageMagickReader reader;
    testing::internal::CaptureStdout();
    ASSERT_EQ(reader.openImage(path.string(), Size(-1, 300)), NoError);
    testing::internal::GetCapturedStdout();
    const auto image = reader.getOpenedImage();
    EXPECT_EQ(image->height(), 300);
    const auto& exif = image->imageSource()->metadata()->exif;
    // Asks only that exposure values were found, not what they are.
    EXPECT_GT(exif.shutterSpeed, 0.0f);
    EXPECT_GT(exif.fNumber, 0.0f);
}

}  // namespace

TEST(RasterConcurrency, LargePicturesOpenedAtOnceAllSucceed) {
    // Five 24-MP pictures decoded at once need more pixel cache than ImageMagick's budget;
    // the reader takes them one at a time instead of failing some of them.
    vxtest::TempDir dir;
    // The tasks hold references into this vector, so it must be complete before the first one
    // starts. It is also declared before `reads`: on an early return the futures are destroyed
    // first, and their destructors wait for the tasks while the paths and the directory still
    // exist.
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        // cv::Mat takes rows before columns, so this is 6000 wide and 4000 high, as the Size at
        // the end expects.
        cv::Mat img(4000, 6000, CV_8UC3, cv::Scalar(40 * i, 90, 160));
        cv::rectangle(img, cv::Rect(100 * i, 200, 800, 600), cv::Scalar(250, 20, 20), cv::FILLED);
        paths.push_back((dir / ("big" + std::to_string(i) + ".jpg")).string());
        ASSERT_TRUE(cv::imwrite(paths.back(), img));
    }
    std::vector<std::future<ImageReaderResult>> reads;
    for (const std::string& p : paths)
        reads.push_back(std::async(std::launch::async, [&p] {
            // All the tasks share the one instance. The async launch policy gives them threads of
            // their own; a deferred task would only run inside get(), one after another.
            return ImageReader::instance()->open(p, Size(), ImageReaderOpenFlag_EngineDefault, nullptr);
        }));
    for (auto& r : reads) {
        const ImageReaderResult result = r.get();
        EXPECT_EQ(result.error, NoError);
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->size(), Size(6000, 4000));
    }
}
