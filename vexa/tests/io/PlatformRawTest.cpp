/*
 * Tests the raw and DNG loading path from embedded thumbnails through LibRaw development to white
 * balance and the final image record. Thumbnail and white balance cases use data made in place, so
 * their expected numbers can be worked out by hand; development cases use sample raws and are
 * skipped when those are absent. Buffers and LibRaw handles come back to the caller, so the tests
 * also fix who releases them, including after a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <libraw/libraw.h>

#include <vexa/io/imageio/ImageReaderMac.h>
#include <vexa/io/imageio/ImageReaderObjCHelper.h>
#include <vexa/io/imageio/RawLoader/RawLoader.h>
#include <vexa/io/imageio/RawLoader/VXImage.h>
#include <vexa/io/imageio/RawWhiteBalance.h>
#include <vexa/io/imageio/VXDNGLoader.h>
#include <vexa/io/DngReader.h>
#include <vexa/io/ImageMagickReader.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/raw/RawAutoCorrection.h>

#include "IoFixtures.h"
#include "support/Capture.h"
#include "support/TestData.h"

namespace {

using vexa::ImageReaderObjCHelper;
using vexa::RawLoader;

// Releases a pixel buffer with free at the end of the scope, also when an ASSERT leaves the test
// early. Use a new one for each successful call, since storing a second pointer would lose the
// first.
struct Freed {
    float* p = nullptr;
    ~Freed() { std::free(p); }
};

TEST(RawLoaderThumbnail, JpegTurnedAndReducedToThePreferredWidth) {
    const std::vector<uint8_t> jpeg = iofix::encodeJpeg(1616, 1080);
    uint64_t w = 0, h = 0;
    Freed px;
    ASSERT_TRUE(RawLoader::extractThumbnailData(jpeg.data(), int(jpeg.size()), LIBRAW_THUMBNAIL_JPEG, 6, 1616, 1080, &w,
                                                &h, &px.p, 512));
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(h, 766u);  // 1616 * 512 / 1080 after the turn to 1080 x 1616
    // Pixels are four floats with alpha first, so index 0 is the opaque alpha of the first pixel.
    EXPECT_EQ(px.p[0], 1.0f);

    // A preferred width of 0 keeps the full size, and flip 0 leaves the sides unswapped.
    Freed own;
    ASSERT_TRUE(RawLoader::extractThumbnailData(jpeg.data(), int(jpeg.size()), LIBRAW_THUMBNAIL_JPEG, 0, 1616, 1080, &w,
                                                &h, &own.p, 0));
    EXPECT_EQ(w, 1616u);
    EXPECT_EQ(h, 1080u);

    Freed broken;
    bool ok = true;
    vxtest::stderrOf([&] {
        // Forty bytes end inside the JPEG's headers, so there is no picture data to decode.
        ok = RawLoader::extractThumbnailData(jpeg.data(), 40, LIBRAW_THUMBNAIL_JPEG, 0, 1616, 1080, &w, &h, &broken.p, 0);
    });
    EXPECT_FALSE(ok);
}

TEST(RawLoaderThumbnail, ShortBitmapsAndUnknownFormatsFailWithTheirMessages) {
    // A 4 x 4 RGB bitmap needs 48 bytes, so 10 are too few.
    const std::vector<uint8_t> bytes(10, 100);
    uint64_t w = 0, h = 0;
    Freed px;
    vxtest::ConsoleCapture console;
    EXPECT_FALSE(RawLoader::extractThumbnailData(bytes.data(), 10, LIBRAW_THUMBNAIL_BITMAP, 0, 4, 4, &w, &h, &px.p, 0));
    EXPECT_FALSE(RawLoader::extractThumbnailData(bytes.data(), 10, 7, 0, 4, 4, &w, &h, &px.p, 0));
    EXPECT_EQ(console.text(), "THUMBNAIL_BITMAP\nThumbnail size mismatch!\nCannot load thumbnail\nCannot load thumbnail\n");
    EXPECT_EQ(px.p, nullptr);
}

TEST(RawLoaderThumbnail, EveryFlipPlacesPixelsByLibRawsBits) {
    const int tw = 3, th = 2;
    std::vector<uint8_t> rgb;
    // Every pixel is different, red by column (10, 50, 90) and green by row (10, 100), so a pixel
    // put in the wrong place shows up.
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) rgb.insert(rgb.end(), {uint8_t(40 * x + 10), uint8_t(90 * y + 10), 50});
    uint64_t w = 0, h = 0;
    // The unturned result serves as reference, so the comparison tests only positions and not how
    // bytes become floats.
    Freed reference;
    ASSERT_TRUE(RawLoader::extractThumbnailData(rgb.data(), int(rgb.size()), LIBRAW_THUMBNAIL_BITMAP, 0, tw, th, &w, &h,
                                                &reference.p, 0));
    // Destinations of source (x, y) for the flips with a stated rule; the others follow the bits.
    auto expected = [&](int flip, int x, int y) -> std::pair<int, int> {
        // Bit 1 mirrors the source column, bit 2 the source row, and bit 4 then swaps the axes.
        // Flip 6 is 4 + 2, so source (0, 0) of this 3 x 2 picture lands at (1, 0).
        switch (flip) {
            case 3: return {tw - 1 - x, th - 1 - y};
            case 5: return {y, tw - 1 - x};
            case 6: return {th - 1 - y, x};
            case 1: return {tw - 1 - x, y};
            case 2: return {x, th - 1 - y};
            case 4: return {y, x};
            case 7: return {th - 1 - y, tw - 1 - x};
            default: return {x, y};
        }
    };
    for (int flip = 0; flip < 8; ++flip) {
        Freed px;
        ASSERT_TRUE(RawLoader::extractThumbnailData(rgb.data(), int(rgb.size()), LIBRAW_THUMBNAIL_BITMAP, flip, tw, th, &w,
                                                    &h, &px.p, 0));
        // Swapped axes make the output th pixels wide, and this width is also the row stride used
        // to find each destination pixel.
        const int ow = (flip & 4) ? th : tw;
        EXPECT_EQ(int(w), ow) << flip;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const auto [dx, dy] = expected(flip, x, y);
                const float* d = px.p + 4 * (dy * ow + dx);
                const float* s = reference.p + 4 * (y * tw + x);
                for (int c = 0; c < 4; ++c) EXPECT_EQ(d[c], s[c]) << "flip " << flip << " pixel " << x << "," << y;
            }
    }
}

TEST(RawLoaderDevelop, CropBoxRowsAndNullHandle) {
    // The box is centred: (6000 - 3000) / 2 = 1500 and (4000 - 2000) / 2 = 1000. A zero size asks
    // for no crop and gives an empty box.
    EXPECT_EQ(ImageReaderObjCHelper::cropBoxForOverridenSize({3000, 2000}, 6000, 4000), vexa::Rect(1500, 1000, 3000, 2000));
    EXPECT_TRUE(ImageReaderObjCHelper::cropBoxForOverridenSize({0, 0}, 6000, 4000).isEmpty());

    const uint16_t grey[2] = {0, 65535};
    float out[8];
    // One grey channel is repeated into red, green and blue behind an alpha of 1, so the second
    // pixel starts at out[4]. The factor is about 1 / 65535, which takes full scale to 1.
    RawLoader::convertRows(grey, 1, 2, 1, out);
    EXPECT_EQ(out[4], 1.0f);
    EXPECT_EQ(out[5], out[6]);
    EXPECT_EQ(out[6], out[7]);
    EXPECT_FLOAT_EQ(out[5], 65535 * 1.5259022e-05f);

    uint64_t w = 0, h = 0;
    float* data = nullptr;
    // A null handle is a caller's error and throws, while a missing file or empty data only
    // returns null.
    EXPECT_THROW(RawLoader::extractData(nullptr, &w, &h, &data), std::invalid_argument);
    EXPECT_EQ(RawLoader::loadDataFromPath("/nonexistent/file.nef"), nullptr);
    EXPECT_EQ(RawLoader::loadDataFromData({}), nullptr);

    vexa::VXImage image;
    image.setData(std::malloc(64));  // freed by the object
    image.setImageWidth(2);
    EXPECT_EQ(image.imageWidth(), 2u);
}

TEST(RawLoaderDevelop, SampleRawsDevelopWithMakeAndModel) {
    const std::filesystem::path root = vxtest::testDataFile("raw-real");
    if (root.empty()) GTEST_SKIP() << "sample raws not present";
    int developed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() == ".md") continue;
        libraw_data_t* raw = RawLoader::loadDataFromPath(path.c_str());
        // Files that do not load are passed over; the count at the end makes sure that enough of
        // them did.
        if (!raw) continue;
        VXExifData info;
        info.fNumber = 2.8f;  // kept: only zero fields come from the raw file
        // Alternates between fast and full development. The directory order is unspecified, so no
        // file can be expected to take a particular one.
        const bool fast = developed % 2 == 0;
        vexa::ImagePtr image;
        // The handle goes in by address because the call may clear it. After success it is still
        // set and has to be closed here.
        vxtest::stderrOf([&] { image = ImageReaderObjCHelper::extractLibrawData(&raw, {0, 0}, info, fast); });
        // These files load but do not develop, and the handle comes back null, so there is nothing
        // left to close.
        if (entry.path().extension() == ".gpr") {
            EXPECT_FALSE(image);
            EXPECT_EQ(raw, nullptr);
            continue;
        }
        ASSERT_TRUE(image) << path;
        ASSERT_NE(raw, nullptr);
        libraw_close(raw);
        const vexa::QuarnelExifData& record = image->imageSource()->metadata()->exif;
        EXPECT_FALSE(record.cameraName.empty()) << path;
        EXPECT_FALSE(record.cameraModel.empty()) << path;
        // The flag follows the way of opening, not the file type: it is set after full development
        // and clear after a fast one.
        EXPECT_EQ(record.isDng, !fast) << path;
        EXPECT_EQ(record.fNumber, 2.8f);
        EXPECT_TRUE(record.rawAutoCorrection);
        EXPECT_EQ(image->imageSource()->getImageData()->colorProfileType(), vexa::ImageDataColorProfileType_KelvraRGB);
        ++developed;
    }
    EXPECT_GE(developed, 10);
}

TEST(RawLoaderDevelop, FastOpenIsHalfSizeAndACropIsCentred) {
    VX_REQUIRE_TESTDATA(path, "raw-real/nikon-d1.nef");
    auto open = [&](vexa::_Size<double> size, bool fast) {
        libraw_data_t* raw = RawLoader::loadDataFromPath(path.c_str());
        vexa::ImagePtr image = ImageReaderObjCHelper::extractLibrawData(&raw, size, VXExifData(), fast);
        // The handle is closed only if the call left it set.
        if (raw) libraw_close(raw);
        return image;
    };
    const vexa::ImagePtr full = open({0, 0}, false), half = open({0, 0}, true), crop = open({800, 600}, false);
    ASSERT_TRUE(full && half && crop);
    // Two pixels of tolerance leave room for rounding when the size is halved.
    EXPECT_NEAR(half->size().width, full->size().width / 2, 2);
    EXPECT_EQ(crop->size(), vexa::Size(800, 600));
    const vexa::QuarnelExifData& record = full->imageSource()->metadata()->exif;
    EXPECT_FLOAT_EQ(record.shutterSpeed, 1.0f / 250);
    EXPECT_EQ(record.isoSpeed, 200.0f);
}

TEST(RawWhiteBalance, AsShotWhiteFromTheColourData) {
    // No file is opened: the handle is only a holder for colour data filled in by hand.
    libraw_data_t* raw = libraw_init(0);
    ASSERT_TRUE(raw);
    const float mul[4] = {2.1f, 1.0f, 1.6f, 0.0f};
    // Equal cam_mul and pre_mul with an identity rgb_cam describe a neutral white in sRGB
    // primaries. That is why the result is compared with D65 below, and with RGB_to_Temperature of
    // (1, 1, 1).
    for (int c = 0; c < 4; ++c) raw->color.cam_mul[c] = raw->color.pre_mul[c] = mul[c];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) raw->color.rgb_cam[i][j] = i == j ? 1.0f : 0.0f;
    float t = 0, tint = 0;
    ImageReaderObjCHelper::getTemperature(&t, &tint, raw);
    EXPECT_EQ(raw->color.cam_mul[3], 1.0f);  // the zero multiplier is fixed in the handle
    // The D65 white of the sRGB matrix: x 0.3127, y 0.3290.
    float et = 0, etint = 0;
    zaze_temperature_tint_from_xy(0.31272f, 0.32903f, &et, &etint);
    EXPECT_NEAR(t, et, 5.0f);
    EXPECT_NEAR(tint, etint, 0.5f);
    const float white[3] = {1, 1, 1};
    float rt = 0, rtint = 0;
    RGB_to_Temperature(white, &rt, &rtint);
    EXPECT_FLOAT_EQ(rt, t);
    EXPECT_FLOAT_EQ(rtint, tint);

    // With no multipliers at all, each one is replaced by 1 in the handle.
    for (float& m : raw->color.cam_mul) m = 0;
    ImageReaderObjCHelper::getTemperature(&t, &tint, raw);
    for (float m : raw->color.cam_mul) EXPECT_EQ(m, 1.0f);
    libraw_close(raw);
}

TEST(RawWhiteBalance, PlanckianWhitesAndThePseudoinverse) {
    double rgb[3];
    Temperature_to_RGB(6500, rgb);
    // The largest channel is scaled to 1, here red, so only the green and blue ratios carry the
    // colour. At 3000 K blue falls to about 0.15.
    EXPECT_NEAR(rgb[0], 1.0, 1e-3);
    EXPECT_NEAR(rgb[1], 0.9435, 1e-3);
    EXPECT_NEAR(rgb[2], 0.9928, 1e-3);
    Temperature_to_RGB(3000, rgb);
    EXPECT_NEAR(rgb[1], 0.4785, 1e-3);
    EXPECT_NEAR(rgb[2], 0.1543, 1e-3);

    const double diag[3][3] = {{2, 0, 0}, {0, 4, 0}, {0, 0, 8}};
    double out[3][3];
    pseudoinverse(diag, out, 3);
    // The inverse of a diagonal matrix holds the reciprocals: 0.5, 0.25 and 0.125.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(out[i][j], i == j ? 1.0 / diag[i][i] : 0.0);
    // A tall matrix: out is A (AᵀA)⁻¹, so Aᵀ·out is the identity.
    const double tall[4][3] = {{1, 2, 0}, {0, 1, 1}, {1, 0, 3}, {2, 1, 1}};
    double p[4][3];
    pseudoinverse(tall, p, 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            // The result has the input's 4 x 3 shape and is not transposed, so the sum runs over
            // the rows k of both.
            for (int k = 0; k < 4; ++k) s += tall[k][i] * p[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
    // A size of 0 must leave the output unwritten, which the sevens make visible.
    double untouched[1][3] = {{7, 7, 7}};
    pseudoinverse(diag, untouched, 0);
    EXPECT_EQ(untouched[0][0], 7.0);
}

TEST(RawWhiteBalance, RawsOnThePlatformPathTakeTheirAsShotWhite) {
    VX_REQUIRE_TESTDATA(path, "raw-real/nikon-d1.nef");
    vexa::ImagePtr image;
    // readOld returns 0 on success.
    ASSERT_EQ(vexa::readOld(path.string(), image), 0);
    const vexa::QuarnelExifData& record = image->imageSource()->metadata()->exif;
    EXPECT_TRUE(record.isRaw);
    EXPECT_NE(record.WBTemperature, 6500.0f);
    EXPECT_GT(record.WBTemperature, 2000.0f);
    EXPECT_LT(record.WBTemperature, 12000.0f);
    EXPECT_EQ(record.isoSpeed, 200.0f);
    // The size found without developing must agree with the developed image, or callers would lay
    // out a picture of another shape.
    EXPECT_EQ(image->size(), ImageReaderObjCHelper::getImageSize(path.string()));
    EXPECT_EQ(ImageReaderObjCHelper::sizeForRawImageWithPath(path.string()).width, 2012.0);
}

TEST(PlatformDngLoader, RendersUprightThroughTheDngRoad) {
    VX_REQUIRE_TESTDATA(path, "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng");
    imageio::ImageRef bitmap;
    vxtest::stderrOf([&] { bitmap = vexa::VXDNGLoader::extractDataFromFile(path.string()); });
    ASSERT_TRUE(bitmap);
    // The same file is read directly through the DNG reader, to give the size and pixels that the
    // bitmap is compared with.
    auto [code, road, metadata] = vexa::dngImageRead(path.string());
    ASSERT_EQ(code, vexa::NoError);
    EXPECT_EQ(int(bitmap->width), road->width());
    EXPECT_EQ(int(bitmap->height), road->height());
    EXPECT_GT(bitmap->width, bitmap->height);  // stored 1456 x 1936 with orientation 6: shown landscape
    EXPECT_EQ(bitmap->bitsPerComponent, 16u);
    EXPECT_EQ(bitmap->alphaInfo, imageio::AlphaInfo::NoneSkipLast);
    // Through the helper the bitmap comes back as the road's pixels, to 16-bit steps.
    const vexa::ImagePtr image = ImageReaderObjCHelper::extractBitmap(bitmap, 1, VXExifData());
    const auto data = image->imageSource()->getImageData();
    const int x = data->width() / 3, y = data->height() / 2;
    // Clamped because an integer bitmap cannot hold values outside 0 to 1, while the road's floats
    // can go beyond them.
    const float expected = std::clamp(road->at(x, y).g, 0.0f, 1.0f);
    EXPECT_NEAR(data->at(x, y).g, expected, 2e-3);
}

TEST(PlatformDngLoader, AFileThatIsNoDngIsLeftToTheSystemDecoder) {
    vxtest::TempDir dir;
    const std::string path = (dir / "plain.dng").string();
    auto pixels = std::make_shared<vexa::ImageData>(vexa::Size(8, 6), vexa::ImageDataColorProfileType_sRGB);
    ASSERT_TRUE(vexa::ImageMagickReader::writeImageToFile(pixels, (dir / "plain.tif").string()));
    // The picture is written under a .tif name and then renamed, so the name says DNG but the
    // content has no DNG tags.
    std::filesystem::rename(dir / "plain.tif", path);
    imageio::ImageRef bitmap;
    const std::string err = vxtest::stderrOf([&] { bitmap = vexa::VXDNGLoader::extractDataFromFile(path); });
    EXPECT_FALSE(bitmap);
    // The whole text is compared, so the loader must print this one line and nothing else.
    EXPECT_EQ(err, "DNG Error: 100006\n");
    vexa::ImagePtr image;
    // The general reader must still open the same file after the DNG loader has refused it, and
    // return the 8 x 6 picture.
    vxtest::stderrOf([&] { EXPECT_EQ(vexa::readOld(path, image), 0); });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), vexa::Size(8, 6));
}

}  // namespace
