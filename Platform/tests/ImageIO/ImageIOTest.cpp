#include <gtest/gtest.h>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/NSImage.h>

#include <fstream>
#include <vector>

#include "support/TestData.h"

namespace {

using imageio::Dictionary;

imageio::ImageRef numbered(size_t w, size_t h) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w;
    image->height = h;
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 8;
    image->bytesPerRow = w;
    image->colorModel = imageio::ColorModel::Monochrome;
    for (size_t i = 0; i < w * h; ++i) image->pixels.push_back(uint8_t(i));
    return image;
}

TEST(ImageIOProperties, CopiesOwnTheirNestedDictionaries) {
    Dictionary inner;
    inner.set("Model", "X");
    Dictionary outer;
    outer.set("{TIFF}", inner);
    Dictionary copy = outer;
    copy.dictionary("{TIFF}")->set("Model", "Y");
    EXPECT_EQ(outer.dictionary("{TIFF}")->find("Model")->string(), "X");
    EXPECT_EQ(outer.number("missing"), 0.0);
    EXPECT_EQ(outer.find("{TIFF}")->number(), 0.0);  // not a number
}

TEST(ImageIOImages, OrientationsAndScaling) {
    const auto image = numbered(3, 2);  // 0 1 2 / 3 4 5
    const std::vector<std::pair<int, std::vector<uint8_t>>> cases{
        {1, {0, 1, 2, 3, 4, 5}}, {2, {2, 1, 0, 5, 4, 3}}, {3, {5, 4, 3, 2, 1, 0}}, {4, {3, 4, 5, 0, 1, 2}},
        {5, {0, 3, 1, 4, 2, 5}}, {6, {3, 0, 4, 1, 5, 2}}, {7, {5, 2, 4, 1, 3, 0}}, {8, {2, 5, 1, 4, 0, 3}},
    };
    for (const auto& [orientation, expected] : cases) {
        const auto turned = imageio::orientImage(image, orientation);
        EXPECT_EQ(turned->pixels, expected) << orientation;
        EXPECT_EQ(turned->width, orientation >= 5 ? 2u : 3u);
    }
    const auto big = numbered(400, 100);
    const auto small = imageio::scaleImage(big, 100);
    EXPECT_EQ(small->width, 100u);
    EXPECT_EQ(small->height, 25u);
    EXPECT_EQ(imageio::scaleImage(big, 1000), big);  // never enlarged
}

TEST(ImageIOImages, RepresentationsByScale) {
    const auto one = numbered(10, 4), two = numbered(20, 8), three = numbered(30, 12);
    auto image = imageio::NSImage::withRepresentations(10, 4, {two, nullptr, one, three});
    EXPECT_EQ(image.representations.size(), 3u);
    EXPECT_EQ(image.cgImage, one);
    const std::vector<std::pair<double, imageio::ImageRef>> cases{
        {0.5, one}, {1, one}, {1.5, two}, {2, two}, {2.5, three}, {4, three}};
    for (const auto& [scale, expected] : cases) EXPECT_EQ(image.representationForScale(scale), expected) << scale;

    image.removeRepresentation(one);
    EXPECT_EQ(image.cgImage, two);  // drawn from the narrowest left at scale 1
    EXPECT_EQ(image.representationForScale(1), two);
    image.removeRepresentation(two);
    image.removeRepresentation(three);
    EXPECT_FALSE(image.cgImage);

    // A picture of one raster keeps it as its only representation.
    auto single = imageio::NSImage::withCGImage(one);
    EXPECT_EQ(single.representationForScale(2), one);
    single.removeRepresentation(two);
    EXPECT_EQ(single.cgImage, one);
    single.removeRepresentation(one);
    EXPECT_FALSE(single.cgImage);
}

TEST(ImageIOSources, UnknownBytesGiveASourceWithoutProperties) {
    const auto source = imageio::ImageSource::createWithData(std::vector<uint8_t>(64, 7));
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->copyProperties(0));
    EXPECT_FALSE(source->createImage(0));
    EXPECT_FALSE(imageio::ImageSource::createWithPath("/nonexistent/file.jpg"));
    EXPECT_FALSE(imageio::ImageSource::createWithData({}));
}

TEST(ImageIOColour, ConversionAndColourSpaces) {
    const std::vector<uint8_t> srgb = imageio::sRGBProfile();
    ASSERT_FALSE(srgb.empty());
    EXPECT_TRUE(imageio::createColorSpaceWithICCProfile(srgb.data(), srgb.size()));
    EXPECT_FALSE(imageio::createColorSpaceWithICCProfile("junk", 4));
    const auto grey = numbered(2, 1);
    std::vector<uint16_t> out(8, 0);
    ASSERT_TRUE(imageio::convertToXRGB16(*grey, imageio::genericGrayGamma22Profile(), srgb, out.data(), 16, 16));
    EXPECT_EQ(out[0], 0u);  // X left alone
    EXPECT_EQ(out[1], out[2]);
    // A grey bitmap does not fit an RGB source profile.
    EXPECT_FALSE(imageio::convertToXRGB16(*grey, srgb, srgb, out.data(), 16, 16));
    EXPECT_FALSE(imageio::convertToXRGB16(*grey, imageio::genericGrayGamma22Profile(), srgb, out.data(), 8, 16));
}

}  // namespace

// 175 bytes the fuzzer found: exiv2 takes them for a QuickTime file, and its reader of those
// never returns; ImageMagick reads the TIFF inside. A regression hangs here until the test's
// time limit.
TEST(ImageSource, AVideoContainerIsNoPhotoAndItsMetadataIsNeverRead) {
    const std::vector<uint8_t> bytes = {
    0x44, 0x46, 0x41, 0x58, 0x66, 0x74, 0x79, 0x70, 0x68, 0x49, 0x49, 0x2a, 0x00, 0x88, 0x00, 0x00,
    0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0x6d, 0xdb, 0x6d, 0xdb, 0x6d, 0xdb, 0x6d, 0xdb, 0x6d, 0xdb, 0x6d, 0xdb, 0x6d, 0xdb, 0x6d,
    0xdb, 0xdb, 0xb6, 0xdb, 0xb6, 0xdb, 0xb6, 0xdb, 0xb6, 0xdb, 0xb6, 0xdb, 0xb6, 0xdb, 0xb6, 0x4d,
    0x4d, 0x4d, 0x4d, 0x49, 0x92, 0x49, 0x92, 0x49, 0x92, 0x49, 0x92, 0x49, 0x92, 0x49, 0x92, 0x49,
    0x92, 0xb6, 0x6d, 0xb6, 0x6d, 0xb6, 0x6d, 0xb6, 0x6d, 0xb6, 0x6d, 0xb6, 0x6d, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00,
    0x00, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x15, 0x01,
    0x03, 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x65, 0x69, 0x63, 0x68, 0x69, 0xa0, 0x20,
    0xff, 0x49, 0xff, 0xff, 0xff, 0x46, 0xff, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02, 0x02,
    };
    const auto source = imageio::ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->copyProperties(0));
    vxtest::TempDir dir;
    const std::string path = (dir / "movie.jpg").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto fromFile = imageio::ImageSource::createWithPath(path);
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->copyProperties(0));
}
