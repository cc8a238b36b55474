/*
 * Runs the main view controller that the injector gives for "VXMainProtocol" against a real
 * document, and checks its start screens, panels, mask, window mark and touch bar. The fixture
 * binds test start screens to process-wide names, and show() builds document and controller in the
 * order the first screen depends on. Time comes from a manual clock moved in small steps with the
 * main run loop emptied after each, so animations and deferred releases happen without real
 * waiting. Results are read from the document's app state, from constraint constants and from
 * notifications filtered by sender.
 */
#include <QPointer>

#include <gtest/gtest.h>

#include "Document/DocumentFakes.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarController.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXOnboardingViewControllerProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

// The start screens the injector gives in these tests.
struct TestOnboarding : VXViewController, VXOnboardingViewControllerProtocol {
    // Static because the injector makes the instance inside show(), so a test has no object to set
    // beforehand. It outlives a test, hence the reset in SetUp().
    static inline bool shown = true;
    bool onboardingAlreadyShown() const override { return shown; }
    void startTransitFromOnboarding() override {}
};
struct TestOpenImage : VXViewController {};

// Keeps the values in the order they arrive, so a test can look at the last one however many came
// before it.
struct MaskProcessor : FakeProcessor {
    std::vector<bool> showMasks;
    void setShowMask(bool show) override { showMasks.push_back(show); }
};

using apptest::countPosts;

class MainViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Work still queued on the shared main loop is run off before this test binds its classes.
        ns::RunLoop::main().runUntilIdle();
        VXClassRegistry::registerClass("TestOnboarding", [] { return std::make_shared<TestOnboarding>(); });
        VXClassRegistry::registerClass("TestOpenImage", [] { return std::make_shared<TestOpenImage>(); });
        // Two lookups lead to an instance: the binding turns a protocol name into a class name,
        // and the registry holds the factory under that class name. The strings must match in both
        // places.
        VXBaseInjectorService::bindImplementationClass("VXOnboardingViewControllerProtocol", "TestOnboarding");
        VXBaseInjectorService::bindImplementationClass("VXOpenImageControllerProtocol", "TestOpenImage");
        TestOnboarding::shown = true;
        // The manager is shared by the whole process. Reading an empty list takes it out of
        // plug-in mode, which would otherwise carry over and change the first screen.
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
    }
    void TearDown() override {
        // Controller first, then document, then a pass of the loop: some releases are deferred to
        // the next pass, and they should run while the test classes are still registered.
        controller.reset();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
        VXBaseInjectorService::bindImplementationClass("VXOnboardingViewControllerProtocol", "");
        VXBaseInjectorService::bindImplementationClass("VXOpenImageControllerProtocol", "");
        VXClassRegistry::unregisterClass("TestOnboarding");
        VXClassRegistry::unregisterClass("TestOpenImage");
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
    }
    // A controller as the window gets it, showing the document.
    void show(const std::string& imagePath = {}, const std::shared_ptr<VXImageProcessorProtocol>& processor = nullptr) {
        document = std::make_shared<VXDocument>();
        // The path goes in before setMainModel(), because the first screen depends on whether the
        // document has an image.
        document->setOriginalImagePath(imagePath);
        if (processor) document->setImageProcessor(processor);
        controller = std::dynamic_pointer_cast<VXMainViewController>(VXInjectorService::makeInstanceByProtocol("VXMainProtocol"));
        // ASSERT_TRUE returns without a value, so show() has to be void and leaves its results in
        // the members.
        ASSERT_TRUE(controller);
        // The size is set before the model, so a start screen has a full 1200 by 800 view to fill.
        controller->view()->resize(1200, 800);
        controller->setMainModel(document);
        settle();
    }
    void advance(double seconds) {
        // Adding 0.5 rounds to the nearest step, so a quotient a hair under a whole number doesn't
        // lose one: 0.2 gives int(20.5), which is 20 steps.
        const int steps = int(seconds / 0.01 + 0.5);
        for (int i = 0; i < steps; ++i) {
            // Small steps let timers fire near their own time and in order, and let work they
            // queue run before the next step. One big jump would make overlapping animations end
            // together.
            clock->advance(0.01);
            ns::RunLoop::main().runUntilIdle();
        }
    }
    // Fifty steps, longer than the panel animations here: the overlap test finds the presets bar
    // done within 0.3 s and the adjustment panel within 0.4 s.
    void settle() { advance(0.5); }
    // Reads through the document, so it can't be used after document.reset() or before show().
    std::shared_ptr<VXAppStateService> state() { return document->appState(); }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(50.0);
    // Members are built in the order of declaration, so clock has to stand above the object that
    // is initialised from it. Destruction runs the other way: controller and document go before
    // the clock and the folders.
    ns::ScopedClock scopedClock{clock};
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXMainViewController> controller;
};

}  // namespace

