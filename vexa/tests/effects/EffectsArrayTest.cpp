/*
 * Checks a composite effect that runs its children in order and can keep an intermediate result.
 * The Render helper supplies input, output, reference and region, and the children count their
 * runs, so the counts tell whether a render went through the full chain or resumed from the stored
 * image. Pixels of a resumed render are compared with a fresh chain that has the same parameters
 * and no reference. Children left at their defaults are skipped, which explains the zeros in the
 * expected counts.
 */
#include <gtest/gtest.h>

#include <vexa/effects/EffectsArray.h>
#include <vexa/utils/Settings/TuningTree.h>

#include "TestEffects.h"

namespace {

using vexa::EffectCallContext;
using vexa::ImageData;
using vexa::ImageDataPtr;
using vexa::Rect;
using vxtest::LinearTestEffect;
using vxtest::TestChain;

ImageDataPtr blank(int w, int h) {
    return std::make_shared<ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
}

// A render of the working image: with a reference, so the composite may use its cache.
struct Render {
    ImageDataPtr input = vxtest::makeRamp(6, 4);
    ImageDataPtr output = blank(6, 4);
    ImageDataPtr reference = vxtest::makeRamp(6, 4);
    Rect roi{0, 0, 6, 4};

    bool run(vexa::Effect& e, bool withReference = true) {
        EffectCallContext ctx;
        ctx.input = input;
        ctx.output = output;
        if (withReference) ctx.reference = reference;
        ctx.roi = roi;
        const bool ok = e.processImageWrapper(ctx);
        // An effect may replace the buffer in the context, so the one it ended with is taken back.
        output = ctx.output;
        return ok;
    }
};

std::vector<int> runs(TestChain<5>& c) {
    std::vector<int> r;
    for (size_t i = 0; i < 5; ++i) r.push_back(c.child(i).runs);
    return r;
}

// The same parameters through a fresh chain without cache.
ImageDataPtr fullRun(const TestChain<5>& edited, Render render) {
    TestChain<5> fresh;
    fresh.setParameters(edited.getCurrentParameters());
    // Render was passed by value but its images are shared pointers; without a new output this run
    // would overwrite the picture it is compared with.
    render.output = blank(6, 4);
    EXPECT_TRUE(render.run(fresh, false));
    return render.output;
}

TEST(EffectsArray, JoinsChildParametersAndSkipsWhenAllDefault) {
    TestChain<5> c;
    const auto list = c.getCurrentParameters();
    ASSERT_EQ(list.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(list[i].name, "P" + std::to_string(i));
    EXPECT_FALSE(c.isNeedProcessing());
    // The result is -1 when every child is at its defaults.
    EXPECT_EQ(c.distributeParameters(), -1);

    Render r;
    ASSERT_TRUE(r.run(c));  // nothing to do: the input comes through unchanged
    EXPECT_EQ(vxtest::maxAbsDiff(*r.output, *r.input), 0.0f);
    EXPECT_EQ(runs(c), std::vector<int>(5, 0));
}

TEST(EffectsArray, EditingALateChildRestartsFromTheCache) {
    TestChain<5> c;
    Render r;
    c.set("P1", 20);
    ASSERT_TRUE(r.run(c));
    c.set("P4", 10);
    ASSERT_TRUE(r.run(c));  // first edit of child 4: full chain, keeps the result of child 3
    EXPECT_EQ(c.cachedIndexForTest(), 3);
    // Child 1 ran in both renders and child 4 only in the second, when it first left its default.
    EXPECT_EQ(runs(c), (std::vector<int>{0, 2, 0, 0, 1}));

    c.set("P4", 30);
    ASSERT_TRUE(r.run(c));  // second edit: only child 4 runs, from the cache
    EXPECT_EQ(runs(c), (std::vector<int>{0, 2, 0, 0, 2}));
    EXPECT_LE(vxtest::maxAbsDiff(*r.output, *fullRun(c, r)), 1e-6f);

    c.set("P3", -40);
    ASSERT_TRUE(r.run(c));  // child 3 changed: cache of child 3 is stale, child 2 is kept instead
    // Index 2 is kept although child 2 itself is at its default and does not run; the index marks
    // the position before the edited child.
    EXPECT_EQ(c.cachedIndexForTest(), 2);
    EXPECT_LE(vxtest::maxAbsDiff(*r.output, *fullRun(c, r)), 1e-6f);

    c.set("P0", 5);
    ASSERT_TRUE(r.run(c));  // the first child changed: no cache
    EXPECT_EQ(c.cachedIndexForTest(), -1);
    EXPECT_LE(vxtest::maxAbsDiff(*r.output, *fullRun(c, r)), 1e-6f);
}

struct DropCase {
    const char* name;
    Rect roi;
    int width;
    bool withReference;
    // 3 in each row, so it cannot show a dropped cache; the test tells that from the run counts.
    int cachedAfter;
};

const DropCase kDropCases[] = {
    {"SameRequestUsesCache", {0, 0, 6, 4}, 6, true, 3},
    {"OtherRegionDropsCache", {1, 0, 5, 4}, 6, true, 3},  // dropped, then made again for the new region
    {"OtherSizeDropsCache", {0, 0, 6, 4}, 7, true, 3},
    {"NoReferenceLeavesCache", {0, 0, 6, 4}, 6, false, 3},
};

class EffectsArrayCache : public ::testing::TestWithParam<DropCase> {};

TEST_P(EffectsArrayCache, DropsWhenTheRequestChanges) {
    const DropCase& c = GetParam();
    TestChain<5> chain;
    Render r;
    chain.set("P1", 5);
    chain.set("P4", 10);
    ASSERT_TRUE(r.run(chain));
    chain.set("P4", 20);
    ASSERT_TRUE(r.run(chain));
    ASSERT_EQ(chain.cachedIndexForTest(), 3);
    const std::vector<int> before = runs(chain);

    chain.set("P4", 30);
    r.roi = c.roi;
    r.input = vxtest::makeRamp(c.width, 4);
    ASSERT_TRUE(r.run(chain, c.withReference));
    // Child 1 is active and lies before the cached position, so its count stands still only when
    // the render resumed from the cache.
    const bool reused = runs(chain)[1] == before[1];
    EXPECT_EQ(reused, c.withReference && c.roi == Rect(0, 0, 6, 4) && c.width == 6);
    EXPECT_EQ(chain.cachedIndexForTest(), c.cachedAfter);
    // Without a reference the old cache stays, together with the region it was made for.
    EXPECT_EQ(chain.cachedRectForTest(), c.withReference ? c.roi : Rect(0, 0, 6, 4));
    EXPECT_LE(vxtest::maxAbsDiff(*r.output, *fullRun(chain, r)), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, EffectsArrayCache, ::testing::ValuesIn(kDropCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(EffectsArray, ChildrenNeverGetOneBufferAsInputAndOutput) {
    TestChain<5> c;
    // Values 10 to 50 keep the five children active, so each one's buffers get checked.
    for (int i = 0; i < 5; ++i) c.set("P" + std::to_string(i), 10.0f * (i + 1));
    Render r;
    for (int k = 0; k < 4; ++k) {
        c.set("P2", 10.0f + k);
        ASSERT_TRUE(r.run(c));
    }
    // Even when the caller renders in place.
    EffectCallContext ctx;
    ctx.input = r.output;
    ctx.output = r.output;
    c.set("P4", 1);
    ASSERT_TRUE(c.processImageWrapper(ctx));
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(c.child(i).sawSameBuffer) << i;
    EXPECT_EQ(ctx.output, r.output);  // the caller's buffer stays the caller's
}

TEST(EffectsArray, FailingChildDoesNotStopTheChain) {
    TestChain<5> c;
    c.set("P1", 10);
    c.set("P3", 10);
    c.child(1).fail = true;
    Render r;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(r.run(c));
    testing::internal::GetCapturedStdout();
    // Child 3 still runs after child 1 fails, while the whole render reports false.
    EXPECT_EQ(c.child(3).runs, 1);
}

TEST(EffectsArray, StoppedRenderKeepsNoCache) {
    TestChain<5> c;
    c.set("P4", 10);
    Render r;
    // Set before the render starts; a result from a stopped run could be incomplete and must not
    // be kept for later ones.
    const std::atomic<bool> stop{true};
    EffectCallContext ctx;
    ctx.input = r.input;
    ctx.output = r.output;
    ctx.reference = r.reference;
    ctx.roi = r.roi;
    ctx.stopProcessing = &stop;
    c.processImageWrapper(ctx);
    EXPECT_EQ(c.cachedIndexForTest(), -1);
}

TEST(EffectsArray, SingleChildRunsDirectly) {
    TestChain<1> c;
    Render r;
    ASSERT_TRUE(r.run(c));
    EXPECT_EQ(c.child(0).runs, 0);
    EXPECT_EQ(vxtest::maxAbsDiff(*r.output, *r.input), 0.0f);
    c.set("P0", 50);
    ASSERT_TRUE(r.run(c));
    EXPECT_EQ(c.child(0).runs, 1);
    EXPECT_NEAR(r.output->at(0, 0).b, 0.5f * 0.5f + 0.5f, 1e-6f);
    // A lone child has no earlier result to store.
    EXPECT_EQ(c.cachedIndexForTest(), -1);
}

TEST(EffectsArray, NestedSerialisationDoesNotDeadlock) {
    auto& tree = vexa::settings_mutable();
    // Copied by value, since tree is a reference to the shared settings. The checks below are
    // EXPECT, which does not return early, so the restore at the end is reached.
    const auto saved = tree;
    tree.put("disable_parallel_processing", true);
    TestChain<5> c;
    c.set("P2", 10);
    c.set("P4", 10);
    Render r;
    EXPECT_TRUE(r.run(c));
    EXPECT_EQ(c.child(4).runs, 1);
    tree = saved;
}

TEST(EffectsArray, HandsContextsToEveryChild) {
    TestChain<3> c;
    auto context = std::make_shared<vexa::EffectContext>();
    c.setEffectContext(context);
    auto extra = std::make_shared<const vexa::EffectAdditionalSettings>();
    c.setAdditionalSettings(extra);
    c.set("P2", 10);
    c.setParametersContext(std::make_shared<const vexa::EffectParametersContext>());
    // The context gives the defaults back, also to the children.
    EXPECT_FALSE(c.isNeedProcessing());
    EXPECT_EQ(c.distributeParameters(), -1);
    // 1 for the local pointer, 1 for the chain and 3 for the children: 5 owners.
    EXPECT_EQ(context.use_count(), 1 + 1 + 3);
    EXPECT_EQ(extra.use_count(), 1 + 1 + 3);
}

}  // namespace
