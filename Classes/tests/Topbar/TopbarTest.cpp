#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/Models/VX2018ShareMenuController.h"
#include "Classes/Application/Models/VXVelShareModel.h"
#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarViewController.h"
#include "Classes/Application/UserStories/Topbar/Controllers/VXZoomSelectionController.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "TopbarFakes.h"
#include "VXSharedClasses/VXNoIconMenuItem.h"

using namespace topbartest;

namespace {

class TopbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // Points the system data folders into the test's own scratch tree, so that lookups along
        // the XDG data path do not pick up what is installed on the machine running the test.
        setenv("XDG_DATA_DIRS", (folders.root() / "system").c_str(), 1);
        previousRunner = VXShareManager::sharedManager().setRunner(runner);
        doc->state->forceTransit(VXModeHand);
    }
    // Undoes what a test may have left in process-wide objects. The two sharings are removed by
    // identifier whether or not the test added them, and empty arguments take the manager out of
    // plug-in mode for the next test.
    void TearDown() override {
        VXShareManager::sharedManager().setRunner(previousRunner);
        VXShareManager::sharedManager().removeSharingWithIdentifier("SmugMug");
        VXShareManager::sharedManager().removeSharingWithIdentifier("500px");
        unsetenv("XDG_DATA_DIRS");
        VXSPluginModeManager::sharedManager().readArguments({});
        ns::Application::sharedApplication().setMainMenu(nullptr);
        ns::Application::sharedApplication().setDelegate(nullptr);
    }
    // Goes through the injector, so the class under test is the one bound to the protocol, and
    // asks for the view once so the widgets exist before a test touches them.
    std::shared_ptr<VXTopbarViewController> makeBar() {
        auto bar = std::dynamic_pointer_cast<VXTopbarViewController>(
            VXInjectorService::makeInstanceByProtocol("VXTopbarProtocol", doc));
        bar->view();
        return bar;
    }
    // A finished transition into the mode (from the load screen when already there).
    void enter(uint64_t mode) {
        if (doc->state->currentMode() == mode) doc->state->forceTransit(VXModeLoad);
        // Starts and finishes the transition in one call; tests read the bar right after it, with
        // no run loop in between.
        doc->state->transitStartWithRelease(mode);
    }
    // The state's identity goes along as the sender, the same object the crop test observes for
    // its transition checks, so the notification belongs to this document.
    void post(const char* name, ns::Dictionary info = {}) {
        ns::NotificationCenter::defaultCenter().post(name, vxIdentity(doc->state.get()), info);
    }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<vxtest::RecordingShareRunner> runner = std::make_shared<vxtest::RecordingShareRunner>();
    std::shared_ptr<VXShareManager::Runner> previousRunner;
    std::shared_ptr<Document> doc = std::make_shared<Document>();
};

TEST_F(TopbarTest, TheInjectorMakesThisProductsBarWithTheDocument) {
    auto bar = makeBar();
    ASSERT_TRUE(std::dynamic_pointer_cast<VXCorTopbarViewController>(bar));
    EXPECT_EQ(bar->mainModel(), doc);
    EXPECT_EQ(bar->appState(), doc->state);
    EXPECT_EQ(bar->fileNameField()->text(), "Lake.tif");
    EXPECT_EQ(bar->imagePath(), "/photos/Lake.tif");
    EXPECT_EQ(bar->shareButton()->property("vxIdentifier").toString(), "VXUIIdShare");
    EXPECT_EQ(bar->cropButton()->property("tag").toULongLong(), VXModeCrop);
    // Outside plug-in mode Apply and Cancel are not in the bar.
    EXPECT_TRUE(bar->pluginApplyButton()->isHidden());
    EXPECT_TRUE(bar->pluginCancelButton()->isHidden());
}

