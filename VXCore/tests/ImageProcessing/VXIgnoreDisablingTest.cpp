/*
 * Checks that switching an effect to ignore disabling parks its parameters: the library gets the
 * default, the wrapper keeps the old value, and switching back restores it. The fixture puts a
 * two-parameter effect on a test layer, changes values through the wrapper and reads them from the
 * library effect once the layer's queue has drained. History steps are counted on the same layer's
 * manager, and a separate test creates effects by identifier.
 */
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingEffect.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingParameter.h"
#include "VXCore/tests/ImageProcessing/LayerTreeSupport.h"

namespace {

class IgnoreDisablingTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer_->manager->setDelegate(delegate_);
        effect_ = VXIgnoreDisablingEffect::initWithCppEffect(std::make_shared<vxtest::CountedEffect>("VEXATestEffect", 2));
        ASSERT_TRUE(effect_);
        effect_->setParent(layer_);
        amount_ = std::dynamic_pointer_cast<VXIgnoreDisablingParameter>((*effect_->parameters())[0]);
        ASSERT_TRUE(amount_);
    }
    // Waits for the layer's queue first, so a change still queued there cannot make the test read
    // an old value.
    float libraryValue(std::size_t i) const {
        layer_->queue->waitUntilAllOperationsAreFinished();
        return effect_->cppEffect()->getCurrentParameters()[i].value;
    }
    // Runs the main loop until idle before counting, so a step registered by work waiting there is
    // included.
    uint64_t levels() {
        ns::RunLoop::main().runUntilIdle();
        return layer_->manager->levelsOfHistory();
    }

    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<vxtest::TestLayer> layer_ = std::make_shared<vxtest::TestLayer>();
    std::shared_ptr<vxtest::NoSnapshots> delegate_ = std::make_shared<vxtest::NoSnapshots>();
    std::shared_ptr<VXIgnoreDisablingEffect> effect_;
    std::shared_ptr<VXIgnoreDisablingParameter> amount_;
};

TEST_F(IgnoreDisablingTest, AParkedValueReachesTheLibraryAsTheDefaultAndComesBackOnEnabling) {
    amount_->setValue(30);
    EXPECT_EQ(libraryValue(0), 30.f);
    // Parking splits the value 30: value() and the library drop to 0, while visibleValue() and
    // restoredValue() stay at 30.
    effect_->setIgnoreDisabling(true);
    EXPECT_EQ(libraryValue(0), 0.f);
    EXPECT_EQ(amount_->value(), 0);
    EXPECT_EQ(amount_->visibleValue(), 30);
    EXPECT_EQ(amount_->restoredValue(), 30);

    const uint64_t before = levels();
    effect_->setIgnoreDisabling(true);  // unchanged flag: nothing
    EXPECT_EQ(levels(), before);

    amount_->setValue(12);  // a change while parked is overwritten by the kept value
    effect_->setIgnoreDisabling(false);
    EXPECT_EQ(amount_->value(), 30);
    EXPECT_EQ(amount_->visibleValue(), 30);
    EXPECT_EQ(libraryValue(0), 30.f);
}

TEST_F(IgnoreDisablingTest, AParameterAtItsDefaultParksWithoutAHistoryStep) {
    // Nothing has set the parameter at index 1, so parking it changes no value and adds no history
    // step, yet the flag must still be stored.
    auto other = (*effect_->parameters())[1];
    const uint64_t before = levels();
    auto* parked = dynamic_cast<VXIgnoreDisablingParameter*>(other.get());
    ASSERT_TRUE(parked);
    parked->setIgnoreDisabling(true);
    EXPECT_EQ(levels(), before);
    EXPECT_TRUE(parked->ignoreDisabling());

    std::size_t visited = 0;
    effect_->enumerateParams([&](const std::shared_ptr<VXIPParameter>&) { ++visited; });
    // A null callback must be accepted; the count of 2 comes from the call before.
    effect_->enumerateParams(nullptr);
    EXPECT_EQ(visited, 2u);
}

TEST(IgnoreDisablingCreationTest, TheIdentifierRoadMakesParkingParameters) {
    const auto effect = VXIgnoreDisablingEffect::initWithIdentifier("VEXAExposureEffect");
    ASSERT_TRUE(effect);
    ASSERT_TRUE(effect->parameters());
    for (const auto& p : *effect->parameters()) EXPECT_TRUE(std::dynamic_pointer_cast<VXIgnoreDisablingParameter>(p));
    EXPECT_EQ(VXIgnoreDisablingEffect::initWithIdentifier("VEXANoSuchEffect"), nullptr);
}

}  // namespace
