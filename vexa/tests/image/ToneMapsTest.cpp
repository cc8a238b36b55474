/*
 * Checks the tone helpers: splitting highlights from an image and putting them back, the shadow
 * factor, luminosity masks, gain maps between two images and the search for a white balance from a
 * picked pixel. Expected values are mostly worked out from the formulas in the test itself. The
 * white balance test swaps the registered raw pixel developer for a lambda and must put the
 * previous one back. Refused input is checked through the captured messages and through outputs
 * that stay untouched.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vexa/image/ToneMaps.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/WhiteBalance.h>

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

ImageDataPtr filled(Size size, RGB value) { return std::make_shared<ImageData>(size, value, ImageDataColorProfileType_KelvraRGB); }

void expectPixel(const RGB& got, const RGB& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-6f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-6f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-6f) << what;
}

}  // namespace

TEST(ToneMaps, ClipAndUnclipRoundTrip) {
    struct Case { RGB in; float level; RGB clipped, excess, restored; };
    // A channel is limited to 0..1 and scaled by the level, and the part above 1 goes unscaled
    // into the excess. In the second case 2.0 becomes 0.5 plus an excess of 1, and 0.5 / 0.5 + 1
    // restores 2.0. Negative values are lost: -0.2 comes back as 0.
    const Case cases[] = {
        {{1.7f, 0.5f, -0.2f}, 1.0f, {1, 0.5f, 0}, {0.7f, 0, 0}, {1.7f, 0.5f, 0}},
        {{0.8f, 2.0f, 0.0f}, 0.5f, {0.4f, 0.5f, 0}, {0, 1, 0}, {0.8f, 2.0f, 0}},
    };
    for (const Case& c : cases) {
        auto img = filled({5, 3}, c.in);
        ImageDataPtr excess = clipHighlights(img, c.level);
        ASSERT_TRUE(excess);
        EXPECT_EQ(excess->size(), img->size());
        EXPECT_EQ(excess->colorProfileType(), ImageDataColorProfileType_KelvraRGB);
        expectPixel(img->at(4, 2), c.clipped, "clipped");
        expectPixel(excess->at(4, 2), c.excess, "excess");
        unclipHighlights(img, excess, c.level);
        expectPixel(img->at(4, 2), c.restored, "restored");
    }
    // An image without pixels is valid input and yields an empty excess image, which differs from
    // the null of a refused call.
    auto empty = filled({0, 0}, {});
    auto none = clipHighlights(empty, 1.0f);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size(), Size(0, 0));

    testing::internal::CaptureStderr();
    auto img = filled({2, 2}, {2, 2, 2});
    // With level 0 the clipped image would be black and the scaling could not be undone, so the
    // call is refused before the image is changed.
    EXPECT_EQ(clipHighlights(img, 0.0f), nullptr);
    unclipHighlights(img, filled({3, 2}, {}), 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("level 0"), std::string::npos);
    EXPECT_NE(err.find("excess is 3x2"), std::string::npos);
    expectPixel(img->at(1, 1), {2, 2, 2}, "untouched");
}

TEST(ToneMaps, ShadowsCompensation) {
    const RGB grey{0.4f, 0.4f, 0.4f}, black{0, 0, 0}, white{1, 1, 1};
    EXPECT_FLOAT_EQ(doShadowsCompensation(grey, grey, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(doShadowsCompensation(white, grey, 2.0f), 2.0f);   // L1 >= L2
    EXPECT_FLOAT_EQ(doShadowsCompensation(black, white, 2.0f), 1.0f);  // 0.10003 raised to 1
    // The factor is amount * (0.05 + 0.95 * (L1 + e) / (L2 + e)), with a small e that keeps a
    // black second pixel from dividing by zero. Here 30 gives about 1.5, above the lower bound of
    // 1, so the formula itself becomes visible.
    EXPECT_NEAR(doShadowsCompensation(black, white, 30.0f), 30.0f * (0.05f + 0.95f * 1.5259022e-05f / 1.0000153f), 1e-4f);
    // An amount below 1 cannot darken: the result is raised to 1 whichever pixel comes first.
    for (const RGB& p : {grey, black, white}) EXPECT_FLOAT_EQ(doShadowsCompensation(p, white, 0.5f), 1.0f);
}

TEST(ToneMaps, LuminosityMaskAndGainMaps) {
    auto img = filled({2, 1}, {1, 1, 1});
    img->at(1, 0) = {2, 0, 0};
    MaskImagePtr mask = getLuminocityMask(img);
    ASSERT_TRUE(mask);
    EXPECT_NEAR(mask->at(0, 0), 1.0f, 1e-6f);
    // The weights are 0.299, 0.587 and 0.114, so a red of 2 gives 0.598.
    EXPECT_NEAR(mask->at(1, 0), 0.598f, 1e-6f);  // not clamped
    EXPECT_EQ(getLuminocityMask(nullptr), nullptr);

    auto a = filled({3, 2}, {0, 0, 0});
    a->at(1, 0) = {0.2f, 0.5f, 0.9f};
    a->at(2, 0) = {-1, -1, -1};  // negative counts as 0
    // capture returns an independent copy, so b can be edited below while a keeps its values.
    auto b = capture(a);
    ASSERT_TRUE(b && b != a);
    EXPECT_EQ(b->at(1, 0), a->at(1, 0));
    for (auto m : {getImagesMulTransformMap(a, b)}) {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->colorProfileType(), ImageDataColorProfileType_Mask);
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m->data()[i], 1.0f);  // also black: e / e
    }
    b->at(1, 0) = {0.4f, 0.25f, 0.9f};
    b->at(2, 0) = {0.5f, 0.5f, 0.5f};
    auto rgbMap = getImagesMulTransformMapRGB(a, b);
    ASSERT_TRUE(rgbMap);
    const float e = 0.00015259022f;
    // The map holds (b + e) / (a + e). The first image has -1 here, which counts as 0, so the gain
    // is (0.5 + e) / e, roughly 3278. The small e is what keeps it finite.
    EXPECT_NEAR(rgbMap->at(2, 0).r, (0.5f + e) / e, 1e-2f);
    for (int c = 0; c < 3; ++c)  // a times the map gives b
        EXPECT_NEAR((&a->at(1, 0).r)[c] * (&rgbMap->at(1, 0).r)[c], (&b->at(1, 0).r)[c], 2e-4f);
    auto lumaMap = getImagesMulTransformMap(a, b);
    // This map has one gain per pixel, taken from the weighted sums: about 0.369 / 0.456, or 0.81,
    // although the single channels change by quite different factors.
    const float ya = 0.299f * 0.2f + 0.587f * 0.5f + 0.114f * 0.9f, yb = 0.299f * 0.4f + 0.587f * 0.25f + 0.114f * 0.9f;
    EXPECT_NEAR(lumaMap->at(1, 0), (yb + e) / (ya + e), 1e-5f);

    auto fa = std::make_shared<_ImageData<float>>(Size(2, 2), 0.5f, ImageDataColorProfileType_Mask);
    auto fb = std::make_shared<_ImageData<float>>(Size(2, 2), 0.25f, ImageDataColorProfileType_Mask);
    auto fm = getImagesMulTransformMap(ImageDataFPtrConst(fa), ImageDataFPtrConst(fb));
    ASSERT_TRUE(fm);
    EXPECT_NEAR(fm->at(1, 1), (0.25f + e) / (0.5f + e), 1e-6f);

    // The second image must hold at least as many pixels: it is read pixel for pixel.
    testing::internal::CaptureStderr();
    // 2 x 2 has four pixels against the six of the first image, so reading it in step would run
    // past its end.
    EXPECT_EQ(getImagesMulTransformMapRGB(a, filled({2, 2}, {})), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fewer than"), std::string::npos);
}

TEST(ToneMaps, WhiteBalanceOfPlainPictures) {
    QuarnelExifData exif;
    exif.WBTemperature = 5200;
    exif.WBTint = 7;
    auto metadata = std::make_shared<ImageMetadata>(exif, nullptr);
    auto pixels = filled({4, 3}, {0.5f, 0.5f, 0.5f});
    pixels->at(2, 1) = {0.6f, 0.5f, 0.3f};
    auto image = std::make_shared<Image>(std::make_shared<const ImageSource>(pixels, metadata));
    float t = 0, tint = 0;
    // For a plain picture the defaults are the values stored in its metadata, not something
    // measured from the pixels.
    getDefaultTemperatureTint(image, t, tint);
    EXPECT_EQ(t, 5200);
    EXPECT_EQ(tint, 7);

    ImageMetadata record(exif, nullptr);
    float pickedT = 0, pickedTint = 0, wantT = 0, wantTint = 0;
    ASSERT_TRUE(getTemperatureTintForPickedPoint(pixels, record, {2, 1}, &pickedT, &pickedTint));
    // The picker must agree exactly with this direct call on the same pixel, starting from the
    // stored 5200 and 7.
    getTemperatureTintForPixel(0.6f, 0.5f, 0.3f, 5200, 7, &wantT, &wantTint);
    EXPECT_EQ(pickedT, wantT);
    EXPECT_EQ(pickedTint, wantTint);
    EXPECT_NE(pickedT, 5200);  // a warm pixel asks for another balance

    testing::internal::CaptureStderr();
    float untouched = -1;
    // Columns run from 0 to 3, so x = 4 is the first one outside. The outputs must not be written
    // on failure; the check of the -1 stands at the end of the test.
    EXPECT_FALSE(getTemperatureTintForPickedPoint(pixels, record, {4, 0}, &untouched, &untouched));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("outside the 4x3 image"), std::string::npos);

    // Camera-space data: every candidate develops the picked pixel alone. A stand-in developer
    // (white balance as plain channel gains) shows what the picker hands it.
    auto holder = std::make_shared<int>(0);
    // The aliasing constructor shares ownership of the int but exposes its address as DCPData. The
    // pointer is non-null, which marks the data as present, but no such object lies behind it, so
    // it must not be read.
    record.exif.dcpData = std::shared_ptr<DCPData>(holder, reinterpret_cast<DCPData*>(holder.get()));
    record.exif.hasCameraProfile = true;
    int calls = 0;
    bool allSingle = true;
    // Registering returns the former developer. It is kept for the end of the test, because this
    // lambda refers to local variables that do not outlive it.
    const RawPixelDevelop previous = registerRawPixelDevelop(
        [&](const ImageDataPtrConst& source, const ImageDataPtr& target, const ImageMetadata&, float t, float) {
            ++calls;
            allSingle = allSingle && source->size() == Size(1, 1) && target->size() == Size(1, 1);
            const PixelRGB<float> p = source->at(0, 0);
            // Red and blue of the picked pixel meet when 0.6 / warm = 0.3 * warm, so warm is about
            // 1.41 and the temperature near 7350. That is why a result above 5200 is expected.
            const float warm = t / 5200.0f;
            target->at(0, 0) = {p.r / warm, p.g, p.b * warm};
        });
    float rawT = 0, rawTint = 0;
    ASSERT_TRUE(getTemperatureTintForPickedPoint(pixels, record, {2, 1}, &rawT, &rawTint));
    EXPECT_GT(calls, 30);
    EXPECT_TRUE(allSingle);
    EXPECT_GT(rawT, 5200);  // the warm pixel is neutral under a warmer candidate
    // Without the profile flag the record is no camera-space picture: the plain search.
    record.exif.hasCameraProfile = false;
    // Reset so that the zero below proves that the developer was not called at all in this search.
    calls = 0;
    ASSERT_TRUE(getTemperatureTintForPickedPoint(pixels, record, {2, 1}, &rawT, &rawTint));
    EXPECT_EQ(calls, 0);
    registerRawPixelDevelop(previous);
    EXPECT_EQ(untouched, -1);
}
