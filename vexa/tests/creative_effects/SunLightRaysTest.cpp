#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/creative_effects/RaysSourceCache.h>
#include <vexa/creative_effects/SunLightRaysEffect.h>
#include <vexa/creative_effects/SunRays.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

#include "creative_effects/CreativeTestSupport.h"
#include "support/Capture.h"

namespace {

using namespace creativetest;
const char* const kId = "VEXASunLightRaysEffect";

// A source picture whose reader gave it a file identity (empty: none).
std::shared_ptr<Image> pictureWithId(const ImageDataPtrConst& data, const std::string& fileId) {
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    if (!fileId.empty()) metadata->properties.put("file_id", fileId);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(std::make_shared<ImageData>(*data), std::move(metadata)));
}

// Bright clouds with dark gaps: light for the rays to come through.
ImageDataPtr sky(Size size) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float v = 0.5f + 0.5f * std::sin(0.21f * float(x)) * std::cos(0.17f * float(y));
            img->at(x, y) = {0.9f * v, 0.9f * v, v};
        }
    return img;
}

// A render of `roi` of a picture of `full` size, the input being that region at `inputSize`.
EffectCallContext tileCall(SunLightRaysEffect& effect, const ImageDataPtrConst& picture, Rect roi, Size inputSize,
                           const std::string& fileId) {
    effect.setAdditionalSettings(layerSettings(picture->size()));
    EffectCallContext ctx;
    ctx.image = pictureWithId(picture, fileId);
    ctx.input = picture->copy(roi)->resize(inputSize, Rect(), true);
    ctx.output = std::make_shared<ImageData>(inputSize, ImageDataColorProfileType_sRGB);
    ctx.roi = roi;
    return ctx;
}

class SunLightRays : public TuningTest {};

TEST(SunRandom, SeedsAndDrawsFollowTheMersenneTwister) {
    EXPECT_EQ(sunrays::seedFor(0), 0u);
    EXPECT_EQ(sunrays::seedFor(100), uint32_t(uint64_t(int64_t(100.0 * 42949672.0))));
    std::mt19937 reference(12345);
    sunrays::RandomSource random(12345);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(random.uniform(), float(reference()) * 0x1p-32f);

    const auto a = sunrays::randomSamples(0, 20, 0.25f, false, true);
    const auto b = sunrays::randomSamples(0, 20, 0.25f, false, true);
    EXPECT_EQ(a.brightness, b.brightness);
    EXPECT_EQ(a.length, b.length);
    ASSERT_EQ(a.brightness.size(), 20u);
    ASSERT_EQ(a.length.size(), 5u);
    std::mt19937 zero(0);
    EXPECT_EQ(a.brightness[0], float(zero()) * 0x1p-32f);
    EXPECT_NE(sunrays::randomSamples(1, 20, 0.25f, false, true).brightness, a.brightness);

    // One distribution serves both fills: after 21 normal draws the spare of the 11th pair is
    // the first length sample, though the generator has been re-seeded.
    const auto n = sunrays::randomSamples(3, 21, 0.25f, true, true);
    sunrays::RandomSource one(sunrays::seedFor(3));
    float twentySecond = 0;
    for (int i = 0; i < 22; ++i) twentySecond = one.normal();
    EXPECT_EQ(n.length[0], twentySecond);

    // Too few length samples for the rays: one is made.
    EXPECT_EQ(sunrays::randomSamples(0, 20, 0.01f, false, true).length.size(), 1u);
}

TEST(SunRandom, PeriodicSplineClosesSmoothly) {
    const std::vector<float> y{0.1f, 0.9f, 0.4f, 0.7f, 0.2f, 0.5f, 0.3f};
    std::vector<sunrays::Segment> s;
    sunrays::computePeriodicSpline(s, y);
    ASSERT_EQ(s.size(), y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        const size_t j = (i + 1) % y.size();
        EXPECT_NEAR(s[i].at(0), y[i], 1e-6f);
        EXPECT_NEAR(s[i].at(1), y[j], 1e-5f) << i;
        // First and second derivatives agree where segments meet, the last one with the first.
        EXPECT_NEAR(s[i].b + 2 * s[i].c + 3 * s[i].d, s[j].b, 1e-4f) << i;
        EXPECT_NEAR(2 * s[i].c + 6 * s[i].d, 2 * s[j].c, 1e-4f) << i;
    }
}

