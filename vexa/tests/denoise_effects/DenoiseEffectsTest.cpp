#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/photo.hpp>

#include <vexa/denoise_effects/HushlenEffect.h>
#include <vexa/denoise_effects/DenoiseCoarseEffect.h>
#include <vexa/denoise_effects/DenoiseDetailsEffect.h>
#include <vexa/denoise_effects/DenoiseEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianNLBEffect.h>
#include <vexa/denoise_effects/DenoiseStructureEffect.h>
#include <vexa/denoise_effects/LaplacianPyramid.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

#include "support/PictureChecks.h"
#include "support/TestData.h"

namespace {

using namespace vexa;
using Rgb = PixelRGB<float>;

// Noisy colour gradients; `spread` widens the values beyond [0, 1].
ImageDataPtr noisyScene(Size size, unsigned seed = 1, float noise = 0.05f, float spread = 0.f) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.f, noise);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float u = float(x) / float(size.width), v = float(y) / float(size.height);
            img->at(x, y) = {(1 + 2 * spread) * (0.2f + 0.6f * u * v) - spread + n(rng),
                             (1 + 2 * spread) * (0.1f + 0.7f * u) - spread + n(rng),
                             (1 + 2 * spread) * (0.3f + 0.5f * v * v) - spread + n(rng)};
        }
    return img;
}

std::shared_ptr<Image> sourceOf(const ImageDataPtrConst& data) {
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(std::make_shared<ImageData>(*data), std::move(metadata)));
}

EffectCallContext callFor(const ImageDataPtrConst& input) {
    EffectCallContext ctx;
    ctx.input = input;
    ctx.output = std::make_shared<ImageData>(input->size(), Rgb{-7.f, -7.f, -7.f}, ImageDataColorProfileType_sRGB);
    ctx.roi = input->rect();
    ctx.image = sourceOf(input);
    return ctx;
}

void set(Effect& e, const std::vector<std::pair<const char*, float>>& values) {
    std::vector<Parameter> list = e.getCurrentParameters();
    for (auto [name, v] : values) findParameterByName(list, name)->setValue(v);
    e.setParameters(list);
}

ImageDataPtr run(Effect& e, EffectCallContext ctx) {
    EXPECT_TRUE(e.processImage(ctx));
    return ctx.output;
}

bool same(const ImageDataPtrConst& a, const ImageDataPtrConst& b) {
    return a->size() == b->size() && std::memcmp(a->data(), b->data(), size_t(a->area()) * sizeof(Rgb)) == 0;
}

float maxDiff(const ImageDataPtrConst& a, const ImageDataPtrConst& b) {
    float m = 0;
    for (int64_t i = 0; i < a->area(); i++) {
        m = std::max({m, std::fabs(a->data()[i].r - b->data()[i].r), std::fabs(a->data()[i].g - b->data()[i].g),
                      std::fabs(a->data()[i].b - b->data()[i].b)});
    }
    return m;
}

ImageDataPtr blank(const ImageDataPtrConst& like) {
    return std::make_shared<ImageData>(like->size(), Rgb{-7.f, -7.f, -7.f}, ImageDataColorProfileType_sRGB);
}

TEST(LaplacianPyramid, LevelsOfAFractionalDepth) {
    const struct { float depth; int n; bool blend; } cases[] = {
        {2.0f, 2, false}, {2.0005f, 2, false}, {2.3f, 3, true}, {2.002f, 3, true}, {0.0005f, 0, false}, {1.5f, 2, true}};
    for (const auto& c : cases) {
        float frac = 0;
        EXPECT_EQ(laplacian::levelCount(c.depth, frac), c.n) << c.depth;
        EXPECT_EQ(frac > 0.001f, c.blend) << c.depth;
    }
}

