/*
 * Covers the layers built around an image: the Image handle over a shared ImageSource, the NpImage
 * wrapper, fixed-size tiles, the pyramid of reduced copies and the observer that announces
 * updates. The handle tests compare pointers as well as pixels, because sharing the full image and
 * making a new one are both part of the contract. Limits are tested at the last valid value and
 * the first invalid one.
 */
#include <gtest/gtest.h>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImagePyramid.h>
#include <vexa/image/ImageTileData.h>
#include <vexa/image/UpdateObserver.h>
#include <vexa/image/VexaException.h>

#include "support/Pictures.h"

using namespace vexa;

namespace {

ImageDataPtr ramp(int w, int h) { return vxtest::rampImage(w, h, ImageDataColorProfileType_AdobeRGB, 0.25f); }

// The metadata holds default values and a null Exiv2 pointer, which is enough for a source to be
// constructed.
std::shared_ptr<const ImageSource> sourceOf(ImageDataPtr data) {
    return std::make_shared<const ImageSource>(std::move(data), std::make_shared<ImageMetadata>(QuarnelExifData(), nullptr));
}

}  // namespace

TEST(Image, SizesAndFullImageShared) {
    const ImageDataPtr data = ramp(400, 300);
    Image image(sourceOf(data));
    EXPECT_EQ(image.width(), 400);
    EXPECT_EQ(image.height(), 300);
    EXPECT_EQ(image.rect(), Rect(0, 0, 400, 300));
    // With empty size and rectangle the handle returns the source's own buffer, whatever the flag.
    // Writing through that pointer would change the image for all its holders; a rectangle or
    // another size yields a separate buffer.
    EXPECT_EQ(image.imageData({}, {}, false).get(), data.get());
    EXPECT_EQ(image.imageData({}, {}, true).get(), data.get());
    const ImageDataPtr part = image.imageData({}, {10, 10, 50, 40}, false);
    ASSERT_TRUE(part);
    EXPECT_NE(part.get(), data.get());
    const ImageDataPtr small = image.imageData({200, 150}, {}, true);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), Size(200, 150));
    const ImageDataPtr resized = image.resize({100, 75}, Rect(), true);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), Size(100, 75));
    const ImageDataPtr cut = image.copy({5, 6, 7, 8});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->at(0, 0), data->at(5, 6));
    // The mark is written to the metadata object of the source, so other holders of that metadata
    // see it too.
    image.setIsHDR(1.0f);
    EXPECT_TRUE(image.imageSource()->metadata()->exif.isHDR);

    ImageDataPtr target = std::make_shared<ImageData>(Size{400, 300}, ImageDataColorProfileType_sRGB);
    testing::internal::CaptureStderr();
    // An identity transform over the full rectangle must reproduce the pixel exactly. The target
    // was created as sRGB and the source is AdobeRGB, so the equality also shows that the values
    // are not converted.
    image.copyAffineTransformedTo(target, {0, 0, 400, 300}, AffineTransform(), Rect());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a slow road is no failure to report";
    EXPECT_EQ(target->at(123, 45), data->at(123, 45));
}

TEST(Image, EmptySourceThrowsAndNpImageCopies) {
    try {
        // The braces matter: with parentheses in their place this line would declare a function
        // and construct nothing.
        Image bad(std::shared_ptr<const ImageSource>{});
        ADD_FAILURE();
    } catch (const VexaException& e) {
        EXPECT_STREQ(e.what(), "[BaseImage::BaseImage] invalid parameter _imageSource");
    }
    // An empty NpImage can be constructed; its copy() answers with null and does not throw.
    EXPECT_FALSE(NpImage(nullptr).copy());
    const ImageDataPtr data = ramp(8, 8);
    NpImage np(std::make_shared<Image>(sourceOf(data)));
    const ImageDataPtr copy = np.copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), data.get());
    EXPECT_EQ(copy->at(7, 7), data->at(7, 7));
}

