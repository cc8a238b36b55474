/*
 * Checks what a change to an effect parameter sets off: the stored value, the posted notification,
 * the report to its parent and the step in the history. A recording parent and a notification
 * observer collect the first effects, and a real history manager collects the steps. Time comes
 * from a manual clock, so delayed registrations fall due only when a test advances it and runs the
 * main loop. Later tests cover the scoped holds on history, optional data, reset, copying,
 * following another parameter and the hash.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/tests/ImageProcessing/LayerTreeSupport.h"

namespace {

// Plays the parameter's owner: it keeps each report, lends out the history manager and supplies
// the name that step texts start with. The child pointer is kept only to compare identity.
struct RecordingParent : VXParentProtocol {
    struct Call {
        const void* child;
        ns::Dictionary info;
    };
    // May be null; the parameter must then change and report without registering a step.
    std::shared_ptr<VXHistoryManagerProtocol> manager;
    std::vector<Call> calls;

    void childDidChangeState(const void* child, const ns::Dictionary& info) override { calls.push_back({child, info}); }
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return manager; }
    std::string fullName() const override { return "Exposure"; }
};

class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager_->setDelegate(delegate_);
        parent_->manager = manager_;
        parameter_ = makeParameter("Amount");
        // The null object makes the observer hear every sender, so posts from any parameter of a
        // test land in posts_, in the order they were sent.
        for (const char* name : {VXEffectParamDidChangeNotification, VXEffectPramaDidChangeOptionalData,
                                 VXEffectParamResetNotification})
            observations_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const ns::Notification& n) { posts_.push_back(n.name); }));
    }
    std::shared_ptr<VXIPParameter> makeParameter(const std::string& identifier) {
        auto p = std::make_shared<VXIPParameter>();
        p->setIdentifier(identifier);
        p->setName(identifier);
        p->setParent(parent_);
        return p;
    }
    // (action name, additional info) of every registered step.
    std::vector<std::pair<std::string, std::string>> steps() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (uint64_t level = 1; level < manager_->levelsOfHistory(); ++level) {
            const auto info = manager_->additionalInfoOfLevel(level);
            out.emplace_back(manager_->actionNameOfLevel(level).value_or(""), info ? info->stringValue() : "");
        }
        return out;
    }
    // Adding 0.5 rounds the number of ticks: 0.3 / 0.05 comes out just below 6 in floating point
    // and would be cut to 5. The loop runs after each small tick, so a delayed registration fires
    // close to its due time and sees the value held at that moment.
    void runFor(double seconds) {
        for (int i = 0; i < int(seconds / 0.05 + 0.5); ++i) {
            clock_->advance(0.05);
            ns::RunLoop::main().runUntilIdle();
        }
    }

    // Members are built in this order: the manual clock is in force and the user folders are
    // redirected before the history manager is created.
    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped_{clock_};
    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<VXHistoryManager> manager_ = VXHistoryManager::create();
    std::shared_ptr<vxtest::NoSnapshots> delegate_ = std::make_shared<vxtest::NoSnapshots>();
    std::shared_ptr<RecordingParent> parent_ = std::make_shared<RecordingParent>();
    std::shared_ptr<VXIPParameter> parameter_;
    std::vector<ns::Observation> observations_;
    std::vector<std::string> posts_;
};

TEST_F(ParameterTest, ACommittedChangeRegistersBeforeStoringThenPostsAndReportsOnce) {
    parameter_->setHistoryPrefix("Tone");
    parameter_->setHistorySuffix(" (fine)");
    parameter_->setDoNotReset(true);
    parameter_->setSkipUpdateLowResOnChange(true);
    // The step's text joins parent name, prefix, parameter name and suffix, and its info shows
    // 12.7 cut to +12, while the stored value keeps its fraction.
    parameter_->setValue(12.7);
    parameter_->setValue(12.7);  // the same value again: nothing
    EXPECT_EQ(parameter_->value(), 12.7);
    EXPECT_EQ(steps(), (std::vector<std::pair<std::string, std::string>>{{"Exposure: Tone: Amount (fine)", "+12"}}));
    EXPECT_EQ(posts_, std::vector<std::string>{VXEffectParamDidChangeNotification});
    ASSERT_EQ(parent_->calls.size(), 1u);
    EXPECT_EQ(parent_->calls[0].child, parameter_.get());
    // The two flags set above travel in the report, next to the change type, the identifier and
    // whether the change is part of a continuous one.
    EXPECT_EQ(parent_->calls[0].info, (ns::Dictionary{{kVXChangeTypeStateInfoKey, kVXParameterStateInfoType},
                                                      {kVXParameterIDKey, "Amount"},
                                                      {VXParameterSkipUpdateLowResKey, true},
                                                      {kVXParameterDoNotResetKey, true},
                                                      {kVXParameterContinuousChangeName, false}}));

    // Without a history manager the change still happens and is reported.
    parent_->manager = nullptr;
    parameter_->setValue(3);
    EXPECT_EQ(parameter_->value(), 3);
    EXPECT_EQ(parent_->calls.size(), 2u);
    // Still the one step from before: the change without a manager left no trace in the history.
    EXPECT_EQ(steps().size(), 1u);
}

TEST_F(ParameterTest, HistoryTextOfAValue) {
    struct Case {
        double value;
        std::optional<double> multiplier;
        std::optional<std::vector<std::string>> names;
        std::string text;
    };
    const std::vector<std::string> two{"Soft", "Hard"};
    // A plain value is cut toward zero and gets a plus when positive, so −0.4 becomes 0. With a
    // multiplier it shows two decimals: 0.5 × 100 gives +50.00. With names, a tenth of the value,
    // rounded, is the index: 14 gives 1, Hard, and 15 gives 2, past the end. A single name is used
    // whatever the value, even 99. 1e12 is held at the largest 32-bit integer.
    const Case cases[] = {
        {12.7, {}, {}, "+12"},
        {-0.4, {}, {}, "0"},
        {-3.9, {}, {}, "-3"},
        {0.5, 100.0, {}, "+50.00"},
        {-0.25, 100.0, {}, "-25.00"},
        {14, {}, two, "Hard"},
        {4, {}, two, "Soft"},
        {5, {}, two, "Hard"},   // half rounds away from zero
        {15, {}, two, ""},      // beyond the names: nothing past them is read
        {-20, {}, two, ""},
        {99, {}, std::vector<std::string>{"Only"}, "Only"},
        {1e12, {}, {}, "+2147483647"},
    };
    for (const Case& c : cases) {
        // Both are set in each round, empty or not, so nothing carries over from the case before.
        parameter_->setNumberMultiplier(c.multiplier);
        parameter_->setDiscreteValues(c.names);
        EXPECT_EQ(parameter_->additionalInfoForValue(c.value), c.text) << c.value;
    }
}

// Each step schedules its own registration, and a later step neither cancels nor delays it. The
// text is made when the registration fires, not when the step was taken.
TEST_F(ParameterTest, StepwiseChangesReportAtOnceAndRegisterTwoSecondsLaterWithTheValueThenHeld) {
    parameter_->setInContinuousChange(true);
    // Steps 0.3 s apart; each registration comes 2.0 s after its step with the value held then.
    for (int i = 1; i <= 10; ++i) {
        parameter_->setContinuousChangedValue(i);
        // The report and the post come inside the call, with no need to run the loop.
        EXPECT_EQ(parent_->calls.size(), std::size_t(i));
        EXPECT_EQ(posts_.size(), std::size_t(i));
        if (i < 10) runFor(0.3);
    }
    parameter_->setContinuousChangedValue(10);  // unchanged: schedules nothing
    EXPECT_EQ(parent_->calls.back().info.at(kVXParameterContinuousChangeName), ns::Value(true));
    EXPECT_EQ(steps().size(), 3u);  // steps 1-3 are due by now (t = 2.7)
    // Takes the time to 5.7 s, past the last registration at 2.7 + 2.0 = 4.7 s.
    runFor(3.0);
    const auto registered = steps();
    ASSERT_EQ(registered.size(), 10u);
    // Step i is taken at 0.3 × (i − 1) s. The first registration, at 2.0 s, finds step 7, taken at
    // 1.8 s; the next, at 2.3 s, finds step 8 from 2.1 s. From 2.9 s on the last value is held.
    const char* held[] = {"+7", "+8", "+9", "+10", "+10", "+10", "+10", "+10", "+10", "+10"};
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(registered[k], (std::pair<std::string, std::string>{"Exposure: Amount", held[k]})) << k;
    // Registering late reports nothing more: ten steps, ten reports.
    EXPECT_EQ(parent_->calls.size(), 10u);
}

TEST_F(ParameterTest, AConsoleTurnOfSteppedChangesRegistersOneStepTwoSecondsAfterItsLastStep) {
    // Two turns of ten steps 0.3 s apart, 5 s between them: every step shows at once, and each
    // turn is one history step with the value it ended on, none while the turn goes on.
    for (int turn = 0; turn < 2; ++turn) {
        for (int i = 1; i <= 10; ++i) {
            // The first turn runs from 1 to 10 and the second from 11 to 20, so each call is a
            // real change.
            parameter_->setSteppedValue(turn * 10 + i);
            if (i < 10) runFor(0.3);
        }
        EXPECT_EQ(steps().size(), std::size_t(turn)) << "turn " << turn;  // t = 2.7 s into the turn
        // Now 4.6 s into the turn, 0.1 s before the registration is due at 2.7 + 2.0 s. Had the
        // wait counted from the first step, it would have fired already.
        runFor(1.9);
        EXPECT_EQ(steps().size(), std::size_t(turn)) << "turn " << turn;
        // Passes the due time and ends 5 s after the turn's last step, so the turn's step is in
        // place before the next turn begins.
        runFor(3.1);
    }
    parameter_->setSteppedValue(20);  // unchanged: schedules nothing
    runFor(3.0);
    const std::vector<std::pair<std::string, std::string>> registered = {{"Exposure: Amount", "+10"},
                                                                         {"Exposure: Amount", "+20"}};
    EXPECT_EQ(steps(), registered);
    // One report for each of the twenty steps; neither the two registrations nor the repeated
    // value adds one.
    EXPECT_EQ(parent_->calls.size(), 20u);
    EXPECT_DOUBLE_EQ(parameter_->value(), 20);
}

TEST_F(ParameterTest, ScopedGuardsLetGoHoweverTheScopeEnds) {
    // Both guards are locals, so the early return and the normal end must release them alike.
    auto run = [&](bool leaveEarly) {
        const VXHistoryPause pause(manager_);
        const VXContinuousChange held(*parameter_);
        EXPECT_TRUE(manager_->disableHistoryRegistration());
        EXPECT_TRUE(parameter_->inContinuousChange());
        if (leaveEarly) return;
        // The value is stored even though the pause keeps the step out of the history.
        parameter_->setValue(parameter_->value() + 1);  // paused: no step of its own
    };
    run(true);
    run(false);
    EXPECT_FALSE(manager_->disableHistoryRegistration());
    EXPECT_FALSE(parameter_->inContinuousChange());
    EXPECT_TRUE(steps().empty());
    // Carried to a callback, the hold ends at release() or with the last copy of the callback.
    auto pause = std::make_shared<VXHistoryPause>(manager_);
    // The callback shares ownership, so once the outer pointer is reset it alone keeps the hold
    // alive. Calling it releases the hold although the pause object still exists.
    std::function<void()> callback = [pause] { pause->release(); };
    pause.reset();
    EXPECT_TRUE(manager_->disableHistoryRegistration());
    callback();
    EXPECT_FALSE(manager_->disableHistoryRegistration());
    // This callback is never called: clearing it destroys the last owner, and the destructor ends
    // the hold.
    std::function<void()> dropped = [p = std::make_shared<VXHistoryPause>(manager_)] { p->release(); };
    EXPECT_TRUE(manager_->disableHistoryRegistration());
    dropped = nullptr;
    EXPECT_FALSE(manager_->disableHistoryRegistration());
    // A null manager holds nothing.
    const VXHistoryPause none(nullptr);
}

TEST_F(ParameterTest, OptionalDataChangesByObjectAndNamesFilesInTheAdditionalInfo) {
    // Kept in a variable so that the very same object can be passed twice; a copy with equal
    // content counts as a change.
    auto numbers = std::make_shared<const ns::Value>(ns::Array{1, 2, 3});
    auto set = [&](VXEffectParameterProtocol::OptionalData data, uint64_t type) {
        parameter_->setOptionalData(std::move(data), type);
        ns::RunLoop::main().runUntilIdle();  // one history step per pass
    };
    set(numbers, VXParameterOptionalDataNumbers);
    set(numbers, VXParameterOptionalDataNumbers);  // same object: nothing
    set(std::make_shared<const ns::Value>(*numbers), VXParameterOptionalDataNumbers);
    set(std::make_shared<const ns::Value>("/tmp/looks/film.cube"), VXParameterOptionalDataFilePath);
    set(std::make_shared<const ns::Value>(ns::Dictionary{{VXParameterOptionalDataPathKey, "/tmp/a1b2.cube"},
                                                         {VXParameterOptionalDataOrigFileNameKey, "Warm.cube"}}),
        VXParameterOptionalDataFileRecord);
    // Five calls, four steps: the repeated object leaves none. File data leaves the parameter's
    // name out of the text and puts the file name into the info: the last part of a plain path, or
    // the original name in a record, so Warm.cube and not a1b2.cube.
    EXPECT_EQ(steps(), (std::vector<std::pair<std::string, std::string>>{{"Exposure: Amount Changed", ""},
                                                                          {"Exposure: Amount Changed", ""},
                                                                          {"Exposure: ", "film.cube"},
                                                                          {"Exposure: ", "Warm.cube"}}));
    EXPECT_EQ(parameter_->optionalDataType(), uint64_t(VXParameterOptionalDataFileRecord));
    ASSERT_EQ(parent_->calls.size(), 4u);
    // The report carries the type of the data, here 5 for a file record, but not the data itself.
    EXPECT_EQ(parent_->calls.back().info, (ns::Dictionary{{kVXChangeTypeStateInfoKey, kVXParameterStateInfoType},
                                                          {kVXParameterIDKey, "Amount"},
                                                          {VXParameterOptionalDataTypeKey, 5}}));
    EXPECT_EQ(posts_.size(), 4u);
    EXPECT_EQ(posts_.back(), VXEffectPramaDidChangeOptionalData);
}

TEST_F(ParameterTest, ResetReturnsToTheDefaultUnlessTheParameterKeepsItsValue) {
    // The default is set first and differs from the value set next, so a reset has something to
    // change.
    parameter_->setDefaultValue(5);
    parameter_->setValue(30);
    parameter_->setOptionalData(std::make_shared<const ns::Value>("x"), VXParameterOptionalDataText);
    parameter_->setDoNotReset(true);
    // Forgets the posts of the setup, so that whatever is recorded from here on comes from
    // reset().
    posts_.clear();
    parameter_->reset();
    // With the flag set, reset() stops before it posts anything, and the value stays.
    EXPECT_TRUE(posts_.empty());
    EXPECT_EQ(parameter_->value(), 30);

    parameter_->setDoNotReset(false);
    parameter_->reset();
    EXPECT_EQ(parameter_->value(), 5);
    EXPECT_EQ(parameter_->optionalData(), nullptr);
    EXPECT_EQ(parameter_->optionalDataType(), 0u);
    ASSERT_FALSE(posts_.empty());
    // The reset notification goes out ahead of any post that the change of value or data causes.
    EXPECT_EQ(posts_.front(), VXEffectParamResetNotification);
}

TEST_F(ParameterTest, CopyingKeepsAChangedValueUnlessOverriddenAndTakesTheRest) {
    auto other = makeParameter("Amount");
    other->setName("Strength");
    other->setHistoryName("Str");
    other->setDefaultValue(10);
    other->setValue(40);
    other->setMinValue(-100);
    other->setMaxValue(100);
    other->setDiscreteValues(std::vector<std::string>{"a"});
    other->setOptionalData(std::make_shared<const ns::Value>("o"), VXParameterOptionalDataText);
    other->setHidden(true);

    parameter_->setValue(7);  // differs from its default of 0
    // A value counts as changed when it differs from the parameter's own default before the copy:
    // 7 against 0. It is kept, while the default itself becomes 10.
    parameter_->copyValuesFromParameter(*other, false);
    EXPECT_EQ(parameter_->value(), 7);
    EXPECT_EQ(parameter_->defaultValue(), 10);
    EXPECT_EQ(parameter_->minValue(), -100);
    EXPECT_EQ(parameter_->maxValue(), 100);
    EXPECT_EQ(parameter_->name(), "Strength");
    EXPECT_EQ(parameter_->historyName(), "Str");
    EXPECT_EQ(parameter_->discreteValues(), other->discreteValues());
    ASSERT_TRUE(parameter_->optionalData());
    // Copying makes a separate object with equal content, so the two parameters share no data
    // afterwards. Following, in the next test, shares the object instead.
    EXPECT_NE(parameter_->optionalData(), other->optionalData());  // a copy
    EXPECT_EQ(*parameter_->optionalData(), *other->optionalData());
    // Whether a parameter is hidden is not copied.
    EXPECT_FALSE(parameter_->hidden());

    auto fresh = makeParameter("Amount");
    fresh->copyValuesFromParameter(*other, false);  // at its old default: takes the value
    EXPECT_EQ(fresh->value(), 40);
    // With the override the other's value wins even over a changed one.
    parameter_->copyValuesFromParameter(*other, true);
    EXPECT_EQ(parameter_->value(), 40);
}

TEST_F(ParameterTest, FollowingIsOneWayAndRefusesAnotherIdentifier) {
    auto leader = makeParameter("Amount");
    leader->setValue(20);
    auto stranger = makeParameter("Radius");
    // A refusal, for null or for another identifier, leaves no parameter being followed.
    EXPECT_FALSE(parameter_->syncWithParameter(nullptr));
    EXPECT_FALSE(parameter_->syncWithParameter(stranger));
    EXPECT_EQ(parameter_->syncParameter(), nullptr);

    EXPECT_TRUE(parameter_->syncWithParameter(leader));
    EXPECT_EQ(parameter_->value(), 20);  // copied at once
    // Following the same leader again is accepted.
    EXPECT_TRUE(parameter_->syncWithParameter(leader));
    leader->setValue(35);
    auto data = std::make_shared<const ns::Value>("lut");
    leader->setOptionalData(data, VXParameterOptionalDataText);
    EXPECT_EQ(parameter_->value(), 35);
    // The same object, not a copy: a follower takes the leader's pointer.
    EXPECT_EQ(parameter_->optionalData(), data);
    // The follower may change on its own, and nothing flows back to the leader.
    parameter_->setValue(1);
    EXPECT_EQ(leader->value(), 35);

    parameter_->stopObservingNotificationsFromParameter(leader);
    leader->setValue(50);
    // Once it has stopped, the follower keeps its own 1 and no longer hears the leader.
    EXPECT_EQ(parameter_->value(), 1);
}

TEST_F(ParameterTest, HashFollowsIdentifierDataAndValue) {
    auto twin = makeParameter("Amount");
    parameter_->setValue(0.25);
    twin->setValue(0.25);
    EXPECT_EQ(parameter_->hash(), twin->hash());
    // The value enters in thousandths, 0.25 × 1000 = 250, combined by exclusive or with the
    // identifier's hash. Without optional data nothing else is mixed in.
    EXPECT_EQ(parameter_->hash(), std::hash<std::string>{}("Amount") ^ uint64_t(250));
    // Two separate objects with equal content must hash alike, so the data counts by content and
    // not by address.
    parameter_->setOptionalData(std::make_shared<const ns::Value>(ns::Dictionary{{"k", 1}}), VXParameterOptionalDataFileRecord);
    twin->setOptionalData(std::make_shared<const ns::Value>(ns::Dictionary{{"k", 1}}), VXParameterOptionalDataFileRecord);
    EXPECT_EQ(parameter_->hash(), twin->hash());
    twin->setValue(0.5);
    EXPECT_NE(parameter_->hash(), twin->hash());
}

// The parameters have no identifiers here, so position is the only thing that can pair them: the
// first takes 1, the second 2. All of them start at their default, so the values are taken without
// the override.
TEST(ParametersGroupTest, CopiesPositionByPosition) {
    std::vector<std::shared_ptr<VXIPParameter>> mine, theirs;
    for (int i = 0; i < 2; ++i) {
        mine.push_back(std::make_shared<VXIPParameter>());
        theirs.push_back(std::make_shared<VXIPParameter>());
        theirs.back()->setValue(i + 1);
    }
    VXIPEffectParametersGroup a, b;
    a.setParameters(mine);
    b.setParameters(theirs);
    a.copyParamsFromTabGroup(b, false);
    EXPECT_EQ(mine[0]->value(), 1);
    EXPECT_EQ(mine[1]->value(), 2);
}

}  // namespace