TEST(LaplacianPyramid, BuildThenCollapseGivesTheInputBack) {
    for (auto [size, levels] : {std::pair{Size{129, 77}, 2}, std::pair{Size{256, 200}, 3}, std::pair{Size{100, 100}, 3}}) {
        ImageDataPtr in = noisyScene(size);
        laplacian::Pyramid p = laplacian::getLaplacianPyramid(in, levels);
        EXPECT_EQ(int(p.size()), size.width == 100 ? 2 : levels);
        laplacian::collapseLaplacianPyramid(p, 0);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_LT(maxDiff(p[0], in), 1e-5f);
    }
}

TEST(LaplacianDenoiser, TooSmallOrNoDepthCopiesAndDenoisingChangesTheImage) {
    ImageDataPtr in = noisyScene({100, 100});
    for (float depth : {3.f, 0.f, 0.001f}) {
        ImageDataPtr out = blank(in);
        denoiseLaplacian(in, out, 1.f, 1.f, 0.5f, depth, 1.f);
        EXPECT_TRUE(same(out, in)) << depth;
        ImageDataPtr nlbOut = blank(in);
        denoiseLaplacian(in, nlbOut, 1.f, 0.2f, depth, 1.f);
        EXPECT_TRUE(same(nlbOut, in)) << depth;
    }
    ImageDataPtr out = blank(in);
    denoiseLaplacian(in, out, 1.f, 1.f, 0.5f, 2.f, 1.f);
    EXPECT_GT(maxDiff(out, in), 0.01f);
}

// A level too small for NL-Bayes passes through (the guided passes have radius 0 there).
TEST(LaplacianDenoiser, LevelTooSmallForNlBayesPassesThrough) {
    ImageDataPtr in = noisyScene({12, 40}, 12);
    ImageDataPtr out = blank(in);
    denoiseLaplacian(in, out, 0.f, 0.3f, 1.f, 1.f);
    EXPECT_LT(maxDiff(out, in), 1e-6f);
}

TEST(LaplacianDenoiser, InPlaceEqualsSeparateImages) {
    for (float depth : {2.f, 2.5f, 1.f}) {
        ImageDataPtr in = noisyScene({160, 128}, 2);
        ImageDataPtr out = blank(in), inPlace = in->copy();
        denoiseLaplacian(in, out, 0.8f, 0.4f, 0.3f, depth, 1.f);
        denoiseLaplacian(inPlace, inPlace, 0.8f, 0.4f, 0.3f, depth, 1.f);
        EXPECT_TRUE(same(out, inPlace)) << depth;
        ImageDataPtr nlbOut = blank(in), nlbInPlace = in->copy();
        denoiseLaplacian(in, nlbOut, 0.8f, 0.15f, depth, 1.f);
        denoiseLaplacian(nlbInPlace, nlbInPlace, 0.8f, 0.15f, depth, 1.f);
        EXPECT_TRUE(same(nlbOut, nlbInPlace)) << depth;
    }
}

// The effect equals the denoiser called with the strengths its parameters map to.
TEST(DenoiseLaplacianEffect, ParametersMapOntoTheDenoiser) {
    ImageDataPtr in = noisyScene({128, 128}, 3);
    const struct { float lum, color, boost, denoise; float l, c, s, d; } cases[] = {
        {0, 0, 50, 16, 0.f, 0.f, 0.064f, 2.f},
        {100, 0, 75, 16, 1.f, 0.f, 0.064f, 2.5f},
        {26, 25, 25, 50, 0.51f, 0.5f, 0.35355339f, 1.f},
        {25, 0, 50, 100, 0.5f, 0.f, 1.f, 2.f},
    };
    for (const auto& c : cases) {
        DenoiseLaplacianEffect e;
        set(e, {{"Luminosity", c.lum}, {"Color", c.color}, {"Boost", c.boost}, {"Denoise", c.denoise}});
        ImageDataPtr viaEffect = run(e, callFor(in));
        ImageDataPtr direct = blank(in);
        denoiseLaplacian(in, direct, c.l, c.c, c.s, c.d, 1.f);
        EXPECT_LT(maxDiff(viaEffect, direct), 1e-4f) << c.lum << " " << c.boost;
    }
    DenoiseLaplacianEffect e;
    set(e, {{"Luminosity", 100}, {"Boost", 0}});
    EXPECT_TRUE(same(run(e, callFor(in)), in));
}

