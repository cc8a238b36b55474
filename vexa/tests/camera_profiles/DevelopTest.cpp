#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include <Platform/DNG/DngCameraProfile.h>

#include "SyntheticProfile.h"
#include "support/TestData.h"
#include "vexa/image/model/ImageMetadata.h"
#include "vexa/camera_profiles/BaseImageDevelop.h"
#include "vexa/camera_profiles/DCPData.h"
#include "vexa/camera_profiles/LutRGB.h"
#include "vexa/camera_profiles/RawImageDevelop.h"
#include "vexa/imaging/WhiteBalance.h"

namespace {

using vexa::BaseImageDevelop;
using vexa::ImageData;
using vexa::PixelRGB;
using vexa::RawImageDevelop;
using Pixel = PixelRGB<float>;

std::shared_ptr<ImageData> imageOf(int w, int h, Pixel fill) {
    return std::make_shared<ImageData>(vexa::Size{w, h}, fill, vexa::ImageDataColorProfileType_KelvraRGB);
}

// A gradient camera-space picture, bright enough to reach the highlights.
std::shared_ptr<ImageData> gradient(int w, int h) {
    auto img = imageOf(w, h, {});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->at(x, y) = {0.02f + 0.9f * float(x) / float(w), 0.05f + 0.5f * float(y) / float(h), 0.3f};
    return img;
}

using rawtest::syntheticProfile;

TEST(ColorGrid, SmallBuffersTakeTheStepDirectlyLargeOnesBuildTheGrid) {
    vexa::ColorLut lut;
    int calls = 0;
    std::atomic<long> evaluated{0};
    const vexa::PixelStep doubleIt = [&](Pixel* px, size_t n) {
        evaluated += long(n);
        for (size_t i = 0; i < n; ++i) px[i] = {px[i].r * 2, px[i].g * 2, px[i].b * 2};
    };
    (void)calls;
    std::vector<Pixel> small(1000, Pixel{0.25f, 0.5f, 1.0f});
    lut.process(small.data(), small.size(), doubleIt, false);
    EXPECT_TRUE(lut.needsRebuild);
    EXPECT_EQ(small[0].g, 1.0f);
    EXPECT_EQ(evaluated, 1000);
    std::vector<Pixel> large(600000, Pixel{0.25f, 0.5f, 0.75f});
    lut.process(large.data(), large.size(), doubleIt, false);
    EXPECT_FALSE(lut.needsRebuild);
    EXPECT_EQ(evaluated, 1000 + 262144);
    EXPECT_NEAR(large[0].r, 0.5f, 2e-3f);
    EXPECT_NEAR(large[0].b, 1.5f, 5e-3f);
    // The current grid now serves small buffers too; out-of-range channels look up 0 and 2.
    std::vector<Pixel> probe = {{3.0f, -1.0f, 0.0f}};
    lut.process(probe.data(), 1, doubleIt, false);
    EXPECT_EQ(evaluated, 1000 + 262144);
    EXPECT_NEAR(probe[0].r, 4.0f, 1e-2f);
    EXPECT_NEAR(probe[0].g, 0.0f, 1e-6f);
    // A forced call marks it stale again.
    lut.process(probe.data(), 1, doubleIt, true);
    EXPECT_TRUE(lut.needsRebuild);
    EXPECT_NEAR(vexa::lut_mapper_sqrt()(2.0f), 60.404f, 1e-3f);
    // 2^19 pixels is still small enough to take the step directly; one more builds the grid.
    vexa::ColorLut edge;
    std::vector<Pixel> limit(524288, Pixel{0.5f, 0.5f, 0.5f});
    edge.process(limit.data(), limit.size(), doubleIt, false);
    EXPECT_TRUE(edge.needsRebuild);
    limit.push_back({});
    edge.process(limit.data(), limit.size(), doubleIt, false);
    EXPECT_FALSE(edge.needsRebuild);
    EXPECT_NEAR(vexa::lut_mapper_sqrtInv()(63), 2.3665979f, 1e-5f);
}

TEST(ColorGrid, TheLanesLookupGivesTheBitsOfTheChannelByChannelOne) {
    // A grid of a colour function that bends every channel, as a camera profile's does.
    vexa::ColorLut lut;
    lut.initGrid();
    for (Pixel& g : lut.grid)
        g = {std::sin(3 * g.r) + 0.3f * g.b, g.g * g.g - 0.2f * g.r, std::sqrt(g.b) + 0.1f * g.g};
    std::vector<Pixel> probes;
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 200000; ++i) probes.push_back({2.4f * next() - 0.2f, 2.4f * next() - 0.2f, 2.4f * next() - 0.2f});
    // The edges of the axes and values that are not numbers.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, 1e-30f, 2.0f, 2.0000002f, 1.9999999f, 1.0f, -1.0f, nan, inf, -inf})
        for (float w : {0.0f, 0.5f, 2.0f, nan})
            probes.push_back({v, w, v}), probes.push_back({w, v, v}), probes.push_back({v, v, w});
    for (const Pixel& p : probes) {
        const Pixel fast = lut.lookup(p), exact = lut.lookupScalar(p);
        ASSERT_EQ(std::memcmp(&fast, &exact, sizeof(Pixel)), 0)
            << p.r << " " << p.g << " " << p.b << ": " << fast.r << " " << fast.g << " " << fast.b << " against "
            << exact.r << " " << exact.g << " " << exact.b;
    }
    // Eight different pixels in the AVX2 lanes, where this processor has them.
    if (vexa::lanes8::available()) {
        for (size_t i = 0; i + 8 <= probes.size(); i += 8) {
            Pixel out[8];
            lut.lookup8(probes.data() + i, out);
            for (size_t k = 0; k < 8; ++k) {
                const Pixel exact = lut.lookupScalar(probes[i + k]);
                ASSERT_EQ(std::memcmp(&out[k], &exact, sizeof(Pixel)), 0)
                    << "pixel " << i + k << ": " << out[k].r << " " << out[k].g << " " << out[k].b << " against "
                    << exact.r << " " << exact.g << " " << exact.b;
            }
        }
    }
    // A picture's pass: eight or four different pixels in the lanes at a time, written back in
    // place, and the rest one at a time.
    std::vector<Pixel> pass = probes;
    lut.applyPixels(pass.data(), pass.size());
    for (size_t i = 0; i < probes.size(); ++i) {
        const Pixel exact = lut.lookupScalar(probes[i]);
        ASSERT_EQ(std::memcmp(&pass[i], &exact, sizeof(Pixel)), 0)
            << "pixel " << i << ": " << pass[i].r << " " << pass[i].g << " " << pass[i].b << " against " << exact.r
            << " " << exact.g << " " << exact.b;
    }
}

