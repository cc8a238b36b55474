/*
 * Tests the mode state machine of VXAppStateService, which moves from one mode to another through
 * a fixed series of notifications, with VXModeTransit as the current mode in between. A listener
 * may hold the transition at a step by retaining it, and the matching release lets it go on from
 * there. Recorder listens to one app state, notes each step with its data and can place such a
 * hold. Later tests cover what depends on the transitions: the mode history, panel visibility, the
 * preset groups after onboarding and the mode table.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

// Hears every step of one app state and may hold at a step.
struct Recorder {
    // Listens only to the given state. The callbacks capture this, so a Recorder must not be
    // copied or moved. Tests build it after forceTransit, so the list starts with the transition
    // under test.
    explicit Recorder(VXAppStateService& s) : state(s) {
        for (const char* name : {kVXTransitStartNotification, kVXTransitChangeCheckNotification,
                                 kVXTransitHideSubbarNotification, kVXTransitPreEscapeNotification,
                                 kVXTransitPostEscapeNotification, kVXTransitPreEnterNotification,
                                 kVXTransitPostEnterNotification, kVXTransitEndNotification, kVXForceShowSubbar})
            observations.push_back(ns::NotificationCenter::defaultCenter().addObserver(
                name, vxIdentity(&state), [this](const ns::Notification& n) {
                    steps.push_back(n.name);
                    infos.push_back(n.userInfo);
                    // The hold is taken inside the callback, before the machine can go on, so this
                    // step is the last one recorded until a release. With holdAt empty no name
                    // matches and nothing is held.
                    if (n.name == holdAt) state.transitRetain(vxTransitLabel());
                }));
    }
    VXAppStateService& state;
    std::string holdAt;
    std::vector<std::string> steps;
    std::vector<ns::Dictionary> infos;
    std::vector<ns::Observation> observations;

    // at() throws for a step that was not recorded, but the key itself must be present, because
    // the result of find is dereferenced unchecked.
    uint64_t info(std::size_t i, const char* key) const { return uint64_t(ns::find(infos.at(i), key)->integerValue()); }
};

// Tests use positions in this list: 1 is the change check, 3 pre-escape, 7 the end.
// kVXForceShowSubbar is left out, since it belongs to a cancelled transition and not to a full
// run.
const std::vector<std::string> kFullRun = {
    kVXTransitStartNotification,     kVXTransitChangeCheckNotification, kVXTransitHideSubbarNotification,
    kVXTransitPreEscapeNotification, kVXTransitPostEscapeNotification,  kVXTransitPreEnterNotification,
    kVXTransitPostEnterNotification, kVXTransitEndNotification};

TEST(ModeMachine, WithoutHoldsEveryStepRunsInOrder) {
    VXAppStateService state;
    VXAppStateService other;
    Recorder r(state), o(other);
    // Without a hold the whole run happens inside this call, so the results can be checked right
    // after it.
    state.transitStartWithRelease(VXModeHand);
    EXPECT_EQ(r.steps, kFullRun);
    EXPECT_TRUE(o.steps.empty());  // only the document's own app state is heard
    EXPECT_EQ(state.currentMode(), VXModeHand);
    EXPECT_EQ(state.transitStep(), 0u);
    EXPECT_EQ(state.transitCount(), 0);
    // The change check carries only the apply flag, true when not chosen on the sub-bar.
    ASSERT_EQ(r.infos[1].size(), 1u);
    EXPECT_TRUE(ns::find(r.infos[1], kVXApplyMode)->boolValue());
    // The old mode is already gone at pre-escape, where the current mode is VXModeTransit; at the
    // end step it is the target.
    EXPECT_EQ(r.info(3, kVXCurrentMode), VXModeTransit);
    EXPECT_EQ(r.info(3, kVXToMode), VXModeHand);
    EXPECT_EQ(r.info(7, kVXCurrentMode), VXModeHand);
    EXPECT_EQ(state.modeService().modes(), VXModes{VXModeHand});
}

TEST(ModeMachine, AHoldAtPreEscapeResumesFromItsRelease) {
    VXAppStateService state;
    Recorder r(state);
    r.holdAt = kVXTransitPreEscapeNotification;
    state.transitStartWithRelease(VXModeCrop);
    EXPECT_EQ(r.steps.back(), kVXTransitPreEscapeNotification);
    // Positions 0 to 3 have run, and the recorder's retain accounts for the count of 1.
    EXPECT_EQ(r.steps.size(), 4u);
    EXPECT_EQ(state.currentMode(), VXModeTransit);
    EXPECT_EQ(state.transitCount(), 1);
    r.holdAt.clear();
    state.transitRelease(vxTransitLabel());
    // The run continues at position 4; the first four steps are not repeated.
    EXPECT_EQ(std::vector<std::string>(r.steps.begin() + 4, r.steps.end()),
              std::vector<std::string>(kFullRun.begin() + 4, kFullRun.end()));
    EXPECT_EQ(state.currentMode(), VXModeCrop);
}

TEST(ModeMachine, ARefusedStartStillReleasesTheRunningTransition) {
    VXAppStateService state;
    Recorder r(state);
    r.holdAt = kVXTransitPreEscapeNotification;
    state.transitStartWithRelease(VXModeCrop);
    r.holdAt.clear();
    // The start is refused because a transition is running, but the release that goes with it
    // still counts. It gives back the recorder's hold, and the run to the crop mode finishes
    // instead of one to the hand mode.
    state.transitStartWithRelease(VXModeHand);
    EXPECT_EQ(state.currentMode(), VXModeCrop);
    EXPECT_EQ(r.info(r.steps.size() - 1, kVXToMode), VXModeCrop);
}

TEST(ModeMachine, CancelReturnsToTheSourceWithoutEnd) {
    VXAppStateService state;
    state.forceTransit(VXModeBrush);
    Recorder r(state);
    r.holdAt = kVXTransitChangeCheckNotification;
    state.transitStartWithRelease(VXModeCrop);
    ASSERT_EQ(state.currentMode(), VXModeTransit);
    // The cancel comes while the hold is still in place, and the release afterwards lets the
    // machine act on it.
    state.transitCancel();
    state.transitRelease(vxTransitLabel());
    ASSERT_EQ(r.steps.back(), kVXForceShowSubbar);
    const std::size_t last = r.steps.size() - 1;
    // From, current and to are all the source mode, so a listener to this notification sees the
    // brush as if it had never been left.
    EXPECT_EQ(r.info(last, kVXFromMode), VXModeBrush);
    EXPECT_EQ(r.info(last, kVXCurrentMode), VXModeBrush);
    EXPECT_EQ(r.info(last, kVXToMode), VXModeBrush);
    EXPECT_EQ(std::count(r.steps.begin(), r.steps.end(), std::string(kVXTransitEndNotification)), 0);
    EXPECT_EQ(state.currentMode(), VXModeBrush);
    // The cancelled target leaves no trace in the history.
    EXPECT_EQ(state.modeService().modes(), VXModes{VXModeBrush});
    EXPECT_EQ(state.transitStep(), 0u);
}

TEST(ModeMachine, SubbarCancelIsAnnouncedAtTheChangeCheck) {
    VXAppStateService state;
    state.forceTransit(VXModeCrop);
    Recorder r(state);
    // Cancelling on the sub-bar is no cancelled transition: it runs all eight steps to the hand
    // mode, and listeners learn of it only through the false apply flag at position 1.
    state.onSubbarApplyOrCancel(false);
    ASSERT_EQ(r.steps, kFullRun);
    EXPECT_FALSE(ns::find(r.infos[1], kVXApplyMode)->boolValue());
    EXPECT_EQ(state.currentMode(), VXModeHand);
    EXPECT_FALSE(state.isApplyingModeChanges());
}

TEST(ModeMachine, OnlyFilterToolsAreEnteredAgain) {
    for (VXMode m : {1, 2, 3, 4, 5, 6, 7, 9, 10, 99, 100, 200, 1001, 1002, 1003, 1005, 1006, 1007, 1008, 1009}) {
        SCOPED_TRACE(m);
        VXAppStateService state;
        state.forceTransit(m);
        Recorder r(state);
        state.transitStartWithRelease(m);
        // Entering the current mode again normally does nothing. For example, 2 records no steps,
        // while 1001 is in the list and records all eight.
        const bool reenterable = VXAppStateService::isMode(m, {1001, 1002, 1003, 1005, 1006, 1009});
        EXPECT_EQ(r.steps.size(), reenterable ? kFullRun.size() : 0u);
        EXPECT_EQ(state.currentMode(), m);
    }
}

TEST(ModeMachine, HistoryClipsWhenHandOrBrushIsEntered) {
    VXAppStateService state;
    state.forceTransit(VXModeHand);
    for (VXMode m : {VXModeVingette, VXModeClone}) state.transitStartWithRelease(m);
    // The newest mode comes first. Going from hand to vignette to clone gives clone, vignette,
    // hand.
    EXPECT_EQ(state.modeService().modes(), (VXModes{VXModeClone, VXModeVingette, VXModeHand}));
    EXPECT_EQ(state.modeService().navigationMode(), VXModeClone);
    state.transitStartWithRelease(VXModeHand);
    // Entering the hand mode cuts the history down to itself and the mode just left, so the older
    // vignette and hand entries go and the list cannot keep growing.
    EXPECT_EQ(state.modeService().modes(), (VXModes{VXModeHand, VXModeClone}));
    EXPECT_EQ(state.modeService().previousMode(), VXModeClone);

    // With no history both queries answer VXModeNotFound, which callers have to handle.
    VXModeService empty;
    EXPECT_EQ(empty.previousMode(), VXModeNotFound);
    EXPECT_EQ(empty.navigationMode(), VXModeNotFound);
}

TEST(ModeMachine, OverReleaseWarnsAndTheCountStaysAtZero) {
    VXAppStateService state;
    // A participant gives back at pre-escape a hold it never took.
    ns::Observation bad = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitPreEscapeNotification, vxIdentity(&state),
        [&](const ns::Notification&) { state.transitRelease(vxTransitLabel()); });
    // The recorder takes no hold here, so the stray release has nothing to match it.
    Recorder r(state);
    testing::internal::CaptureStderr();
    state.transitStartWithRelease(VXModeCrop);
    const std::string err = testing::internal::GetCapturedStderr();
    // The mistake is reported on stderr and does not stop the run: the count is kept at zero and
    // the full series still reaches the crop mode.
    EXPECT_NE(err.find("! ! ! WARNING! transitCount < 0"), std::string::npos);
    EXPECT_EQ(state.transitCount(), 0);
    EXPECT_EQ(r.steps, kFullRun);
    EXPECT_EQ(state.currentMode(), VXModeCrop);

    // Outside a transition holds and releases are ignored.
    state.transitRetain("a");
    state.transitRelease("a");
    state.transitRelease("a");
    EXPECT_EQ(state.transitCount(), 0);
}

TEST(ModeMachine, PanelsAreRememberedAndRestored) {
    VXAppStateService state;
    state.forceTransit(VXModeBrush);
    // The two panels get different values so that the restore can be told from simply showing or
    // hiding both. Crop hides them, and returning to the brush brings back shown and hidden.
    state.setAdjustersVisible(true);
    state.setPresetsVisible(false);
    state.transitStartWithRelease(VXModeCrop);  // not a restoring mode: both hidden
    EXPECT_FALSE(state.isAdjustersVisible());
    EXPECT_FALSE(state.isPresetsVisible());
    state.transitStartWithRelease(VXModeBrush);
    EXPECT_TRUE(state.isAdjustersVisible());
    EXPECT_FALSE(state.isPresetsVisible());
    EXPECT_TRUE(state.isClippedPixelsModeAvailable());

    state.transitStartWithRelease(VXModeVingette);
    // Adjusters were visible when the brush was left, so a restore would show them again. The
    // false expected below proves that the later change is kept.
    state.setAdjustersVisible(false);  // changed while in the filter tool
    state.transitStartWithRelease(VXModeBrush);  // back to the navigation mode: left as it is
    EXPECT_FALSE(state.isAdjustersVisible());

    state.transitStartWithRelease(VXModeCrop);
    EXPECT_FALSE(state.isClippedPixelsModeAvailable());
}

TEST(ModeMachine, LeavingOnboardingWithAUserLevelShowsThePresetGroups) {
    VXAppStateService state;
    int shown = 0;
    ns::Observation o = ns::NotificationCenter::defaultCenter().addObserver(
        VXPresetsShowGroupsPopoverNotification, vxIdentity(&state), [&](const ns::Notification&) { ++shown; });
    state.forceTransit(VXModeOnboarding);
    // A level above zero is what triggers the popover. Leaving onboarding uses it up and sets it
    // back to 0, so the second exit shows nothing and the count stays at 1.
    state.setUserLevel(2);
    state.transitStartWithRelease(VXModeLoad);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(state.userLevel(), 0);
    state.forceTransit(VXModeOnboarding);
    state.transitStartWithRelease(VXModeLoad);  // level 0: nothing to show
    EXPECT_EQ(shown, 1);
}

TEST(ModeMachine, ModeTableHasEveryModeOnce) {
    const auto table = VXUIConst::modeDict();
    // The numbering has gaps: 8 and 1004 are not modes, so code must not step through the range as
    // if it were continuous.
    EXPECT_EQ(table.size(), 23u);
    EXPECT_EQ(table.count(8), 0u);
    EXPECT_EQ(table.count(1004), 0u);
    EXPECT_EQ(table.at(2), "VXModeHand");
    EXPECT_EQ(table.at(1009), "VXModeSunLightRays");
    // modeArray takes the count first and the raw values second, and keeps their order.
    const uint32_t raw[] = {2, 1001};
    EXPECT_EQ(modeArray(2, raw), (VXModes{VXModeHand, VXModeVingette}));
    EXPECT_EQ(VXDocumentNotification::loadCompleted(), std::string(kVXDocumentDidLoad));
}

}  // namespace