TEST_F(TopbarTest, TheApplicationsDocumentDrivesTheBar) {
    auto real = std::make_shared<VXCorDocument>();
    real->setOriginalImagePath("/photos/Harbour.tif");
    real->appState()->forceTransit(VXModeLoad);
    auto bar = std::dynamic_pointer_cast<VXTopbarViewController>(
        VXInjectorService::makeInstanceByProtocol("VXTopbarProtocol", std::static_pointer_cast<VXMainModelProtocol>(real)));
    bar->view();
    EXPECT_EQ(bar->fileNameField()->text(), "Harbour.tif");
    EXPECT_EQ(bar->appState(), real->appState());
    real->appState()->transitStartWithRelease(VXModeHand);
    // 2 is VXModeHand, the mode just entered.
    EXPECT_EQ(bar->lastOptionSegmentMode(), 2u);
    EXPECT_TRUE(bar->toggleCompareButton()->isEnabled());
}

TEST_F(TopbarTest, ThePanelKeyOpensBothClosesAndSavesThenRestores) {
    // Set before the bar is made, so its buttons and the hidden toggles have to be worked out from
    // the state, not from a change they were told about.
    doc->state->setPresetsVisible(false);
    doc->state->setAdjustersVisible(false);
    auto bar = makeBar();
    EXPECT_FALSE(bar->presetsVisibleButton()->isPushed());
    // The histogram and layers toggles go with the adjustment panel.
    EXPECT_TRUE(bar->histoButton()->isHidden());
    EXPECT_TRUE(bar->layerButton()->isHidden());

    post(kVXKeyTABDidClickNotification);
    EXPECT_TRUE(doc->state->isPresetsVisible());
    EXPECT_TRUE(doc->state->isAdjustersVisible());
    EXPECT_FALSE(bar->histoButton()->isHidden());

    bar->presetsVisibleButton()->click();  // the presets bar closed by hand
    EXPECT_FALSE(doc->state->isPresetsVisible());
    // With one panel still open the key closes rather than opens, and the pair is remembered as
    // presets off, adjusters on; the next press restores that pair and does not open both.
    post(kVXKeyTABDidClickNotification);
    EXPECT_FALSE(doc->state->isPresetsVisible());
    EXPECT_FALSE(doc->state->isAdjustersVisible());
    EXPECT_TRUE(bar->layerButton()->isHidden());
    post(kVXKeyTABDidClickNotification);  // exactly the adjustment panel comes back
    EXPECT_FALSE(doc->state->isPresetsVisible());
    EXPECT_TRUE(doc->state->isAdjustersVisible());
    EXPECT_TRUE(bar->adjustersVisibleButton()->isPushed());

    // The touch bar's wishes go the same way.
    post(kVXTouchBarShowPresetsNotification, {{"flag", ns::Value(1)}});
    EXPECT_TRUE(doc->state->isPresetsVisible());
    EXPECT_TRUE(bar->presetsVisibleButton()->isPushed());
}

TEST_F(TopbarTest, APanelTogglePressedInCloneModeSpringsBack) {
    auto bar = makeBar();
    doc->state->forceTransit(VXModeClone);
    // The panels may not change in clone mode, but a click flips the button, so the bar has to
    // push it back to match the state.
    bar->presetsVisibleButton()->click();
    bar->adjustersVisibleButton()->click();
    EXPECT_TRUE(doc->state->isPresetsVisible());
    EXPECT_TRUE(doc->state->isAdjustersVisible());
    EXPECT_TRUE(bar->presetsVisibleButton()->isPushed());
    EXPECT_TRUE(bar->adjustersVisibleButton()->isPushed());
}