// The tone and gamma pass over a buffer (eight pixels at a time in AVX2 lanes where the processor
// has them) against its one-pixel form: every order of the channels, ties, the curves' knee and
// line above it, negatives, signed zeros and values that are not numbers.
TEST(BaseTone, ToneGammaLanesGiveTheBitsOfTheOnePixelForm) {
    const auto tone = vexa::DCPData::profile_t::getDefaultToneCurve(-0.5f);
    const auto gamma = vexa::DCPData::profile_t::getDefaultGamma();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float levels[] = {0.0f, -0.0f, -0.3f, 0.1f, 0.4f, 0.85f, 0.86f, 1.0f, 1.7f, nan};
    std::vector<Pixel> probes;
    for (float r : levels)
        for (float g : levels)
            for (float b : levels) probes.push_back({r, g, b});
    uint32_t state = 777;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 20000; ++i) probes.push_back({2.2f * next() - 0.1f, 2.2f * next() - 0.1f, 2.2f * next() - 0.1f});
    std::vector<Pixel> fast = probes, plain = probes;
    BaseImageDevelop::applyToneGamma(fast.data(), fast.size(), *tone, *gamma);
    BaseImageDevelop::applyToneGammaPlain(plain.data(), plain.size(), *tone, *gamma);
    size_t differing = 0;
    for (size_t i = 0; i < probes.size(); ++i)
        if (std::memcmp(&fast[i], &plain[i], sizeof(Pixel)) != 0 && ++differing < 5)
            ADD_FAILURE() << probes[i].r << " " << probes[i].g << " " << probes[i].b << ": " << fast[i].r << " "
                          << fast[i].g << " " << fast[i].b << " against " << plain[i].r << " " << plain[i].g << " "
                          << plain[i].b;
    EXPECT_EQ(differing, 0u);
    // The middle channel keeps its place between the others.
    std::vector<Pixel> one = {{0.2f, 0.5f, 0.8f}};
    BaseImageDevelop::applyToneGammaPlain(one.data(), 1, *tone, *gamma);
    EXPECT_LT(one[0].r, one[0].g);
    EXPECT_LT(one[0].g, one[0].b);
}

