// The preview tuning model: its stored form, its setters and the bounds of a reduced request.
#include <gtest/gtest.h>

#include "Classes/Service/Services/VXVelDebugModel.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

// Counts the notifications for each property separately, so a test can tell a missing call from
// one sent for the wrong property.
struct CountingObserver : VXVelDebugModelObservingProtocol {
    int lowRes = 0, fps = 0, minSide = 0, maxSide = 0, retina = 0;
    void debugModelDidChangeEnableLowResFlag(VXVelDebugModel&) override { ++lowRes; }
    void debugModelDidChangeShowFPSFlag(VXVelDebugModel&) override { ++fps; }
    void debugModelDidChangeMinSideLength(VXVelDebugModel&) override { ++minSide; }
    void debugModelDidChangeMaxSideLength(VXVelDebugModel&) override { ++maxSide; }
    void debugModelDidChangeLowResRetinaScale(VXVelDebugModel&) override { ++retina; }
};

class VelDebugModelTest : public ::testing::Test {
protected:
    // The entry is removed both before and after each test, as the defaults are shared by the
    // whole process and every model built reads them.
    void SetUp() override { defaults().removeObjectForKey(kVXVelDebugStoreKey); }
    void TearDown() override { defaults().removeObjectForKey(kVXVelDebugStoreKey); }
    static ns::UserDefaults& defaults() { return ns::UserDefaults::standardUserDefaults(); }
    // A missing entry reads as an empty dictionary, so comparisons with it fail normally instead
    // of needing a check of their own.
    static ns::Dictionary stored() { return defaults().dictionaryForKey(kVXVelDebugStoreKey).value_or(ns::Dictionary{}); }
};

TEST_F(VelDebugModelTest, FreshInstallStoresTheDefaultsWithoutTheUnstoredFlags) {
    // Building the model is enough to write the entry; no setter is called before the store is
    // compared below.
    VXVelDebugModel model;
    EXPECT_TRUE(model.enableLowRes());
    EXPECT_FALSE(model.showDevelopFilters());
    EXPECT_FALSE(model.showFPS());
    // This is 0.6 in single precision widened to double, and 0.85 below is the same. Comparing
    // with the plain double 0.6 would fail.
    EXPECT_EQ(model.lowresRetinaScale(), 0.6000000238418579);
    EXPECT_EQ(model.lowresNonRetinaScale(), 0.8500000238418579);
    const ns::Dictionary expected{
        {kVXVelDebugEnableLowResKey, true},
        {kVXVelDebugShowDevelopFiltersKey, false},
        {kVXVelDebugLowResRetinaScaleKey, 0.6000000238418579},
        {kVXVelDebugLowResNonRetinaScaleKey, 0.8500000238418579},
        {kVXVelDebugMinSideLengthKey, 200.0},
        {kVXVelDebugMaxSideLengthKey, 20000.0},
    };
    // The whole dictionary is compared, so an extra key for one of the unstored flags would fail
    // as surely as a missing one.
    EXPECT_EQ(stored(), expected);

    // showFPS writes the store but is not in it: a new model has it off.
    model.setShowFPS(true);
    EXPECT_EQ(stored(), expected);
    EXPECT_FALSE(VXVelDebugModel().showFPS());
}

