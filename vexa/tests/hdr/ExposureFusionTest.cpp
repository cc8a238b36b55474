#include <gtest/gtest.h>

#include <cmath>

#include <exiv2/exiv2.hpp>

#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRDeghosting.h>
#include <vexa/hdr/HDRExposure.h>
#include <vexa/hdr/HDRFusion.h>
#include <vexa/hdr/HDRSingleImage.h>
#include <vexa/image/io/ImageMetadata.h>

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

struct Exif {
    float fNumber = 0, exposureTime = 0, iso = 0, bias = NAN;
};

// A frame of uniform grey `value` carrying the given EXIF entries (0 or NaN: absent).
hdr_frame_t frame(float value, Exif e, Size size = {16, 12}) {
    hdr_frame_t f;
    f.data = std::make_shared<ImageData>(size, RGB{value, value, value}, ImageDataColorProfileType_KelvraRGB);
    auto exif = std::make_shared<Exiv2::ExifData>();
    if (e.fNumber > 0) (*exif)["Exif.Photo.FNumber"] = Exiv2::URational(int(e.fNumber * 10), 10);
    if (e.exposureTime > 0) (*exif)["Exif.Photo.ExposureTime"] = Exiv2::URational(1, int(std::lround(1 / e.exposureTime)));
    if (e.iso > 0) (*exif)["Exif.Photo.ISOSpeedRatings"] = uint16_t(e.iso);
    if (!std::isnan(e.bias)) (*exif)["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(int(e.bias * 3), 3);
    f.metadata = std::make_shared<ImageMetadata>(QuarnelExifData(), exif);
    return f;
}

std::vector<float> evs(const std::vector<hdr_frame_t>& frames) {
    std::vector<float> v;
    for (const auto& f : frames) v.push_back(f.ev);
    return v;
}

}  // namespace

TEST(HdrExposure, RecordsStartAsDocumented) {
    const HDRSettings s;
    EXPECT_TRUE(s.colorDenoise);
    EXPECT_TRUE(s.singleImageToneMapping);
    EXPECT_FALSE(s.alignment || s.ghostReduction || s.stop || s.chromaticAbberationReduction || s.fullOpen);
    EXPECT_EQ(s.ghostRefImageIdx, 0);
    const hdr_frame_t f;
    EXPECT_EQ(f.ev, 0.f);
    EXPECT_EQ(f.pixelEv, 0.f);
}

TEST(HdrExposure, OrderFromApertureAndShutterTime) {
    // f/8 at 1/100, 1/25 and 1/400 s: -2, 0, +2 with the 1/400 s frame first.
    std::vector<hdr_frame_t> frames{frame(0.2f, {8, 1 / 100.f, 100}), frame(0.6f, {8, 1 / 25.f, 100}),
                                    frame(0.05f, {8, 1 / 400.f, 100})};
    fillEVsAndSort(frames);
    const auto v = evs(frames);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], -2.f, 1e-4);
    EXPECT_NEAR(v[1], 0.f, 1e-4);
    EXPECT_NEAR(v[2], 2.f, 1e-4);
    EXPECT_FLOAT_EQ(frames[0].data->at(0, 0).r, 0.05f);
}