// The grids' matrix and exposure steps in AVX2 lanes where the processor has them, against their
// one-pixel forms: the same bits for lengths around the lanes' width, signed zeros and NaN.
TEST(RawDevelop, MatrixAndExposureLanesGiveTheBitsOfTheOnePixelForms) {
    std::vector<Pixel> probes;
    uint32_t state = 4242;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 5003; ++i) probes.push_back({3 * next() - 0.5f, 3 * next() - 0.5f, 3 * next() - 0.5f});
    probes[5] = {-0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    const float m[9] = {1.7f, -0.55f, -0.15f, -0.21f, 1.33f, -0.12f, 0.03f, -0.41f, 1.38f};
    for (size_t n : {size_t(0), size_t(7), size_t(8), size_t(15), probes.size()}) {
        auto lanes = probes, plain = probes;
        RawImageDevelop::applyMatrix(lanes.data(), n, m, true);
        RawImageDevelop::applyMatrix(plain.data(), n, m, false);
        EXPECT_EQ(std::memcmp(lanes.data(), plain.data(), lanes.size() * sizeof(Pixel)), 0) << n;
        for (bool saturate : {false, true}) {
            auto l = probes, p = probes;
            RawImageDevelop::exposeAndSaturate(l.data(), n, 1.4142135f, saturate, true);
            RawImageDevelop::exposeAndSaturate(p.data(), n, 1.4142135f, saturate, false);
            EXPECT_EQ(std::memcmp(l.data(), p.data(), l.size() * sizeof(Pixel)), 0) << n << " " << saturate;
        }
    }
    std::vector<Pixel> one = {{0.5f, 0.25f, 1.0f}};
    RawImageDevelop::applyMatrix(one.data(), 1, m, false);
    EXPECT_EQ(one[0].r, 1.7f * 0.5f + -0.55f * 0.25f + -0.15f * 1.0f);
}

TEST(BaseTone, WorkedValues) {
    BaseImageDevelop d;
    d.params.contrast = 1.0f;
    std::vector<Pixel> px = {{0.25f, 0.75f, 1.5f}};
    d.applyContrast(px.data(), 1);
    EXPECT_NEAR(px[0].r, 0.125f, 1e-4f);
    EXPECT_NEAR(px[0].g, 0.875f, 1e-4f);
    EXPECT_FLOAT_EQ(px[0].b, 1.5f);
    d.params.contrast = -1.0f;
    px = {{0.125f, 0.125f, 0.125f}};
    d.applyContrast(px.data(), 1);
    EXPECT_NEAR(px[0].r, 0.25f, 1e-3f);

    d.params.exposure = 1.0f;
    px = {{0.1f, 0.2f, 0.3f}};
    d.applyExposure(px.data(), 1);
    EXPECT_FLOAT_EQ(px[0].g, 0.4f);

    const Pixel c{0.3f, 0.5f, 0.1f};
    const Pixel same = vexa::correctColor(c, vexa::luma(c));
    EXPECT_NEAR(same.r, c.r, 1e-6f);
    EXPECT_NEAR(same.b, c.b, 1e-6f);

    std::vector<Pixel> thumb(50, Pixel{0.5f, 0.5f, 0.5f});
    EXPECT_EQ(d.getThumbMaxV(thumb.data(), thumb.size()), 1.0f);
    thumb.back().b = 3.5f;
    EXPECT_EQ(d.getThumbMaxV(thumb.data(), thumb.size()), 3.5f);
}

