#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <vexa/demosaic/ChromaticAberration.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageSource.h>

#include "support/TestData.h"

using vexa::PixelRGB;

namespace {

constexpr int W = 400, H = 300;

// A smooth-edged checker: strong edges everywhere, exact values at any position.
float scene(float x, float y) {
    // The sines give squares about 20 pixels wide, as 3.14 / 0.157 is 20, and tanh flattens them
    // to about 0.2 and 0.8. Being a formula, the scene can be sampled between pixels without an
    // interpolation error.
    return 0.5f + 0.3f * std::tanh(3.0f * std::sin(x * 0.157f) * std::sin(y * 0.157f));
}

// Green and blue of the scene; red as a copy scaled by `redScale` about the centre.
std::vector<PixelRGB<float>> fringed(float redScale) {
    std::vector<PixelRGB<float>> img(size_t(W) * H);
    const float cx = W * 0.5f, cy = H * 0.5f;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float v = scene(float(x), float(y));
            // Dividing by the scale looks inward, so what green shows at distance d appears in red
            // at d * redScale. At a corner, 250 pixels from the centre, 1.0003 moves red by 0.075
            // pixel and 1.0015 by 0.375.
            img[size_t(y) * W + x] = {scene(cx + (x - cx) / redScale, cy + (y - cy) / redScale), v, v};
        }
    return img;
}

std::vector<float> argb(const std::vector<PixelRGB<float>>& img) {
    std::vector<float> out(img.size() * 4);
    for (size_t i = 0; i < img.size(); ++i) {
        // Channel 0 gets a value that no colour of the scene reaches, so a later check can tell
        // that the reduction left it alone.
        out[i * 4] = 7.0f;
        out[i * 4 + 1] = img[i].r, out[i * 4 + 2] = img[i].g, out[i * 4 + 3] = img[i].b;
    }
    return out;
}

}  // namespace