TEST(HdrExposure, BiasesAndFallbacksToThePixels) {
    {  // biases that agree with the pixels stay as they are, unnormalised
        std::vector<hdr_frame_t> f{frame(0.5f, {0, 0, 0, 1}), frame(0.1f, {0, 0, 0, -1}), frame(0.3f, {0, 0, 0, 0})};
        fillEVsAndSort(f);
        const auto v = evs(f);
        EXPECT_NEAR(v[0], -1.f, 1e-6);
        EXPECT_NEAR(v[1], 0.f, 1e-6);
        EXPECT_NEAR(v[2], 1.f, 1e-6);
    }
    {  // a bias that says brighter where the pixels are darker: measured values, normalised
        std::vector<hdr_frame_t> f{frame(0.1f, {0, 0, 0, 2}), frame(0.3f, {0, 0, 0, 0}), frame(0.6f, {0, 0, 0, -2})};
        fillEVsAndSort(f);
        EXPECT_FLOAT_EQ(f[0].data->at(0, 0).r, 0.1f);
        EXPECT_FLOAT_EQ(f[1].ev, 0.f);
        EXPECT_NEAR(f[2].ev - f[0].ev, 2.2f * std::log2(0.6f / 0.1f), 1e-3);
    }
    {  // different ISO speeds: no aperture values, the pixels decide
        std::vector<hdr_frame_t> f{frame(0.2f, {8, 1 / 100.f, 100}), frame(0.6f, {8, 1 / 25.f, 200}),
                                   frame(0.05f, {8, 1 / 400.f, 100})};
        fillEVsAndSort(f);
        EXPECT_FLOAT_EQ(f[0].data->at(0, 0).r, 0.05f);
        EXPECT_FLOAT_EQ(f[1].ev, 0.f);
        EXPECT_NEAR(f[0].ev, 2.2f * std::log2(0.05f / 0.2f), 1e-3);
    }
    {  // one frame keeps its bias, or 0 without one; pixelEv is still measured
        std::vector<hdr_frame_t> one{frame(0.25f, {})};
        fillEVsAndSort(one);
        EXPECT_EQ(one[0].ev, 0.f);
        EXPECT_NEAR(one[0].pixelEv, 2.2f * std::log2(0.25f), 1e-4);
    }
    {  // four frames are made relative to index 1
        std::vector<hdr_frame_t> f{frame(0.1f, {}), frame(0.2f, {}), frame(0.4f, {}), frame(0.8f, {})};
        fillEVsAndSort(f);
        EXPECT_FLOAT_EQ(f[1].ev, 0.f);
        EXPECT_LT(f[0].ev, 0.f);
    }
}

TEST(HdrFusion, WeightsFactorsAndBlackPixels) {
    // Three brackets at -2, 0, +2 of one scene: pixel 0 black in all, pixel 1 mid-grey.
    std::vector<hdr_frame_t> frames(3);
    const float ev[3] = {-2, 0, 2};
    const float grey[3] = {0.1f, 0.4f, 0.8f};
    for (int i = 0; i < 3; ++i) {
        frames[i].ev = ev[i];
        frames[i].data = std::make_shared<ImageData>(Size{2, 1}, RGB{}, ImageDataColorProfileType_KelvraRGB);
        frames[i].data->at(1, 0) = {grey[i], grey[i], grey[i]};
    }
    std::vector<RGB> out(2);
    std::vector<float> weights(2);
    computeFusionDebevec(frames, out.data(), weights.data());
    EXPECT_EQ(out[0], (RGB{0, 0, 0}));
    // Factors 0.25, 1, 4: each bracket's brightness weight is divided by 1, 4 and 16 on the
    // darkest bracket's scale; the response is x^1.7. Two pixels leave no spread for the
    // white point, so the fused value is seen as it is.
    auto c = [](float x) { return std::pow(x, 1.7f); };
    const float expected = (0.1f * c(0.1f) + 0.4f / 4 * c(0.4f) + 0.8f / 16 * c(0.8f)) / (0.1f + 0.4f + 0.8f);
    EXPECT_NEAR(out[1].r, expected, 1e-3f * expected);
    EXPECT_FLOAT_EQ(weights[0], 0.f);  // darkest luma of the brightest bracket
    EXPECT_FLOAT_EQ(weights[1], 1.f);  // its brightest

    // One uniform bracket: lo == hi must not divide by zero.
    std::vector<hdr_frame_t> flat(1);
    flat[0].data = std::make_shared<ImageData>(Size{4, 4}, RGB{0.5f, 0.5f, 0.5f}, ImageDataColorProfileType_KelvraRGB);
    std::vector<RGB> flatOut(16);
    computeFusionDebevec(flat, flatOut.data(), nullptr);
    for (const RGB& p : flatOut) EXPECT_TRUE(std::isfinite(p.r) && p.r <= 2.f);
}

TEST(HdrFusion, RobustBlackAndWhitePoint) {
    // Many pixels of one grey level in bin b: low = (b - 1) * step, high = b * step.
    std::vector<float> px(3 * 50, 0.5f);
    const auto [lo, hi] = min_max_value_filtered_rgb(px.data(), 10, 5, 0.9999);
    const int b = int(0.5f * 32767.5f);
    EXPECT_FLOAT_EQ(lo, (b - 1) * 3.0518044e-05f);
    EXPECT_FLOAT_EQ(hi, b * 3.0518044e-05f);
    float single[3] = {0.3f, 0.2f, 0.1f};
    EXPECT_EQ(min_max_value_filtered_rgb(single, 1, 1, 0.9999), (std::pair<float, float>{0.f, 0.f}));
}

