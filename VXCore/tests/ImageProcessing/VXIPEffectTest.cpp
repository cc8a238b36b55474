/*
 * Checks how VXIPEffect keeps its parameter nodes in step with the library effect behind it.
 * Changing a node takes effect in the framework at once, is reported to the parent layer and
 * posted as a notification, and is carried to the library by an operation on the layer's queue.
 * Library values are therefore read after that queue has drained, while node values can be read
 * straight away. History steps are counted after the main run loop has gone idle.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/effects/Effect.h>
#include <vexa/effects/Parameter.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/tests/ImageProcessing/LayerTreeSupport.h"

namespace {

using vxtest::CountedEffect;
using vxtest::NoSnapshots;
using vxtest::TestLayer;

// Gives each test a three-parameter effect placed under a TestLayer. The creation tests do without
// it, since they need no layer to receive calls or run operations.
class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer_->manager->setDelegate(delegate_);
        effect_ = VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>("VEXATestEffect", 3));
        ASSERT_TRUE(effect_);
        // The parent supplies the queue on which pushes run and the call log that the tests read,
        // so it has to be set before a test changes a value.
        effect_->setParent(layer_);
    }
    // Dereferences the optional list unchecked, so the effect must have parameters and i must be
    // below their count.
    std::shared_ptr<VXIPParameter> param(std::size_t i) const { return (*effect_->parameters())[i]; }
    // Drains the layer's queue before reading. Without the wait, a read right after setValue could
    // still see the previous library value.
    std::vector<vexa::Parameter> library() const {
        layer_->queue->waitUntilAllOperationsAreFinished();
        return effect_->cppEffect()->getCurrentParameters();
    }

    // Declared first, so it is built before the layer and destroyed after it, and is in place for
    // the layer's whole life.
    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<TestLayer> layer_ = std::make_shared<TestLayer>();
    std::shared_ptr<NoSnapshots> delegate_ = std::make_shared<NoSnapshots>();
    std::shared_ptr<VXIPEffect> effect_;
};

TEST(EffectCreationTest, RawVariantsFallBackToThePlainEffectAndUnknownOnesGiveNothing) {
    const auto effect = VXIPEffect::initWithIdentifier("VEXARawExposureEffect");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->identifier(), "VEXAExposureEffect");
    EXPECT_EQ(effect->cppEffect()->id(), "VEXAExposureEffect");
    EXPECT_EQ(VXIPEffect::initWithIdentifier("VEXANoSuchEffect"), nullptr);
    EXPECT_EQ(VXIPEffect::initWithCppEffect(nullptr), nullptr);

    // Wrapping a ready library effect keeps its raw identifier, unlike creation by identifier
    // above. Just the preset identifier drops the "Raw", so VEXARawTestEffect and VEXATestEffect
    // share their presets' identifier.
    const auto raw = VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>("VEXARawTestEffect", 1));
    EXPECT_EQ(raw->identifier(), "VEXARawTestEffect");
    EXPECT_EQ(raw->idForPreset(), "VEXATestEffect");
    EXPECT_EQ(effect->idForPreset(), "VEXAExposureEffect");
}

TEST(EffectCreationTest, AnEffectWithoutParametersHasNoListNoHashAndNoChanges) {
    const auto effect = VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>("VEXATestEffect", 0));
    // The optional itself is unset, rather than holding an empty vector, so callers must test it
    // before dereferencing.
    EXPECT_FALSE(effect->parameters().has_value());
    EXPECT_EQ(effect->hash(), 0u);
    EXPECT_FALSE(effect->hasChanges());
    // Neither call has an expectation: what counts is that both return normally with no list and
    // no parent layer.
    effect->updateParameters();
    effect->resetParams();
}

TEST_F(EffectTest, ParametersMirrorTheLibraryAndHashWeighsThemByPosition) {
    ASSERT_EQ(effect_->parameters()->size(), 3u);
    EXPECT_EQ(param(1)->identifier(), "P1");
    EXPECT_EQ(param(1)->name(), "P1");
    EXPECT_TRUE(param(1)->hidden());
    EXPECT_EQ(param(0)->minValue(), -100);
    EXPECT_EQ(param(0)->parent().lock().get(), effect_.get());
    // Building the nodes and setting the parent report no change; the log fills from the first
    // setValue on.
    EXPECT_TRUE(layer_->calls.empty());
    param(0)->setValue(2);
    param(2)->setValue(-1.5);
    // The weight is 10 to the power of position + 1, so 10, 100 and 1000 here, and the products
    // are joined by XOR. Swapping the values of two parameters therefore normally changes the
    // hash, which an unweighted XOR would not notice.
    const uint64_t expected = (param(0)->hash() * 10) ^ (param(1)->hash() * 100) ^ (param(2)->hash() * 1000);
    EXPECT_EQ(effect_->hash(), expected);
    EXPECT_TRUE(effect_->hasChanges());
}

TEST_F(EffectTest, PushesReachTheLibraryInCallOrderAndChangesTravelUp) {
    std::vector<ns::Dictionary> posts;
    ns::Observation watch = ns::NotificationCenter::defaultCenter().addObserver(
        kVXEffectParameterDidChange, effect_.get(), [&](const ns::Notification& n) { posts.push_back(n.userInfo); });
    // The operations must run in the order of the calls: the library ends at 50 only if the last
    // push is also applied last. These 50 changes and the one below make the 51 calls and 51 posts
    // expected further down.
    for (int i = 1; i <= 50; ++i) param(0)->setValue(i);
    param(2)->setValue(500);  // the library clamps to its range
    const auto values = library();
    EXPECT_EQ(values[0].value, 50.f);
    EXPECT_EQ(values[2].value, 100.f);
    // Clamping happens in the library alone: it holds 100 while the node keeps the 500 it was
    // given, so the two may differ after an out-of-range value.
    EXPECT_EQ(param(2)->value(), 500);
    ASSERT_EQ(layer_->calls.size(), 51u);
    EXPECT_EQ(layer_->calls.back().first, effect_.get());
    EXPECT_EQ(layer_->calls.back().second.at(kVXEffectIDUserInfoKey), ns::Value("VEXATestEffect"));
    EXPECT_EQ(layer_->calls.back().second.at(kVXParameterIDKey), ns::Value("P2"));
    ASSERT_EQ(posts.size(), 51u);
    EXPECT_EQ(posts.back().at(kVXChangedParameterUserInfoKey).objectAs<VXIPParameter>(), param(2));

    // A parameter of no effect of this one pushes nothing.
    layer_->queue->setSuspended(true);
    effect_->parameterUpdated(std::make_shared<VXIPParameter>());
    EXPECT_EQ(layer_->queue->operationCount(), 0u);
    // The counterpart of the call above: an own parameter raises the count on the same suspended
    // queue, which proves that the zero came from the foreign parameter and not from the
    // suspension.
    effect_->parameterUpdated(param(0));
    EXPECT_EQ(layer_->queue->operationCount(), 1u);
    layer_->queue->setSuspended(false);
}

TEST_F(EffectTest, OptionalDataReachesTheLibraryInItsOwnForm) {
    using Pairs = std::vector<std::pair<std::string, std::map<std::string, float>>>;
    // Sets the data on the first parameter, drains the queue through library() and returns what
    // arrived. The result is a variant, so each std::get below also checks the form: it throws if
    // another alternative is held.
    auto set = [&](ns::Value data, uint64_t type) {
        param(0)->setOptionalData(std::make_shared<const ns::Value>(std::move(data)), type);
        return library()[0].currentData;
    };
    const ns::Dictionary a{{"x", 1.5}}, b{{"y", 2}};
    // The list is read as name and dictionary in turn: "a" and "b" each take the dictionary after
    // them, and the trailing "c", which has none, is dropped.
    EXPECT_EQ(std::get<Pairs>(set(ns::Array{"a", a, "b", b, "c"}, VXParameterOptionalDataNumberDictionaries)),
              (Pairs{{"a", {{"x", 1.5f}}}, {"b", {{"y", 2.f}}}}));
    // Data of the wrong shape arrives as an empty list of floats, not as an empty list of pairs.
    EXPECT_EQ(std::get<std::vector<float>>(set("not a list", VXParameterOptionalDataNumberDictionaries)),
              std::vector<float>{});
    EXPECT_EQ(std::get<std::vector<float>>(set(ns::Array{1, 2.5}, VXParameterOptionalDataNumbers)),
              (std::vector<float>{1.f, 2.5f}));
    EXPECT_EQ(std::get<std::string>(set("warm", VXParameterOptionalDataText)), "warm");
    EXPECT_EQ(std::get<std::string>(set("/tmp/a.cube", VXParameterOptionalDataFilePath)), "/tmp/a.cube");
    // A file record is reduced to the path stored under its key, so the library sees the same form
    // as for a plain path.
    EXPECT_EQ(std::get<std::string>(set(ns::Dictionary{{VXParameterOptionalDataPathKey, "/tmp/b.cube"}},
                                        VXParameterOptionalDataFileRecord)),
              "/tmp/b.cube");
    EXPECT_EQ(std::get<std::vector<float>>(set("", VXParameterOptionalDataFilePath)), std::vector<float>{});
}

TEST_F(EffectTest, PresetsApplyOnlyTheirOwnAndLeaveUnnamedParametersAtTheDefault) {
    auto preset = std::make_shared<VXEffectPreset>();
    preset->identifier = "strong";
    preset->parameters = {{"P2", 40}};
    effect_->setPresets({preset});
    param(0)->setValue(9);
    // Going idle here, before the count is taken, leaves the preset as the sole cause of a later
    // difference.
    ns::RunLoop::main().runUntilIdle();
    const uint64_t levels = layer_->manager->levelsOfHistory();

    // A copy has the same identifier and values but is still refused: the effect accepts the
    // preset objects it was given, not equal ones.
    auto foreign = std::make_shared<VXEffectPreset>(*preset);
    effect_->activatePreset(foreign);
    EXPECT_EQ(layer_->manager->levelsOfHistory(), levels);
    EXPECT_EQ(param(0)->value(), 9);

    effect_->activatePreset(preset);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(layer_->manager->levelsOfHistory(), levels + 1);
    // Levels are numbered from zero, so the count taken before activation is the index of the new
    // step.
    EXPECT_EQ(layer_->manager->actionNameOfLevel(levels), "Preset Layer: Activated");
    // The preset names P2 alone, so P0 falls from 9 back to its default 0 while P2 goes to 40.
    EXPECT_EQ(param(0)->value(), 0);
    EXPECT_EQ(param(2)->value(), 40);
    EXPECT_EQ(library()[2].value, 40.f);
}

TEST_F(EffectTest, CopyingGoesGroupByGroupWhenCountsAgreeAndAlwaysTakesThePreset) {
    const auto other = VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>("VEXATestEffect", 3));
    (*other->parameters())[0]->setValue(7);
    (*other->parameters())[2]->setValue(8);
    (*other->parameters())[2]->setFillFromPreset(true);
    // Works together with the fill-from-preset mark on the other effect's P2: with both set, the 8
    // is not copied and P2 stays at 0.
    param(2)->setDoNotReset(true);
    other->setSelectedPresetId("soft");
    auto group = std::make_shared<VXIPEffectParametersGroup>();
    group->setParameters({(*other->parameters())[1]});
    // Gives the other effect one group while effect_ has none, so the groups cannot be matched one
    // to one.
    other->setTabGroups({group});
    (*other->parameters())[1]->setValue(5);

    effect_->copyParamsFromEffect(*other);
    EXPECT_EQ(param(0)->value(), 7);
    EXPECT_EQ(param(1)->value(), 5);  // through the parameter list; the tab-group counts differ
    EXPECT_EQ(param(2)->value(), 0);  // filled by a preset over one that keeps its value
    EXPECT_EQ(effect_->selectedPresetId(), "soft");
}

TEST_F(EffectTest, SyncingNeedsTheSameIdentifierAndCount) {
    const auto twin = VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>("VEXATestEffect", 3));
    const auto shorter = VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>("VEXATestEffect", 2));
    const auto stranger = VXIPEffect::initWithCppEffect(std::make_shared<CountedEffect>("VEXAOtherEffect", 3));
    // The stranger differs in identifier alone and the shorter one in count alone, so each
    // condition is tested by itself. A refusal leaves no partner behind.
    EXPECT_FALSE(effect_->syncWithEffect(stranger));
    EXPECT_FALSE(effect_->syncWithEffect(shorter));
    EXPECT_EQ(effect_->syncEffect(), nullptr);
    EXPECT_TRUE(effect_->syncWithEffect(twin));
    // Repeating the call with the current partner succeeds as well.
    EXPECT_TRUE(effect_->syncWithEffect(twin));
    (*twin->parameters())[1]->setValue(12);
    EXPECT_EQ(param(1)->value(), 12);
    // Null ends the sync. The false result is the same as for a refusal, so it does not tell the
    // two apart.
    EXPECT_FALSE(effect_->syncWithEffect(nullptr));
    EXPECT_EQ(effect_->syncEffect(), nullptr);
}

TEST_F(EffectTest, KeyPathsReachIntoParametersOrFallBackToTheEffect) {
    param(1)->setValue(3);
    // The part before the dot picks a parameter by identifier and the rest is a key on that
    // parameter. A path that names no parameter is read from the effect, and an unknown parameter
    // or key gives no value.
    EXPECT_EQ(effect_->valueForKeyPath("P1.value"), ns::Value(3.0));
    EXPECT_EQ(effect_->valueForKeyPath("identifier"), ns::Value("VEXATestEffect"));
    EXPECT_EQ(effect_->valueForKeyPath("Nope.value"), std::nullopt);
    EXPECT_EQ(effect_->valueForKeyPath("P1.nope"), std::nullopt);
}

TEST_F(EffectTest, ResetAndANewContextKeepTheFrameworkAndLibraryInStep) {
    param(0)->setValue(20);
    param(1)->setValue(30);
    // A new context, even with a null image, must not lose user values: the 20 is still in the
    // library afterwards.
    effect_->updateParametersContextWithOriginalImage(nullptr);
    EXPECT_EQ(library()[0].value, 20.f);
    bool posted = false;
    ns::Observation watch = ns::NotificationCenter::defaultCenter().addObserver(
        kVXEffectResetParams, effect_.get(), [&](const ns::Notification&) { posted = true; });
    effect_->resetParamsWithIdentifiers({"P1"});
    // Resetting by identifier is silent and leaves P0 at 20; the notification belongs to the full
    // reset below.
    EXPECT_FALSE(posted);
    EXPECT_EQ(param(0)->value(), 20);
    EXPECT_EQ(param(1)->value(), 0);
    effect_->resetParams();
    EXPECT_TRUE(posted);
    EXPECT_EQ(library()[0].value, 0.f);
    EXPECT_FALSE(effect_->hasChanges());
}

}  // namespace