TEST_F(MainViewControllerTest, TheProductControllerKeepsTheCatalogueHiddenInItsContainer) {
    show();
    // The protocol name leads to a VXCorMainViewController, not just to something that fits the
    // base type.
    EXPECT_NE(std::dynamic_pointer_cast<VXCorMainViewController>(controller), nullptr);
    ASSERT_NE(controller->filtersCatalogContainer(), nullptr);
    EXPECT_FALSE(controller->filtersCatalogContainer()->isVisible());
    // The catalogue's controller may be absent. Its place is checked only when there is one.
    if (auto catalogue = controller->effectSelectionController()) {
        EXPECT_EQ(catalogue->contentView()->parentWidget(), controller->filtersCatalogContainer());
    }
    // The panel column holds the filter list.
    ASSERT_NE(controller->toolHandler(), nullptr);
    EXPECT_EQ(controller->toolHandler()->contentView()->parentWidget(), controller->toolContainer());
}

// Outside plug-in mode, onboarding not yet shown outranks everything, and after that the image
// decides between hand and load. In plug-in mode neither start screen appears: with an image the
// mode is hand, without one it stays unknown.
TEST_F(MainViewControllerTest, TheFirstScreenFollowsOnboardingImageAndPluginMode) {
    struct Case { bool onboardingShown; std::string image; bool plugin; VXMode mode; } cases[] = {
        {false, "", false, VXModeOnboarding},
        {false, "/photos/a.tif", false, VXModeOnboarding},  // even with an image
        {false, "/photos/a.tif", true, VXModeHand},         // never in plug-in mode
        {true, "", false, VXModeLoad},
        {true, "", true, VXModeUnknown},                    // nowhere until an image is set
        {true, "/photos/a.tif", false, VXModeHand},
    };
    for (const Case& c : cases) {
        // Both settings are shared state that the controller consults while it is set up, so they
        // must be in place before show().
        TestOnboarding::shown = c.onboardingShown;
        VXSPluginModeManager::sharedManager().readArguments(
            c.plugin ? std::vector<std::string>{"-VXPluginMode"} : std::vector<std::string>{});
        show(c.image);
        EXPECT_EQ(state()->currentMode(), c.mode) << c.onboardingShown << " " << c.image << " " << c.plugin;
        // The comparison works both ways: each start screen exists in its own mode and is null in
        // the others, so the hand and unknown rows require both to be null.
        EXPECT_EQ(controller->onboardingController() != nullptr, c.mode == VXModeOnboarding);
        EXPECT_EQ(controller->openImageHandler() != nullptr, c.mode == VXModeLoad);
        for (const auto& screen : {controller->onboardingController(), controller->openImageHandler()})
            if (screen) {
                EXPECT_EQ(screen->contentView()->parentWidget(), controller->view());
                EXPECT_EQ(screen->contentView()->geometry(), controller->view()->rect());
            }
        // Each row starts from nothing. Settling lets deferred releases of this row finish before
        // the next row changes the shared settings.
        controller.reset();
        document.reset();
        settle();
    }
}