TEST_F(TopbarTest, TransitionEndEnablesByMode) {
    auto bar = makeBar();
    struct Case {
        uint64_t mode;
        bool quick, toggle, panelsShown;
    } cases[] = {{VXModeHand, true, true, true},
                 {VXModeBrush, true, false, true},
                 {VXModeCrop, false, false, false},
                 {VXModeDenoise, true, true, false}};
    // The cases share one bar, each starting from the mode before it. The first asks for hand
    // mode, which SetUp has already set, so enter() steps through the load screen to get a real
    // transition.
    for (const auto& c : cases) {
        enter(c.mode);
        ASSERT_EQ(doc->state->currentMode(), c.mode);
        EXPECT_EQ(bar->lastOptionSegmentMode(), c.mode);
        EXPECT_EQ(bar->quickCompareButton()->isEnabled(), c.quick) << c.mode;
        EXPECT_EQ(bar->toggleCompareButton()->isEnabled(), c.toggle) << c.mode;
        EXPECT_EQ(bar->presetsVisibleButton()->isHidden(), !c.panelsShown) << c.mode;
        EXPECT_EQ(bar->cropButton()->isPushed(), c.mode == VXModeCrop) << c.mode;
    }
    // Compare pushes follow the app state.
    enter(VXModeHand);
    doc->state->setCompareEnabled(true);
    EXPECT_TRUE(bar->toggleCompareButton()->isPushed());
}

TEST_F(TopbarTest, HistoryNeedsTwoLevelsAndAnEditingMode) {
    auto bar = makeBar();
    enter(VXModeHand);
    EXPECT_FALSE(bar->historyButton()->isEnabled());  // one level
    doc->history->levels = 3;
    // Changing the level count announces nothing, so the bar is told by hand.
    bar->historyManagerDidChange();
    EXPECT_TRUE(bar->historyButton()->isEnabled());
    // The history still has three levels here, so the mode alone has to switch the button off.
    for (uint64_t mode : {VXModeUnknown, VXModeOnboarding, VXModeLoad, VXModeHDRMerge}) {
        doc->state->forceTransit(mode);
        bar->validateHistoryButtons();
        EXPECT_FALSE(bar->historyButton()->isEnabled()) << mode;
    }
}

TEST_F(TopbarTest, TheZoomTitleRoundsAndFitOrOriginalShows) {
    auto bar = makeBar();
    // The percentage is rounded, not cut: 0.333 gives 33.3 and so 33%, while 0.995 gives 99.5 and
    // so 100%.
    struct Case {
        double scale;
        const char* title;
    } cases[] = {{0.333, "33%"}, {2.0, "200%"}, {0.5, "50%"}, {0.995, "100%"}};
    for (const auto& c : cases) {
        doc->state->imageScale = c.scale;
        // The document has several base classes, and a base may sit at its own address inside the
        // object. The cast picks the main-model part, the pointer the bar knows the document by,
        // so the identities agree.
        ns::NotificationCenter::defaultCenter().post(VXZoomChangeNotification, vxIdentity(static_cast<VXMainModelProtocol*>(doc.get())));
        EXPECT_EQ(bar->zoomPercentButton()->text(), c.title) << c.scale;
    }
    doc->state->fitToScreen = true;
    bar->validateZoom();
    EXPECT_TRUE(bar->fitButton()->isHidden());
    EXPECT_FALSE(bar->originalSizeButton()->isHidden());
}

TEST_F(TopbarTest, ButtonsFireTheirMarks) {
    auto bar = makeBar();
    enter(VXModeHand);
    // Drops what entering the mode may have logged, so the list below holds the five presses
    // alone, in the order they were made.
    doc->react->log.clear();
    bar->zoomInButton()->click();
    bar->quickCompareButton()->click();
    bar->toggleCompareButton()->click();
    bar->undoButton()->click();
    bar->btnRedoPressed();
    EXPECT_EQ(doc->react->log, (std::vector<std::string>{"mark 116", "mark 132", "mark 133", "mark 134", "mark 135"}));
}

