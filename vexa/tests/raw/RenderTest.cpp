/*
 * Follows raw rendering from sensor values to camera colours, then the steps around it: noise
 * level, clipped white, automatic brightness, tone and distortion detection, and the row loops
 * underneath. Synthetic containers with known values stand in for camera files, so expected
 * results can be worked out by hand. Several tests read side effects instead of pixels: a
 * container's fullImage tells which road ran, expired weak pointers tell that frames were
 * released, and a memory mark tells how many were held together. Detections answer through
 * futures, which must be waited on before their effects are checked.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <memory>
#include <stdexcept>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/AsyncFuture.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/RawAutoCorrection.h>
#include <vexa/raw/RawImage.h>
#include <vexa/raw/RawImageData.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>
#include <vexa/raw/RawImageDataRGB.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <Platform/Memory/LargeBlocks.h>

#include <Platform/DNG/DngCameraProfile.h>

#include "camera_profiles/SyntheticProfile.h"

using vexa::PixelRGB;
using vexa::Rect;
using vexa::Size;

namespace {

using Image = vexa::_ImageData<PixelRGB<float>>;

// Colour indices of the repeating 6 x 6 pattern, 0 red, 1 green, 2 blue: 20 green sites and 8 each
// of red and blue.
const char kXTrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                            {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

// The flag is set before any work begins, so a cancelled status stops the work at its first check
// and does not depend on timing.
std::shared_ptr<vexa::ImageProcessingStatus> makeStatus(bool cancelled = false) {
    return std::make_shared<vexa::ImageProcessingStatus>(std::make_shared<bool>(cancelled));
}

// Sets every sensor site to one value; it fits both the Bayer and the X-Trans container, as they
// share these members.
template <typename C>
void fill(C& d, uint16_t v) {
    std::fill_n(d.rawValues.get(), size_t(d.width) * d.height, v);
}

// Renders with no camera profile, no lens correction and blank metadata, so only the balance and
// noise arguments vary between tests.
void render(vexa::RawImageData& d, Rect rect, Image& out, float wbR = 1, float wbG = 1, float wbB = 1, float noise = 0) {
    const noiseprofile_t np;
    const vexa::QuarnelExifData exif;
    d.render(rect, &out, wbR, wbG, wbB, false, noise, np, {}, nullptr, exif);
}

// A container that records what the raw image hands it.
class RecordingData : public vexa::RawImageData {
public:
    RecordingData() : RawImageData(8, 8, Rect{0, 0, 8, 8}, makeStatus()) {}
    void extractClippedWhitesMask(float) override {}
    void render(Rect, Image*, float r, float g, float b, bool, float level, const noiseprofile_t&,
                std::shared_ptr<vexa::CamerasProfiles::profile_t> p, vexa::LensCorrectionData*,
                const vexa::QuarnelExifData&) override {
        wb[0] = r, wb[1] = g, wb[2] = b;
        noiseLevel = level;
        profile = p;
        // Stands for what a real container finds while rendering; the raw image is expected to
        // pick it up afterwards and store it in its metadata.
        setClippedWhite({0.25f, 0.5f, 0.75f});
    }
    void interpolateChannels(PixelRGB<float>*) override {}
    float wb[3] = {0, 0, 0};
    float noiseLevel = -1;
    std::shared_ptr<vexa::CamerasProfiles::profile_t> profile;
};

class TestRawImage : public vexa::RawImage {
public:
    // The base class is given a cancel flag that stays false; data is assigned straight to
    // rawData, so open() is not needed.
    TestRawImage() : RawImage(std::make_shared<bool>(false)) {}
    bool open(const std::string&, int, int) override { return false; }
};

}  // namespace

TEST(SensorRender, RectPastTheEdgeIsRefusedBeforeAnythingChanges) {
    vexa::RawImageDataCFABayer d(64, 48, Rect{0, 0, 64, 48}, 0, 0, makeStatus());
    Image out(Size{64, 48}, vexa::ImageDataColorProfileType_KelvraRGB);
    // One rectangle runs over the right edge (1 + 64 > 64), one over the bottom (1 + 48 > 48), and
    // one starts left of the frame although its size would fit.
    for (Rect r : {Rect{1, 0, 64, 48}, Rect{0, 1, 64, 48}, Rect{-1, 0, 8, 8}}) {
        try {
            render(d, r, out);
            FAIL() << "accepted " << r.x << "," << r.y;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "getPixelsFromArea: incorrect area");
        }
    }
    // An empty fullImage shows that the rectangle was refused before any demosaicing was started.
    EXPECT_FALSE(d.fullImage);
    vexa::RawImageDataRGB rgb(16, 16, Rect{0, 0, 16, 16}, makeStatus());
    Image small(Size{16, 16}, vexa::ImageDataColorProfileType_KelvraRGB);
    EXPECT_THROW(render(rgb, Rect{0, 0, 17, 16}, small), std::runtime_error);
}

TEST(SensorRender, ReducedRoadUpToTheReductionFactor) {
    // The container is cancelled: the full road has replaced fullImage when it stops, the
    // reduced one never touches it.
    vexa::RawImageDataCFABayer d(6000, 4000, Rect{0, 0, 6000, 4000}, 0, 0, makeStatus(true));
    // 6000 / 3000 is a reduction of exactly 2, which still takes the reduced road. One more output
    // column gives 6000 / 3001, just under 2, and the full road must run.
    Image reduced(Size{3000, 2000}, vexa::ImageDataColorProfileType_KelvraRGB);
    EXPECT_THROW(render(d, Rect{0, 0, 6000, 4000}, reduced), vexa::ImageProcessingStatus::cancelException);
    EXPECT_FALSE(d.fullImage);
    Image full(Size{3001, 2000}, vexa::ImageDataColorProfileType_KelvraRGB);
    EXPECT_THROW(render(d, Rect{0, 0, 6000, 4000}, full), vexa::ImageProcessingStatus::cancelException);
    EXPECT_TRUE(d.fullImage);
}

TEST(SensorRender, FlatSensorRendersFlatOnEveryRoadAndLayout) {
    // White balance goes on for demosaicing and comes off again: camera values come back.
    vexa::RawImageDataCFABayer bayer(96, 64, Rect{0, 0, 96, 64}, 1, 0, makeStatus());
    vexa::RawImageDataCFAXTrans xtrans(96, 64, Rect{0, 0, 96, 64}, kXTrans, makeStatus());
    // 13107 / 65535 is exactly 0.2, the value expected back in every channel.
    fill(bayer, 13107);  // 0.2
    fill(xtrans, 13107);
    for (vexa::RawImageDataCFA* d : {static_cast<vexa::RawImageDataCFA*>(&bayer), static_cast<vexa::RawImageDataCFA*>(&xtrans)}) {
        // The four cases are the whole frame at full size, a crop at full size, a reduction below
        // 2 (96 / 50 = 1.92) and a strong one (96 / 16 = 6), so both the full and the reduced road
        // are covered.
        for (auto [rect, size] : {std::pair{Rect{0, 0, 96, 64}, Size{96, 64}}, std::pair{Rect{8, 4, 40, 30}, Size{40, 30}},
                                  std::pair{Rect{0, 0, 96, 64}, Size{50, 40}}, std::pair{Rect{0, 0, 96, 64}, Size{16, 10}}}) {
            Image out(size, vexa::ImageDataColorProfileType_KelvraRGB);
            // X-Trans corners are all green in their 3 x 3 window and take grey in the balanced
            // space, so the X-Trans frame renders unbalanced.
            const bool isBayer = d == &bayer;
            render(*d, rect, out, isBayer ? 2.0f : 1.0f, 1.0f, isBayer ? 1.5f : 1.0f);
            for (int i = 0; i < size.width * size.height; ++i) {
                ASSERT_NEAR(out.data()[i].r, 0.2f, 2e-3f) << size.width << " " << i << " " << isBayer;
                ASSERT_NEAR(out.data()[i].g, 0.2f, 2e-3f);
                ASSERT_NEAR(out.data()[i].b, 0.2f, 2e-3f);
            }
        }
    }
    // X-Trans also denoises at noise level 0; the flat frame survives it.
    Image out(Size{96, 64}, vexa::ImageDataColorProfileType_KelvraRGB);
    // The last argument raises the noise level from 0 to 1 for the Bayer frame, hence the slightly
    // wider tolerance below.
    render(bayer, Rect{0, 0, 96, 64}, out, 2.0f, 1.0f, 1.5f, 1.0f);
    EXPECT_NEAR(out.at(40, 30).g, 0.2f, 3e-3f);

    // The quick interpolation fills a buffer of the caller's, which must hold the whole 96 x 64
    // frame. Index 1000 is column 40 of row 10, well inside the borders.
    std::vector<PixelRGB<float>> quick(size_t(96) * 64);
    bayer.interpolateChannels(quick.data());
    EXPECT_NEAR(quick[1000].r, 0.2f, 1e-4f);
    xtrans.interpolateChannels(quick.data());
    EXPECT_NEAR(quick[1000].b, 0.2f, 1e-4f);
}

// The balance measured for a camera that recorded none: each colour's mean over the blocks
// that hold no sample near the frame's top, a block with one clipped sample left out whole.
TEST(SensorRender, GreyWorldBalanceLeavesClippedBlocksOut) {
    vexa::RawImageDataCFABayer d(32, 32, Rect{0, 0, 32, 32}, 0, 0, makeStatus());
    const uint16_t level[3] = {20000, 40000, 10000};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) d.rawValues[size_t(y) * 32 + x] = level[d.filterColor(x, y)];
    d.rawValues[size_t(9) * 32 + 9] = 65535;  // one blue site of the block at (8, 8)
    // The block's red sites are raised as well, so counting it would show: 16 of the 256 red sites
    // at 60000 lift the red mean from 20000 to 22500, and the ratio drops from 2 to about 1.78.
    // Only red sites are written, so the clipped blue one stays.
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            if (d.filterColor(x, y) == 0) d.rawValues[size_t(y) * 32 + x] = 60000;
    const auto m = d.greyWorldMultipliers();
    ASSERT_TRUE(m);
    // Multipliers are the inverse of the means, taken relative to green: 40000 / 20000 = 2 for red
    // and 40000 / 10000 = 4 for blue.
    EXPECT_FLOAT_EQ((*m)[0] / (*m)[1], 2.0f);
    EXPECT_FLOAT_EQ((*m)[2] / (*m)[1], 4.0f);
    // With the whole frame clipped no block is left to average, and the result is empty instead of
    // a division by nothing.
    fill(d, 65535);
    EXPECT_FALSE(d.greyWorldMultipliers());
}

TEST(SensorRender, FullColourRenderAppliesTheDetectedExposure) {
    vexa::RawImageDataRGB d(8, 8, Rect{0, 0, 8, 8}, makeStatus());
    std::fill_n(d.pixels.get(), 64, PixelRGB<float>{0.1f, 0.2f, 0.3f});
    Image out(Size{8, 8}, vexa::ImageDataColorProfileType_KelvraRGB);
    const noiseprofile_t np;
    vexa::QuarnelExifData exif;
    d.render(Rect{0, 0, 8, 8}, &out, 2, 1, 1.5f, false, 0, np, {}, nullptr, exif);
    // The blue multiplier of 1.5 leaves 0.3 as it was: a full-colour container does not take the
    // balance arguments into its pixels.
    EXPECT_NEAR(out.at(3, 3).b, 0.3f, 1e-6f);
    std::promise<vexa::QuarnelExifData::AutoDetectedTone> tone;
    // The promise is fulfilled before the render, so reading the tone there cannot block.
    tone.set_value({1.0f, 0.0f});
    exif.autoDetectedTone = std::make_shared<vexa::AsyncFuture<vexa::QuarnelExifData::AutoDetectedTone>>(tone.get_future().share());
    d.render(Rect{0, 0, 8, 8}, &out, 2, 1, 1.5f, false, 0, np, {}, nullptr, exif);
    EXPECT_GT(out.at(3, 3).b, 0.4f);
    // Linear camera colours take the exposure in their profile's develop, not here as well.
    d.developed = false;
    d.render(Rect{0, 0, 8, 8}, &out, 2, 1, 1.5f, false, 0, np, {}, nullptr, exif);
    EXPECT_NEAR(out.at(3, 3).b, 0.3f, 1e-6f);
}

TEST(RawImageModel, NoiseLevelAndNeutral) {
    // With no level given, sensitivities of 100 and below share the floor of 1, and the level
    // starts rising right above 100.
    EXPECT_FLOAT_EQ(vexa::RawImage::noiseLevelFor(std::nullopt, 100), 1.0f);
    EXPECT_FLOAT_EQ(vexa::RawImage::noiseLevelFor(std::nullopt, 50), 1.0f);
    EXPECT_NEAR(vexa::RawImage::noiseLevelFor(std::nullopt, 101), 1.009375f, 1e-6f);
    EXPECT_NEAR(vexa::RawImage::noiseLevelFor(std::nullopt, 6400), 1.744f, 1e-3f);
    EXPECT_NEAR(vexa::RawImage::noiseLevelFor(2.0f, 25600), 3.497f, 1e-3f);
    const float wb[4] = {2, 1, 1.5f, 1};
    // The neutral is the reciprocal of each multiplier: 1 / 2 = 0.5, 1 / 1 = 1 and 1 / 1.5 =
    // 0.6667.
    const dng::Vector n = vexa::RawImage::asShotNeutral(wb);
    EXPECT_NEAR(n[0], 0.5, 1e-6);
    EXPECT_NEAR(n[1], 1.0, 1e-6);
    EXPECT_NEAR(n[2], 0.6667, 1e-4);
}

TEST(RawImageModel, RenderHandsOnBalanceNoiseAndClippedWhite) {
    TestRawImage raw;
    auto data = std::make_shared<RecordingData>();
    raw.rawData = data;
    raw.make = "NoSuchMaker";
    raw.model = "Model";
    raw.exifData.isoSpeed = 101;
    raw.cameraWhiteBalance[0] = 2, raw.cameraWhiteBalance[2] = 1.5f;
    Image out(Size{8, 8}, vexa::ImageDataColorProfileType_KelvraRGB);
    // The third argument turns noise reduction on: the container then receives the level for the
    // sensitivity of 101. The second render passes false there and must hand on 0.
    raw.render(Rect{0, 0, 8, 8}, &out, true, false, false, nullptr);
    EXPECT_NEAR(data->noiseLevel, 1.009375f, 1e-6f);
    EXPECT_EQ(data->wb[0], 2.0f);
    EXPECT_EQ(data->wb[2], 1.5f);
    EXPECT_FALSE(data->fineDenoise);
    // A profile object arrives even for a maker nobody knows, so a container can count on a
    // non-null pointer in this case.
    EXPECT_TRUE(data->profile);
    EXPECT_EQ(raw.exifData.clippedWhite[2], 0.75f);
    raw.render(Rect{0, 0, 8, 8}, &out, false, true, false, nullptr);
    EXPECT_EQ(data->noiseLevel, 0.0f);
    EXPECT_EQ(raw.reductionFactor(), 1);

    // No camera profile: no prepared profile, whiteXY untouched; no thumbnail: empty at once.
    EXPECT_FALSE(raw.createDCPData("NoSuchMaker", "Model", "", nullptr, nullptr));
    EXPECT_FLOAT_EQ(raw.whiteXY[0], 0.3127f);
    EXPECT_FALSE(raw.cameraThumbnail());
}

TEST(RawImageModel, AutoBrightnessFindsTheBrighteningOfAnImage) {
    TestRawImage raw;
    auto image = std::make_shared<Image>(Size{320, 240}, vexa::ImageDataColorProfileType_KelvraRGB);
    auto reference = std::make_shared<Image>(Size{160, 120}, vexa::ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) image->at(x, y) = {x / 320.0f, x / 320.0f, x / 320.0f};
    // The reference is the image through the brightness curve of 0.4.
    const float p = 1.0f / (1.0f - 0.7f * 0.4f);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const float v = 1 - std::pow(1 - x / 160.0f, p);
            reference->at(x, y) = {v, v, v};
        }
    // Both start outside the accepted ranges, so an estimate that left them unwritten would fail
    // the checks.
    float b = -1, c = -1;
    raw.autoBrightnessEstimate(image, reference, b, c);
    EXPECT_NEAR(b, 0.4f, 0.05f);
    EXPECT_GE(c, 0.0f);
    EXPECT_LE(c, 0.25f);
}

TEST(RawAutoCorrection, ApplyAndRevert) {
    // A default correction must be the identity even outside 0 .. 1, so it may not clamp.
    const vexa::RawAutoCorrection none;
    float r = 0.3f, g = 1.4f, b = -0.2f;
    none.apply(r, g, b);
    EXPECT_NEAR(r, 0.3f, 1e-6f);
    EXPECT_NEAR(g, 1.4f, 1e-6f);
    EXPECT_NEAR(b, -0.2f, 1e-6f);
    for (const vexa::RawAutoCorrection c : {vexa::RawAutoCorrection{1.5f, 0.6f, 0.4f}, vexa::RawAutoCorrection{2.0f, -0.8f, -0.3f},
                                            vexa::RawAutoCorrection{1.2f, 0.9f, 1.0f}}) {
        // The values reach below 0 and above 1 because revert has to undo apply there too; a clamp
        // in either would lose them.
        for (float v : {-0.3f, 0.0f, 0.05f, 0.25f, 0.5f, 0.8f, 1.0f, 1.7f}) {
            float x = v, y = v, z = v;
            c.apply(x, y, z);
            c.revert(x, y, z);
            EXPECT_NEAR(x, v, 1e-3f) << c.scale << " " << c.brightness << " " << v;
        }
        // 0 and 1 stay where they are through the curves.
        float zero = -0.001f + 0.001f / c.scale, one = (1.001f) / c.scale - 0.001f, z = 0;
        c.apply(zero, one, z);
        EXPECT_NEAR(zero, 0.0f, 1e-5f);
        EXPECT_NEAR(one, 1.0f, 1e-5f);
    }
}

TEST(RawAutoCorrection, ProcessScalesToTheWhiteBin) {
    // Fewer than 45191 pixels: the highest occupied bin decides.
    auto run = [](float top) {
        // Four floats per pixel, with the colours in the last three and the first left at 0. A
        // single green sample carries the top value over a flat 0.05, so it alone decides the
        // highest occupied bin.
        std::vector<float> px(64 * 64 * 4, 0.0f);
        for (size_t i = 0; i < 64 * 64; ++i) px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = 0.05f;
        px[5 * 4 + 2] = top;
        return vexa::rawAutoCorrectionProcess(px.data(), 64, 64, nullptr, 0, 0);
    };
    EXPECT_FLOAT_EQ(run(1.0f).scale, 256.0f / 255.0f);
    EXPECT_FLOAT_EQ(run(85.5f / 255.0f).scale, 3.0f);
    EXPECT_FLOAT_EQ(run(128.5f / 255.0f).scale, 2.0f);
    // The null reference leaves nothing to match the brightness to, so only the scale is filled
    // in.
    const auto none = run(1.0f);
    EXPECT_EQ(none.brightness, 0.0f);
    EXPECT_EQ(none.contrast, 0.0f);
}

TEST(RawAutoDetections, ToneWithoutThumbnailAndCancelledDistortion) {
    auto data = std::make_shared<vexa::RawImageDataCFABayer>(64, 48, Rect{0, 0, 64, 48}, 0, 0, makeStatus());
    fill(*data, 20000);
    vexa::QuarnelExifData exif;
    vexa::detectRawAutoToneInfo(exif, data, nullptr);
    // Without a thumbnail the future object exists but holds no state, so readers must test
    // valid() as well as the pointer before calling get().
    ASSERT_TRUE(exif.autoDetectedTone);
    EXPECT_FALSE(exif.autoDetectedTone->valid());

    vexa::detectRawAutoLensDistortion(exif, data, nullptr, makeStatus(true));
    ASSERT_TRUE(exif.lensCorrection.autoDistortion);
    // Asked twice on purpose: the cancellation is kept in the shared result and thrown at each
    // reader, not used up by the first.
    EXPECT_THROW(exif.lensCorrection.autoDistortion->get(), vexa::ImageProcessingStatus::cancelException);
    EXPECT_THROW(exif.lensCorrection.autoDistortion->get(), vexa::ImageProcessingStatus::cancelException);

    // 20 x 15 has the 4:3 shape of the 64 x 48 sensor, so the two frames can be compared.
    auto thumb = std::make_shared<Image>(Size{20, 15}, PixelRGB<float>{0.3f, 0.3f, 0.3f}, vexa::ImageDataColorProfileType_KelvraRGB);
    vexa::detectRawAutoLensDistortion(exif, data, thumb, makeStatus());
    // The estimate answers from its search grid (its accuracy is tested with lens correction).
    const auto d = exif.lensCorrection.autoDistortion->get();
    EXPECT_GE(d.amount, 0.0f);
    EXPECT_LT(d.amount, 0.7f);
    EXPECT_GE(d.scale, 0.85f);
    EXPECT_LE(d.scale, 1.0f);

    // The second detection replaces the empty future from the call without a thumbnail.
    vexa::detectRawAutoToneInfo(exif, data, thumb);
    ASSERT_TRUE(exif.autoDetectedTone->valid());
    const auto tone = exif.autoDetectedTone->get();
    EXPECT_GT(tone.exposureBias, -2.0f);
    EXPECT_LT(tone.exposureBias, 2.0f);
    EXPECT_EQ(tone.contrast, 0.0f);
}

TEST(RawAutoDetections, DevelopOnAPrivateCopyOfTheProfile) {
    // The detections develop for the record's white; the record's own profile, which a develop
    // of the image may be using at the same time, must stay as it was.
    auto dcp = rawtest::syntheticProfile();
    // Prepares the profile for one white, while the record below asks for a much warmer 2800. A
    // detection that developed with this very object would therefore overwrite the matrix kept
    // here.
    dcp->setWhiteXY(0.3127f, 0.3290f);
    const dng::Matrix prepared = dcp->cameraToProPhoto;

    auto data = std::make_shared<vexa::RawImageDataCFABayer>(64, 48, Rect{0, 0, 64, 48}, 0, 0, makeStatus());
    fill(*data, 20000);
    vexa::QuarnelExifData exif;
    exif.dcpData = dcp;
    exif.WBTemperature = 2800;
    exif.WBTint = 10;
    auto thumb = std::make_shared<Image>(Size{20, 15}, PixelRGB<float>{0.3f, 0.3f, 0.3f}, vexa::ImageDataColorProfileType_KelvraRGB);
    vexa::detectRawAutoToneInfo(exif, data, thumb);
    vexa::detectRawAutoLensDistortion(exif, data, thumb, makeStatus());
    // Both results are awaited before the matrix is compared; otherwise a detection still running
    // could change it after the check.
    exif.autoDetectedTone->get();
    exif.lensCorrection.autoDistortion->get();
    EXPECT_EQ(exif.dcpData, dcp);
    EXPECT_TRUE(dcp->cameraToProPhoto == prepared);
}

// The distortion detection's answer about its frames: ready once it holds neither the shared
// development nor the thumbnail enlarged to it, which its search does not read, and ready too
// when it ends early (no thumbnail, cancelled), so that an open waiting on it never hangs. The
// distortion is that of the detection developing on its own.
TEST(RawAutoDetections, TheDistortionDetectionLetsItsFramesGoAndSaysSo) {
    auto data = std::make_shared<vexa::RawImageDataRGB>(96, 64, Rect{0, 0, 96, 64}, makeStatus());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            data->pixels[size_t(y) * 96 + size_t(x)] = {float(x) / 96.0f, float(y) / 64.0f, float((x * y) % 17) / 17.0f};
    auto thumb = std::make_shared<Image>(Size{48, 32}, vexa::ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) thumb->row(y)[x] = {float(x) / 47.0f, float(y) / 31.0f, 0.5f};

    // The baseline run is given no shared development and makes its own; its answer is what the
    // shared run must reproduce exactly.
    vexa::QuarnelExifData plain;
    vexa::detectRawAutoLensDistortion(plain, data, thumb, makeStatus());
    const auto expected = plain.lensCorrection.autoDistortion->get();

    struct Case {
        const char* name;
        bool thumbnail, cancelled;
    };
    for (const Case c : {Case{"compared", true, false}, Case{"no thumbnail", false, false}, Case{"cancelled", true, true}}) {
        vexa::QuarnelExifData exif;
        vexa::ReducedDevelopment shared = vexa::startReducedDevelopment(exif, data);
        // Only weak pointers are kept, and the owning one is moved into the detection. A strong
        // reference left here would keep the frames alive and the expiry checks could not succeed.
        const std::weak_ptr<const Image> development = shared->get();
        const std::weak_ptr<vexa::IFutureBase> sharedFuture = shared;
        const auto framesGone = vexa::detectRawAutoLensDistortion(exif, data, c.thumbnail ? thumb : nullptr,
                                                                  makeStatus(c.cancelled), std::move(shared));
        ASSERT_TRUE(framesGone) << c.name;
        // The wait has to come before the expiry checks, as the release may happen on another
        // thread.
        framesGone->wait();
        EXPECT_TRUE(development.expired()) << c.name;
        EXPECT_TRUE(sharedFuture.expired()) << c.name;
        ASSERT_TRUE(exif.lensCorrection.autoDistortion) << c.name;
        if (c.cancelled) {
            EXPECT_THROW(exif.lensCorrection.autoDistortion->get(), vexa::ImageProcessingStatus::cancelException);
            continue;
        }
        const auto d = exif.lensCorrection.autoDistortion->get();
        // With no thumbnail to compare against, the answer is the neutral correction: amount 0 and
        // scale 1.
        EXPECT_EQ(d.amount, c.thumbnail ? expected.amount : 0.0f) << c.name;
        EXPECT_EQ(d.scale, c.thumbnail ? expected.scale : 1.0f) << c.name;
    }
}

// The detection holds one frame of the development's size at a time: the development goes
// before the thumbnail is enlarged to its size (both at once were a third frame beside the
// sensor data and the render of a whole-frame development, the DC120's). At one thread the
// detection runs in the call; the reserve's height is what its blocks held when one went back.
TEST(RawAutoDetections, TheDevelopmentGoesBeforeTheThumbnailIsEnlarged) {
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    constexpr int kWidth = 1024, kHeight = 768;
    // Size in bytes of one frame of 1024 x 768 pixels, the unit the memory growth is measured in.
    const size_t frame = size_t(kWidth) * kHeight * sizeof(PixelRGB<float>);
    auto data = std::make_shared<vexa::RawImageDataRGB>(kWidth, kHeight, Rect{0, 0, kWidth, kHeight}, makeStatus());
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        data->pixels[i] = {float(i % 1021) / 1021.0f, float(i % 769) / 769.0f, 0.25f};
    auto thumb = std::make_shared<Image>(Size{128, 96}, PixelRGB<float>{0.3f, 0.4f, 0.5f}, vexa::ImageDataColorProfileType_KelvraRGB);

    // This run comes first to give the expected result; its memory use falls before the mark is
    // read below.
    vexa::QuarnelExifData plain;
    vexa::detectRawAutoLensDistortion(plain, data, thumb, makeStatus());
    const auto expected = plain.lensCorrection.autoDistortion->get();

    vexa::QuarnelExifData exif;
    vexa::ReducedDevelopment shared = vexa::startReducedDevelopment(exif, data);
    // The development must have the sensor's full size here, otherwise the frame size used as the
    // limit below would be wrong.
    ASSERT_EQ(shared->get()->size(), Size(kWidth, kHeight));
    vexa::MemoryManager::instance()->trim();
    // Read while shared still owns the development, so the growth that follows is what the
    // detection holds in addition to it.
    const size_t before = blocks::reserve().counts().highWater;
    vexa::detectRawAutoLensDistortion(exif, data, thumb, makeStatus(), std::move(shared))->wait();
    const size_t after = blocks::reserve().counts().highWater;
    // Holding both frames together would add about one whole frame, so a limit of half a frame
    // tells the two orders apart and leaves room for small buffers. The unsigned difference is
    // printed only on failure, when after is the larger one.
    EXPECT_LT(after, before + frame / 2) << "held beside the development: " << (after - before) << " bytes";
    const auto d = exif.lensCorrection.autoDistortion->get();
    EXPECT_EQ(d.amount, expected.amount);
    EXPECT_EQ(d.scale, expected.scale);
}

// The sensor rows' scaling and the white balance's removal, eight values at a time in AVX2 lanes
// where the processor has them, against their one-value forms: rows of every length around the
// lanes' width, each start of the six-site period, every 16-bit level, odd factors.
TEST(SensorRows, LanesGiveTheBitsOfTheOneValueForms) {
    const float factors[6] = {2.1367188f, 1.0f, 1.4829102f, 0.99999994f, 3.7f, 1.0000001f};
    std::vector<uint16_t> levels(65536 + 37);
    // The multiplier is odd, so the first 65536 products modulo 65536 take every 16-bit value
    // once, in scattered order; the last 37 repeat the beginning.
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = uint16_t(i * 40503u);
    // Factors repeat every 6 sites and lanes hold 8 values, so the two line up again after 24;
    // hence the widths on either side of 8 and 24. The longest row leaves 5 values after its last
    // full lane.
    for (int width : {0, 1, 7, 8, 9, 23, 24, 25, 65536 + 37}) {
        // One extra element holding -1 sits behind each row and must survive, which catches a lane
        // written past the end. At width 0 it is the only element.
        std::vector<float> lanes(size_t(width) + 1, -1.0f), plain(size_t(width) + 1, -1.0f);
        vexa::raw_detail::scaleSensorRow(levels.data(), lanes.data(), width, factors, true);
        vexa::raw_detail::scaleSensorRow(levels.data(), plain.data(), width, factors, false);
        EXPECT_EQ(std::memcmp(lanes.data(), plain.data(), lanes.size() * sizeof(float)), 0) << width;
        EXPECT_EQ(lanes.back(), -1.0f) << width;
        if (width > 7) {
            // Site 7 uses factor 7 mod 6 = 1. This pins the one-value form to a division by 65535
            // followed by the factor, so both forms cannot agree on a wrong result.
            EXPECT_EQ(plain[7], float(levels[7]) / 65535.0f * factors[1]);
        }
    }
    std::vector<vexa::PixelRGB<float>> row;
    // Negative values, tiny magnitudes and -0.0 are mixed in because the rows are compared byte by
    // byte, where -0.0 and 0.0 differ although they compare equal as floats.
    for (int i = 0; i < 4099; ++i)
        row.push_back({float(i) * 0.37f - 9.0f, float(i % 97) * 1e-3f, i % 5 == 0 ? -0.0f : float(i) * 1e-30f});
    for (int width : {0, 5, 8, 13, 16, 4099}) {
        auto lanes = row, plain = row;
        vexa::raw_detail::whiteBalanceOffRow(lanes.data(), width, 2.1367188f, 0.99999994f, 1.4829102f, true);
        vexa::raw_detail::whiteBalanceOffRow(plain.data(), width, 2.1367188f, 0.99999994f, 1.4829102f, false);
        // Compares the whole row, including the pixels beyond width that neither form should
        // touch.
        EXPECT_EQ(std::memcmp(lanes.data(), plain.data(), lanes.size() * sizeof(lanes[0])), 0) << width;
        if (width > 10) {
            // The balance comes off by a true division. Multiplying by a rounded reciprocal could
            // differ in the last bit and fail this exact comparison.
            EXPECT_EQ(plain[10].r, row[10].r / 2.1367188f);
        }
        // The pixel right behind the processed part must keep its bytes. At the full width of 4099
        // there is no such pixel to look at.
        if (width < 4099) {
            EXPECT_EQ(std::memcmp(&plain[size_t(width)], &row[size_t(width)], sizeof(row[0])), 0);
        }
    }
}
