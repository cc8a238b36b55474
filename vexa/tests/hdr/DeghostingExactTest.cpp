#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <vexa/core/ChannelSteps.h>
#include <vexa/hdr/HDRDeghosting.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/io/WorkingSpace.h>

#include "support/CodesToWorking.h"

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

float quantise(float x) { return float(int(x * 255.0f)) * kOneOver255; }
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Ghost removal step by step over whole pictures: each frame's exposure fit, its and the
// matched reference's structure from the full-size fast guided filter, the marks, 26 whole-picture
// box passes with the quantisation between them, then every value blended with the whole mapped
// reference. The streamed form must give these bits.
void plainDeghosting(std::vector<hdr_frame_t>& frames, DeghostAmount amount, int refIdx) {
    const int w = frames[0].data->width(), h = frames[0].data->height();
    const size_t n = size_t(w) * size_t(h);
    const float s = float(amount) * 0.4375f + 0.75f;
    const float* reference = &frames[size_t(refIdx)].data->data()->r;
    std::vector<float> marks(n, 0.0f), mask(n), scratch(n);
    std::vector<std::array<float, 4>> params(frames.size());
    auto structure = [&](std::vector<float>& picture) {
        std::vector<float> smooth(picture.size());
        zaze_guided_filter_rgb_fast(picture.data(), smooth.data(), uint64_t(w), uint64_t(h), float(w / 30), 0.2f);
        for (size_t k = 0; k < picture.size(); ++k) picture[k] = std::abs(picture[k] - smooth[k]);
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const float* image = &frames[i].data->data()->r;
        std::vector<float> a(image, image + 3 * n), r(reference, reference + 3 * n);
        autoExposureEstimateRGB(a.data(), r.data(), w, h, params[i].data());
        autoExposureApplyRGB(a.data(), r.data(), w, h, params[i].data());
        structure(a);
        structure(r);
        for (size_t k = 0; k < n; ++k) {
            const float* o = reference + 3 * k;
            if ((o[0] + o[1] + o[2]) * 85.0f >= 245.0f) continue;
            const float sa = clampf(a[3 * k], 0, 1) + clampf(a[3 * k + 1], 0, 1) + clampf(a[3 * k + 2], 0, 1);
            const float sr = clampf(r[3 * k], 0, 1) + clampf(r[3 * k + 1], 0, 1) + clampf(r[3 * k + 2], 0, 1);
            const float c1 = clampf(2.0f * std::abs(sa - sr) * s, 0.0f, 1.0f);
            if (clampf(s * 3.0f * (c1 - 0.5f) + 0.5f, 0.0f, 1.0f) > 0.0f) marks[k] = 1.0f;
        }
    }
    zaze_fast_blur_planar(mask.data(), marks.data(), w, h, 10);
    for (size_t k = 0; k < n; ++k) mask[k] = quantise(mask[k]);
    for (int pass = 0; pass < 25; ++pass) {
        for (size_t k = 0; k < n; ++k) mask[k] = quantise(std::max(clampf(marks[k], 0, 1), mask[k]));
        zaze_fast_blur_planar(scratch.data(), mask.data(), w, h, 10);
        for (size_t k = 0; k < n; ++k) mask[k] = quantise(scratch[k]);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        if (int(i) == refIdx) continue;
        std::vector<float> q(reference, reference + 3 * n);
        autoExposureApplyRGB(nullptr, q.data(), w, h, params[i].data());
        float* f = &frames[i].data->data()->r;
        for (size_t k = 0; k < 3 * n; ++k) {
            const float a = clampf(1.2f * mask[k / 3], 0.0f, 1.0f);
            f[k] = clampf((q[k] - f[k]) * a + f[k], 0.0f, 2.0f);
        }
    }
}

// Brackets of a textured scene at three exposures with objects that move between them, a
// blown-out sky in the brighter frames and a few values the replacement has to handle on their own.
std::vector<hdr_frame_t> brackets(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> scene(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            scene[size_t(y) * size_t(w) + size_t(x)] =
                0.05f + 0.4f * float(x) / float(w) + 0.2f * std::sin(float(x) * 0.07f) * std::cos(float(y) * 0.05f) +
                0.05f * unit(rng);
    std::vector<hdr_frame_t> frames(3);
    for (int i = 0; i < 3; ++i) {
        frames[size_t(i)].data = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
        const float gain = std::exp2(float(i - 1) * 1.5f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float l = scene[size_t(y) * size_t(w) + size_t(x)];
                const int cx = 30 + 40 * i, cy = h / 3 + 25 * i;  // a disc that walks
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 15 * 15) l = 0.9f - 0.3f * float(i);
                // A sky with a texture that moves, blown out above the darkest frame: no pixel is
                // marked where the reference's is blown out.
                const bool sky = y < h / 8;
                if (sky) l = 1.2f + 0.3f * float((x * 7 + y * 3 + i * 5) % 11) / 11.0f;
                const float v = sky ? l * gain : std::min(1.0f, l * gain);
                frames[size_t(i)].data->at(x, y) = {v, v * 0.9f, v * 0.8f};
            }
    }
    RGB* f = frames[0].data->data();
    f[7] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 3.0f};
    f[size_t(w) * size_t(h) / 2] = {-0.5f, std::numeric_limits<float>::infinity(), 0.0f};
    return frames;
}