TEST(RawDevelop, BlendWorkedValues) {
    const Pixel p{0.4f, 0.4f, 0.4f};
    const Pixel quarter = RawImageDevelop::blendHighlightsShadows(p, 0.1f, 1.0f, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(quarter.r, 0.1f);
    // Negative shadows: luma 0.05 gets weight 0.5, luma 0.2 stays.
    const Pixel dark{0.05f, 0.05f, 0.05f};
    const float m = 0.5f * 0.6f;
    EXPECT_NEAR(RawImageDevelop::blendHighlightsShadows(dark, 1.0f, 0.6f, 0.0f, -1.0f).g, 0.05f * ((1 - m) * 0.5f + m), 1e-6f);
    EXPECT_FLOAT_EQ(RawImageDevelop::blendHighlightsShadows({0.2f, 0.2f, 0.2f}, 1.0f, 0.6f, 0.0f, -1.0f).g, 0.2f);
    // Positive highlights only brighten.
    EXPECT_FLOAT_EQ(RawImageDevelop::blendHighlightsShadows(p, 0.5f, 1.0f, 1.0f, 0.0f).r, 0.4f);
}

TEST(RawDevelop, ExposureAndOffsetMultiplyBeforeTheLookTable) {
    RawImageDevelop d;
    const auto dcp = syntheticProfile();
    d.params.exposure = 1.0f;
    d.params.exposureOffset = 0.5f;
    std::vector<Pixel> px = {{0.1f, 0.1f, 0.1f}};
    d.applyLookTableExposure(px.data(), 1, *dcp);
    EXPECT_NEAR(px[0].r, 0.1f * std::exp2(1.5f), 1e-6f);  // grey: the saturation step leaves it
}

// A DNG's baseline exposure joins the develop's exposure: the same picture as the slider at it.
TEST(RawDevelop, BaselineExposureActsAsExposure) {
    const auto src = gradient(64, 48);
    auto developed = [&](float baseline, float exposure) {
        RawImageDevelop d;
        vexa::ImageMetadata meta;
        meta.exif.dcpData = syntheticProfile();
        meta.exif.baselineExposure = baseline;
        d.params.temperature = 5000.0f;
        d.params.exposure = exposure;
        auto out = imageOf(64, 48, {});
        d.develop(src, out, src, meta, 1.0f, {0, 0, 64, 48}, false);
        return out;
    };
    const auto plain = developed(0.0f, 0.0f), baseline = developed(0.8f, 0.0f), slider = developed(0.0f, 0.8f);
    for (int i : {700, 1500, 2200, 3000}) {
        EXPECT_EQ(baseline->data()[i], slider->data()[i]) << i;
        EXPECT_GT(baseline->data()[i].g, plain->data()[i].g) << i;
    }
}

TEST(RawDevelop, HueSatMapScalesBrightPixelsIntoRangeAndBack) {
    vexa::DCPData::hue_sat_map_t identity{6, 2, 1, std::vector<vexa::DCPData::hue_sat_map_t::delta_t>(12)};
    Pixel p{4.0f, 2.0f, 1.0f};
    RawImageDevelop::applyHueSatMap(p, identity, nullptr, nullptr);
    EXPECT_NEAR(p.r, 4.0f, 1e-5f);
    EXPECT_NEAR(p.g, 2.0f, 1e-5f);
    EXPECT_NEAR(p.b, 1.0f, 1e-5f);
    vexa::DCPData::hue_sat_map_t desaturate = identity;
    for (auto& d : desaturate.deltas) d.satScale = 0.0f;
    Pixel q{0.6f, 0.3f, 0.2f};
    RawImageDevelop::applyHueSatMap(q, desaturate, nullptr, nullptr);
    EXPECT_FLOAT_EQ(q.r, 0.6f);
    EXPECT_FLOAT_EQ(q.b, 0.6f);
    // A damaged table (hue shifts that are no numbers, huge shifts) leaves the pixel as it was.
    for (float shift : {std::nanf(""), 1e30f, -1e30f}) {
        vexa::DCPData::hue_sat_map_t damaged = identity;
        for (auto& d : damaged.deltas) d.hueShift = shift;
        Pixel z{0.6f, 0.3f, 0.2f};
        RawImageDevelop::applyHueSatMap(z, damaged, nullptr, nullptr);
        EXPECT_FLOAT_EQ(z.r, 0.6f) << shift;
        EXPECT_FLOAT_EQ(z.g, 0.3f) << shift;
    }
}

TEST(RawDevelop, WithoutAProfileTheOutputIsAPlainCopy) {
    RawImageDevelop d;
    d.params.exposure = 2.0f;
    const auto src = gradient(32, 16);
    auto out = imageOf(32, 16, {});
    vexa::ImageMetadata meta;
    d.develop(src, out, nullptr, meta, 1.0f, {}, false);
    for (int i = 0; i < 32 * 16; ++i) ASSERT_EQ(out->data()[i], src->data()[i]);
    EXPECT_EQ(d.previousParams.exposure, 0.0f);
    // An output of another size cannot receive the result: refused, left as it was.
    auto other = imageOf(8, 8, {7, 7, 7});
    testing::internal::CaptureStderr();
    d.develop(src, other, nullptr, meta, 1.0f, {}, false);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(other->data()[0], (Pixel{7, 7, 7}));
}

TEST(RawDevelop, DevelopsThroughProfileAndCachesMapsPerWhite) {
    RawImageDevelop d;
    vexa::ImageMetadata meta;
    meta.exif.dcpData = syntheticProfile();
    const auto src = gradient(64, 48);
    auto out = imageOf(64, 48, {});
    d.params.temperature = 5000.0f;
    d.params.highlights = -0.5f;
    d.params.shadows = 0.5f;
    d.develop(src, out, src, meta, 1.0f, {0, 0, 64, 48}, true);
    EXPECT_EQ(d.highlightsCache->size(), 1u);
    EXPECT_EQ(d.shadowsCache->size(), 1u);
    for (int i = 0; i < 64 * 48; ++i) {
        ASSERT_TRUE(std::isfinite(out->data()[i].r));
        ASSERT_GE(out->data()[i].g, 0.0f);
    }
    const Pixel first = out->data()[100];
    d.develop(src, out, src, meta, 1.0f, {0, 0, 64, 48}, true);
    EXPECT_EQ(d.highlightsCache->size(), 1u);  // same inputs: the maps are reused
    EXPECT_EQ(out->data()[100], first);
    // A new white balance changes what the maps were computed from: new entries, not stale ones.
    d.params.temperature = 3500.0f;
    d.develop(src, out, src, meta, 1.0f, {0, 0, 64, 48}, true);
    EXPECT_EQ(d.highlightsCache->size(), 2u);
    EXPECT_EQ(d.shadowsCache->size(), 2u);
    RawImageDevelop copy(d);
    EXPECT_EQ(copy.highlightsCache->size(), 2u);
    d.clearCache();
    EXPECT_EQ(d.highlightsCache->size(), 0u);
    EXPECT_EQ(copy.highlightsCache->size(), 2u);
}

TEST(RawDevelop, ChangedProfileRebuildsTheGrids) {
    RawImageDevelop d;
    vexa::ImageMetadata meta;
    meta.exif.dcpData = syntheticProfile();
    const auto src = gradient(1024, 600);  // above the direct limit: grids are built
    auto out = imageOf(1024, 600, {});
    const auto thumb = src->copy(vexa::Rect{0, 0, 64, 64});
    d.develop(src, out, thumb, meta, 1.0f, {}, false);
    // No colour pass over the thumbnail without the highlights slider: the grid just built
    // stays current.
    EXPECT_FALSE(d.colorLut->needsRebuild);
    EXPECT_FALSE(d.toneLut->needsRebuild);
    const Pixel before = out->data()[5000];
    d.develop(src, out, thumb, meta, 1.0f, {}, false);
    EXPECT_FALSE(d.colorLut->needsRebuild);
    EXPECT_EQ(out->data()[5000], before);
    // Another camera matrix with the same settings.
    dng::CameraProfile p;
    p.colorMatrix1 = dng::Matrix(3, 3, {1.2, -0.1, -0.1, -0.2, 1.1, 0.1, 0.0, 0.1, 0.9});
    auto record = std::make_shared<vexa::DCPData::profile_t>();
    record->load(&p);
    meta.exif.dcpData = std::make_shared<vexa::DCPData>(record, nullptr);
    d.develop(src, out, thumb, meta, 1.0f, {}, false);
    EXPECT_NE(out->data()[5000], before);
}

TEST(RawDevelop, SampleProfileDevelopsAGreyToGrey) {
    VX_REQUIRE_TESTDATA(path, "dcp/OLYMPUS E-M1MarkII.dcp");
    auto record = std::make_shared<vexa::DCPData::profile_t>();
    ASSERT_TRUE(record->load(path.string()));
    vexa::ImageMetadata meta;
    meta.exif.dcpData = std::make_shared<vexa::DCPData>(record, nullptr);
    RawImageDevelop d;
    d.params.temperature = 5000.0f;
    // The camera's neutral for D50 comes out neutral.
    vexa::DCPData probe(*meta.exif.dcpData);
    probe.setWhiteXY(0.3457f, 0.3585f);
    float x, y;
    zaze_temperature_tint_from_xy(0.3457f, 0.3585f, &x, &y);
    d.params.temperature = x;
    d.params.tint = y;
    const dng::Vector n = probe.cameraWhite;
    auto src = imageOf(8, 8, {float(n[0]) * 0.3f, float(n[1]) * 0.3f, float(n[2]) * 0.3f});
    auto out = imageOf(8, 8, {});
    d.develop(src, out, src, meta, 1.0f, {}, false);
    const Pixel p = out->data()[0];
    EXPECT_NEAR(p.r, p.g, 0.02f);
    EXPECT_NEAR(p.b, p.g, 0.02f);
    EXPECT_GT(p.g, 0.3f);
}

}  // namespace