TEST(DenoiseLaplacianNLBEffect, BoostNearZeroCopiesAndParametersMap) {
    ImageDataPtr in = noisyScene({128, 128}, 4);
    for (float boost : {0.f, 0.025f}) {
        DenoiseLaplacianNLBEffect e;
        set(e, {{"Amount", 80}, {"Boost", boost}});
        EXPECT_TRUE(same(run(e, callFor(in)), in)) << boost;
    }
    DenoiseLaplacianNLBEffect e;
    set(e, {{"Amount", 26}, {"Denoise", 20}, {"Boost", 75}});
    ImageDataPtr direct = blank(in);
    denoiseLaplacian(in, direct, std::sqrt(0.26f), 0.2f, 2.5f, 1.f);
    EXPECT_LT(maxDiff(run(e, callFor(in)), direct), 1e-4f);
}

// "Denoise" 0 asks for no smoothing: the picture comes back as it was (the guided passes once
// divided a flat area's zero variance by a zero epsilon and turned it black).
TEST(DenoiseLaplacianNLBEffect, NoNoiseLevelLeavesThePictureAsItWas) {
    ImageDataPtr in = noisyScene({128, 96}, 6, 0.02f);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) in->at(x, y) = {0.4f, 0.5f, 0.6f};
    DenoiseLaplacianNLBEffect e;
    set(e, {{"Denoise", 0}});
    const ImageDataPtr out = run(e, callFor(in));
    for (int64_t i = 0; i < out->area(); ++i)
        ASSERT_TRUE(std::isfinite(out->data()[i].r) && std::isfinite(out->data()[i].g) && std::isfinite(out->data()[i].b)) << i;
    EXPECT_LT(maxDiff(out, in), 0.01f);
}

TEST(DenoiseLaplacianNLBEffect, LowersTheErrorOnANoisyPhotograph) {
    VX_REQUIRE_TESTDATA(path, "brackets-ghost-people/IMG_0960.JPG");
    cv::Mat photo = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    const int w = 320, h = 256;
    auto clean = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_sRGB);
    auto noisy = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_sRGB);
    std::mt19937 rng(7);
    std::normal_distribution<float> n(0.f, 10.f / 255.f);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const cv::Vec3b bgr = photo.at<cv::Vec3b>(photo.rows / 2 - h / 2 + y, photo.cols / 2 - w / 2 + x);
            clean->at(x, y) = {bgr[2] / 255.f, bgr[1] / 255.f, bgr[0] / 255.f};
            noisy->at(x, y) = {clean->at(x, y).r + n(rng), clean->at(x, y).g + n(rng), clean->at(x, y).b + n(rng)};
        }
    auto rmse = [&](const ImageDataPtrConst& a) {
        double s = 0;
        for (int64_t i = 0; i < a->area(); i++)
            s += std::pow(a->data()[i].r - clean->data()[i].r, 2) + std::pow(a->data()[i].g - clean->data()[i].g, 2) +
                 std::pow(a->data()[i].b - clean->data()[i].b, 2);
        return std::sqrt(s / (3.0 * a->area()));
    };
    DenoiseLaplacianNLBEffect e;  // "Denoise" 10 is the deviation added here
    const double before = rmse(noisy), after = rmse(run(e, callFor(noisy)));
    EXPECT_LT(after, 0.75 * before) << before << " -> " << after;
}