TEST_F(TopbarTest, PluginModeDropsOpenShareAndTheFileMenuShareItems) {
    struct Case {
        const char* owner;
        bool cropShown;
    } cases[] = {{"-VXLightroomPluginOwner", true}, {"-VXPhotoshopPluginOwner", false}, {"-VXElementsPluginOwner", false}};
    for (const auto& c : cases) {
        // Mode and owner are set before makeBar(), so the panels checked below are already laid
        // out for that host.
        VXSPluginModeManager::sharedManager().readArguments({"-VXPluginMode", c.owner});
        auto main = makeMainMenu();
        ns::Application::sharedApplication().setMainMenu(main);
        auto bar = makeBar();
        EXPECT_TRUE(bar->openPanelContainer()->isHidden()) << c.owner;
        EXPECT_TRUE(bar->sharePanelContainer()->isHidden()) << c.owner;
        EXPECT_EQ(!bar->cropPanelController()->isHidden(), c.cropShown) << c.owner;
        EXPECT_EQ(!bar->cropButton()->isHidden(), c.cropShown) << c.owner;
        EXPECT_FALSE(bar->pluginApplyButton()->isHidden());
        EXPECT_EQ(bar->pluginApplyButton()->parentWidget(), bar->applyCancelContainer());

        auto file = main->itemWithTag(VXMenuTagFile)->submenu();
        for (int round = 0; round < 2; ++round) {  // at every transition end
            // The menu validation puts the share items back in.
            doc->state->setFileMenuValidationFlag(!doc->state->fileMenuValidationFlag);
            // Both items have to be back first, or the checks after the transition would pass with
            // nothing removed. The second round shows that the removal is repeated at a later
            // transition and is not a one-time step.
            ASSERT_NE(file->itemWithTag(VXMenuTagOpenIn), nullptr);
            ASSERT_NE(file->itemWithTag(VXMenuTagShare), nullptr);
            enter(VXModeHand);
            EXPECT_EQ(file->itemWithTag(VXMenuTagOpenIn), nullptr);
            EXPECT_EQ(file->itemWithTag(VXMenuTagShare), nullptr);
        }
        EXPECT_TRUE(bar->pluginApplyButton()->isEnabled());
        enter(VXModeLoad);
        EXPECT_FALSE(bar->pluginApplyButton()->isEnabled());
        EXPECT_FALSE(bar->pluginCancelButton()->isEnabled());
        // Leaves the load screen, so the next owner's bar is made in hand mode again.
        doc->state->forceTransit(VXModeHand);
    }
    // Cancel ends the host's edit without a result.
    VXSPluginModeManager::sharedManager().readArguments({"-VXPluginMode"});
    // Minus one means the handler was never called; cancelling reports 1.
    int status = -1;
    // The handler captures a local by reference, so it is taken off the shared manager at the end,
    // before status goes out of scope.
    VXSPluginModeManager::sharedManager().setQuitHandler([&](int s) { status = s; });
    auto bar = makeBar();
    bar->pluginCancelButton()->click();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(bar->pluginCancelButton()->isEnabled());
    VXSPluginModeManager::sharedManager().setQuitHandler(nullptr);
}

TEST_F(TopbarTest, TheHistoryPopoverOpensUnderItsButtonAndReleasesIt) {
    doc->history->levels = 3;
    auto bar = makeBar();
    enter(VXModeHand);
    std::vector<std::string> posted;
    // No sender is given, so the two notifications are caught whoever posts them, and the shared
    // list keeps their order.
    auto opened = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTopbarHistoryOpenNotification, nullptr, [&](const ns::Notification&) { posted.push_back("open"); });
    auto closed = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTopbarHistoryCloseNotification, nullptr, [&](const ns::Notification&) { posted.push_back("close"); });
    QWidget window;
    bar->view()->setParent(&window);
    window.show();
    bar->historyButton()->click();
    ASSERT_TRUE(bar->popoverController());
    EXPECT_TRUE(bar->popoverController()->isShown());
    EXPECT_TRUE(bar->historyButton()->isPushed());
    EXPECT_FALSE(bar->popoverController()->blocksMouseMoveEventsOfOtherWindows);
    bar->popoverController()->closePopover(nullptr);
    EXPECT_EQ(bar->popoverController(), nullptr);
    EXPECT_FALSE(bar->historyButton()->isPushed());
    EXPECT_EQ(posted, (std::vector<std::string>{"open", "close"}));
    // The window was declared after the bar and dies first, taking its child widgets with it.
    // Unparenting keeps the bar's view from being deleted under the bar.
    bar->view()->setParent(nullptr);
}

