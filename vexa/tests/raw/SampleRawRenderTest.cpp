/*
 * Renders sample raw files twice from the same sensor samples, once by direct reduction and once
 * by full demosaic, and expects the mean of each channel to agree within five percent. LibRaw just
 * decodes the file; the samples are then normalised into a Bayer or X-Trans object, which does
 * both renders. A missing sample skips the test, while one that is present but can't be decoded
 * fails it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <libraw/libraw.h>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>

#include "support/TestData.h"

using vexa::PixelRGB;
using vexa::Rect;
using vexa::Size;

namespace {

using Image = vexa::_ImageData<PixelRGB<float>>;

// The sensor samples of a DNG, black-subtracted and scaled to 65535 at the white level. No clip
// mask: the two roads treat clipped highlights differently by design.
std::shared_ptr<vexa::RawImageDataCFA> unpack(const std::string& path) {
    auto lr = std::make_unique<LibRaw>();
    // An empty pointer covers every failure, including a file that unpacks without single-channel
    // sensor data; the caller's ASSERT_TRUE turns it into a test failure.
    if (lr->open_file(path.c_str()) != LIBRAW_SUCCESS || lr->unpack() != LIBRAW_SUCCESS || !lr->imgdata.rawdata.raw_image)
        return {};
    const auto& s = lr->imgdata.sizes;
    const int w = s.raw_width, h = s.raw_height;
    auto status = std::make_shared<vexa::ImageProcessingStatus>();
    std::shared_ptr<vexa::RawImageDataCFA> d;
    // LibRaw reports the 6 x 6 X-Trans layout as filters == 9.
    if (lr->imgdata.idata.filters == 9) {
        char pattern[6][6];
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) pattern[y][x] = char(lr->imgdata.idata.xtrans[y][x]);
        d = std::make_shared<vexa::RawImageDataCFAXTrans>(w, h, Rect{0, 0, w, h}, pattern, status);
    } else {
        int redX = 0, redY = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                if (lr->COLOR(y, x) == 0) redX = x, redY = y;
        d = std::make_shared<vexa::RawImageDataCFABayer>(w, h, Rect{0, 0, w, h}, redX, redY, status);
    }
    const float black = float(lr->imgdata.color.black), white = float(lr->imgdata.color.maximum);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const float v = (float(lr->imgdata.rawdata.raw_image[i]) - black) / (white - black);
        // Clamping comes first because samples below black are negative, which uint16_t can't
        // hold. Adding 0.5 rounds: with black 1000 and white 5000, a sample of 3000 gives 0.5 and
        // is stored as 32768.
        d->rawValues[i] = uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
    }
    return d;
}

std::array<double, 3> mean(const Image& img) {
    std::array<double, 3> m{0, 0, 0};
    for (int i = 0; i < img.width() * img.height(); ++i) m[0] += img.data()[i].r, m[1] += img.data()[i].g, m[2] += img.data()[i].b;
    for (double& v : m) v /= double(img.width()) * img.height();
    return m;
}

void fullAndReducedAgree(const std::string& relative) {
    const auto path = vxtest::testDataFile(relative);
    // This returns from the helper alone, so the tests must do nothing after calling it.
    if (path.empty()) GTEST_SKIP() << "sample raw not present: " << relative;
    auto d = unpack(path.string());
    ASSERT_TRUE(d);
    const noiseprofile_t noise;
    const vexa::QuarnelExifData exif;
    const int k = d->reductionFactor();
    Image reduced(Size{d->width / k, d->height / k}, vexa::ImageDataColorProfileType_KelvraRGB);
    d->render(Rect{0, 0, d->width, d->height}, &reduced, 2.0f, 1.0f, 1.6f, false, 0.0f, noise, {}, nullptr, exif);
    // One pixel more than the reduction allows: full demosaic, denoised, then area reduction.
    Image full(Size{d->width / k + 1, d->height / k}, vexa::ImageDataColorProfileType_KelvraRGB);
    d->render(Rect{0, 0, d->width, d->height}, &full, 2.0f, 1.0f, 1.6f, false, 1.0f, noise, {}, nullptr, exif);
    // Shows that the second render really took the full road; otherwise the comparison could pass
    // by matching the reduced road with itself.
    ASSERT_TRUE(d->fullImage);
    const auto a = mean(reduced), b = mean(full);
    for (int c = 0; c < 3; ++c) {
        // Without this floor two black images would agree. The tolerance is relative: a mean of
        // 0.2 accepts 0.19 to 0.21.
        EXPECT_GT(a[size_t(c)], 0.01);
        EXPECT_NEAR(b[size_t(c)], a[size_t(c)], 0.05 * a[size_t(c)]) << relative << " channel " << c;
    }
    for (int i = 0; i < full.width() * full.height(); ++i)
        ASSERT_TRUE(std::isfinite(full.data()[i].r) && std::isfinite(full.data()[i].g) && std::isfinite(full.data()[i].b));
}

}  // namespace

TEST(SampleRawRender, BayerFullAndReducedRoadsAgree) { fullAndReducedAgree("raw-synth/ghost-bayer/IMG_0959.dng"); }

TEST(SampleRawRender, XTransFullAndReducedRoadsAgree) {
    fullAndReducedAgree("raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng");
}
