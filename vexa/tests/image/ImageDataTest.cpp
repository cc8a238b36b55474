/*
 * Exercises the image buffer templates for float RGB, mask, RGBA and byte pixels: pool use, size
 * arithmetic, rectangle copies, resampling, filling, clamping and colour transform. Position tests
 * start from gradient(), whose pixels differ from their neighbours, so a shifted copy shows up as
 * a wrong value. Refused calls run inside stderrOf or a gtest stderr capture, and the tests then
 * check both the message and that the result is null or the pixels are unchanged. Several tests
 * depend on the order of their steps, because one buffer is passed from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include "support/Capture.h"

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

// A 100 x 100 picture whose pixel (x, y) is (x, y, x + y) / 256.
ImageDataPtr gradient(Size size = {100, 100}) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_LinearSRGB);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) img->at(x, y) = {x / 256.f, y / 256.f, (x + y) / 256.f};
    return img;
}

using vxtest::stderrOf;

}  // namespace

// The four element sizes add up to 12 + 4 + 16 + 3 = 35 bytes, so 64 x 32 pixels take 71680 bytes,
// exactly 70KB. The exact total matters because the expected string is built with a shift that
// would drop a remainder.
TEST(ImageData, AllFourPixelTypesComeFromThePool) {
    // The idle and used figures belong to the shared manager, so buffers left idle by earlier
    // tests must go first or the string comparison below fails.
    MemoryManager::instance()->clean();
    {
        ImageData rgb({64, 32}, RGB{0.1f, 0.2f, 0.3f}, ImageDataColorProfileType_sRGB);
        _ImageData<float> mask({64, 32}, 0.5f, ImageDataColorProfileType_Mask);
        _ImageData<PixelRGBA<float>> rgba({64, 32}, ImageDataColorProfileType_sRGB);
        _ImageData<PixelRGB_8> bytes({64, 32}, PixelRGB_8{1, 2, 3}, ImageDataColorProfileType_sRGB);
        EXPECT_EQ(rgb.sizeInBytes(), 64 * 32 * 12);
        EXPECT_EQ(mask.sizeInBytes(), 64 * 32 * 4);
        EXPECT_EQ(rgba.sizeInBytes(), 64 * 32 * 16);
        EXPECT_EQ(bytes.sizeInBytes(), 64 * 32 * 3);
        EXPECT_EQ(rgb.getLoadState(), FULL_LOADED);
        EXPECT_EQ(rgb.at(63, 31), (RGB{0.1f, 0.2f, 0.3f}));
        EXPECT_EQ(bytes.at(5, 5), (PixelRGB_8{1, 2, 3}));
        const int64_t total = 64 * 32 * (12 + 4 + 16 + 3);
        EXPECT_EQ(MemoryManager::instance()->occupiedMemory(),
                  "MM: " + std::to_string(total >> 10) + "KB used | 0bytes idle | " + std::to_string(total >> 10) + "KB total");
    }
    // The inner scope has ended, so the four buffers are back in the pool and nothing may count as
    // used. The idle figure is not checked here.
    EXPECT_NE(MemoryManager::instance()->occupiedMemory().find("0bytes used"), std::string::npos);
    MemoryManager::instance()->clean();
}

// 1024 * 1023 * 12 is 12570624 bytes, about 11.99 MB, and the result is cut to 11, not rounded to
// 12.
TEST(ImageData, SizeInMBytesTruncates) {
    ImageData img({1024, 1023}, ImageDataColorProfileType_sRGB);
    EXPECT_EQ(img.sizeInBytes(), 12570624);
    EXPECT_EQ(img.sizeInMBytes(), 11);
}

// 70000 * 70000 is 4.9 billion pixels, beyond a 32-bit int even before the factor of 12 bytes. The
// constructor has to throw before a wrapped product can be used as an allocation size.
TEST(ImageData, OversizedOrNegativeSizeThrowsInsteadOfOverflowing) {
    EXPECT_THROW(ImageData({70000, 70000}, ImageDataColorProfileType_sRGB), std::length_error);
    EXPECT_THROW(ImageData({-1, 10}, ImageDataColorProfileType_sRGB), std::length_error);
}

TEST(ImageData, CopyOfRectangles) {
    auto img = gradient();
    img->setLoadState(QUARTER_LOADED);

    // copy() clips a rectangle that sticks out: 20 x 20 at (-10, -10) overlaps the image only in
    // 0..9 on both axes, so the result is 10 x 10 and its pixel (9, 9) is the source's (9, 9).
    // Load state and colour profile travel with the pixels.
    auto part = img->copy({-10, -10, 20, 20});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), Size(10, 10));
    EXPECT_EQ(part->at(9, 9), img->at(9, 9));
    EXPECT_EQ(part->getLoadState(), QUARTER_LOADED);
    EXPECT_EQ(part->colorProfileType(), ImageDataColorProfileType_LinearSRGB);

    auto inner = img->copy({30, 40, 5, 6});
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->at(0, 0), img->at(30, 40));
    EXPECT_EQ(inner->at(4, 5), img->at(34, 45));

    // An empty rectangle stands for the whole image. Either way the result owns a separate buffer
    // with equal bytes.
    for (Rect whole : {Rect(), Rect(0, 0, 100, 100)}) {
        auto all = img->copy(whole);
        ASSERT_TRUE(all);
        EXPECT_NE(all->data(), img->data());
        EXPECT_EQ(0, std::memcmp(all->data(), img->data(), size_t(img->sizeInBytes())));
    }

    ImageDataPtr outside;
    // The last column is 99, so a rectangle starting at x = 100 has no overlap left to clip to,
    // and the result is null plus a message.
    const std::string err = stderrOf([&] { outside = img->copy({100, 0, 5, 5}); });
    EXPECT_FALSE(outside);
    EXPECT_NE(err.find(" Roi rect is outside the ImageData\n"), std::string::npos);
    EXPECT_NE(err.find("copy"), std::string::npos);
}

TEST(ImageData, CopyToAndCopyPartTo) {
    auto img = gradient();
    // Same size: whole image copied in place whatever the rectangle.
    auto same = std::make_shared<ImageData>(Size{100, 100}, RGB{}, ImageDataColorProfileType_sRGB);
    const RGB* sameData = same->data();
    // Pixel (99, 99) lies outside the rectangle {1, 1, 2, 2}, so finding it copied proves that the
    // rectangle was ignored. The target keeps its buffer but takes over the source's colour
    // profile.
    img->copyTo(same, {1, 1, 2, 2});
    EXPECT_EQ(same->data(), sameData);
    EXPECT_EQ(same->at(99, 99), img->at(99, 99));
    EXPECT_EQ(same->colorProfileType(), ImageDataColorProfileType_LinearSRGB);

    // Other size: the target is replaced.
    auto other = std::make_shared<ImageData>(Size{5, 5}, ImageDataColorProfileType_sRGB);
    ImageData* before = other.get();
    // copyTo takes the shared pointer by reference and can point it at a new image, so a raw
    // pointer obtained earlier no longer refers to the target.
    img->copyTo(other, {10, 10, 20, 20});
    EXPECT_NE(other.get(), before);
    EXPECT_EQ(other->size(), Size(20, 20));

    // Same size and type: only the rectangle changes.
    auto target = std::make_shared<ImageData>(Size{100, 100}, RGB{}, ImageDataColorProfileType_LinearSRGB);
    // The rectangle covers x 10..12 and y 20..23. (10, 20) and (12, 23) are its opposite corners,
    // while (13, 23) and (9, 20) are the nearest pixels outside on either side.
    img->copyPartTo(target, {10, 20, 3, 4});
    EXPECT_EQ(target->at(10, 20), img->at(10, 20));
    EXPECT_EQ(target->at(12, 23), img->at(12, 23));
    EXPECT_EQ(target->at(13, 23), RGB{});
    EXPECT_EQ(target->at(9, 20), RGB{});

    // A rectangle not inside: reported, nothing changes.
    const std::string err = stderrOf([&] { img->copyPartTo(target, {95, 95, 10, 10}); });
    EXPECT_NE(err.find(" Invalid roi: "), std::string::npos);
    EXPECT_EQ(target->at(96, 96), RGB{});

    // Another colour space: a whole copy replaces content and type.
    auto srgb = std::make_shared<ImageData>(Size{100, 100}, RGB{}, ImageDataColorProfileType_sRGB);
    // Only one pixel is requested, yet (50, 50) arrives as well. Mixing two colour spaces within
    // one buffer is thereby avoided.
    img->copyPartTo(srgb, {0, 0, 1, 1});
    EXPECT_EQ(srgb->colorProfileType(), ImageDataColorProfileType_LinearSRGB);
    EXPECT_EQ(srgb->at(50, 50), img->at(50, 50));
}

TEST(ImageData, ResizeAndThumbnail) {
    auto img = gradient();
    // Both the empty size and the image's own size mean no resampling, so the bytes must match
    // exactly.
    for (Size s : {Size(), Size(100, 100)}) {
        auto same = img->resize(s);
        ASSERT_TRUE(same);
        EXPECT_EQ(0, std::memcmp(same->data(), img->data(), size_t(img->sizeInBytes())));
    }

    auto half = img->resize({50, 50}, Rect(), true);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), Size(50, 50));
    // A linear ramp stays a ramp through an averaging filter: pixel 10 covers source 20 and 21.
    EXPECT_NEAR(half->at(10, 10).r, 20.5f / 256.f, 1e-3f);

    struct ThumbCase {
        Size image;
        Size thumb;
    };
    // 300 x 200 comes out at a quarter per side. A quarter of 1000 x 500 would be 250 x 125, but
    // the result is limited to 120 x 60, and 3 x 3, whose quarter would round down to nothing,
    // keeps its size.
    for (ThumbCase c : {ThumbCase{{1000, 500}, {120, 60}}, ThumbCase{{300, 200}, {75, 50}}, ThumbCase{{3, 3}, {3, 3}}}) {
        ImageData src(c.image, RGB{0.5f, 0.5f, 0.5f}, ImageDataColorProfileType_sRGB);
        auto t = src.thumbnail();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->size(), c.thumb);
    }

    std::shared_ptr<ImageData> t;
    // A requested size with a zero side is reported but does not fail the call: the thumbnail
    // falls back to 100 x 25, a quarter of 400 x 100.
    const std::string err = stderrOf([&] { t = ImageData({400, 100}, ImageDataColorProfileType_sRGB).thumbnail({0, 10}); });
    EXPECT_NE(err.find(" Incorrect size value\n"), std::string::npos);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), Size(100, 25));

    // Masks resample on one channel.
    _ImageData<float> mask({40, 40}, 0.25f, ImageDataColorProfileType_Mask);
    // Averaging a constant must return that constant, so this checks the single-channel path
    // without depending on the filter.
    auto m = mask.resize({10, 10}, Rect(), true);
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->at(3, 3), 0.25f);

    // resizeTo reuses a target of the right size.
    auto target = std::make_shared<ImageData>(Size{20, 20}, ImageDataColorProfileType_sRGB);
    ImageData* address = target.get();
    // Callers holding the target's address can rely on it only while the size matches. The next
    // call asks for 30 x 10, and there only the new size is checked.
    img->resizeTo(target, {20, 20}, true);
    EXPECT_EQ(target.get(), address);
    img->resizeTo(target, {30, 10}, false);
    EXPECT_EQ(target->size(), Size(30, 10));
}

TEST(ImageData, FourChannelAndByteBuffersRefuseToResample) {
    _ImageData<PixelRGBA<float>> rgba({16, 16}, ImageDataColorProfileType_sRGB);
    std::shared_ptr<_ImageData<PixelRGBA<float>>> r;
    const std::string err = stderrOf([&] { r = rgba.resize({8, 8}); });
    EXPECT_FALSE(r);
    EXPECT_NE(err.find("Unsupported number of channels"), std::string::npos);
    _ImageData<PixelRGB_8> bytes({16, 16}, ImageDataColorProfileType_sRGB);
    // The capture only keeps the expected message out of the test output; its text is not
    // examined.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bytes.thumbnail({4, 4}));
    testing::internal::GetCapturedStderr();
}

TEST(ImageData, FillClampAndSelfCheck) {
    ImageData img({10, 10}, RGB{0.5f, 0.5f, 0.5f}, ImageDataColorProfileType_sRGB);
    // The rectangle covers 2..4 on both axes, so (4, 4) is the last pixel filled and (5, 5) the
    // first left alone. Out-of-range values are stored as given, which clamp() relies on further
    // down.
    img.fillRect(RGB{2.f, -1.f, 0.25f}, {2, 2, 3, 3});
    EXPECT_EQ(img.at(4, 4), (RGB{2.f, -1.f, 0.25f}));
    EXPECT_EQ(img.at(5, 5), (RGB{0.5f, 0.5f, 0.5f}));

    // 8 + 5 = 13 exceeds 10, so the fill is refused as a whole. Pixel (9, 9) would have been
    // inside a clipped rectangle and must keep 0.5.
    const std::string invalid = stderrOf([&] { img.fillRect(RGB{}, {8, 8, 5, 5}); });
    EXPECT_NE(invalid.find(" Invalid roi: 5x5 at (8, 8) for a 10x10 image\n"), std::string::npos) << invalid;
    EXPECT_EQ(img.at(9, 9), (RGB{0.5f, 0.5f, 0.5f}));

    img.clamp();
    EXPECT_EQ(img.at(3, 3), (RGB{1.f, 0.f, 0.25f}));

    // For four channels clamp() also forces the last one to 1: 0.3 is within range and still
    // becomes 1.
    _ImageData<PixelRGBA<float>> rgba({1, 1}, PixelRGBA<float>{2, -1, 0.5f, 0.3f}, ImageDataColorProfileType_sRGB);
    rgba.clamp();
    EXPECT_EQ(rgba.at(0, 0), (PixelRGBA<float>{1, 0, 0.5f, 1}));

    ImageData check({2, 1}, ImageDataColorProfileType_sRGB);
    // A channel of exactly 1 already counts as bad, while 0.999 passes, so the accepted range
    // excludes 1. The report prints the whole pixel with six decimals.
    check.at(0, 0) = {1.f, 0.5f, 0.5f};
    check.at(1, 0) = {0.999f, 0.f, 0.f};
    const std::string report = stderrOf([&] { check.selfCheck(); });
    EXPECT_NE(report.find(" Bad pixel value 1.000000 0.500000 0.500000\n"), std::string::npos);
    EXPECT_EQ(report.find("0.999"), std::string::npos);

    // NaN compares false with everything, so a check written only as "too small or too large"
    // would let it through.
    ImageData nan({1, 1}, RGB{NAN, 0.f, 0.f}, ImageDataColorProfileType_sRGB);
    EXPECT_NE(stderrOf([&] { nan.selfCheck(); }).find("Bad pixel value"), std::string::npos);
}

TEST(ImageData, SaturatedCopy) {
    ImageData img({4, 4}, RGB{1.5f, -0.5f, 0.5f}, ImageDataColorProfileType_sRGB);
    img.setLoadState(THUMBNAIL);
    // The serial and parallel paths must give the same result, each for the whole image (empty
    // rectangle) and for a part.
    for (bool parallel : {true, false}) {
        for (Rect r : {Rect(), Rect(1, 1, 2, 3)}) {
            auto s = img.copy_saturated(r, parallel);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->size(), r.isEmpty() ? Size(4, 4) : r.size());
            EXPECT_EQ(s->at(0, 0), (RGB{1.f, 0.f, 0.5f}));
            EXPECT_EQ(s->getLoadState(), THUMBNAIL);
        }
    }
    testing::internal::CaptureStderr();
    // 2 + 5 = 7 exceeds the side of 4. copy_saturated refuses such a rectangle with null, where
    // copy() would clip it.
    EXPECT_FALSE(img.copy_saturated({2, 2, 5, 5}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid roi"), std::string::npos);
}

TEST(ImageData, ColorTransformWithinOneSpaceCopies) {
    auto img = gradient({8, 8});
    // The target starts out null, so colorTransform has to create it as well as fill it.
    ImageDataPtr target;
    EXPECT_TRUE(img->colorTransform(target));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->at(7, 7), img->at(7, 7));
}