TEST_F(TopbarTest, ZoomAndExportButtonsShowTheirMenusAndAreReleased) {
    auto bar = makeBar();
    QWidget window;
    bar->view()->setParent(&window);
    window.show();
    bar->zoomPercentButton()->click();
    // This pointer is held across the change of document, so the old controller stays alive and a
    // new one cannot come up at the same address and compare equal.
    auto zoom = bar->zoomSelectionController();
    EXPECT_TRUE(bar->zoomPercentButton()->isPushed());
    EXPECT_TRUE(zoom->shownPopoverController());
    zoom->close();
    EXPECT_FALSE(bar->zoomPercentButton()->isPushed());
    // A new document gets a new zoom menu.
    auto other = std::make_shared<Document>();
    bar->setMainModel(other);
    EXPECT_NE(bar->zoomSelectionController(), zoom);
    EXPECT_EQ(bar->zoomSelectionController()->mainModel(), other);
    EXPECT_EQ(bar->appState(), other->state);

    bar->shareButton()->click();
    EXPECT_TRUE(bar->shareButton()->isPushed());
    bar->shareModel()->shareController()->close();
    EXPECT_FALSE(bar->shareButton()->isPushed());
    bar->view()->setParent(nullptr);
}

TEST_F(TopbarTest, TheCropButtonEntersCropAndASecondPressLeavesItWithoutApplying) {
    auto bar = makeBar();
    enter(VXModeHand);
    std::vector<bool> applied;
    auto check = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitChangeCheckNotification, vxIdentity(doc->state.get()), [&](const ns::Notification& n) {
            applied.push_back(*n.userInfo.at(kVXApplyMode).asBool());
        });
    bar->cropButton()->click();
    // 7 is crop, and 2, expected after the second press, is hand, where the bar started.
    EXPECT_EQ(doc->state->currentMode(), 7u);
    EXPECT_TRUE(bar->cropButton()->isPushed());
    bar->cropButton()->click();
    EXPECT_EQ(doc->state->currentMode(), 2u);
    EXPECT_FALSE(bar->cropButton()->isPushed());
    ASSERT_EQ(applied.size(), 2u);
    // One check came for entering and one for leaving; the flag on the second tells listeners
    // whether the crop is to be applied.
    EXPECT_FALSE(applied[1]);
}

TEST_F(TopbarTest, ADoubleClickOnTheBarZoomsTheWindowUnlessControlIsHeld) {
    auto bar = makeBar();
    VXWindow window;
    window.setGeometry(10, 10, 300, 120);
    bar->view()->setParent(&window);
    window.show();
    const QRect small = window.geometry();
    auto doubleClick = [&](Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(bar->view(), &event);
    };
    // On macOS Qt reports the Control key as MetaModifier, hence this modifier for Control. The
    // geometry must stay as it was, so the plain double click that follows starts from the small
    // window.
    doubleClick(Qt::MetaModifier);
    EXPECT_EQ(window.geometry(), small);
    doubleClick(Qt::NoModifier);
    // The window's frame, its title bar included, fills the screen's available area.
    EXPECT_EQ(window.frameGeometry(), window.screen()->availableGeometry());
    bar->view()->setParent(nullptr);
}

// ---- popovers ----