// A clean photograph at a full-size render's width (the guided passes then have a radius): the
// default strength is noise of 10 on the 0..255 scale, so texture well above it stays.
TEST(DenoiseLaplacianNLBEffect, DefaultKeepsTheTextureOfACleanPhotograph) {
    VX_REQUIRE_TESTDATA(path, "brackets-ghost-people/IMG_0960.JPG");
    cv::Mat photo = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    const int w = std::min(1200, photo.cols), h = std::min(160, photo.rows);
    auto clean = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const cv::Vec3b bgr = photo.at<cv::Vec3b>(photo.rows / 2 - h / 2 + y, photo.cols / 2 - w / 2 + x);
            clean->at(x, y) = {bgr[2] / 255.f, bgr[1] / 255.f, bgr[0] / 255.f};
        }
    // Energy of the finest detail: each pixel against the mean of its four neighbours.
    auto detail = [&](const ImageData& a) {
        double s = 0;
        for (int y = 1; y + 1 < h; y++)
            for (int x = 1; x + 1 < w; x++) {
                const float m = 0.25f * (a.at(x - 1, y).g + a.at(x + 1, y).g + a.at(x, y - 1).g + a.at(x, y + 1).g);
                s += std::pow(a.at(x, y).g - m, 2);
            }
        return s;
    };
    DenoiseLaplacianNLBEffect e;
    const double kept = detail(*run(e, callFor(clean))) / detail(*clean);
    EXPECT_GT(kept, 0.7) << kept;  // 0.62 when every level was taken for twice its noise
}

TEST(GuidedDenoiseEffects, BlendBackFollowsTheRegionWidth) {
    ImageDataPtr in = noisyScene({96, 80}, 5);
    for (bool coarse : {false, true}) {
        auto make = [&]() -> std::shared_ptr<Effect> {
            if (coarse) return std::make_shared<DenoiseCoarseEffect>();
            return std::make_shared<DenoiseEffect>();
        };
        auto e = make();
        set(*e, {{coarse ? "Coarse" : "Fine", 50}});
        ImageDataPtr full = run(*e, callFor(in));
        EXPECT_GT(maxDiff(full, in), 0.005f);
        EffectCallContext near = callFor(in);
        near.roi.width = in->width() * 10 / 9;  // no wider than 10/9 of the source: no blend
        EXPECT_TRUE(same(run(*e, near), full));
        EffectCallContext wide = callFor(in);
        wide.roi.width = in->width() * 2;
        ImageDataPtr blended = run(*e, wide);
        const float f = 0.43528f;
        float worst = 0;
        for (int64_t i = 0; i < in->area(); i++) {
            const float expected = full->data()[i].g + f * (in->data()[i].g - full->data()[i].g);
            worst = std::max(worst, std::fabs(blended->data()[i].g - expected));
        }
        EXPECT_LT(worst, 1e-4f) << coarse;
    }
}

TEST(GuidedDenoiseEffects, CoarseClampsFineDoesNot) {
    ImageDataPtr in = noisyScene({96, 80}, 6, 0.02f, 0.4f);
    DenoiseEffect fine;
    set(fine, {{"Fine", 25}});
    DenoiseCoarseEffect coarse;
    set(coarse, {{"Coarse", 25}});
    auto range = [](const ImageDataPtrConst& img) {
        float lo = 1e9f, hi = -1e9f;
        for (int64_t i = 0; i < img->area(); i++) {
            lo = std::min({lo, img->data()[i].r, img->data()[i].g, img->data()[i].b});
            hi = std::max({hi, img->data()[i].r, img->data()[i].g, img->data()[i].b});
        }
        return std::pair{lo, hi};
    };
    auto [flo, fhi] = range(run(fine, callFor(in)));
    EXPECT_LT(flo, 0.f);
    EXPECT_GT(fhi, 1.f);
    auto [clo, chi] = range(run(coarse, callFor(in)));
    EXPECT_GE(clo, 0.f);
    EXPECT_LE(chi, 1.f);
}