TEST_F(MainViewControllerTest, HidingTheOpenScreenHoldsTheTransitionUntilItIsGone) {
    show();
    ASSERT_EQ(state()->currentMode(), VXModeLoad);
    ASSERT_TRUE(controller->openImageHandler());
    // A QPointer turns null when its widget is destroyed, so it can still be asked after the
    // controller has let the view go.
    QPointer<QWidget> screen = controller->openImageHandler()->contentView();
    // The screen is still there when the transition starts, and gone once its escape is over.
    bool shownAtEscape = false;
    bool goneAtEnter = false;
    // The flags start false and are worked out inside the handlers, so each expectation below
    // fails both when the notice doesn't come and when it comes at the wrong moment.
    ns::Observation escape = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitStartNotification, vxIdentity(state().get()),
        [&](const ns::Notification&) { shownAtEscape = screen && screen->parentWidget() == controller->view(); });
    // At this point the view may still exist, waiting for its deferred release, but it must
    // already have no parent.
    ns::Observation enter = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitPostEscapeNotification, vxIdentity(state().get()),
        [&](const ns::Notification&) { goneAtEnter = !controller->openImageHandler() && (!screen || !screen->parentWidget()); });
    // Starts the transition and gives the starter's hold back at once. The clock isn't moved
    // before the next checks, so with no hold left the hand mode is reached inside this call.
    state()->transitStartWithRelease(VXModeHand);
    EXPECT_TRUE(shownAtEscape);
    EXPECT_TRUE(goneAtEnter);
    EXPECT_EQ(state()->currentMode(), VXModeHand);
    EXPECT_EQ(state()->transitCount(), 0);
    settle();
    EXPECT_TRUE(screen.isNull());  // its controller is let go on the next pass, and its view with it
    // Entering the hand tool pins the catalogue to the top; the start screens leave it alone.
    EXPECT_GT(controller->filtersCatalogTopToSuperviewTopConstr()->priority(),
              controller->filtersCatalogTopToOptionBottomConstr()->priority());
    // Going back to load makes the open screen again but leaves the priorities as the hand tool
    // set them.
    state()->transitStartWithRelease(VXModeLoad);
    settle();
    EXPECT_GT(controller->filtersCatalogTopToSuperviewTopConstr()->priority(),
              controller->filtersCatalogTopToOptionBottomConstr()->priority());
    EXPECT_TRUE(controller->openImageHandler());
}

TEST_F(MainViewControllerTest, PresetsAlreadyAtTheirPlaceAnimateNothing) {
    show("/photos/a.tif");
    // Keeping the transition open gives a count to compare with: a hold taken or given back by
    // mistake would show as a difference from holds.
    state()->transitStart(VXModeRadial);  // held by its starter
    const int64_t holds = state()->transitCount();
    const double before = controller->presetsContainerBottomSpaceConstraint()->constant();
    // A constant of 0 means the bar is in place, so the call below asks for the state it already
    // has, whichever that is.
    const bool visible = before == 0.0;
    const int posts = countPosts(VXPresetsPanelDidChangeVisibilityNotification, vxIdentity(document.get()),
                                 [&] { controller->adjustPresetsVisibility(visible, true); });
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(controller->presetsPanelAnimating(), 0u);
    EXPECT_FALSE(state()->isAnimating());
    EXPECT_EQ(state()->transitCount(), holds);
    // The adjustment panel has no such shortcut: each application is announced.
    EXPECT_EQ(countPosts(VXAdjustPanelDidChangeVisibilityNotification, vxIdentity(document.get()), [&] {
                  controller->adjustAdjustersVisibility(true, false);
                  controller->adjustAdjustersVisibility(true, false);
              }),
              2);
    // Gives back the hold taken by transitStart() above, so the transition can end before the
    // fixture is torn down.
    state()->transitRelease(vxTransitLabel());
    settle();
}

TEST_F(MainViewControllerTest, OverlappingPanelAnimationsHoldUntilTheLastEnds) {
    show("/photos/a.tif");
    // Both panels are first put in place without animation, so the later calls have a real
    // distance to travel.
    controller->adjustPresetsVisibility(true, false);
    controller->adjustAdjustersVisibility(true, false);
    // With the adjustment panel out, the presets container keeps the panel's width free on its
    // right. Once the panel is hidden this returns to 0.
    ASSERT_EQ(controller->presetContainerRightConstraint()->constant(), double(VXMainViewController::kToolPanelWidth));
    state()->transitStart(VXModeRadial);
    const int64_t holds = state()->transitCount();
    int presetsPosts = 0, adjustPosts = 0;
    // Panel notices are sent in the name of the document, whereas the transition notices come from
    // its app state.
    ns::Observation p = ns::NotificationCenter::defaultCenter().addObserver(
        VXPresetsPanelDidChangeVisibilityNotification, vxIdentity(document.get()), [&](const ns::Notification&) { ++presetsPosts; });
    ns::Observation a = ns::NotificationCenter::defaultCenter().addObserver(
        VXAdjustPanelDidChangeVisibilityNotification, vxIdentity(document.get()), [&](const ns::Notification&) { ++adjustPosts; });

    controller->adjustPresetsVisibility(false, true);
    EXPECT_TRUE(state()->isAnimating());
    // Each running animation adds one hold to the starter's. The count goes holds + 1 at 0 s,
    // holds + 2 at 0.1 s, holds + 1 by 0.3 s and holds by 0.5 s.
    EXPECT_EQ(state()->transitCount(), holds + 1);
    advance(0.1);
    controller->adjustAdjustersVisibility(false, true);
    EXPECT_EQ(adjustPosts, 1);  // at once
    EXPECT_EQ(state()->transitCount(), holds + 2);
    advance(0.2);  // the presets bar is done, the panel is not
    EXPECT_EQ(presetsPosts, 1);
    EXPECT_EQ(controller->presetsPanelAnimating(), 0u);
    EXPECT_EQ(controller->adjustPanelAnimating(), 1u);
    EXPECT_TRUE(state()->isAnimating());
    EXPECT_EQ(state()->transitCount(), holds + 1);
    // The mode stays at transit as long as a hold is left. Here those are the starter's and the
    // adjustment panel's.
    EXPECT_EQ(state()->currentMode(), VXModeTransit);
    advance(0.2);
    EXPECT_FALSE(state()->isAnimating());
    EXPECT_EQ(state()->transitCount(), holds);
    // A hidden panel is pushed out by exactly its own size, hence the negative constants; 0 is the
    // shown position.
    EXPECT_EQ(controller->presetsContainerBottomSpaceConstraint()->constant(), -double(VXMainViewController::kPresetsBarHeight));
    EXPECT_EQ(controller->adjustersContainerRightSpaceConstraint()->constant(), -double(VXMainViewController::kToolPanelWidth));
    EXPECT_EQ(controller->presetContainerRightConstraint()->constant(), 0.0);
    EXPECT_EQ(adjustPosts, 1);
    state()->transitRelease(vxTransitLabel());
    settle();
}

