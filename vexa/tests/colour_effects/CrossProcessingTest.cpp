/*
 * Checks an effect that looks colours up in one of ten .cube tables and blends the result with the
 * picture. EffectType picks the table and Amount sets the blend, while the tables come from the
 * CrossProcessing folder under the resource path of the installed context. A test that needs
 * tables therefore calls useResources before it runs an effect. The shipped tables are checked for
 * loading and for differing results, and tiny all-black tables make the blend arithmetic exact
 * enough to verify by hand.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/Capture.h"
#include "support/TestData.h"

#include <vexa/colour_effects/CrossProcessingEffect.h>
#include <vexa/color/lut/LUTCube.h>
#include <vexa/core/VexaContext.h>
#include <vexa/effects/EffectFactory.h>

#include "../tone_effects/ToneTestSupport.h"

namespace {

using namespace tonetest;
namespace fs = std::filesystem;

// Compared with the whole of stderr, so the function signature, the wording and the final newline
// all have to match.
const char kUnknown[] =
    "virtual bool vexa::CrossProcessingEffect::processImage(vexa::EffectCallContext &) Unknown Cross Processing Type!!!\n";

// weakly_canonical accepts a path whose tail does not exist, so a missing source tree leads to the
// skip in the test below and not to an exception here.
fs::path shippedResources() {
    return fs::weakly_canonical(vxtest::fixturePath("") / ".." / ".." / ".." / "Resources" / "VEXAResources");
}

// The start-up context points the library at a resource folder.
void useResources(const fs::path& folder) {
    vexa::SVexaContext context;
    context.resourcePath = folder.string();
    vexa::installVexaContext(context);
}

void set(Effect& effect, float type, float amount) {
    setValue(effect, "EffectType", type);
    setValue(effect, "Amount", amount);
}

TEST(CrossProcessingEffect, LooksByEffectType) {
    struct Case {
        float type;
        const char* file;
        float amountHigh;
    };
    const Case cases[] = {{0, "Kalvik.cube", 0.7f}, {4, "Kalvik.cube", 0.7f},   {5, "Monterey.cube", 0.6f},
                          {15, "Chicago.cube", 0.7f}, {54, "Miami.cube", 0.8f}, {94, "Dallas.cube", 0.8f}};
    const auto& looks = CrossProcessingEffect::_mappingParams;
    ASSERT_EQ(looks.size(), 10u);
    for (const Case& c : cases) {
        // lround takes halves away from zero, so each look owns the ten values around its multiple
        // of ten: 4 gives 0.4 and look 0, 5 gives 0.5 and look 1, 94 gives 9.4 and look 9.
        const auto& look = looks[size_t(std::lround(c.type * 0.1f))];
        EXPECT_EQ(look.lutFile, c.file) << c.type;
        EXPECT_EQ(look.amountHigh, c.amountHigh) << c.type;
        EXPECT_EQ(look.amountLow, 0.0f);
    }
    // 95 gives 9.5, which rounds to 10, one past the last look. It is the smallest whole number
    // that is out of range.
    for (float type : {95.0f, 150.0f, 200.0f}) {
        CrossProcessingEffect effect;
        set(effect, type, 100);
        const auto input = scene({4, 4});
        EffectCallContext ctx = callFor(input);
        bool result = true;
        EXPECT_EQ(vxtest::stderrOf([&] { result = effect.processImage(ctx); }), kUnknown) << type;
        EXPECT_FALSE(result);
        EXPECT_EQ(ctx.output->data()[0], input->data()[0]) << "the picture passes through";
    }
}

TEST(CrossProcessingEffect, ShippedLooksLoadAndDiffer) {
    const fs::path folder = shippedResources();
    if (!fs::exists(folder / "CrossProcessing")) GTEST_SKIP() << "source tree not found";
    useResources(folder);
    const auto in = scene({24, 16});
    std::vector<ImageDataPtr> outs;
    // outs.size() is the index of the current look until its result is pushed, so ten times that
    // selects the same look through EffectType.
    for (const auto& look : CrossProcessingEffect::_mappingParams) {
        vexa::LUTCube cube;
        std::ifstream file(folder / "CrossProcessing" / look.lutFile, std::ios::binary);
        // The table is parsed directly first, so a bad file is reported by its load status and not
        // as a picture that failed to change.
        ASSERT_EQ(cube.LoadFile(file), vexa::LUTStatus::Ok) << look.lutFile;
        EXPECT_EQ(cube.table3D.size(), 33u);
        CrossProcessingEffect effect;
        set(effect, float(10 * outs.size()), 100);
        outs.push_back(run(effect, in));
        EXPECT_GT(maxAbsDiff(*outs.back(), *in), 0.02f) << look.lutFile;
    }
    for (size_t i = 0; i < outs.size(); ++i)
        for (size_t j = i + 1; j < outs.size(); ++j) EXPECT_GT(maxAbsDiff(*outs[i], *outs[j]), 0.01f) << i << " " << j;
}

TEST(CrossProcessingEffect, BlendsByAmountAndKeepsTheExcess) {
    vxtest::TempDir dir;
    fs::create_directory(dir / "CrossProcessing");
    // Every look here maps to black: the blend shows as 1 - A.
    for (const auto& look : CrossProcessingEffect::_mappingParams)
        std::ofstream(dir / "CrossProcessing" / look.lutFile)
            << "LUT_3D_SIZE 2\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n";
    useResources(dir.path());
    const auto in = std::make_shared<ImageData>(Size{3, 1}, ImageDataColorProfileType_KelvraRGB);
    in->data()[0] = {0.5f, 0.5f, 0.5f};
    in->data()[1] = {1.3f, -0.2f, 1.0f};
    in->data()[2] = {0.2f, 0.4f, 0.8f};

    // Type 10 is look 1, whose amountHigh is 0.6. With black from the table, 0.5 becomes 0.5 * (1
    // - 0.6) = 0.2.
    CrossProcessingEffect monterey;
    set(monterey, 10, 100);  // A = 0.6
    auto out = run(monterey, in);
    EXPECT_NEAR(out->data()[0].r, 0.5f * 0.4f, 1e-6f);
    // The clamped 1 blends to 0.4 and the 0.3 is added back unblended, giving 0.7.
    EXPECT_NEAR(out->data()[1].r, 0.3f + 0.4f, 1e-6f);   // 1.3 mapped as 1, the 0.3 kept
    EXPECT_NEAR(out->data()[1].g, -0.2f, 1e-6f);          // -0.2 mapped as 0
    // Type 50 is look 5 with amountHigh 0.8, and Amount 50 halves that to 0.4, so 0.8 becomes
    // 0.48.
    CrossProcessingEffect miami;
    set(miami, 50, 50);  // A = 0.4
    EXPECT_NEAR(run(miami, in)->data()[2].b, 0.8f * 0.6f, 1e-6f);

    // A look is read once while it stays chosen, and again after another one.
    CrossProcessingEffect effect;
    set(effect, 30, 100);
    run(effect, in);
    run(effect, in);
    EXPECT_EQ(effect.tableLoads(), 1u);
    set(effect, 40, 100);
    run(effect, in);
    set(effect, 30, 100);
    run(effect, in);
    // The loads are 30, 40 and 30 again: the effect holds one table at a time, so returning to a
    // look costs another read.
    EXPECT_EQ(effect.tableLoads(), 3u);

    // Amount 0, a missing table and a table that will not load all copy the input.
    CrossProcessingEffect none;
    set(none, 90, 0);
    // Type 90 is look 9, Dallas.cube. It is removed before this effect first runs, so no earlier
    // load can stand in for it.
    fs::remove(dir / "CrossProcessing" / "Dallas.cube");
    EXPECT_TRUE(sameBytes(*run(none, in), *in));
    set(none, 90, 100);
    EXPECT_TRUE(sameBytes(*run(none, in), *in));
    // A grid of side 2 needs eight rows of three numbers, and this file ends after two numbers.
    std::ofstream(dir / "CrossProcessing" / "Dallas.cube") << "LUT_3D_SIZE 2\n0 0\n";
    EXPECT_TRUE(sameBytes(*run(none, in), *in));
}

TEST(CrossProcessingEffect, FactoryMakesIt) {
    auto effect = EffectFactory::instance().makeEffectWithID("VEXACrossProcessingEffect", nullptr);
    EXPECT_TRUE(dynamic_cast<CrossProcessingEffect*>(effect.get()));
}

}  // namespace
