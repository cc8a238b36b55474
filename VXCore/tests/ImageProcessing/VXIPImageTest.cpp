#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <cstring>
#include <thread>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>

#include "VXCore/Helpers/VXImageOrientationProcessor.h"
#include "VXCore/ImageProcessing/VXIPImage.h"

namespace {

using Data = vexa::_ImageData<vexa::PixelRGB<float>>;

// Red rises to the right, green to the top row; blue 0.5.
std::shared_ptr<Data> ramp(int w, int h, vexa::ImageDataColorProfileType type = vexa::ImageDataColorProfileType_sRGB) {
    auto d = std::make_shared<Data>(vexa::Size(w, h), type);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d->data()[y * w + x] = {float(x) / float(w), 1.0f - float(y) / float(h), 0.5f};
    return d;
}

// The 8-bit red and green of pixel (x, y) from the top-left corner.
std::pair<int, int> rg(const imageio::ImageRef& image, size_t x, size_t y) {
    const uint8_t* p = image->pixels.data() + y * image->bytesPerRow + x * image->bitsPerPixel / 8;
    return {p[0], p[1]};
}

TEST(IPImage, OrientationTurnsAndMirrors) {
    const auto image = VXIPImage::initWithImageData(ramp(8, 4), VXImageColorSpaceSRGB, 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageByApplyingOrientation(1), image);
    for (uint32_t o = 2; o <= 8; ++o) {
        const auto turned = image->imageByApplyingOrientation(o);
        ASSERT_TRUE(turned) << o;
        EXPECT_EQ(turned->size(), o >= 5 ? (ns::Size{4, 8}) : (ns::Size{8, 4})) << o;
    }
    const imageio::ImageRef source = image->CGImage();
    // A quarter turn clockwise: the top-left corner comes from the bottom-left one.
    const imageio::ImageRef cw = image->imageByApplyingOrientation(6)->CGImage();
    ASSERT_TRUE(cw);
    EXPECT_EQ(rg(cw, 0, 0), rg(source, 0, 3));
    EXPECT_EQ(rg(cw, 3, 7), rg(source, 7, 0));
    const imageio::ImageRef mirrored = image->imageByApplyingOrientation(2)->CGImage();
    EXPECT_EQ(rg(mirrored, 0, 0), rg(source, 7, 0));
    const imageio::ImageRef viaHelper = VXImageOrientationProcessor::createImageByApplyingOrientation(8, source);
    ASSERT_TRUE(viaHelper);
    EXPECT_EQ(viaHelper->width, 4u);
    EXPECT_EQ(rg(viaHelper, 0, 0), rg(source, 7, 0));  // counter-clockwise: the top-right corner
}

TEST(IPImage, CropsTilesResizesAndPastes) {
    const auto image = VXIPImage::initWithImageData(ramp(200, 100), VXImageColorSpaceSRGB, 8);
    const auto crop = image->imageWithCropRect(ns::Rect(10, 10, 100.4, 50.5), 0.3);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->imageWidth(), 100u);
    EXPECT_EQ(crop->imageHeight(), 51u);
    ASSERT_TRUE(crop->CGImage());
    EXPECT_EQ(crop->CGImage()->width, 100u);
    // Unturned, the crop's lower-left pixel is the source's pixel (10, 10) from the bottom.
    const auto straight = image->imageWithCropRect(ns::Rect(10, 10, 40, 20), 0);
    const auto a = rg(straight->CGImage(), 0, 19), b = rg(image->CGImage(), 10, 89);
    EXPECT_NEAR(a.first, b.first, 2);
    EXPECT_NEAR(a.second, b.second, 2);

    EXPECT_EQ(image->tileForRect(ns::Rect(0, 0, 200, 100), ns::Size{200, 100}), image);
    const auto tile = image->tileForRect(ns::Rect(0, 0, 100, 50), ns::Size{50, 25});
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->size(), (ns::Size{50, 25}));

    const imageio::ImageRef resized = image->resize(ns::Size{50, 20});
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width, 50u);
    EXPECT_EQ(resized->bitsPerComponent, 8u);
    const auto plain = VXIPImage::initWithCGImage(image->CGImage());
    const imageio::ImageRef resizedPlain = plain->resize(ns::Size{30, 10});
    ASSERT_TRUE(resizedPlain);
    EXPECT_EQ(resizedPlain->height, 10u);

    // A black square pasted into the lower-left corner.
    auto black = std::make_shared<Data>(vexa::Size(10, 10), vexa::PixelRGB<float>{0, 0, 0}, vexa::ImageDataColorProfileType_sRGB);
    const auto pasted = image->updatedImageWithImage(VXIPImage::initWithImageData(black, VXImageColorSpaceSRGB, 8),
                                                     ns::Rect(0, 0, 10, 10));
    ASSERT_TRUE(pasted && pasted->CGImage());
    EXPECT_EQ(rg(pasted->CGImage(), 5, 95), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(rg(pasted->CGImage(), 50, 50), rg(image->CGImage(), 50, 50));
}

