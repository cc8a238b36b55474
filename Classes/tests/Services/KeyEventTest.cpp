/*
 * Sends key codes with modifier flags to VXKeyEventService for a FakeDocument and checks the
 * return value, the resulting mode, the posted notifications and what the fake recorded. A press
 * can be refused outright, swallowed because the rules disable its hot key, run as a reaction of
 * doc->react, or fall through to the built-in key action. Tests that want the built-in action for
 * keys that also have a reaction clear doc->react->commands first. Plugin mode sits in a shared
 * manager, so a test that turns it on reads a plain argument list before it ends.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeKeyDocument.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXKeyEventService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace {

// Each flag is a single bit, so they combine with |: kFunction | kShift is 0x820000.
constexpr uint64_t kShift = 0x20000, kCommand = 0x100000, kFunction = 0x800000;

// The test framework builds a new fixture for each test, so the document, its mode and its
// recorded calls start fresh. The bundle path is global and is therefore reset in TearDown.
struct KeyEventFixture : ::testing::Test {
    std::shared_ptr<FakeDocument> doc = std::make_shared<FakeDocument>();
    void SetUp() override { ns::Bundle::setMainBundlePath(VX_SOURCE_DIR); }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
    // Puts the app state into a mode directly, whatever mode it was in. A failed ASSERT here
    // leaves only this helper, and the calling test runs on.
    void enter(VXMode mode) {
        doc->state->forceTransit(mode);
        ASSERT_EQ(doc->state->currentMode(), mode);
    }
    // True means the key was consumed, which includes a disabled hot key that did nothing.
    bool press(uint16_t code, uint64_t flags) {
        return VXKeyEventService::executeWithMainModel(doc, VXMakeUnicodeValues(code, flags));
    }
};

// Collects one notification name from the document's app state.
struct Listener {
    std::vector<ns::Dictionary> infos;
    ns::Observation observation;
    // The callback captures this, so a Listener must stay where it was built and not be copied or
    // moved. infos is declared before observation, so it exists before the first notification can
    // arrive and is destroyed after the observation.
    Listener(const char* name, VXAppStateService& state)
        : observation(ns::NotificationCenter::defaultCenter().addObserver(
              name, vxIdentity(&state), [this](const ns::Notification& n) { infos.push_back(n.userInfo); })) {}
};

}  // namespace

TEST_F(KeyEventFixture, NothingDuringProgressOnboardingOrWithoutFocus) {
    enter(VXModeHand);
    // Each obstacle is switched on alone and off again before the next, so a refusal can have only
    // one cause.
    doc->progress = true;
    EXPECT_FALSE(press('b', 0));
    doc->progress = false;
    doc->key = false;
    EXPECT_FALSE(press('b', 0));
    doc->key = true;
    doc->textView = true;
    EXPECT_FALSE(press('b', 0));
    doc->textView = false;
    enter(VXModeOnboarding);
    EXPECT_FALSE(press('b', 0));
    EXPECT_TRUE(doc->react->ran.empty());
    enter(VXModeHand);
    EXPECT_TRUE(press('b', 0));
    // Five presses were made and one mark is recorded: the four refused ones never got as far as
    // the reaction.
    EXPECT_EQ(doc->react->ran, std::vector<VXUIMark>{106});
}

TEST_F(KeyEventFixture, DisabledHotKeyIsSwallowedWithoutItsAction) {
    enter(VXModeHDRMerge);  // the rules disable the brush here
    // Consumed but without effect: returning false instead would offer the key to whoever handles
    // it next.
    EXPECT_TRUE(press('b', 0));
    EXPECT_TRUE(doc->react->ran.empty());
    EXPECT_EQ(doc->state->currentMode(), VXModeHDRMerge);
}

TEST_F(KeyEventFixture, ModeSwitchesByKey) {
    enter(VXModeHand);
    EXPECT_TRUE(press('d', kCommand));  // 103 has no reaction: the key action switches
    EXPECT_EQ(doc->state->currentMode(), VXModeDenoise);
    for (VXMode from : {VXModeLoad, VXModeOnboarding, VXModeHDRMerge}) {
        enter(from);
        EXPECT_FALSE(press('d', kCommand)) << from;
        EXPECT_EQ(doc->state->currentMode(), from);
    }
    // In transit the rules allow 103, but no switch starts.
    enter(VXModeHand);
    // Unlike transitStartWithRelease, this keeps the transition open until transitRelease is
    // called, which gives the test time to press keys in VXModeTransit. Ending in the brush mode
    // shows that the refused switch to denoise did not change the target.
    doc->state->transitStart(VXModeBrush);
    ASSERT_EQ(doc->state->currentMode(), VXModeTransit);
    EXPECT_FALSE(VXKeyEventService(doc).switchToMode(VXModeDenoise));
    EXPECT_FALSE(press('d', kCommand));
    doc->state->transitRelease(vxTransitLabel());
    EXPECT_EQ(doc->state->currentMode(), VXModeBrush);

    // The flags are part of the key: j with Command enters the clone tool, while plain j toggles
    // clipping in a later test.
    struct Case { uint16_t code; uint64_t flags; VXMode mode; } cases[] = {
        {'e', kCommand, VXModeErase}, {'j', kCommand, VXModeClone}, {'t', kCommand, VXModeTransform},
        {'c', 0, VXModeCrop}, {'g', 0, VXModeGradient}, {'r', 0, VXModeRadial},
    };
    for (const auto& c : cases) {
        doc->react->commands.clear();  // the tools' own keys reach the built-in action
        enter(VXModeHand);
        EXPECT_TRUE(press(c.code, c.flags)) << char(c.code);
        EXPECT_EQ(doc->state->currentMode(), c.mode) << char(c.code);
    }
    enter(VXModeHand);
    // An image that cannot be edited refuses the tool key and keeps the mode, although the same
    // key worked in the loop above.
    doc->editable = false;
    EXPECT_FALSE(press('g', 0));
    EXPECT_EQ(doc->state->currentMode(), VXModeHand);
}

TEST_F(KeyEventFixture, BatchNeverInPluginMode) {
    enter(VXModeHand);
    EXPECT_TRUE(press('b', kCommand));
    EXPECT_EQ(doc->batch, 1);
    const char* args[] = {"CorvaneHDR", "-VXPluginMode"};
    // The same press that raised batch to 1 must now be refused, so the counter stays at 1.
    VXSPluginModeManager::sharedManager().readArguments(2, args);
    ASSERT_TRUE(VXSPluginModeManager::sharedManager().isPluginMode());
    EXPECT_FALSE(press('b', kCommand));
    EXPECT_EQ(doc->batch, 1);
    EXPECT_EQ(doc->state->currentMode(), VXModeHand);
    // A count of 1 leaves only the program name, without the plugin flag, so that later tests do
    // not inherit plugin mode.
    VXSPluginModeManager::sharedManager().readArguments(1, args);
}

TEST(KeyEventService, FullScreenAllowedKeys) {
    // Flags must match exactly, not merely include the right bit: = with Command is allowed, =
    // with Command and Shift is not. The six rows marked true are the whole allowed set, which the
    // size check at the end confirms.
    struct Case { uint16_t code; uint64_t flags; bool allowed; } cases[] = {
        {'i', 0, true}, {'+', kCommand, true}, {'=', kCommand, true}, {'-', kCommand, true},
        {'0', kCommand, true}, {'1', kCommand, true}, {'=', kCommand | kShift, false}, {'i', kCommand, false},
        {'2', kCommand, false}, {'+', 0, false}, {'f', 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXMakeUnicodeValues(c.code, c.flags)), c.allowed)
            << char(c.code) << " " << c.flags;
    EXPECT_EQ(VXKeyEventService::allowedUnicodeValues().size(), 6u);
}

TEST_F(KeyEventFixture, ArrowsSelectPresetsAndLayers) {
    enter(VXModeHand);
    doc->state->setPresetsVisible(true);
    Listener presets(VXKeyLeftOrRightArrowDidPressNotification, *doc->state);
    Listener layers(VXKeyUpOrDownArrowDidPressNotification, *doc->state);
    // Codes 28 to 31 are left, right, up and down. Left and right need visible presets and no
    // Shift; the notification carries true for left and false for right.
    EXPECT_TRUE(press(28, kFunction));
    EXPECT_TRUE(press(29, kFunction));
    EXPECT_FALSE(press(28, kFunction | kShift));  // Left with Shift selects no preset
    ASSERT_EQ(presets.infos.size(), 2u);
    EXPECT_TRUE(ns::find(presets.infos[0], kVXNotificationUserInfo)->boolValue());
    EXPECT_FALSE(ns::find(presets.infos[1], kVXNotificationUserInfo)->boolValue());
    doc->state->setPresetsVisible(false);
    EXPECT_FALSE(press(28, kFunction));
    // Up and down do not depend on the presets, but here they need Shift and Command as well. The
    // accepted press passes its key code on, so the listener gets 30.
    EXPECT_TRUE(press(30, kFunction | kShift | kCommand));
    EXPECT_FALSE(press(31, kFunction));
    ASSERT_EQ(layers.infos.size(), 1u);
    EXPECT_EQ(ns::find(layers.infos[0], VXNotificationUserInfoNSEventKeyCode)->integerValue(), 30);
}

TEST_F(KeyEventFixture, BrushStepsAndRotation) {
    doc->react->commands.clear();
    enter(VXModeBrush);
    EXPECT_TRUE(press('[', 0));
    EXPECT_TRUE(press('}', kShift));
    enter(VXModeErase);
    EXPECT_TRUE(press(']', 0));
    EXPECT_FALSE(press('{', kShift));  // erase has no softness step
    enter(VXModeDodgeBurn);
    EXPECT_TRUE(press('[', kShift));
    using Steps = std::vector<std::pair<std::string, double>>;
    // The mode picks the property and the bracket picks the sign: [ steps by -1, ] and } by 1.
    // Shift selects softness in the brush but strength in dodge and burn. The refused erase press
    // leaves no entry.
    EXPECT_EQ(doc->steps, (Steps{{"brushRadius", -1}, {"brushSoftness", 1}, {"eraseRadius", 1}, {"dodgeStrength", -1}}));

    enter(VXModeHand);
    EXPECT_FALSE(press('[', 0));  // no brush in hand mode
    EXPECT_TRUE(press('[', kCommand));
    EXPECT_TRUE(press(']', kCommand));
    EXPECT_FALSE(press('}', kCommand | kShift));
    // With Command the brackets rotate instead: 0 is recorded for [ and 1 for ].
    EXPECT_EQ(doc->rotations, (std::vector<int>{0, 1}));
    const char* args[] = {"CorvaneHDR", "-VXPluginMode", "-VXPhotoshopPluginOwner"};
    VXSPluginModeManager::sharedManager().readArguments(3, args);
    // With the owner flag in plugin mode, rotation and crop are both refused, so rotations keeps
    // its two entries.
    EXPECT_FALSE(press('[', kCommand));
    EXPECT_FALSE(press('c', 0));
    EXPECT_EQ(doc->rotations.size(), 2u);
    VXSPluginModeManager::sharedManager().readArguments(1, args);
}

TEST_F(KeyEventFixture, TogglesAndNotifications) {
    doc->react->commands.clear();
    enter(VXModeHand);
    Listener tab(kVXKeyTABDidClickNotification, *doc->state);
    Listener semicolon(VXKeySemicolonDidPressNotification, *doc->state);
    Listener backslash(VXKeyBackslashDidPressNotification, *doc->state);
    EXPECT_TRUE(press(9, 0));
    // Shift with Tab is refused and posts nothing, which is why one notification is expected
    // below.
    EXPECT_FALSE(press(9, kShift));
    EXPECT_TRUE(press(';', 0));
    EXPECT_TRUE(press('\\', 0));
    EXPECT_EQ(tab.infos.size(), 1u);
    EXPECT_EQ(semicolon.infos.size(), 1u);
    EXPECT_EQ(backslash.infos.size(), 1u);
    EXPECT_TRUE(press('i', 0));
    EXPECT_TRUE(doc->info);
    EXPECT_TRUE(press('j', 0));
    EXPECT_EQ(doc->clipping, 1);
    EXPECT_FALSE(press('/', 0));  // the mask overlay only in the mask tools
    EXPECT_FALSE(press('u', 0));
    // Full screen is a flag of the document and not a mode, so the hand mode stays.
    EXPECT_TRUE(press('f', 0));
    EXPECT_TRUE(doc->fullScreen);
    EXPECT_EQ(doc->state->currentMode(), VXModeHand);
    enter(VXModeBrush);
    EXPECT_TRUE(press('/', 0));
    EXPECT_TRUE(doc->mask);
    // Command turns i from the info toggle into inverting the mask.
    EXPECT_TRUE(press('i', kCommand));
    EXPECT_EQ(doc->inverted, 1);
    enter(VXModeCrop);
    EXPECT_FALSE(press('\\', 0));
}