TEST(SunRandom, BrightnessCorrectionMethods) {
    for (float f : {0.0f, 0.3f, 0.8f, 1.2f}) {
        EXPECT_EQ(sunrays::brightnessCorrection(f, 0, 0.2f), 1.0f);
        EXPECT_EQ(sunrays::brightnessCorrection(f, 4, 0.2f), 1.0f);
        const float x = std::min(std::max(1.0f - f, 0.0f), 1.0f);
        EXPECT_FLOAT_EQ(sunrays::brightnessCorrection(f, 2, 1.0f), x);
        EXPECT_FLOAT_EQ(sunrays::brightnessCorrection(f, 3, 1.0f), x);
        EXPECT_NEAR(sunrays::brightnessCorrection(f, 1, 0.2f), std::pow(x, 0.2f), 2e-3f);
    }
}

TEST(SunRandom, ADarkChannelLeavesThePictureUntouched) {
    const ImageDataPtr picture = sky({30, 20});
    const float colour[3] = {1, 1, 1};
    // Below the smallest normal float the gain (the peak's inverse) was infinite: a sun far
    // below a zoomed region with short rays gave 2e-40, and the blend not a number.
    for (const float light : {0.0f, 2.0e-40f}) {
        ImageData out(*picture);
        const ImageDataF dark(picture->size(), light, ImageDataColorProfileType(7));
        sunrays::compositeRays(out, dark, colour, 0.6f, 0.3f, 0.8f, 0.65f);
        EXPECT_TRUE(sameBytes(out, *picture)) << light;
    }
}

TEST(SunRandom, CacheEvictsByInsertionOrder) {
    RaysSourceCache cache;
    cache.setLimit(2);
    auto fill = [&](const char* key) {
        auto l = cache.lookup(key);
        if (!l.hit) l.promise->set_value(std::make_shared<const ImageData>(Size{1, 1}, ImageDataColorProfileType_sRGB));
        return l.hit;
    };
    EXPECT_FALSE(fill("a"));
    EXPECT_FALSE(fill("b"));
    EXPECT_TRUE(fill("a"));  // a hit does not renew the entry
    EXPECT_FALSE(fill("c"));
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_FALSE(fill("a"));

    // A picture that could not be made is not kept.
    auto failed = cache.lookup("d");
    ASSERT_FALSE(failed.hit);
    failed.promise->set_exception(std::make_exception_ptr(std::runtime_error("no picture")));
    cache.forget(failed.entry);
    EXPECT_FALSE(cache.contains("d"));
    EXPECT_FALSE(cache.lookup("d").hit);

    cache.setLimit(0);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.lookup("e").hit);
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(SunLightRays, WholePictureAtFullSizeUsesTheInputAndRepeatsItself) {
    put(kId, "verbose_level", 2);
    auto effect = EffectFactory::instance().makeEffectWithID(kId, nullptr);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->getCurrentParameters().size(), 13u);
    EXPECT_TRUE(effect->isNeedProcessing());
    effect->setAdditionalSettings(layerSettings({160, 100}));
    EXPECT_EQ(effect->getInRectForOutRect({10, 10, 5, 5}), (Rect{0, 0, 160, 100}));
    EXPECT_EQ(effect->getOutRectForInRect({10, 10, 5, 5}), (Rect{0, 0, 160, 100}));

    const ImageDataPtr picture = sky({160, 100});
    EffectCallContext ctx = callFor(picture);
    vxtest::ConsoleCapture console;
    const ImageDataPtr first = std::make_shared<ImageData>(*wrapped(*effect, ctx));
    EffectCallContext again = callFor(picture);
    const ImageDataPtr second = wrapped(*effect, again);
    const std::string text = console.text();
    EXPECT_EQ(text.find("Using full image for rays generation!"), std::string::npos);
    EXPECT_EQ(text.find("Cache"), std::string::npos);
    EXPECT_TRUE(sameBytes(*first, *second));
    EXPECT_GT(maxAbsDiff(*first, *picture), 0.05f);
    for (int64_t i = 0; i < first->area(); ++i) ASSERT_TRUE(std::isfinite(first->data()[i].g));

    setValue(*effect, "Randomize", 37);
    EffectCallContext other = callFor(picture);
    EXPECT_FALSE(sameBytes(*wrapped(*effect, other), *first));
}

