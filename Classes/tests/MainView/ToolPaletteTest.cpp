/*
 * Makes the tool palette for a document through the injector, clicks its buttons and compares the
 * pushed states and the app state's mode with what each starting mode allows. A counter fed by the
 * transition start notice tells a click that was ignored from one that led to a transition. Tests
 * use forceTransit() to put the app state in a mode directly, and validationButton() to bring the
 * buttons into line with it. Plug-in arguments are shared by the process, so they are cleared
 * around each test.
 */
#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/NavigationTool/Controllers/VXNavigationToolViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

class ToolPalette : public ::testing::Test {
protected:
    void SetUp() override {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        document = std::make_shared<VXDocument>();
        // The document is handed over with the request, so the palette has its model from the
        // start.
        palette = std::dynamic_pointer_cast<VXNavigationToolViewController>(
            VXInjectorService::makeInstanceByProtocol("VXNavigationToolProtocol", document));
        ASSERT_TRUE(palette);
        // Called for its effect: the view and its buttons must exist before a test reaches for
        // them.
        palette->view();
        state = document->appState();
        transitStarts = 0;
        starts = ns::NotificationCenter::defaultCenter().addObserver(
            kVXTransitStartNotification, vxIdentity(state.get()), [this](const ns::Notification&) { ++transitStarts; });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is removed before anything else is taken down.
        starts.remove();
        palette.reset();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
    }
    // One value per button in the order of toolButtons(), so a single comparison covers the whole
    // palette.
    std::vector<bool> pushed() const {
        std::vector<bool> out;
        for (VXAbstractButton* b : palette->toolButtons()) out.push_back(b->isPushed());
        return out;
    }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXNavigationToolViewController> palette;
    std::shared_ptr<VXAppStateService> state;
    ns::Observation starts;
    int transitStarts = 0;
};

}  // namespace

TEST_F(ToolPalette, ClicksStartTransitionsOnlyFromToolsAndFilterModes) {
    // forceTransit() changes the mode without a start notice, which is why the counter is still 0
    // after the first click below.
    state->forceTransit(VXModeHand);
    palette->validationButton();
    const auto handOnly = pushed();
    EXPECT_TRUE(palette->handButton()->isPushed());

    // A transition running: nothing at all, not even the pushed states.
    state->forceTransit(VXModeTransit);
    palette->brushButton()->click();
    EXPECT_EQ(transitStarts, 0);
    EXPECT_EQ(pushed(), handOnly);

    // From the pipette the click starts the transition; its end shows the new tool.
    state->forceTransit(VXModePipette);
    palette->brushButton()->click();
    EXPECT_EQ(transitStarts, 1);
    // No run loop pass is needed: the whole transition runs inside click().
    EXPECT_EQ(state->currentMode(), VXModeBrush);
    EXPECT_TRUE(palette->brushButton()->isPushed());
    EXPECT_FALSE(palette->handButton()->isPushed());

    // While loading the click goes no further.
    state->forceTransit(VXModeLoad);
    palette->cropButton()->click();
    // Still the one start from the pipette step.
    EXPECT_EQ(transitStarts, 1);
    EXPECT_EQ(state->currentMode(), VXModeLoad);
}

TEST_F(ToolPalette, TheEndOfATransitionIntoAFilterModeLeavesThePushedStates) {
    state->forceTransit(VXModeHand);
    palette->validationButton();
    const auto handOnly = pushed();
    state->transitStartWithRelease(VXModePipette);
    ASSERT_EQ(state->currentMode(), VXModePipette);
    // The pipette is a filter mode, not a tool, so the hand button keeps showing the last tool.
    EXPECT_EQ(pushed(), handOnly);
    // The current tool's button asks for its own mode again; the app state does not re-enter it.
    state->forceTransit(VXModeHand);
    palette->handButton()->click();
    // The one start is the pipette transition above; the click on the hand button adds none.
    EXPECT_EQ(transitStarts, 1);
    EXPECT_EQ(state->currentMode(), VXModeHand);
}

TEST_F(ToolPalette, PluginModeHidesThePluginsButtonAndForSomeHostsTheCrop) {
    struct Case { std::vector<std::string> args; bool pluginsHidden, cropHidden; } cases[] = {
        {{}, false, false},
        {{"-VXPluginMode", "-VXLightroomPluginOwner"}, true, false},
        {{"-VXPluginMode", "-VXPhotoshopPluginOwner"}, true, true},
        {{"-VXPluginMode", "-VXElementsPluginOwner"}, true, true},
    };
    for (const Case& c : cases) {
        VXSPluginModeManager::sharedManager().readArguments(c.args);
        // A new palette for each row, because the hiding follows the arguments in force when the
        // view is made. It gets no document, so the arguments alone decide.
        auto p = std::make_shared<VXNavigationToolViewController>();
        p->view();
        // isHidden() tells whether the button itself was hidden. isVisible() would be false for
        // each button here, since no window is shown.
        EXPECT_EQ(p->pluginsButton()->isHidden(), c.pluginsHidden) << c.args.size();
        EXPECT_EQ(p->cropButton()->isHidden(), c.cropHidden) << c.args.size();
    }
}

TEST_F(ToolPalette, ThePluginsButtonStaysPushedWhileItsMenuIsOpen) {
    // The document's Plugins menu, as the popover of the button: its head, then what the main
    // menu's Plugins menu lists.
    QWidget window;
    palette->view()->setParent(&window);
    window.show();
    state->forceTransit(VXModeHand);
    palette->pluginsButton()->click();
    EXPECT_TRUE(palette->pluginsButton()->isPushed());
    auto menu = palette->pluginsMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> shown;
    for (const auto& item : menu->items()) shown.push_back(item->isSeparatorItem() ? "-" : item->title().toStdString());
    // The head and a separator come first, so index 2 below is the first entry taken from the
    // document's list.
    std::vector<std::string> listed = {"Plugins", "-"};
    const auto plain = document->pluginsMenuWithType(0).titles();
    listed.insert(listed.end(), plain.begin(), plain.end());
    EXPECT_EQ(shown, listed);
    menu->validateItems();
    EXPECT_TRUE(menu->items()[2]->isEnabled());
    menu->close();
    // Closing the menu reaches the button through the run loop, so a pass is needed before the
    // pushed state is read.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(palette->pluginsButton()->isPushed());
    // Taken out of the local window, which would otherwise delete the view along with itself.
    palette->view()->setParent(nullptr);

    std::function<void()> close;
    // A presenter takes the place of the built-in popover. It gets the button as anchor and a
    // function to call on closing; the button stays pushed until that function is called, and then
    // changes at once.
    palette->setPluginsMenuPresenter([&](QWidget* anchor, std::function<void()> closed) {
        EXPECT_EQ(anchor, palette->pluginsButton());
        close = std::move(closed);
        return true;
    });
    palette->pluginsButton()->click();
    EXPECT_TRUE(palette->pluginsButton()->isPushed());
    ASSERT_TRUE(close);
    close();
    EXPECT_FALSE(palette->pluginsButton()->isPushed());
}