// Sizes that leave the mask's strips, the blur's bands and its four-row groups uneven.
TEST(HdrDeghostingExact, StreamedMaskAndRowWiseStructureGiveTheBitsOfTheWholePictureSteps) {
    struct Case {
        int w, h, ref;
        DeghostAmount amount;
    };
    for (const Case c : {Case{203, 157, 1, 0}, Case{96, 301, 0, 2}, Case{61, 37, 2, 4}, Case{9, 5, 1, 1}}) {
        const std::vector<hdr_frame_t> before = brackets(c.w, c.h, uint32_t(c.w * 7 + c.h));
        std::vector<hdr_frame_t> fast(before.size()), plain(before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            fast[i].data = std::make_shared<ImageData>(*before[i].data);
            plain[i].data = std::make_shared<ImageData>(*before[i].data);
        }
        processDeghosting(fast, c.amount, c.ref);
        plainDeghosting(plain, c.amount, c.ref);
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " ref " + std::to_string(c.ref);
        size_t replaced = 0;
        for (size_t i = 0; i < fast.size(); ++i) {
            const size_t bytes = size_t(fast[i].data->area()) * sizeof(RGB);
            EXPECT_EQ(std::memcmp(fast[i].data->data(), plain[i].data->data(), bytes), 0) << where << ", frame " << i;
            for (int64_t k = 0; k < fast[i].data->area(); ++k)
                replaced += std::abs(fast[i].data->data()[k].g - before[i].data->data()[k].g) > 0.01f;
        }
        EXPECT_GT(replaced, size_t(0)) << where << ": the case replaced nothing";
    }
}


// JPEG brackets stay in their codes through ghost removal, which makes its replacements on
// their rows as they are read: every row, and the whole picture made in floats, must have the
// bits the same frames in floats get, whichever frames are held so and whichever the reference,
// at every size.
TEST(HdrDeghostingExact, FramesHeldInCodesReadAsTheFloatFramesDeghosted) {
    const std::shared_ptr<const EightBitToFloatTransform> toWorking = vxtest::sRGBCodesToWorking();
    ASSERT_TRUE(toWorking);
    struct Case {
        int w, h, ref;
        DeghostAmount amount;
        std::vector<bool> inCodes;
    };
    for (const Case& c : {Case{203, 157, 1, 0, {true, true, true}}, Case{96, 301, 0, 2, {true, false, true}},
                          Case{61, 37, 2, 4, {false, true, true}}, Case{80, 64, 1, 1, {true, false, true}},
                          // 4 MP: the frames in codes are fitted through the table of all codes.
                          Case{2048, 2048, 1, 0, {true, false, true}}}) {
        const std::vector<hdr_frame_t> source = brackets(c.w, c.h, uint32_t(c.w * 3 + c.h));
        std::vector<hdr_frame_t> coded(source.size()), floats(source.size());
        for (size_t i = 0; i < source.size(); ++i) {
            auto codes = std::make_shared<_ImageData<PixelRGB_8>>(Size{c.w, c.h}, ImageDataColorProfileType_KelvraRGB);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    auto code = [](float v) { return uint8_t(std::lround(std::isfinite(v) ? clampf(v, 0, 1) * 255.0f : 0.0f)); };
                    const RGB v = source[i].data->at(x, y);
                    codes->row(y)[x] = {code(v.r), code(v.g), code(v.b)};
                }
            const auto picture = std::make_shared<const EightBitPicture>(EightBitPicture{codes, toWorking});
            floats[i].data = picture->toFloat();
            if (c.inCodes[i]) coded[i].codes = picture;
            else coded[i].data = picture->toFloat();
        }
        const std::vector<hdr_frame_t> before = floats;
        for (hdr_frame_t& f : floats) f.data = f.data->copy();
        processDeghosting(floats, c.amount, c.ref);
        processDeghosting(coded, c.amount, c.ref);
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " ref " + std::to_string(c.ref);
        size_t replaced = 0;
        std::vector<RGB> row(size_t(c.w));
        for (size_t i = 0; i < coded.size(); ++i) {
            EXPECT_EQ(bool(coded[i].codes), bool(c.inCodes[i])) << where << ", frame " << i;
            const size_t rowBytes = size_t(c.w) * sizeof(RGB);
            for (int y = 0; y < c.h; ++y)
                ASSERT_EQ(std::memcmp(coded[i].floatRow(y, row.data()), floats[i].data->row(y), rowBytes), 0)
                    << where << ", frame " << i << ", row " << y;
            hdr_frame_t whole = coded[i];
            whole.expandToFloat();
            ASSERT_TRUE(whole.data && !whole.edit);
            EXPECT_EQ(std::memcmp(whole.data->data(), floats[i].data->data(), rowBytes * size_t(c.h)), 0) << where << ", frame " << i;
            for (int64_t k = 0; k < floats[i].data->area(); ++k)
                replaced += std::abs(floats[i].data->data()[k].g - before[i].data->data()[k].g) > 0.01f;
        }
        EXPECT_GT(replaced, size_t(0)) << where << ": the case replaced nothing";
    }
}

}  // namespace