TEST_F(SunLightRays, VerboseThreeDumpsThePerRayBrightness) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "sun_rays_dump";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    put(kId, "verbose_level", 3);
    put(kId, "debug_output_dir", dir.string());
    SunLightRaysEffect effect;
    effect.setAdditionalSettings(layerSettings({80, 60}));
    vxtest::ConsoleCapture console;
    runWrapped(effect, sky({80, 60}));
    console.text();
    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) dumps.push_back(entry.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string name = dumps[0].filename().string();
    EXPECT_EQ(name.rfind("random_brightnes_numbers_", 0), 0u) << name;
    // The last field is the number of rays, and the file holds one value per ray.
    const int rays = std::stoi(name.substr(name.rfind('_') + 1));
    std::ifstream in(dumps[0]);
    int count = 0;
    for (float v; in >> v;) ++count;
    EXPECT_EQ(count, rays);
    std::filesystem::remove_all(dir);
}

TEST_F(SunLightRays, TilesOfOneFileShareTheDownscaledCopy) {
    put(kId, "verbose_level", 2);
    SunLightRaysEffect effect;
    const ImageDataPtr picture = sky({1000, 500});
    vxtest::ConsoleCapture console;
    EffectCallContext a = tileCall(effect, picture, {0, 0, 500, 250}, {100, 50}, "file-1");
    wrapped(effect, a);
    EffectCallContext b = tileCall(effect, picture, {500, 250, 500, 250}, {100, 50}, "file-1");
    wrapped(effect, b);
    const std::string text = console.text();
    const size_t miss = text.find("Cache miss!\n"), hit = text.find("Cache hit!\n");
    ASSERT_NE(miss, std::string::npos) << text;
    ASSERT_NE(hit, std::string::npos) << text;
    EXPECT_LT(miss, hit);
    EXPECT_NE(text.find("Using full image for rays generation!\n"), std::string::npos);
    // The rays are made on the picture scaled by min(1.6, 2.4): 1600 x 800, sun at (30 %, 20 %).
    const float sx = 1599 * 0.3f, sy = 799 * 0.2f;
    const float D = std::trunc(std::sqrt(std::max((1600 - sx) * (1600 - sx), sx * sx) +
                                         std::max((800 - sy) * (800 - sy), sy * sy)));
    const int rays = std::max(16, int(double(0.11f) * 6.283185307179586 * double(D)));
    EXPECT_NE(text.find("  rays_num = " + std::to_string(rays) + "\n"), std::string::npos) << text;
    for (int64_t i = 0; i < b.output->area(); ++i) ASSERT_TRUE(std::isfinite(b.output->data()[i].r));
}

TEST_F(SunLightRays, ARegionHasTheRaysItHasInTheWholePicture) {
    // 1600 x 800 is its own scaled copy, so a region's rays come from the very pixels of the
    // whole render's. Scaled by the region's own peak, the faint rays far from the sun came out
    // at full strength when zoomed in; at a scale of exactly 1 the region was not cut out at all.
    const ImageDataPtr picture = sky({1600, 800});
    SunLightRaysEffect whole;
    whole.setAdditionalSettings(layerSettings(picture->size()));
    EffectCallContext all = tileCall(whole, picture, picture->rect(), picture->size(), "");
    const ImageDataPtr reference = std::make_shared<ImageData>(*wrapped(whole, all));
    for (const Rect roi : {Rect{1000, 500, 600, 300}, Rect{0, 0, 800, 400}}) {
        SunLightRaysEffect effect;
        EffectCallContext tile = tileCall(effect, picture, roi, roi.size(), "");
        const ImageDataPtr out = wrapped(effect, tile);
        EXPECT_LT(maxAbsDiff(*out, *reference->copy(roi)), 0.02f) << roi.x;
    }
}