TEST(HdrCompression, RescaleToLuminanceAndTheNoOpCases) {
    const RGB p = rescaleToLuminance(0.95f, 0.9f, 0.88f, 0.93f);  // both above 0.85: shift only
    const float y = 0.299f * 0.95f + 0.587f * 0.9f + 0.114f * 0.88f;
    EXPECT_NEAR(p.r - 0.95f, 0.93f - y, 1e-5);
    EXPECT_NEAR(p.g - 0.9f, 0.93f - y, 1e-5);

    // Compression and details keep a black picture black and finite.
    ImageData img({64, 48}, RGB{0, 0, 0}, ImageDataColorProfileType_KelvraRGB);
    HDRCompressionEffect(img.data(), nullptr, 64, 48, -50.f, 1.f, 64 / 1024.f);
    applyDetails(img.data(), 64, 48);
    for (int i = 0; i < 64 * 48; ++i) ASSERT_TRUE(std::isfinite(img.data()[i].r));
}

TEST(HdrCompression, LiftsShadowsAndKeepsOrder) {
    // A left-to-right ramp: compression lifts the dark end and keeps it monotonic.
    const int w = 256, h = 32;
    ImageData img({w, h}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = 0.02f + 0.9f * x / (w - 1);
            img.at(x, y) = {v, v, v};
        }
    const float darkBefore = img.at(5, 16).r;
    HDRCompressionEffect(img.data(), nullptr, w, h, -50.f, 1.f, w / 1024.f);
    EXPECT_GT(img.at(5, 16).r, darkBefore);
    EXPECT_LT(img.at(20, 16).r, img.at(200, 16).r);
}

TEST(HdrDeghosting, MovingPatchIsTakenFromTheReference) {
    const Size size{160, 120};
    std::vector<hdr_frame_t> frames(3);
    const float level[3] = {0.1f, 0.3f, 0.6f};
    for (int i = 0; i < 3; ++i)
        frames[i].data = std::make_shared<ImageData>(size, RGB{level[i], level[i], level[i]}, ImageDataColorProfileType_KelvraRGB);
    // A bright patch walks through frame 2 only.
    frames[2].data->fillRect({0.05f, 0.05f, 0.05f}, {100, 40, 20, 20});
    const RGB reference = frames[1].data->at(50, 50);
    processDeghosting(frames, 0, 1);
    EXPECT_EQ(frames[1].data->at(50, 50), reference);           // the reference never changes
    EXPECT_NEAR(frames[2].data->at(110, 50).r, 0.6f, 0.08f);     // the ghost is replaced
    EXPECT_NEAR(frames[2].data->at(10, 10).r, 0.6f, 1e-4f);      // far away nothing moves

    // A reference index past the list is clamped, not read out of bounds.
    std::vector<hdr_frame_t> two(frames.begin(), frames.begin() + 2);
    processDeghosting(two, 2, 7);
    SUCCEED();
}

TEST(HdrSingleImage, NoiseAmountAndAutoTone) {
    EXPECT_EQ(getNoiseAmount(8, 6400), 1.f);
    EXPECT_EQ(getNoiseAmount(16, 100), 0.f);
    EXPECT_EQ(getNoiseAmount(16, 1e6f), 1.f);
    EXPECT_NEAR(getNoiseAmount(14, 25700), 0.75f, 1e-4);

    auto img = std::make_shared<ImageData>(Size{64, 64}, RGB{0.3f, 1.5f, 0.6f}, ImageDataColorProfileType_KelvraRGB);
    applyAutoParams(img, 0.f, -0.5f);  // identity curves
    EXPECT_NEAR(img->at(3, 3).r, 0.3f, 1e-3);
    EXPECT_FLOAT_EQ(img->at(3, 3).g, 1.5f);  // above 1 passes unchanged

    auto ramp = std::make_shared<ImageData>(Size{300, 200}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) ramp->at(x, y) = {x / 300.f, 0.5f * x / 300.f, y / 400.f};
    auto same = std::make_shared<const ImageData>(*ramp);
    const auto [b, c] = estimateBrightnessContrast(same, same);
    EXPECT_GE(b, -0.75f);
    EXPECT_LE(b, 0.f);
    EXPECT_GE(c, 0.f);
    EXPECT_LE(c, 0.75f);
    EXPECT_NEAR(b, -0.006f, 0.006f);
    EXPECT_NEAR(c, 0.006f, 0.006f);
}