TEST_F(MainViewControllerTest, AnAnimationOutsideATransitionGivesBackNoHold) {
    show("/photos/a.tif");
    controller->adjustPresetsVisibility(true, false);
    controller->adjustPresetsVisibility(false, true);  // no transition to hold
    // The animation began without a hold, so its end must not release one. If it did, the count
    // would fall below holds and the radial mode would be entered while the starter still holds
    // the transition.
    state()->transitStart(VXModeRadial);                 // one starts meanwhile, held by its starter
    const int64_t holds = state()->transitCount();
    settle();
    EXPECT_EQ(state()->transitCount(), holds);
    EXPECT_EQ(state()->currentMode(), VXModeTransit);
    state()->transitRelease(vxTransitLabel());
    settle();
    EXPECT_EQ(state()->currentMode(), VXModeRadial);
}

TEST_F(MainViewControllerTest, TheMaskShowsOnlyInBrushAndGradientModes) {
    auto processor = std::make_shared<MaskProcessor>();
    show("/photos/a.tif", processor);
    // The setting is on for the whole table, so the rows that expect false get it from the mode
    // alone. Brush, gradient and radial show the mask.
    state()->brushSettings().setShowMask(true);
    struct Case { VXMode mode; bool shown; } cases[] = {
        {VXModeBrush, true}, {VXModeGradient, true}, {VXModeRadial, true},
        {VXModeHand, false}, {VXModeClone, false},   {VXModeVingette, false},
    };
    for (const Case& c : cases) {
        state()->forceTransit(c.mode);
        controller->validateMaskVisibility();
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // recorded.
        ASSERT_FALSE(processor->showMasks.empty());
        EXPECT_EQ(processor->showMasks.back(), c.shown) << c.mode;
    }
    state()->forceTransit(VXModeBrush);
    state()->brushSettings().setShowMask(false);  // heard through its notice
    EXPECT_FALSE(processor->showMasks.back());
}

TEST_F(MainViewControllerTest, LeavingImageFullScreenRestoresOnlyThePanelsMarkedVisible) {
    show("/photos/a.tif");
    VXWindow window;
    controller->view()->setParent(&window);
    // These marks say what to restore. Entering full screen moves both panels out but must leave
    // the marks as they are.
    state()->setAdjustersVisible(true);
    state()->setPresetsVisible(false);
    int zooms = 0;
    ns::Observation z = ns::NotificationCenter::defaultCenter().addObserver(
        kVXPreviewDidSelectedZoomNotification, vxIdentity(state().get()), [&](const ns::Notification& n) {
            // The type may be missing from the notice, so the pointer is tested before it is read.
            const ns::Value* type = ns::find(n.userInfo, "type");
            if (type && type->integerValue() == 3) ++zooms;
        });
    state()->setImageFullScreen(true);
    EXPECT_EQ(controller->adjustersContainerRightSpaceConstraint()->constant(), -double(VXMainViewController::kToolPanelWidth));
    EXPECT_EQ(controller->presetsContainerBottomSpaceConstraint()->constant(), -double(VXMainViewController::kPresetsBarHeight));
    // Only the adjustment panel returns to 0. The presets bar, marked not visible, stays out by
    // its height.
    state()->setImageFullScreen(false);
    EXPECT_EQ(controller->adjustersContainerRightSpaceConstraint()->constant(), 0.0);
    EXPECT_EQ(controller->presetsContainerBottomSpaceConstraint()->constant(), -double(VXMainViewController::kPresetsBarHeight));
    EXPECT_EQ(zooms, 2);
    // A QWidget deletes its children when it is destroyed. The view is taken out before the local
    // window goes, since the controller lives on until TearDown().
    controller->view()->setParent(nullptr);
}