TEST(DenoiseDetailsEffect, NeutralCasesCopyTheInput) {
    ImageDataPtr in = noisyScene({120, 90}, 8);
    DenoiseDetailsEffect zero;
    set(zero, {{"Amount", 0}, {"Protection", 80}, {"Masking", 90}});
    EXPECT_TRUE(same(run(zero, callFor(in)), in));

    DenoiseDetailsEffect smooth, guarded;
    set(smooth, {{"Amount", -80}, {"Protection", 0}});
    set(guarded, {{"Amount", -80}, {"Protection", 50}});
    // A source wide enough for a filter radius of several pixels.
    EffectCallContext a = callFor(in), b = callFor(in);
    a.image = b.image = sourceOf(noisyScene({120 * 60, 2}));
    ImageDataPtr smoothed = run(smooth, a);
    EXPECT_GT(maxDiff(smoothed, in), 1e-3f);
    EXPECT_TRUE(same(run(guarded, b), smoothed));

    EffectCallContext empty = callFor(in);
    empty.roi.width = 0;
    EXPECT_TRUE(same(run(smooth, empty), in));
}

// On a whole photograph under 1,400 pixels wide (the 900-pixel sample), rendered at its size,
// the filter's reach stays at its smallest box: before, it fell under one pixel and the effect
// changed nothing at any Amount.
TEST(DenoiseDetailsEffect, SmoothsAWholePhotographNarrowerThan1400Pixels) {
    const auto path = vxtest::testDataFile("brackets-ghost-people/IMG_0960.JPG");
    if (path.empty()) GTEST_SKIP() << "sample photograph not present";
    const ImageDataPtr in = vxtest::photoCrop(path, 900, 600);
    ASSERT_TRUE(in);
    for (const float amount : {-100.f, -50.f, 100.f}) {
        DenoiseDetailsEffect effect;
        set(effect, {{"Amount", amount}});
        const ImageDataPtr out = run(effect, callFor(in));
        EXPECT_GT(maxDiff(out, in), 0.01f) << "Amount " << amount;
    }
}

TEST(DenoiseStructureEffect, HalfAmountKeepsTheClampedInputAndOutputStaysInRange) {
    ImageDataPtr in = noisyScene({140, 120}, 9, 0.1f, 0.3f);
    DenoiseStructureEffect keep;
    set(keep, {{"Amount", 50}, {"Radius", 0}, {"Protection", 70}});
    ImageDataPtr kept = run(keep, callFor(in));
    float worst = 0;
    for (int64_t i = 0; i < in->area(); i++)
        worst = std::max(worst, std::fabs(kept->data()[i].r - std::clamp(in->data()[i].r, 0.f, 1.f)));
    EXPECT_LT(worst, 1e-5f);
    for (float amount : {0.f, 100.f})
        for (float protection : {0.f, 100.f}) {
            DenoiseStructureEffect e;
            set(e, {{"Amount", amount}, {"Protection", protection}});
            ImageDataPtr out = run(e, callFor(in));
            for (int64_t i = 0; i < out->area(); i++)
                for (float v : {out->data()[i].r, out->data()[i].g, out->data()[i].b}) {
                    ASSERT_GE(v, 0.f);
                    ASSERT_LE(v, 1.f);
                }
        }
}

TEST(DenoiseEffects, FactoryMakesAllSix) {
    for (const char* id : {"VEXADenoiseEffect", "VEXADenoiseCoarseEffect", "VEXADenoiseDetailsEffect",
                           "VEXADenoiseStructureEffect", "VEXADenoiseLaplacianEffect", "VEXADenoiseLaplacianNLBEffect"}) {
        EffectPtr e = EffectFactory::instance().makeEffectWithID(id, nullptr);
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->id(), id);
        // The NL-Bayes denoise works at its defaults; the others wait for a slider.
        EXPECT_EQ(e->isNeedProcessing(), std::string(id) == "VEXADenoiseLaplacianNLBEffect") << id;
        std::vector<Parameter> list = e->getCurrentParameters();
        list[0].setValue(list[0].maxValue);
        e->setParameters(list);
        auto empty = std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB);
        EffectCallContext ctx = callFor(empty);
        EXPECT_TRUE(e->processImage(ctx)) << id;
    }
}

