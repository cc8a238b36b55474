/*
 * Checks reading, turning, scaling and colour conversion of pictures, and how damaged or
 * misleading bytes are received. The first tests use small grey pictures whose pixel values are
 * their own positions, so a wrong move shows up as a wrong number. The last two feed fixed byte
 * arrays both from memory and through a file, because a source can be opened either way and both
 * ways must hold. A source object may exist without being readable, so creation, properties and
 * pixels are checked separately.
 */
#include <gtest/gtest.h>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/NSImage.h>
#include <Platform/ImageIO/PngChunks.h>

#include <sys/resource.h>

#include <fstream>
#include <vector>

#include "support/TestData.h"

namespace {

using imageio::Dictionary;

// Pixel i holds i modulo 256, row by row, with one byte a pixel and no padding. Up to 256 pixels
// each value is unique and names the place it came from; the 400 x 100 picture below repeats
// values, and there the tests look at sizes and identity alone.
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
    // The nested dictionary is changed through the copy. If copies shared it, the outer one would
    // read "Y" as well.
    copy.dictionary("{TIFF}")->set("Model", "Y");
    EXPECT_EQ(outer.dictionary("{TIFF}")->find("Model")->string(), "X");
    // A missing key reads as 0.0, so number() alone cannot tell an absent entry from a stored
    // zero; find() is the way to ask.
    EXPECT_EQ(outer.number("missing"), 0.0);
    EXPECT_EQ(outer.find("{TIFF}")->number(), 0.0);  // not a number
}

TEST(ImageIOImages, OrientationsAndScaling) {
    const auto image = numbered(3, 2);  // 0 1 2 / 3 4 5
    // The eight EXIF orientations of the 3 x 2 picture. From 5 up the sides swap, so the list is
    // read in rows of two: orientation 6 gives 3 0 / 4 1 / 5 2, a clockwise quarter turn that
    // brings the lower left pixel, 3, to the upper left.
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
    // The limit applies to the longer side and the other follows in proportion: 400 x 100 becomes
    // 100 x 25.
    const auto small = imageio::scaleImage(big, 100);
    EXPECT_EQ(small->width, 100u);
    EXPECT_EQ(small->height, 25u);
    // Pointers are compared here: when the picture already fits, the very same object comes back
    // instead of a copy.
    EXPECT_EQ(imageio::scaleImage(big, 1000), big);  // never enlarged
}

TEST(ImageIOImages, RepresentationsByScale) {
    const auto one = numbered(10, 4), two = numbered(20, 8), three = numbered(30, 12);
    // The point size is 10 x 4, so widths of 10, 20 and 30 pixels stand for scales 1, 2 and 3.
    // They are given out of order and with a null among them: the null is dropped, and the main
    // picture is the one for scale 1, not the first in the list.
    auto image = imageio::NSImage::withRepresentations(10, 4, {two, nullptr, one, three});
    EXPECT_EQ(image.representations.size(), 3u);
    EXPECT_EQ(image.cgImage, one);
    // The choice is the smallest representation that reaches the wanted scale, or the largest when
    // none does. So 1.5 takes the 20-pixel one, to be shrunk rather than enlarged, and 4 falls
    // back to the 30-pixel one.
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
    // Removing a picture that is not among the representations changes nothing, while removing the
    // last one leaves no main picture.
    single.removeRepresentation(two);
    EXPECT_EQ(single.cgImage, one);
    single.removeRepresentation(one);
    EXPECT_FALSE(single.cgImage);
}

TEST(ImageIOSources, UnknownBytesGiveASourceWithoutProperties) {
    // Sixty-four equal bytes match no known format. The source is still made, but has neither
    // properties nor pixels, so callers cannot take its existence as proof of a picture. A missing
    // file and empty data give no source at all.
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
    // Room for two pixels of four 16-bit words each: the unused X, then red, green and blue, 16
    // bytes for the one row.
    std::vector<uint16_t> out(8, 0);
    ASSERT_TRUE(imageio::convertToXRGB16(*grey, imageio::genericGrayGamma22Profile(), srgb, out.data(), 16, 16));
    EXPECT_EQ(out[0], 0u);  // X left alone
    // A neutral grey must stay neutral in RGB, so red and green are equal whatever the tone curves
    // do.
    EXPECT_EQ(out[1], out[2]);
    // A grey bitmap does not fit an RGB source profile.
    EXPECT_FALSE(imageio::convertToXRGB16(*grey, srgb, srgb, out.data(), 16, 16));
    // Two pixels need 16 bytes a row; given 8 the conversion refuses instead of writing over the
    // row's end.
    EXPECT_FALSE(imageio::convertToXRGB16(*grey, imageio::genericGrayGamma22Profile(), srgb, out.data(), 8, 16));
}

}  // namespace