TEST(ImageTile, EdgeTilesAndRowBounds) {
    const int width = 600;
    const unsigned long lastColumn = 2;
    // Three columns cover 600 pixels: the first two take 512, which leaves 88 for the last, while
    // size() still reports the full side of 256.
    auto tile = std::make_unique<ImageTile>(std::min<unsigned long>(width - 256 * lastColumn, 256), 256);
    EXPECT_EQ(tile->width(), 88u);
    EXPECT_EQ(ImageTile::size(), 256u);
    EXPECT_EQ(tile->getRow(255)[0], (PixelRGB<float>{}));
    const PixelRGB<float> row[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // The length is given in bytes: three pixels of 12 bytes are 36. Row 255 is the last valid
    // one, and the calls below confirm that 256 throws for both reading and writing.
    tile->setRow(row, 255, sizeof row);
    EXPECT_EQ(tile->getRow(255)[2], row[2]);
    auto copy = std::make_unique<ImageTile>(*tile);
    EXPECT_EQ(copy->getRow(255)[1], row[1]);
    EXPECT_EQ(copy->width(), 88u);

    try {
        tile->getRow(256);
        ADD_FAILURE();
    } catch (const VexaException& e) {
        EXPECT_STREQ(e.what(), "[ImageTileData::getRow] invalid argument");
    }
    EXPECT_THROW(tile->setRow(row, 256, sizeof row), VexaException);
    // 257 pixels are one more than a full tile side, so the write has to be refused before it runs
    // past the row.
    std::vector<PixelRGB<float>> longRow(257);
    EXPECT_THROW(tile->setRow(longRow.data(), 0, longRow.size() * sizeof(PixelRGB<float>)), VexaException);
}

TEST(ImagePyramid, LinearDivisorsSmallestFirst) {
    // Level i is divided by 2 * (3 - i), giving 6, 4 and 2, not powers of two. Integer division
    // cuts the rest off: 1000 / 6 = 166 and 800 / 6 = 133.
    const ImagePyramid pyramid(ramp(1000, 800), 2, 3);
    ASSERT_EQ(pyramid.levels.size(), 3u);
    const Size expected[] = {{166, 133}, {250, 200}, {500, 400}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pyramid.levels[i]);
        EXPECT_EQ(pyramid.levels[i]->size(), expected[i]);
    }
    EXPECT_TRUE(ImagePyramid(ramp(10, 10), 2, 0).levels.empty());
    testing::internal::CaptureStderr();
    // A divisor of zero would mean dividing by zero, so the pyramid stays empty and reports it.
    // Zero levels, by contrast, is simply an empty pyramid.
    EXPECT_TRUE(ImagePyramid(ramp(10, 10), 0, 3).levels.empty());
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    const ImagePyramid tiny(ramp(10, 10), 20, 1);  // divisor beyond both sides: the empty size, a full copy
    ASSERT_EQ(tiny.levels.size(), 1u);
    EXPECT_EQ(tiny.levels[0]->size(), Size(10, 10));
}

// notifyAll works in two passes: it runs the callbacks in the order they were added and collects
// the functions they return, then runs those functions in the same order. An empty function is
// skipped in the second pass.
TEST(UpdateObserver, CallbacksThenActionsInOrder) {
    std::vector<std::string> log;
    auto a = std::make_shared<ListenerCallback>([&] {
        log.push_back("callback A");
        return std::function<void()>([&] { log.push_back("action A"); });
    });
    auto b = std::make_shared<ListenerCallback>([&] {
        log.push_back("callback B");
        return std::function<void()>([&] { log.push_back("action B"); });
    });
    auto silent = std::make_shared<ListenerCallback>([&] {
        log.push_back("callback silent");
        return std::function<void()>();
    });
    UpdateObserver observer;
    observer.notifyAll();
    EXPECT_TRUE(log.empty());
    observer.addListener(a);
    observer.addListener(silent);
    observer.addListener(b);
    {
        // The observer does not keep listeners alive. This one dies with the block, so its
        // callback must not run although it was registered.
        auto expired = std::make_shared<ListenerCallback>([&] { log.push_back("expired"); return std::function<void()>(); });
        observer.addListener(expired);
    }
    observer.notifyAll();
    EXPECT_EQ(log, (std::vector<std::string>{"callback A", "callback silent", "callback B", "action A", "action B"}));
    a.reset();
    b.reset();
    silent.reset();
    log.clear();
    observer.notifyAll();
    EXPECT_TRUE(log.empty());
}