TEST_F(MainViewControllerTest, TheWindowsEditedMarkFollowsTheDocumentsHistory) {
    // The fakes are bound before show(), which makes the document that will use them.
    BoundFakes fakes;
    show("/photos/a.tif");
    QWidget window;
    // Qt puts the modified mark where the title has "[*]", and expects that placeholder when a
    // window is marked modified.
    window.setWindowTitle("a.tif[*]");
    controller->view()->setParent(&window);
    // The manager is made on first use, after the controller started listening.
    auto history = std::dynamic_pointer_cast<VXHistoryManager>(document->historyManager());
    ASSERT_TRUE(history);
    // Any difference between the two levels counts as edited: at level 0 the saved level becomes
    // 1.
    history->setLastSavedLevel(history->currentLevelOfHistory() + 1);  // the saved state is another
    ns::NotificationCenter::defaultCenter().post(VXHistoryLastSavedLevelDidChangeNotification, history.get());
    ASSERT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window.isWindowModified());
    // Another manager's news is not this document's.
    VXHistoryManager other;
    // The mark is deliberately set to the opposite of the truth. Had the controller listened to
    // the other manager it would have corrected the mark, and the two values would agree.
    window.setWindowModified(!document->isDocumentEdited());
    ns::NotificationCenter::defaultCenter().post(VXHistoryCurrentLevelDidChangeNotification, &other);
    EXPECT_NE(window.isWindowModified(), document->isDocumentEdited());
    controller->view()->setParent(nullptr);
}

TEST_F(MainViewControllerTest, TheTopBarShadowIsFilledFromItsImageOrNotAtAll) {
    // Images are looked up by name through the main bundle, so its path is set before show()
    // builds the top bar. It is shared by the process and put back at the end.
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    show();
    EXPECT_EQ(controller->topbarShadowView()->patternImageName(), "topbar_shadow");
    // A name without an image also clears the pattern set earlier, so the old shadow doesn't stay.
    controller->setShadowImageWithPatternName("no_such_image");
    EXPECT_TRUE(controller->topbarShadowView()->patternImageName().isEmpty());
    ns::Bundle::setMainBundlePath({});
}

TEST_F(MainViewControllerTest, AWindowOpenedByDraggingFilesWaitsForThemInsteadOfTheOpenScreen) {
    auto delegate = std::make_shared<RecordingDocumentController>();
    ns::Application::sharedApplication().resetForTesting();
    ns::Application::sharedApplication().setDelegate(delegate);
    // Even an empty list marks the application as opened by dragging. With onboarding already
    // shown and no image, the mode would otherwise be load.
    delegate->applicationOpenFiles({});  // files were dropped on the application
    ASSERT_TRUE(delegate->isOpenByDrag());
    show();
    EXPECT_EQ(state()->currentMode(), VXModeUnknown);
    EXPECT_EQ(controller->openImageHandler(), nullptr);
    // Released here and not left to TearDown(), so that both are gone before the application loses
    // its delegate.
    controller.reset();
    document.reset();
    ns::Application::sharedApplication().resetForTesting();
}

TEST_F(MainViewControllerTest, TheTouchBarIsBuiltAnewAfterEveryTransition) {
    show("/photos/a.tif");
    ASSERT_TRUE(controller->touchBarController());
    EXPECT_EQ(controller->touchBarController()->mainModel(), document);
    auto before = controller->touchBarController()->touchBar();
    EXPECT_EQ(controller->touchBarController()->touchBar(), before);  // kept while nothing happens
    // The two reads above gave the same bar, so a different one afterwards comes from this
    // transition.
    state()->transitStartWithRelease(VXModeRadial);
    settle();
    EXPECT_NE(controller->touchBarController()->touchBar(), before);
}
