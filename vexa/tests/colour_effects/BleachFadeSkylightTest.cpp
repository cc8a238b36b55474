/*
 * Runs the bleach, fade and warm skylight effects on small made-up pictures and compares the
 * results with directly evaluated colour functions, with earlier outputs or with the input itself.
 * Pictures and parameters go in through the tonetest helpers, while tableRefills and
 * luminanceComputations tell whether a call reused cached work or did it again. Those counts add
 * up over the calls on one effect object, so the order of calls within a test matters. The
 * skylight tests also write to the shared settings tree, which their fixture puts back.
 */
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/colour_effects/ComplexBleachEffect.h>
#include <vexa/colour_effects/FadeEffect.h>
#include <vexa/colour_effects/WarmSkylightEffect.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/tone_effects/CurveEffect.h>
#include <vexa/utils/Settings/TuningTree.h>

#include "../tone_effects/ToneTestSupport.h"

namespace {

using namespace tonetest;

// Colours on the 33-point lattice, where a baked table gives its function exactly.
ImageDataPtr latticeColours() {
    // Each value is a multiple of 1/32, hence a node of the 33-point table, and a float holds it
    // exactly. Eight values per channel give 8 * 8 * 8 = 512 colours. A value between nodes would
    // add interpolation error to the tight comparisons below.
    const float g[] = {0.0f, 4 / 32.0f, 8 / 32.0f, 13 / 32.0f, 16 / 32.0f, 21 / 32.0f, 27 / 32.0f, 1.0f};
    std::vector<PixelRGB<float>> colours;
    for (float r : g)
        for (float gg : g)
            for (float b : g) colours.push_back({r, gg, b});
    auto img = std::make_shared<ImageData>(Size{int(colours.size()), 1}, ImageDataColorProfileType_sRGB);
    std::copy(colours.begin(), colours.end(), img->data());
    return img;
}

// Gives the largest absolute channel difference between out and f applied to in. Both pictures
// must hold their pixels in the same order. f is a plain function pointer, so a lambda passed here
// can't capture anything.
float maxDiffTo(const ImageData& out, const ImageData& in, PixelRGB<float> (*f)(const PixelRGB<float>&)) {
    float d = 0.0f;
    for (int64_t i = 0; i < in.area(); ++i) {
        const PixelRGB<float> want = f(in.data()[i]);
        const PixelRGB<float>& got = out.data()[i];
        d = std::max({d, std::fabs(want.r - got.r), std::fabs(want.g - got.g), std::fabs(want.b - got.b)});
    }
    return d;
}

TEST(ComplexBleachEffect, AmountZeroCopiesAndSaturationMapsToItsKnee) {
    ComplexBleachEffect effect;
    const auto in = scene({24, 16}, 1.3f);
    EXPECT_TRUE(sameBytes(*run(effect, in), *in));
    EXPECT_EQ(effect.luminanceComputations(), 0);

    // No local contrast (gain 1) and full amount: the output is the colour function itself,
    // exact on the lattice. Saturation 100 must mean S = 1.2, -100 a grey before the overlay.
    const auto lattice = latticeColours();
    struct Case {
        float saturation;
        PixelRGB<float> (*expected)(const PixelRGB<float>&);
    };
    // The slope differs on the two sides of 0. Below it S = 1 + s / 100, so -25 gives 0.75 and
    // -100 gives 0; the same line would give 2 at 100, where 1.2 is expected.
    const Case cases[] = {
        {100, [](const PixelRGB<float>& c) { return ComplexBleachEffect::bleachColour(c, 0.6f, 1.2f, 0.6f); }},
        {-100, [](const PixelRGB<float>& c) { return ComplexBleachEffect::bleachColour(c, 0.6f, 0.0f, 0.6f); }},
        {-25, [](const PixelRGB<float>& c) { return ComplexBleachEffect::bleachColour(c, 0.6f, 0.75f, 0.6f); }},
    };
    for (const Case& c : cases) {
        ComplexBleachEffect e;
        setValue(e, "Amount", 100);
        setValue(e, "Local Contrast", 0);
        setValue(e, "Saturation", c.saturation);
        EXPECT_LT(maxDiffTo(*run(e, lattice), *lattice, c.expected), 2e-5f) << c.saturation;
    }
    // Brightness 100 maps 0.5 to (1 - e^-1) / (1 - e^-2) before the overlay.
    const float grey = ComplexBleachEffect::bleachColour({0.5f, 0.5f, 0.5f}, 2.0f, 1.0f, 0.0f).r;
    // About 0.6321 / 0.8647 = 0.7311, which is (1 - e^-kx) / (1 - e^-k) for k = 2 and x = 0.5.
    EXPECT_NEAR(grey, (1 - std::exp(-1.0f)) / (1 - std::exp(-2.0f)), 1e-6f);
}

TEST(ComplexBleachEffect, LocalContrastGainIsOneInFlatRegionsOnly) {
    // Each call makes its own effect, so no map or table from the other contrast setting can take
    // part.
    auto bleach = [](float local, const ImageDataPtrConst& in) {
        ComplexBleachEffect e;
        setValue(e, "Amount", 100);
        setValue(e, "Local Contrast", local);
        return run(e, in);
    };
    const auto flat = filled({40, 30}, {0.3f, 0.5f, 0.2f});
    EXPECT_LT(maxAbsDiff(*bleach(100, flat), *bleach(0, flat)), 1e-5f);
    const auto textured = scene({40, 30});
    EXPECT_GT(maxAbsDiff(*bleach(100, textured), *bleach(0, textured)), 1e-2f);
}

TEST(ComplexBleachEffect, LuminanceMapsAreKeptPerRegionUntilTheReferenceChanges) {
    ComplexBleachEffect effect;
    setValue(effect, "Amount", 80);
    const auto in = scene({32, 24});
    // Checks with EXPECT_TRUE because an ASSERT macro returns without a value, which doesn't
    // compile in a lambda that returns the output.
    auto call = [&](Rect roi, ImageDataPtrConst reference) {
        EffectCallContext ctx = callFor(in);
        ctx.roi = roi;
        ctx.reference = std::move(reference);
        EXPECT_TRUE(effect.processImage(ctx));
        return ctx.output;
    };
    const Rect whole = in->rect(), part{8, 0, 16, 24};
    auto reference = filled({6, 4}, {0.2f, 0.3f, 0.4f});
    const auto first = call(whole, reference);
    call(whole, reference);
    EXPECT_EQ(effect.luminanceComputations(), 1);
    call(part, reference);
    EXPECT_EQ(effect.luminanceComputations(), 2);
    // Without a reference the stored map is used even for changed pixels.
    call(whole, nullptr);
    EXPECT_EQ(effect.luminanceComputations(), 2);
    auto changed = filled({6, 4}, {0.2f, 0.3f, 0.4f});
    // Changing one channel of one pixel from 0.3 to 0.31 must be enough to count as a new
    // reference.
    changed->data()[5].g = 0.31f;
    const auto again = call(whole, changed);
    EXPECT_EQ(effect.luminanceComputations(), 3);
    EXPECT_TRUE(sameBytes(*again, *first));  // same input: the recomputed map is the same
    call(part, changed);
    EXPECT_EQ(effect.luminanceComputations(), 4);  // the clear dropped every region
    // Six calls with two regions and two references share one colour table, since no parameter
    // changed after the first.
    EXPECT_EQ(effect.tableRefills(), 1u);
}

TEST(ComplexBleachEffect, ConcurrentCallsShareOneMap) {
    ComplexBleachEffect effect;
    setValue(effect, "Amount", 60);
    const auto in = scene({64, 48});
    ImageDataPtr outputs[2];
    std::thread threads[2];
    // t is captured by value because the loop goes on changing it while the threads start. Each
    // thread writes its own slot, and the slots are read after both joins, so the outputs need no
    // lock.
    for (int t = 0; t < 2; ++t) threads[t] = std::thread([&, t] { outputs[t] = run(effect, in); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(effect.luminanceComputations(), 1);
    EXPECT_TRUE(sameBytes(*outputs[0], *outputs[1]));
}

TEST(ComplexBleachEffect, ReferenceHash) {
    const auto empty = std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB);
    EXPECT_EQ(ComplexBleachEffect::referenceHashOf(*empty), 0x811C9DC5u);
    // One pixel: three steps of hash ^= v + 0x9E3779B9 + (hash << 6) + (hash >> 2).
    auto one = filled({1, 1}, {1.0f, 0.0f, 0.0f});
    // The sum is kept in 64 bits, so what the shift by 6 carries beyond bit 31 stays in the hash.
    // 0x3F800000 is the bit pattern of 1.0f.
    uint64_t h = 0x811C9DC5u;
    for (uint64_t v : {uint64_t(0x3F800000u), uint64_t(0), uint64_t(0)}) h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
    EXPECT_EQ(ComplexBleachEffect::referenceHashOf(*one), h);
    // Both zeros and NaN count alike; any other bit pattern counts.
    auto other = filled({1, 1}, {1.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(ComplexBleachEffect::referenceHashOf(*other), h);
    // There is no tolerance around zero: even 1e-30 must change the hash.
    other->data()[0].g = 1e-30f;
    EXPECT_NE(ComplexBleachEffect::referenceHashOf(*other), h);
}

TEST(FadeEffect, FadeMovesTheCurveAndAmountKeepsTheTable) {
    // These points serve twice: they are checked here against fixed numbers, then build the
    // reference curve for Fade 100 further down.
    const auto points = FadeEffect::curvePoints(0.25f);
    const PointF want[] = {{0.25f, 0.38875f}, {0.55f, 0.53375f}, {0.75f, 0.80375f}, {1, 1}};
    ASSERT_EQ(points.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(points[i].x, want[i].x, 1e-6f);
        EXPECT_NEAR(points[i].y, want[i].y, 1e-6f);
    }

    FadeEffect effect;
    const auto in = latticeColours();
    EXPECT_TRUE(sameBytes(*run(effect, in), *in));
    EXPECT_EQ(effect.tableRefills(), 0u);
    // Fade 100 alone (no contrast, saturation or toning): every channel through the curve.
    setValue(effect, "Amount", 100);
    setValue(effect, "Fade", 100);
    setValue(effect, "Contrast", 0);
    setValue(effect, "Saturation", 0);
    const auto out = run(effect, in);
    const auto curve = CurveEffect::CreatePreparedSplineCurve(points, 10000, 1.0f);
    float d = 0.0f;
    for (int64_t i = 0; i < in->area(); ++i)
        d = std::max(d, std::fabs(out->data()[i].g - CurveEffect::ApplyTable(curve, in->data()[i].g)));
    EXPECT_LT(d, 1e-5f);
    // Amount isn't part of the table, so going from 100 to 40 keeps the count at 1. ToningRange
    // is, and raises it to 2.
    setValue(effect, "Amount", 40);
    run(effect, in);
    EXPECT_EQ(effect.tableRefills(), 1u);
    setValue(effect, "ToningRange", 50);
    run(effect, in);
    EXPECT_EQ(effect.tableRefills(), 2u);
}

TEST(FadeEffect, ExcessOutsideTheUnitRangePassesThrough) {
    FadeEffect effect;
    setValue(effect, "Amount", 100);
    auto in = std::make_shared<ImageData>(Size{2, 1}, ImageDataColorProfileType_sRGB);
    // The second pixel is the first one clamped to 0..1. The effect should work on the clamped
    // colour and add the rest back: 1.4 is 1 + 0.4 and -0.2 is 0 - 0.2.
    in->data()[0] = {1.4f, 0.5f, -0.2f};
    in->data()[1] = {1.0f, 0.5f, 0.0f};
    const auto out = run(effect, in);
    EXPECT_NEAR(out->data()[0].r, out->data()[1].r + 0.4f, 1e-6f);
    EXPECT_NEAR(out->data()[0].g, out->data()[1].g, 1e-6f);
    EXPECT_NEAR(out->data()[0].b, out->data()[1].b - 0.2f, 1e-6f);
}

// Keeps a full copy of the settings tree around each test, so that a temperature or verbose level
// set in one can't leak into the next.
class WarmSkylight : public testing::Test {
protected:
    void SetUp() override { saved_ = vexa::settings_mutable(); }
    void TearDown() override {
        vexa::settings_mutable() = saved_;
        zaze::cout.muted = true;
    }
    boost::property_tree::ptree saved_;
};

TEST_F(WarmSkylight, KeepsBlackAndWhiteAndWarmsTheMidtones) {
    WarmSkylightEffect effect;
    EXPECT_EQ(effect.id(), "VEXAWarmSkylightEffect");
    const auto in = greys({0.0f, 0.5f, 1.0f, 1.5f});
    for (float amount : {40.0f, 100.0f}) {
        setValue(effect, "Amount", amount);
        const auto out = run(effect, in);
        for (int i : {0, 2})
            for (float v : {out->data()[i].r, out->data()[i].g, out->data()[i].b}) EXPECT_NEAR(v, in->data()[i].r, 2e-4f);
        EXPECT_GT(out->data()[1].r, out->data()[1].b + 1e-3f);  // warmer
        EXPECT_NEAR(out->data()[3].r, out->data()[2].r + 0.5f, 1e-6f);  // the excess is kept
    }
    // One refill for each of the two amounts: unlike in FadeEffect, Amount is baked into this
    // table.
    EXPECT_EQ(effect.tableRefills(), 2u);
}

TEST_F(WarmSkylight, SettingsTuneTheTableOnlyWhenItIsRebuilt) {
    WarmSkylightEffect effect;
    setValue(effect, "Amount", 100);
    const auto in = greys({0.3f});
    effect.readSettings("");
    const auto before = run(effect, in);
    // Reading the new temperature must leave the existing table in use, so the next run has to
    // match the earlier bytes with the refill count still at 1.
    vexa::settings_mutable().put("temperature", "3000");
    effect.readSettings("");
    EXPECT_TRUE(sameBytes(*run(effect, in), *before));
    EXPECT_EQ(effect.tableRefills(), 1u);
    // A changed parameter forces the rebuild, and from here on the output may move away from the
    // earlier one.
    setValue(effect, "Color correction", 50);
    EXPECT_GT(maxAbsDiff(*run(effect, in), *before), 1e-3f);

    vexa::settings_mutable().put("verbose_level", "1");
    effect.readSettings("");
    const auto big = filled({4000, 3000}, {0.4f, 0.4f, 0.4f});
    EffectCallContext ctx = callFor(big);
    // The output has to be unmuted for the message to appear. The whole captured text is compared,
    // so one extra line from processImage would fail the test. TearDown mutes it again.
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(effect.processImage(ctx));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, "Running Warm Skylight effect on image 4000 x 3000\n");
}

}  // namespace