TEST_F(VelDebugModelTest, SettersActOnRealChangesAndResetKeepsTheUnstoredFlags) {
    VXVelDebugModel model;
    auto observer = std::make_shared<CountingObserver>();
    model.addObserver(observer);

    // Equal values neither write nor notify.
    defaults().removeObjectForKey(kVXVelDebugStoreKey);
    // With the entry removed just before, any write would bring it back, so its absence afterwards
    // shows that nothing was stored.
    model.setMinSideLength(200);
    model.setEnableLowRes(true);
    EXPECT_FALSE(defaults().objectForKey(kVXVelDebugStoreKey));
    EXPECT_EQ(observer->minSide + observer->lowRes, 0);

    model.setMinSideLength(64);
    model.setEnableLowRes(false);
    model.setShowFPS(true);
    model.setFastRAWOpeningEnabled(true);
    EXPECT_EQ(observer->minSide, 1);
    EXPECT_EQ(observer->lowRes, 1);
    EXPECT_EQ(observer->fps, 1);
    EXPECT_EQ(ns::find(stored(), kVXVelDebugMinSideLengthKey)->doubleValue(), 64.0);

    model.resetToDefault();
    EXPECT_TRUE(model.enableLowRes());
    EXPECT_EQ(model.minSideLength(), 200.0);
    EXPECT_TRUE(model.showFPS());
    EXPECT_TRUE(model.fastRAWOpeningEnabled());
    // Still the one call from setShowFPS: the reset neither changes the flag nor announces it.
    EXPECT_EQ(observer->fps, 1);
}

TEST_F(VelDebugModelTest, RestoreReadsSinglePrecisionAndMissingBoundsActAsDefaults) {
    {
        // This model ends with its block, so the next one can learn the two values only from the
        // store.
        VXVelDebugModel model;
        model.setLowresRetinaScale(0.3);
        model.setMaxSideLength(1234.5);
    }
    VXVelDebugModel again;
    // 0.3 has no exact single-precision form and comes back as about 0.300000012, whereas 1234.5
    // has one and returns unchanged.
    EXPECT_EQ(again.lowresRetinaScale(), double(0.3f));
    EXPECT_EQ(again.maxSideLength(), 1234.5);
    EXPECT_EQ(ns::find(stored(), kVXVelDebugLowResRetinaScaleKey)->doubleValue(), double(0.3f));

    // An entry without the bounds reads them as 0; requests are then bounded by the defaults.
    defaults().setObject(kVXVelDebugStoreKey, ns::Dictionary{{kVXVelDebugEnableLowResKey, true}});
    VXVelDebugModel partial;
    EXPECT_EQ(partial.maxSideLength(), 0.0);
    // The stored bounds are 0, so 200 and 20000 apply. The shorter side 100 is doubled to 200,
    // which makes the longer one 60000; dividing both by 3 to meet the maximum gives 66.667 x
    // 20000. The final shorter side may thus lie below the minimum.
    const ns::Size s = partial.properSizeFromSize({100, 30000});
    EXPECT_NEAR(s.width, 66.6667, 1e-3);
    EXPECT_NEAR(s.height, 20000, 1e-9);
}

TEST_F(VelDebugModelTest, ProperSizeBoundsTheShorterSideFirstThenTheLongerOne) {
    VXVelDebugModel model;
    struct Case {
        ns::Size in, out;
    };
    // Proportions are kept throughout: 300 x 100 is doubled to bring 100 up to 200, and 40000 x
    // 10000 is halved to bring 40000 down to 20000. 1000 x 500 already lies within both bounds. No
    // factor could raise a zero side to the minimum, so such sizes skip the scaling.
    const Case cases[] = {
        {{1000, 500}, {1000, 500}},
        {{300, 100}, {600, 200}},
        {{0, 0}, {0, 0}},
        // The maximum applies to the enlarged size, so it is never exceeded.
        {{100, 30000}, {20000.0 / 300.0, 20000}},
        {{40000, 10000}, {20000, 5000}},
        // A zero side is returned as it is.
        {{0, 500}, {0, 500}},
        {{300, 0}, {300, 0}},
    };
    for (const auto& c : cases) {
        const ns::Size s = model.properSizeFromSize(c.in);
        // The input size is added to the message because the rows have no names to tell them
        // apart.
        EXPECT_NEAR(s.width, c.out.width, 1e-9) << c.in.width << " x " << c.in.height;
        EXPECT_NEAR(s.height, c.out.height, 1e-9) << c.in.width << " x " << c.in.height;
    }
}

}  // namespace