// A press elsewhere in the window closes a top-bar popup, a left one reaching nothing else; a
// second press on the popup's button closes it rather than opening it again; presses in the popup
// itself or in another window leave it.
TEST_F(TopbarTest, APressOutsideATopBarPopupClosesItAndItsButtonTogglesIt) {
    struct PressCounter : QWidget {
        int presses = 0;
        using QWidget::QWidget;
        // The event is counted and not passed on, so presses on the canvas do not also reach the
        // window.
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    // Finds popups by a property on the window rather than by class or pointer, and leaves out
    // hidden ones, as a closed popup's window may still exist.
    auto shown = [] {
        std::vector<QWidget*> popups;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->property(kVXPopoverWindowProperty).toBool() && w->isVisible()) popups.push_back(w);
        return popups;
    };
    doc->history->levels = 3;
    auto bar = makeBar();
    enter(VXModeHand);
    bar->historyManagerDidChange();
    QWidget window;
    window.setGeometry(20, 20, 700, 400);
    bar->view()->setParent(&window);
    bar->view()->setGeometry(0, 0, 700, bar->view()->sizeHint().height());
    // A child of the window, which deletes it. It covers y from 200 to 400 and leaves the top 200
    // pixels to the bar, so clicks on it do not land on a button. The dialog that follows is a
    // separate top-level window.
    auto* canvas = new PressCounter(&window);
    canvas->setGeometry(0, 200, 700, 200);
    window.show();
    PressCounter dialog;
    dialog.setGeometry(500, 300, 100, 100);
    dialog.show();
    struct Case {
        const char* name;
        VXButton* button;
    } cases[] = {{"Open", bar->openButton()},
                 {"Export", bar->shareButton()},
                 {"zoom", bar->zoomPercentButton()},
                 {"History", bar->historyButton()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.button->isEnabled());
        auto open = [&] {
            QTest::mouseClick(c.button, Qt::LeftButton);
            QApplication::processEvents();
            return shown();
        };
        auto popups = open();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_TRUE(c.button->isPushed());
        // A press at the popup's own corner and one in another window; neither may close it.
        QTest::mouseClick(popups.front(), Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseClick(&dialog, Qt::LeftButton);
        EXPECT_EQ(shown().size(), 1u);
        QTest::mouseClick(c.button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(shown().empty());
        EXPECT_FALSE(c.button->isPushed());

        ASSERT_EQ(open().size(), 1u);
        // The left press that closes the popup is swallowed, so the count must not move; the next
        // one, with nothing open, adds 1. The right press later adds another, which makes before +
        // 2.
        const int before = canvas->presses;
        QTest::mouseClick(canvas, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(shown().empty());
        EXPECT_FALSE(c.button->isPushed());
        EXPECT_EQ(canvas->presses, before);
        QTest::mouseClick(canvas, Qt::LeftButton);  // with nothing shown the press is the canvas's
        EXPECT_EQ(canvas->presses, before + 1);
        // A right press closes it too, and still reaches what it was meant for.
        ASSERT_EQ(open().size(), 1u);
        QTest::mouseClick(canvas, Qt::RightButton);
        QApplication::processEvents();
        EXPECT_TRUE(shown().empty());
        EXPECT_EQ(canvas->presses, before + 2);
    }
    // One button's menu closes with the press on the next button, which opens its own at the next press.
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    QApplication::processEvents();
    QTest::mouseClick(bar->shareButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(bar->openButton()->isPushed());
    EXPECT_FALSE(bar->shareButton()->isPushed());
    bar->view()->setParent(nullptr);
}

TEST_F(TopbarTest, TheZoomMenuChecksTheLevelInUse) {
    auto zoom = VXZoomSelectionController::selectionControllerWithMainModel(doc);
    std::vector<std::string> built;
    for (const auto& item : zoom->items()) {
        // May be null for a separator; the next statement tests for one before using the pointer.
        auto* command = dynamic_cast<VXNoIconMenuItem*>(item.get());
        built.push_back(item->isSeparatorItem() ? "-" : command->vxIdentifier() + " " + item->title().toStdString());
    }
    EXPECT_EQ(built, (std::vector<std::string>{"VXUIIdZoomFit Fit to Screen", "-", "VXUIIdZoom25 25%", "VXUIIdZoom50 50%",
                                               "VXUIIdZoom100 100%", "VXUIIdZoom200 200%", "VXUIIdZoom300 300%",
                                               "VXUIIdZoom600 600%", "VXUIIdZoom1200 1200%"}));
    struct Case {
        double scale;
        bool fit;
        int64_t checked;  // the one level checked, or 0
    } cases[] = {{0.999, false, 123}, {0.994, false, 0}, {0.5, true, 122}, {12.0, false, 127}};
    // 0.999 rounds to 100% and checks mark 123, while 0.994 rounds to 99%, which is not in the
    // list, and checks none. Fit does not exclude a level: at 0.5 with fit on, both Fit and 50%
    // are checked.
    for (const auto& c : cases) {
        doc->state->imageScale = c.scale;
        doc->state->fitToScreen = c.fit;
        // Counts through the level marks, which have to be consecutive for this: 123 is 100%, the
        // third level, and 127 is 1200%, the seventh and last.
        for (int64_t mark = VXUIIdZoom25; mark <= VXUIIdZoom1200; ++mark)
            EXPECT_EQ(zoom->validateForMark(mark), mark == c.checked) << c.scale;
        EXPECT_EQ(zoom->validateForMark(VXUIIdZoomFit), c.fit);
        // Index 4 is 100%: Fit to Screen, the separator, 25% and 50% come before it.
        EXPECT_TRUE(zoom->validateMenuItem(*zoom->items()[4]));
        EXPECT_EQ(zoom->items()[4]->state(), c.checked == 123 ? 1 : 0);
    }
    zoom->items()[2]->perform();
    EXPECT_EQ(doc->react->log, std::vector<std::string>{"id VXUIIdZoom25"});

    // The popup's own mark and marks past the levels make no item.
    auto odd = VXZoomSelectionController::selectionControllerWithMainModel(doc, {120, 128, -1, 123});
    // Four marks give two items: -1 stands for a separator and 123 for 100%, while 120 and 128 are
    // dropped.
    ASSERT_EQ(odd->items().size(), 2u);
    EXPECT_TRUE(odd->items()[0]->isSeparatorItem());
    EXPECT_EQ(odd->items()[1]->title(), "100%");
}

TEST_F(TopbarTest, OpenImagesLeavesTheModeBeforeThePanel) {
    auto controller = std::make_shared<Controller>();
    // Reaction and controller write to one list, so the order is checked across them: leaving the
    // mode, mark 111, has to come before the panel opens.
    controller->log = &doc->react->log;
    ns::Application::sharedApplication().setDelegate(controller);
    // The batch window is a process-wide setting; the former one is kept and put back at the end.
    const auto previousBatch = VXVelmoraBatchProcessing::setWindow(nullptr);
    auto open = VXOpenSelectionController::selectionControllerWithMainModel(doc);
    ASSERT_EQ(open->items().size(), 2u);
    EXPECT_EQ(open->items()[0]->title(), "Open Images...");
    EXPECT_EQ(open->items()[1]->title(), "Batch Processing...");
    EXPECT_EQ(open->items()[1]->imageName(), "batchIcon");
    open->items()[0]->perform();
    // Without a batch window its item is disabled and does nothing.
    EXPECT_FALSE(open->items()[1]->isEnabled());
    open->items()[1]->perform();
    EXPECT_EQ(doc->react->log, (std::vector<std::string>{"mark 111", "open panel"}));
    VXVelmoraBatchProcessing::setWindow([](const auto& closed) { closed(); });
    open->validateItems();
    EXPECT_TRUE(open->items()[1]->isEnabled());
    open->items()[1]->perform();
    // There are two items, so 5 matches none and must log nothing. The single new entry also shows
    // that batch processing fires no mark before it opens.
    open->handleActionWithOpenSelectionItem(5);
    EXPECT_EQ(doc->react->log, (std::vector<std::string>{"mark 111", "open panel", "batch"}));

    // The bar's open button shows the menu and is released when it closes.
    auto bar = makeBar();
    QWidget window;
    bar->view()->setParent(&window);
    window.show();
    bar->openButton()->click();
    EXPECT_TRUE(bar->openButton()->isPushed());
    bar->openSelectionController()->close();
    EXPECT_FALSE(bar->openButton()->isPushed());
    // This button starts batch processing directly, without the menu.
    bar->batchButton()->click();
    EXPECT_EQ(doc->react->log.back(), "batch");
    bar->view()->setParent(nullptr);
    VXVelmoraBatchProcessing::setWindow(previousBatch);
}

}  // namespace