TEST(IPImage, LazyClampWorksOnAPrivateCopy) {
    auto shared = std::make_shared<Data>(vexa::Size(1, 1), vexa::PixelRGB<float>{1.5f, 0.5f, -1.0f},
                                         vexa::ImageDataColorProfileType_sRGB);
    const auto image = VXIPImage::initWithImageData(shared, VXImageColorSpaceSRGB, 8, true);
    // The uncached conversion reads the stored data as it is.
    EXPECT_TRUE(image->CGImageWithColorspace(VXImageColorSpaceSRGB, 8));
    const float* clamped = image->floatImageData();
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped[0], 1.0f);
    EXPECT_EQ(clamped[2], 0.0f);
    EXPECT_EQ(shared->data()[0].r, 1.5f);
    EXPECT_EQ(image->CGImage()->pixels[0], 255);
    EXPECT_TRUE(image->colorProfileMatchesWithColorSpace(VXImageColorSpaceSRGB));
    EXPECT_FALSE(image->colorProfileMatchesWithColorSpace(VXImageColorSpaceAdobeRGB));
    EXPECT_FALSE(VXIPImage::initWithImageData(nullptr));
}

// The platform image of a lazily clamped picture is the one of its clamped copy, byte for byte,
// whether the packing reads the data itself or a colour transform runs first; the data shared
// with others stays as it was, and the float data asked for afterwards is still clamped.
TEST(IPImage, LazilyClampedPicturesPackAsTheirClampedCopy) {
    const float values[] = {-1.0f, 0.0f, 0.25f, 0.999999f, 1.0f, 1.5f, 1e30f, -1e30f, std::nanf("")};
    const int n = int(std::size(values));
    auto shared = std::make_shared<Data>(vexa::Size(n, n), vexa::ImageDataColorProfileType_sRGB);
    for (int i = 0; i < n * n; ++i) shared->data()[i] = {values[i % n], values[i / n], values[(i * 7) % n]};
    const auto clamped = shared->copy_saturated();
    ASSERT_TRUE(clamped);
    for (VXImageColorSpace space : {VXImageColorSpaceNone, VXImageColorSpaceSRGB, VXImageColorSpaceAdobeRGB})
        for (uint64_t depth : {8u, 16u}) {
            const auto lazy = VXIPImage::initWithImageData(shared, space, depth, true);
            const auto plain = VXIPImage::initWithImageData(clamped, space, depth, false);
            ASSERT_TRUE(lazy->CGImage() && plain->CGImage()) << int(space) << " " << depth;
            EXPECT_EQ(lazy->CGImage()->pixels, plain->CGImage()->pixels) << int(space) << " " << depth;
            EXPECT_EQ(shared->data()[5].r, 1.5f);
            const float* after = lazy->floatImageData();
            ASSERT_TRUE(after);
            EXPECT_EQ(after[5 * 3], 1.0f);
            EXPECT_EQ(after[0], 0.0f);
        }
}

TEST(IPImage, TwoThreadsConvertOnce) {
    for (int round = 0; round < 20; ++round) {
        const auto image = VXIPImage::initWithImageData(ramp(64, 64));
        std::atomic<bool> go{false};
        imageio::ImageRef seen[2];
        std::thread threads[2];
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread([&, t] {
                while (!go) std::this_thread::yield();
                seen[t] = image->CGImage();
            });
        go = true;
        for (auto& th : threads) th.join();
        ASSERT_TRUE(seen[0]);
        EXPECT_EQ(seen[0], seen[1]);
    }
}

TEST(IPImage, MasksPlatformImagesAndScaledRasters) {
    const auto mask = VXIPImage::initWithMaskData(nullptr, ns::Size{2, 1});
    EXPECT_TRUE(mask->isMaskPreview());
    const imageio::ImageRef red = mask->CGImage();
    ASSERT_TRUE(red);
    EXPECT_EQ(red->width, 2u);
    EXPECT_EQ(mask->CGImage(), red);

    const auto wide = VXIPImage::initWithImageData(ramp(4, 4), VXImageColorSpaceSRGB, 16);
    const auto fromCG = VXIPImage::initWithCGImage(wide->CGImage());
    EXPECT_EQ(fromCG->depth(), 16u);
    EXPECT_EQ(fromCG->colorspace(), VXImageColorSpaceNone);
    EXPECT_FALSE(fromCG->CGImageWithColorspace(VXImageColorSpaceSRGB, 8));
    EXPECT_FALSE(fromCG->floatImageData());

    // A raster twice its point size gives an object of the point size.
    imageio::NSImage retina = imageio::NSImage::withCGImage(VXIPImage::initWithImageData(ramp(8, 8), VXImageColorSpaceSRGB, 8)->CGImage());
    retina.width = 4, retina.height = 4;
    const auto scaled = VXIPImage::initWithNSImage(retina);
    EXPECT_EQ(scaled->size(), (ns::Size{4, 4}));
    ASSERT_TRUE(scaled->CGImage());
    EXPECT_EQ(scaled->CGImage()->width, 4u);
    EXPECT_EQ(scaled->depth(), 8u);
}

}  // namespace