TEST(ImageSource, APngWhoseChunkRunsPastItsEndIsRefusedBeforeTheDecoderAllocatesTheChunk) {
    // Found by the fuzzer: an 8 x 8 PNG whose text chunk after the pixels declares 1.9 GB, which
    // ImageMagick had libpng allocate whole before the read failed.
    const std::vector<uint8_t> bytes = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0xb1, 0xf4, 0x3d,
        0x14, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4d, 0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61,
        0x05, 0x00, 0x00, 0x00, 0x20, 0x63, 0x48, 0x52, 0x4d, 0x00, 0x00, 0x7a, 0x26, 0x00, 0x00, 0x80,
        0x84, 0x00, 0x00, 0xfa, 0x00, 0x00, 0x00, 0x80, 0xe8, 0x00, 0x00, 0x75, 0x30, 0x01, 0x03, 0xea,
        0x60, 0x00, 0x00, 0x3a, 0x98, 0x00, 0x00, 0x17, 0x70, 0x9c, 0xba, 0x51, 0x3c, 0x00, 0x00, 0x00,
        0x02, 0x62, 0x4b, 0x47, 0x44, 0xff, 0xff, 0x14, 0xab, 0x31, 0xcd, 0x00, 0x00, 0x00, 0x07, 0x74,
        0x49, 0x4d, 0x45, 0x07, 0xea, 0x0c, 0x13, 0x07, 0x2a, 0x29, 0xd4, 0xc1, 0xc5, 0xf5, 0x00, 0x00,
        0x00, 0x27, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xfc, 0xff, 0x9f, 0x01, 0x05, 0x30, 0xde,
        0xce, 0x45, 0x13, 0xd8, 0x76, 0x1b, 0x55, 0x80, 0xe5, 0x4e, 0x1e, 0x9a, 0x00, 0x86, 0x16, 0x4f,
        0x15, 0x34, 0x01, 0x95, 0x49, 0x0c, 0xf8, 0x01, 0x00, 0x32, 0x32, 0x08, 0x9a, 0x15, 0x18, 0x82,
        0x93, 0x6f, 0x64, 0x74, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61, 0x74, 0x65, 0x3a, 0x63, 0x72,
        0x65, 0x61, 0x74, 0x65, 0x00, 0x32, 0x30, 0x32, 0x36, 0x2d, 0x31, 0x32, 0x2d, 0x31, 0x39, 0x54,
        0x30, 0x37, 0x3a, 0x34, 0x32, 0x3a, 0x34, 0x31, 0x2b, 0x30, 0x30, 0x3a, 0x30, 0x30, 0xde, 0x01,
        0x64, 0xf1, 0x00, 0x00, 0x00, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61, 0x74, 0x65, 0x3a, 0x6d,
        0x6f, 0x64, 0x69, 0x66, 0x79, 0x00, 0x32, 0x30, 0x32, 0x36, 0x2d, 0x31, 0x32, 0x2d, 0x31, 0x39,
        0x54, 0x30, 0x37, 0x3a, 0x34, 0x32, 0x3a, 0x34, 0x31, 0x2b, 0x30, 0x30, 0x3a, 0x30, 0x30, 0xaf,
        0x5c, 0xdc, 0x4d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    // The check works on the bytes alone and names the offending chunk in its message; an empty
    // string means that there is nothing to report.
    EXPECT_NE(imageio::pngChunkPastEnd(bytes).find("tEXt chunk"), std::string::npos);
    rusage before{}, after{};
    // ru_maxrss is the highest memory use of the process so far and never falls, so the difference
    // taken at the end catches a short-lived allocation even if it was freed at once.
    getrusage(RUSAGE_SELF, &before);
    const auto source = imageio::ImageSource::createWithData(bytes);
    // Either outcome is a refusal: no source at all, or a source that yields no picture.
    EXPECT_FALSE(source && source->createImage(0));
    vxtest::TempDir dir;
    const std::string path = (dir / "damaged.png").string();
    // The stream is a temporary, closed and flushed at the end of this statement, so the whole
    // file is on disk before it is read back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_NE(imageio::pngFileChunkPastEnd(path).find("past the end"), std::string::npos);
    const auto fromFile = imageio::ImageSource::createWithPath(path);
    EXPECT_FALSE(fromFile && fromFile->createImage(0));
    getrusage(RUSAGE_SELF, &after);
    // Linux counts ru_maxrss in kilobytes, so the limit is 256 MB: far above what a tiny picture
    // needs and far below the size the chunk declares.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024);
    // Not a PNG, or the same bytes cut before that chunk (every chunk left fits): nothing to say.
    EXPECT_EQ(imageio::pngChunkPastEnd(std::vector<uint8_t>(64, 7)), "");
    EXPECT_EQ(imageio::pngChunkPastEnd(std::span(bytes).first(0xb1)), "");
}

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
    // Properties must still be there although the metadata reader is kept away from these bytes.
    // The call returning at all is half of the test.
    EXPECT_TRUE(source->copyProperties(0));
    vxtest::TempDir dir;
    // The name claims a JPEG, so this also shows that the file's extension does not lead the path
    // road back to the metadata reader.
    const std::string path = (dir / "movie.jpg").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto fromFile = imageio::ImageSource::createWithPath(path);
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->copyProperties(0));
}