// The denoise tool's chain: its level and its list of effects.
void setChain(Effect& e, float level, const HushlenEffect::Chain& chain) {
    std::vector<Parameter> list = e.getCurrentParameters();
    Parameter* p = findParameterByName(list, "DullParameter");
    ASSERT_TRUE(p);
    p->setValue(level);
    p->setOptionalData(chain);
    e.setParameters(list);
}

TEST(HushlenEffect, RunsItsListInOrderAndNothingAtLevelZero) {
    EffectPtr e = EffectFactory::instance().makeEffectWithID("VEXAHushlenEffect", nullptr);
    ASSERT_TRUE(e);
    ImageDataPtr in = noisyScene({96, 80}, 3, 0.06f);
    const HushlenEffect::Chain chain{{"VEXADenoiseEffect", {{"Fine", 40}}}, {"VEXADenoiseDetailsEffect", {{"Amount", 30}}}};

    // Level 0 is off whatever the list says.
    setChain(*e, 0, chain);
    EXPECT_FALSE(e->isNeedProcessing());
    EXPECT_TRUE(same(run(*e, callFor(in)), in));

    // The listed effects one after the other, with the listed values.
    setChain(*e, 2, chain);
    EXPECT_TRUE(e->isNeedProcessing());
    ImageDataPtr out = run(*e, callFor(in));
    DenoiseEffect fine;
    set(fine, {{"Fine", 40}});
    DenoiseDetailsEffect details;
    set(details, {{"Amount", 30}});
    ImageDataPtr expected = run(details, callFor(run(fine, callFor(in))));
    EXPECT_TRUE(same(out, expected));
    EXPECT_GT(maxDiff(out, in), 0.01f);

    // Without a list the level alone sets the fine denoise: 20 per level.
    setChain(*e, 3, {});
    ASSERT_EQ(static_cast<HushlenEffect&>(*e).chain().size(), 1u);
    DenoiseEffect sixty;
    set(sixty, {{"Fine", 60}});
    EXPECT_TRUE(same(run(*e, callFor(in)), run(sixty, callFor(in))));
}

TEST(HushlenEffect, SkipsUnknownEffectsAndItself) {
    HushlenEffect e;
    setChain(e, 1, {{"VEXAHushlenEffect", {}}, {"NoSuchEffect", {}}, {"VEXADenoiseEffect", {{"NoSuchValue", 5}}}});
    ASSERT_EQ(e.chain().size(), 1u);
    EXPECT_EQ(e.chain().front()->id(), "VEXADenoiseEffect");
    ImageDataPtr in = noisyScene({40, 30});
    // The fine denoise at its default strength changes nothing.
    EXPECT_TRUE(same(run(e, callFor(in)), in));
}

}  // namespace

namespace {

// A call as a full-size render of the 36-MP frame makes it: the guided passes' radii follow the
// width the picture has at the source's scale, 7 pixels on the finest level.
EffectCallContext fullSizeCallFor(const ImageDataPtrConst& input) {
    EffectCallContext ctx = callFor(input);
    ctx.roi.width = std::max(1, input->width() * input->width() / 7360);
    return ctx;
}

// Clean windows of real photographs: the 36-MP interior's wooden ceiling and its white wall and
// lamp, and the street scene.
std::vector<ImageDataPtr> cleanCrops() {
    std::vector<ImageDataPtr> crops;
    const struct {
        const char* name;
        float cx, cy;
    } windows[] = {{"brackets-d800-36mp/4.jpg", 0.4f, 0.12f},
                   {"brackets-d800-36mp/4.jpg", 0.45f, 0.45f},
                   {"brackets-ghost-people/IMG_0960.JPG", 0.45f, 0.55f}};
    for (const auto& w : windows) {
        const auto path = vxtest::testDataFile(w.name);
        if (path.empty()) continue;
        if (auto crop = vxtest::photoCrop(path, 288, 256, w.cx, w.cy)) crops.push_back(crop);
    }
    return crops;
}

}  // namespace