TEST_F(SunLightRays, CacheNeedsAFileIdentityAndALimit) {
    put(kId, "verbose_level", 2);
    const ImageDataPtr picture = sky({200, 120});
    auto twoTiles = [&](const std::string& fileId) {
        SunLightRaysEffect effect;
        vxtest::ConsoleCapture console;
        for (int x : {0, 100}) {
            EffectCallContext c = tileCall(effect, picture, {x, 0, 100, 120}, {50, 60}, fileId);
            wrapped(effect, c);
        }
        return console.text();
    };
    const std::string noId = twoTiles("");
    EXPECT_EQ(noId.find("Cache"), std::string::npos);
    EXPECT_NE(noId.find("Using full image for rays generation!"), std::string::npos);
    put(kId, "rays_source_cache_limit", 0);
    const std::string noRoom = twoTiles("file-2");
    const size_t first = noRoom.find("Cache miss!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(noRoom.find("Cache miss!", first + 1), std::string::npos);
    EXPECT_EQ(noRoom.find("Cache hit!"), std::string::npos);
}

TEST_F(SunLightRays, IntermediateViewsShowTheSunOnBlackWithoutRays) {
    const ImageDataPtr white = filled({120, 80}, {1, 1, 1});
    for (int mode : {1, 2, 3}) {
        put(kId, "show_intermediate_result", mode);
        SunLightRaysEffect effect;
        effect.setAdditionalSettings(layerSettings(white->size()));
        const ImageDataPtr out = runWrapped(effect, white);
        // Outside the box around the sun (at 30 %, 20 %) the view is black: no rays.
        EXPECT_EQ(out->at(119, 79), (PixelRGB<float>{0, 0, 0})) << mode;
        float brightest = 0;
        for (int64_t i = 0; i < out->area(); ++i) {
            const auto& p = out->data()[i];
            ASSERT_EQ(p.r, p.g);
            ASSERT_EQ(p.r, p.b);
            brightest = std::max(brightest, p.r);
        }
        EXPECT_GT(brightest, 0.01f) << mode;
        if (mode == 1) {
            // At the centre of the disc on white the crown is the brightness step alone.
            const float expected = 1.0f / (std::exp((1.0f - 1.0f / 0.6f) / 0.1f) + 1.0f);
            EXPECT_NEAR(out->at(int(std::lround(119 * 0.3f)), int(std::lround(79 * 0.2f))).r, expected, 1e-3f);
        }
    }
    // Without a sun the view setting does nothing: the rays are laid on.
    put(kId, "show_intermediate_result", 1);
    SunLightRaysEffect effect;
    setValue(effect, "Sun Radius", 0);
    const ImageDataPtr picture = sky({120, 80});
    EXPECT_GT(maxAbsDiff(*runWrapped(effect, picture), *picture), 0.01f);
}

struct SunCase {
    const char* name;
    float x, y;
    Rect roi;
};
class SunPositions : public SunLightRays, public ::testing::WithParamInterface<SunCase> {};

TEST_P(SunPositions, RaysReachThePicture) {
    put(kId, "random_length_numbers_coefficient", 0.01f);  // a single length sample
    SunLightRaysEffect effect;
    setValue(effect, "X", GetParam().x);
    setValue(effect, "Y", GetParam().y);
    const ImageDataPtr picture = sky({301, 151});
    const Rect roi = GetParam().roi.width ? GetParam().roi : picture->rect();
    EffectCallContext ctx = tileCall(effect, picture, roi, {roi.width, roi.height}, "edge");
    const ImageDataPtr out = wrapped(effect, ctx);
    for (int64_t i = 0; i < out->area(); ++i) ASSERT_TRUE(std::isfinite(out->data()[i].b));
    EXPECT_GT(maxAbsDiff(*out, *ctx.input), 1e-3f);
}
INSTANTIATE_TEST_SUITE_P(Cases, SunPositions,
                         ::testing::Values(SunCase{"Inside", 30, 20, {}}, SunCase{"FarLeft", -50, 50, {}},
                                           SunCase{"FarRight", 150, -50, {}},
                                           SunCase{"CornerTile", 60, 60, {201, 101, 100, 50}}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
