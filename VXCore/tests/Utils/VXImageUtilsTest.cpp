/*
 * Exercises image sizing, thumbnails, metadata, saving and redrawing, mostly on pictures generated
 * in memory. gradient makes the pixels and writeTiff puts them into a file, so the expected sizes
 * follow from the arguments. The metadata test reads a sample photo instead, and the saving test
 * redirects the download and temporary folders through the environment. Failing input is checked
 * beside the working cases: missing files, null images and broken data must give empty results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <Platform/ImageIO/ImageDestination.h>
#include <Platform/ImageIO/ImageSource.h>

#include <vexa/image/ImageData/ImageData.h>

#include "support/TestData.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

namespace fs = std::filesystem;

// Rows are packed without padding and there is no alpha. No colour profile is attached, so a test
// that depends on the colour space has to add one.
imageio::ImageRef gradient(size_t w, size_t h) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w;
    image->height = h;
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 24;
    image->bytesPerRow = w * 3;
    image->pixels.resize(w * h * 3);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = image->pixels.data() + y * w * 3 + x * 3;
            // Red climbs from left to right and green from top to bottom. Dividing by w and not w
            // - 1 keeps the last column below 255: with w = 8, x = 7 gives 7 * 255 / 8 = 223.
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = 128;
        }
    return image;
}

std::string writeTiff(const fs::path& path, size_t w, size_t h) {
    auto destination = imageio::ImageDestination::createWithPath(path.string(), "public.tiff", 1);
    destination->addImage(gradient(w, h));
    // The function returns a value, so the non-fatal EXPECT is used; ASSERT works only in void
    // functions. The path is returned even when writing failed.
    EXPECT_TRUE(destination->finalize());
    return path.string();
}

TEST(ImageUtils, FitsSizesWithoutEnlarging) {
    struct Case {
        ns::Size in, bounds, out;
    };
    // The smaller of the two ratios decides: for 4000 x 3000 that is 640 / 4000 = 0.16, giving 640
    // x 480. A picture that already fits, such as 300 x 200, keeps its size.
    const Case cases[] = {
        {{4000, 3000}, {640, 640}, {640, 480}},
        {{3000, 4000}, {640, 640}, {480, 640}},
        {{300, 200}, {640, 640}, {300, 200}},
        {{640, 640}, {640, 640}, {640, 640}},
        {{1280, 640}, {640, 640}, {640, 320}},
    };
    for (const Case& c : cases) {
        const ns::Size r = VXImageUtils::convertSize(c.in, c.bounds);
        EXPECT_DOUBLE_EQ(r.width, c.out.width) << c.in.width << "x" << c.in.height;
        EXPECT_DOUBLE_EQ(r.height, c.out.height) << c.in.width << "x" << c.in.height;
    }
}

TEST(ImageUtils, EightBitTiffOfImageDataClampsAndTruncates) {
    using Data = vexa::_ImageData<vexa::PixelRGB<float>>;
    auto data = std::make_shared<Data>(vexa::Size(2, 2), vexa::ImageDataColorProfileType_sRGB);
    // Four pixels of three floats, row by row, with 1.5 and -0.2 outside the valid range on
    // purpose.
    const float values[] = {1.5f, -0.2f, 0.999f, 0.5f, 1.0f, 0.0f, 0.25f, 0.75f, 0.1f, 0.0f, 0.0f, 1.0f};
    // Copies the values as one block, which relies on the 2 x 2 image storing its pixels without
    // gaps.
    std::memcpy(data->data(), values, sizeof(values));
    const auto tiff = VXImageUtils::thumbnailDataFromImageData(data);
    ASSERT_TRUE(tiff);
    const auto source = imageio::ImageSource::createWithData(*tiff);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.tiff");
    const imageio::ImageRef image = source->createImage(0);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 2u);
    ASSERT_EQ(image->height, 2u);
    ASSERT_EQ(image->bitsPerComponent, 8u);
    // Each value is clamped to 0...1, multiplied by 255 and cut off: 0.999 gives 254.7 and so 254,
    // 0.5 gives 127.5 and so 127. Rounding would give 255 and 128 and fail here.
    const uint8_t expected[] = {255, 0, 254, 127, 255, 0, 63, 191, 25, 0, 0, 255};
    const size_t c = image->componentsPerPixel();
    // The decoded picture may have padded rows or a fourth component, so positions come from its
    // own bytesPerRow and component count; only the three colours are compared.
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(image->pixels[(i / 2) * image->bytesPerRow + (i % 2) * c + k], expected[i * 3 + k]) << i << k;
    EXPECT_FALSE(VXImageUtils::thumbnailDataFromImageData(nullptr));
}

TEST(ImageUtils, SizesAndThumbnailsOfAFile) {
    vxtest::TempDir tmp;
    const std::string path = writeTiff(tmp / "picture.tif", 500, 300);
    EXPECT_EQ(VXImageUtils::getImageSizeNatively(path), (ns::Size{500, 300}));
    EXPECT_EQ(VXImageUtils::sizeForImageWithPath(path), (ns::Size{500, 300}));
    // A file that cannot be read gives a zero size, and the type below an empty string, so callers
    // test for those values.
    EXPECT_EQ(VXImageUtils::sizeForImageWithPath((tmp / "missing.tif").string()), ns::Size{});
    EXPECT_EQ(VXImageUtils::imageTypeAtPath(path), "public.tiff");
    EXPECT_EQ(VXImageUtils::imageTypeAtPath((tmp / "missing.tif").string()), "");
    EXPECT_FALSE(VXImageUtils::isRawImage(path));

    // The native road refuses a picture smaller than asked on both sides.
    EXPECT_FALSE(VXImageUtils::createCGImageNatively(path, 640));
    // The number bounds the longer side: 500 becomes 400 and 300 becomes 300 * 400 / 500 = 240.
    const imageio::ImageRef native = VXImageUtils::createCGImageNatively(path, 400);
    ASSERT_TRUE(native);
    EXPECT_EQ(native->width, 400u);
    EXPECT_EQ(native->height, 240u);

    const imageio::ImageRef thumb = VXImageUtils::thumbnailJPEGFromImageAtPath(path, 100);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(std::max(thumb->width, thumb->height), 100u);
    // Asked for more than the picture has: the library's full decode answers.
    EXPECT_TRUE(VXImageUtils::thumbnailJPEGFromImageAtPath(path, 640));
    EXPECT_FALSE(VXImageUtils::thumbnailJPEGFromImageAtPath((tmp / "missing.tif").string(), 100));

    const auto data = VXImageUtils::thumbnailJPEGDataFromImageAtPath(path, 100);
    ASSERT_TRUE(data);
    // The encoded thumbnail, 100 on its longer side, is decoded again and reduced to 50.
    const auto again = VXImageUtils::createCGImageFromThumbnailData(data, 50);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::max(again->width, again->height), 50u);
    // Bytes that are no image and an absent buffer both give null.
    EXPECT_FALSE(VXImageUtils::createCGImageFromThumbnailData(std::vector<uint8_t>{1, 2, 3}, 50));
    EXPECT_FALSE(VXImageUtils::createCGImageFromThumbnailData(std::nullopt, 50));
}

TEST(ImageUtils, PropertiesForWritingLoseTheOrientation) {
    VX_REQUIRE_TESTDATA(jpeg, "brackets-stlouis-arch/0_StLouisArchMultExpEV-4.72.jpeg");
    const auto properties = VXImageUtils::imagePropertiesAtPath(jpeg.string());
    ASSERT_TRUE(properties);
    // The orientation can sit at the top level and in the TIFF dictionary; both must go, since a
    // reader may honour either one.
    EXPECT_FALSE(properties->contains(imageio::key::Orientation));
    const imageio::Dictionary* tiff = properties->dictionary(imageio::key::TIFFDictionary);
    ASSERT_TRUE(tiff);
    EXPECT_FALSE(tiff->contains(imageio::key::TIFFOrientation));
    // The EXIF dictionary is optional here, so its check applies only when there is one.
    if (const imageio::Dictionary* exif = properties->dictionary(imageio::key::ExifDictionary)) {
        EXPECT_FALSE(exif->contains("ColorSpace"));
    }
    EXPECT_FALSE(VXImageUtils::imagePropertiesAtPath("/nonexistent.jpg"));

    const auto tree = VXImageUtils::metadataWithPath(jpeg.string());
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->tagValue("exif:ExposureTime"));
    imageio::Dictionary tiffCompression;
    tiffCompression.set("Compression", 5);
    imageio::Dictionary writing;
    // Writing options are nested as in image properties: the compression set in the TIFF
    // dictionary must come out as the tag tiff:Compression.
    writing.set(imageio::key::TIFFDictionary, tiffCompression);
    const auto forWriting = VXImageUtils::metadataWithPath(jpeg.string(), writing);
    ASSERT_TRUE(forWriting);
    // Unlike the properties above, the tree for writing keeps an orientation tag, set to 1, which
    // means upright.
    EXPECT_EQ(forWriting->tagValue("tiff:Orientation")->number(), 1);
    EXPECT_EQ(forWriting->tagValue("tiff:Compression")->number(), 5);
    EXPECT_FALSE(VXImageUtils::metadataWithPath("/nonexistent.jpg"));
    EXPECT_FALSE(VXImageUtils::imageSourceForImageAtPath(""));
}

TEST(ImageUtils, DownloadsSavesNeverOverwriteAndTempCopiesAreNamedByType) {
    vxtest::TempDir tmp;
    setenv("XDG_DOWNLOAD_DIR", tmp.path().c_str(), 1);
    const char* oldTmp = std::getenv("TMPDIR");
    // The value is copied because a later setenv may invalidate the pointer from getenv. After
    // that, oldTmp only tells whether the variable was set.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    // An earlier run's files stay as they were.
    for (int i = 0; i < 8; ++i) std::ofstream((tmp / ("shot" + std::to_string(i) + ".jpeg")).string()) << "old";
    VXImageUtils::saveCGImageToDownloads(gradient(64, 32), "shot");
    VXImageUtils::saveCGImageToDownloads(gradient(64, 32), "shot", false);
    // Null images must write nothing; the count of two below covers this as well.
    VXImageUtils::saveCGImageToDownloads(nullptr, "shot");
    VXImageUtils::saveVXImageToDownloads(nullptr, "shot", false);
    std::vector<fs::path> written;
    // New files are told from the old ones by size, as "old" is 3 bytes long, so the test need not
    // know the names chosen. The scan must stay before the temporary copies below, which go to the
    // same folder and would raise the count.
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        if (fs::file_size(entry.path()) != 3) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 2u);
    for (const fs::path& p : written) {
        EXPECT_EQ(p.extension(), ".jpeg");
        const auto source = imageio::ImageSource::createWithPath(p.string());
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), "public.jpeg");
        const auto image = source->createImage(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 64u);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fs::file_size(tmp / ("shot" + std::to_string(i) + ".jpeg")), 3u);

    // The extension comes from the last part of the type identifier: "public.tiff" gives ".tiff".
    const std::string copy = VXImageUtils::saveImageToTempDirectory(gradient(16, 16), "public.tiff");
    EXPECT_EQ(fs::path(copy).parent_path(), tmp.path());
    EXPECT_EQ(fs::path(copy).extension(), ".tiff");
    EXPECT_EQ(VXImageUtils::imageTypeAtPath(copy), "public.tiff");
    // An unwritable type still answers the path it would have used.
    const std::string none = VXImageUtils::saveImageToTempDirectory(gradient(16, 16), "com.example.none");
    EXPECT_EQ(fs::path(none).extension(), ".none");
    EXPECT_FALSE(fs::exists(none));
    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was not set is removed again, which is not the same as setting it to an empty
    // string.
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace

namespace {

TEST(ImageUtils, RedrawnImagesTakeTheSizeDepthAndColourSpace) {
    auto image = std::make_shared<imageio::Image>(*gradient(8, 4));
    // gradient attaches no profile, and matching into another colour space needs a known source
    // space.
    image->iccProfile = VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpaceSRGB)->iccProfile;
    const auto same = VXImageUtils::cgImageFromCGImage(image, ns::Size{4, 2}, VXImageColorSpaceSRGB, 16);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 4u);
    EXPECT_EQ(same->bitsPerComponent, 16u);
    // The source has no alpha, but the redrawn picture gets a fourth component.
    EXPECT_EQ(same->alphaInfo, imageio::AlphaInfo::PremultipliedLast);
    // The size stays 8 x 4, so pixel 7 of the first row is the same spot in both pictures: byte 7
    // * 4 with four components here, byte 7 * 3 in the source, where red is 223.
    const auto adobe = VXImageUtils::cgImageFromCGImage(image, ns::Size{8, 4}, VXImageColorSpaceAdobeRGB, 8);
    ASSERT_TRUE(adobe);
    EXPECT_EQ(adobe->iccProfile, VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpaceAdobeRGB)->iccProfile);
    // Matched into the wider space, the saturated red of the right edge loses some of its red.
    EXPECT_LT(adobe->pixels[7 * 4], image->pixels[7 * 3]);
    // A depth of 32, a zero width and a null image are each refused by themselves, the other
    // arguments being usable.
    EXPECT_FALSE(VXImageUtils::cgImageFromCGImage(image, ns::Size{8, 4}, VXImageColorSpaceSRGB, 32));
    EXPECT_FALSE(VXImageUtils::cgImageFromCGImage(image, ns::Size{0, 4}, VXImageColorSpaceSRGB, 8));
    EXPECT_FALSE(VXImageUtils::cgImageFromCGImage(nullptr, ns::Size{8, 4}, VXImageColorSpaceSRGB, 8));
}

}  // namespace