TEST(ChromaticAberration, NoEdgesGivesZeroOffsets) {
    std::vector<PixelRGB<float>> flat(size_t(W) * H, {0.3f, 0.5f, 0.2f});
    // Starting from 1 proves that the zeros are written. The overloads report the same finding
    // differently: this one gives offsets, 0 for no fringe, and the banded one gives pairs of red
    // and blue scales, 1 for no fringe.
    float r = 1, g = 1, b = 1;
    vexa::chromaticAberrationsEstimate(flat.data(), W, H, r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    const auto banded = vexa::chromaticAberrationsEstimate(flat.data(), W, H, 3, nullptr);
    ASSERT_EQ(banded.size(), 3u);
    for (const auto& [sr, sb] : banded) {
        EXPECT_EQ(sr, 1.0f);
        EXPECT_EQ(sb, 1.0f);
    }
}

TEST(ChromaticAberration, ScaledRedPlaneIsFoundAndReduced) {
    auto img = fringed(1.0003f);
    float r = 0, g = 1, b = 1;
    vexa::chromaticAberrationsEstimate(img.data(), W, H, r, g, b);
    EXPECT_NEAR(r, 0.0003f, 2e-5f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_NEAR(b, 0.0f, 2e-5f);

    auto four = argb(img);
    float r4 = 0, g4 = 1, b4 = 1;
    vexa::chromaticAberrationsEstimate(four.data(), W, H, r4, g4, b4);
    EXPECT_NEAR(r4, 0.0003f, 2e-5f);
    EXPECT_NEAR(b4, 0.0f, 2e-5f);

    const auto banded = vexa::chromaticAberrationsEstimate(img.data(), W, H, 1, nullptr);
    ASSERT_EQ(banded.size(), 1u);
    EXPECT_NEAR(banded[0].first, 1.0003f, 2e-5f);
    EXPECT_NEAR(banded[0].second, 1.0f, 2e-5f);

    // After the reduction red follows green again (a fringe of a third of a pixel at the
    // corners); channel 0 of the four-channel form is kept.
    img = fringed(1.0015f);
    four = argb(img);
    auto reduced = img;
    // The reduction works in place, so img keeps the fringed picture for comparison. It takes the
    // offset, not the scale: 1.0015 - 1 = 0.0015.
    vexa::chromaticAberrationReduce(reduced.data(), W, H, 0.0015f, 0, 0);
    vexa::chromaticAberrationReduce(four.data(), W, H, 0.0015f, 0, 0, true);
    double before = 0, after = 0;
    for (int y = 20; y < H - 20; ++y)
        for (int x = 20; x < W - 20; ++x) {
            const size_t i = size_t(y) * W + x;
            before += std::fabs(img[i].r - img[i].g);
            after += std::fabs(reduced[i].r - reduced[i].g);
            ASSERT_EQ(four[i * 4], 7.0f);
            ASSERT_NEAR(four[i * 4 + 1], reduced[i].r, 1e-4f);
        }
    EXPECT_LT(after, before * 0.2);
}

TEST(ChromaticAberration, ZeroOffsetsReproduceTheImage) {
    auto img = fringed(1.0f);
    auto copy = img;
    vexa::chromaticAberrationReduce(copy.data(), W, H, 0, 0, 0);
    for (size_t i = 0; i < img.size(); ++i) {
        ASSERT_NEAR(copy[i].r, img[i].r, 1e-5f);
        ASSERT_NEAR(copy[i].b, img[i].b, 1e-5f);
    }
}

TEST(ChromaticAberration, CancelledBandedEstimateThrowsThroughTheDetection) {
    auto data = std::make_shared<vexa::_ImageData<PixelRGB<float>>>(vexa::Size{W, H}, vexa::ImageDataColorProfileType_KelvraRGB);
    const auto img = fringed(1.0003f);
    std::copy(img.begin(), img.end(), data->data());
    // The flag is true from the start, so the run is already cancelled. The exception must wait in
    // the future until get(), and a second get() must throw it again: asking once may not use up
    // the result.
    auto status = std::make_shared<vexa::ImageProcessingStatus>(std::make_shared<bool>(true));
    auto future = vexa::detectRawAutoLensCA(data, status);
    ASSERT_TRUE(future->valid());
    EXPECT_THROW(future->get(), vexa::ImageProcessingStatus::cancelException);
    EXPECT_THROW(future->get(), vexa::ImageProcessingStatus::cancelException);

    auto found = vexa::detectRawAutoLensCA(data, nullptr)->get();
    EXPECT_NEAR(found.red, 1.0003f, 2e-5f);
    EXPECT_NEAR(found.blue, 1.0f, 2e-5f);
}

TEST(ChromaticAberration, ReaderFlagReturnsTheCorrectedCopy) {
    using namespace vexa;
    auto data = std::make_shared<_ImageData<PixelRGB<float>>>(Size{W, H}, ImageDataColorProfileType_KelvraRGB);
    // Found beyond the first search range: the range moves on twice.
    const auto img = fringed(1.0015f);
    std::copy(img.begin(), img.end(), data->data());
    ImageReader::setDecoder([&](const std::string&, ImageReaderOpenFlag, const std::shared_ptr<bool>&) {
        ImageReaderResult r;
        r.image = std::make_shared<Image>(std::make_shared<const ImageSource>(data, std::make_shared<ImageMetadata>()));
        r.error = NoError;
        return r;
    });
    vxtest::TempDir dir;
    const std::string path = (dir / "fringed.tif").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("x", f);
    std::fclose(f);
    auto plain = ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag(0x8), nullptr);
    // The two opens differ in the flag bit 0x80 alone, so a difference between the pictures comes
    // from it.
    auto corrected = ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag(0x88), nullptr);
    ImageReader::setDecoder(nullptr);
    ASSERT_EQ(plain.error, NoError);
    ASSERT_EQ(corrected.error, NoError);
    // The decoder hands out the same pixel data each time, and these copies are taken after both
    // opens. A correction made on the shared pixels would therefore show in p too and fail the
    // comparison with img.
    auto p = plain.image->copy(Rect{});
    auto c = corrected.image->copy(Rect{});
    ASSERT_TRUE(p && c);
    // The decoded image is left alone; the copy has its fringes taken off.
    EXPECT_EQ(p->at(30, 30).r, img[30 * W + 30].r);
    double before = 0, after = 0;
    for (int y = 20; y < H - 20; ++y)
        for (int x = 20; x < W - 20; ++x) {
            before += std::fabs(p->at(x, y).r - p->at(x, y).g);
            after += std::fabs(c->at(x, y).r - c->at(x, y).g);
        }
    EXPECT_LT(after, before * 0.2);
}