// The guided passes once took an epsilon that fell with the square of the level's noise: at
// Denoise 5 with Boost 75 on a full-size render, flat areas of a clean picture broke into
// coloured specks and streaks over a quarter of it. No combination of the sliders may.
TEST(DenoiseLaplacianNLBEffect, NoSliderCombinationSpecklesACleanPhotograph) {
    const auto crops = cleanCrops();
    if (crops.empty()) GTEST_SKIP() << "sample photographs not present";
    for (const ImageDataPtr& in : crops)
        for (float denoise : {1.f, 2.f, 5.f, 10.f, 20.f, 100.f})
            for (float boost : {10.f, 37.f, 50.f, 75.f, 100.f})
                for (float amount : {0.f, 100.f}) {
                    DenoiseLaplacianNLBEffect e;
                    set(e, {{"Amount", amount}, {"Denoise", denoise}, {"Boost", boost}});
                    const ImageDataPtr out = run(e, fullSizeCallFor(in));
                    const double share = vxtest::chromaOutlierShare(*in, *out);
                    EXPECT_LT(share, 0.001) << "Denoise " << denoise << " Boost " << boost << " Amount " << amount;
                }
}

// At a full-size render of the 36-MP frame the guided passes' radius is 7 pixels: on the finest
// band they took the wood grain with the noise. The defaults ("Denoise" 10) keep at least three
// quarters of the finest detail that OpenCV's fastNlMeans keeps at the same strength (h 10) on
// each window (the street window kept 0.70 of it, the white wall 0.78).
TEST(DenoiseLaplacianNLBEffect, DefaultKeepsTheGrainOfAFullSizeRender) {
    const auto crops = cleanCrops();
    if (crops.empty()) GTEST_SKIP() << "sample photographs not present";
    auto detail = [](const ImageData& a) {
        double s = 0;
        for (int y = 1; y + 1 < a.height(); y++)
            for (int x = 1; x + 1 < a.width(); x++) {
                const float m = 0.25f * (a.at(x - 1, y).g + a.at(x + 1, y).g + a.at(x, y - 1).g + a.at(x, y + 1).g);
                s += std::pow(a.at(x, y).g - m, 2);
            }
        return s;
    };
    for (const ImageDataPtr& in : crops) {
        const int w = in->width(), h = in->height();
        cv::Mat bgr(h, w, CV_8UC3), filtered;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const Rgb p = in->at(x, y);
                bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(p.b * 255.f + 0.5f),
                                                    cv::saturate_cast<uchar>(p.g * 255.f + 0.5f),
                                                    cv::saturate_cast<uchar>(p.r * 255.f + 0.5f));
            }
        cv::fastNlMeansDenoisingColored(bgr, filtered, 10, 10, 7, 21);
        const ImageDataPtr peer = blank(in);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const cv::Vec3b v = filtered.at<cv::Vec3b>(y, x);
                peer->at(x, y) = {v[2] / 255.f, v[1] / 255.f, v[0] / 255.f};
            }
        DenoiseLaplacianNLBEffect e;
        const double kept = detail(*run(e, fullSizeCallFor(in))) / detail(*in);
        const double peerKept = detail(*peer) / detail(*in);
        EXPECT_GE(kept, 0.75 * peerKept) << kept << " against " << peerKept;
    }
}

// The defaults denoise as soon as the effect is added; only "Boost" 0 passes the picture through.
TEST(DenoiseLaplacianNLBEffect, DefaultsAskForProcessing) {
    DenoiseLaplacianNLBEffect e;
    EXPECT_TRUE(e.isNeedProcessing());
    set(e, {{"Denoise", 0}});
    EXPECT_TRUE(e.isNeedProcessing());
    set(e, {{"Boost", 0}});
    EXPECT_FALSE(e.isNeedProcessing());
}
