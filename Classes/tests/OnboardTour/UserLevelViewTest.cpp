/*
 * Drives the screen where a new user picks a level, and checks what a choice does to panels,
 * default workspace, application mode and image loading. A stub document supplies the image path
 * and a real state service, and the tests read the effects back from that service and from
 * counters. A level arrives in three ways: set directly, by an auto-complete notification, or by
 * releasing the mouse over a card. Other tests cover the panel's scaling, the handover of sample
 * images when there is no image, and the measuring of the text label. The bundle path and the
 * application delegate are process-wide, so tests that change them also reset them.
 */
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/UserLevelView/VXCATextLabel.h"
#include "Classes/Application/UserStories/UserLevelView/VXUserLevelCardView.h"
#include "Classes/Application/UserStories/UserLevelView/VXUserLevelViewController.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace fs = std::filesystem;

namespace {

// The default path is not empty, so a choice loads an image unless a test clears the path. Each
// document makes its own state service, which keeps modes and panel visibility from leaking
// between cases.
struct LevelDocument : VXMainModelProtocol, VXOnboardingMainModelProtocol {
    std::string path = "/photos/a.jpg";
    int loads = 0;
    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::string originalImagePath() const override { return path; }
    void loadModel() override { ++loads; }
    std::shared_ptr<VXAppStateService> appState() override { return state; }
};

// Records the files the application is asked to open and the mode at that moment.
struct OpenRecorder : ns::ApplicationDelegate {
    std::shared_ptr<VXAppStateService> state;
    std::vector<std::string> files;
    // Starts as unknown, so a delegate that was never called cannot pass for one called in the
    // expected mode.
    VXMode modeWhileOpening = VXModeUnknown;
    void applicationOpenFiles(const std::vector<std::string>& paths) override {
        files = paths;
        // The mode has to be read inside the callback, because it has changed again by the time
        // the choice returns.
        modeWhileOpening = state->currentMode();
    }
};

struct UserLevel : ::testing::Test {
    std::shared_ptr<LevelDocument> document = std::make_shared<LevelDocument>();
    std::shared_ptr<VXUserLevelViewController> chooser = std::make_shared<VXUserLevelViewController>();
    std::vector<std::string> workspaces;
    QWidget window;
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // The state starts in onboarding mode, so a later check of the current mode proves that
        // the choice moved it.
        document->state->forceTransit(VXModeOnboarding);
        document->state->saveDefaultWorkspaceByIdentifier = [this](const std::string& w) { workspaces.push_back(w); };
        chooser->initWithMainModel(document);
        chooser->view()->setParent(&window);
        // The area is larger than the full panel in both directions, so the panel is not shrunk
        // unless a test resizes the view.
        window.resize(1000, 600);
        chooser->view()->resize(1000, 600);
    }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
    // handleMouseEvent is given global positions, so a card's local centre is converted here.
    QPoint centreOf(QWidget* card) { return card->mapToGlobal(card->rect().center()); }
};

}  // namespace

TEST_F(UserLevel, EachLevelOpensItsPanelsAndDefaultWorkspaceThenLoads) {
    struct Case {
        uint64_t level;
        bool adjusters, panels;
        std::vector<std::string> workspaces;
    };
    // Levels add up: 1 shows presets alone and saves no workspace, 2 adds the adjusters and saves
    // "essentials", 3 adds histogram and layers and saves "default".
    for (const Case& c : std::vector<Case>{{1, false, false, {}}, {2, true, false, {"essentials"}}, {3, true, true, {"default"}}}) {
        SCOPED_TRACE(c.level);
        // A choice takes the chooser out of its window and loads the image, so each level needs a
        // fresh document and screen for its counts to start at zero.
        auto doc = std::make_shared<LevelDocument>();
        doc->state->forceTransit(VXModeOnboarding);
        std::vector<std::string> saved;
        doc->state->saveDefaultWorkspaceByIdentifier = [&](const std::string& w) { saved.push_back(w); };
        auto screen = std::make_shared<VXUserLevelViewController>();
        screen->initWithMainModel(doc);
        QWidget parent;
        // The view gets a parent here so that its missing parent after the choice shows it was
        // really taken out.
        screen->view()->setParent(&parent);
        screen->setSelectedUserLevel(c.level);
        EXPECT_EQ(screen->selectedUserLevel(), c.level);
        EXPECT_TRUE(doc->state->savedPresetsVisibility());
        EXPECT_EQ(doc->state->savedAdjustersVisibility(), c.adjusters);
        EXPECT_EQ(doc->state->isHistogramVisible(), c.panels);
        EXPECT_EQ(doc->state->isLayersVisible(), c.panels);
        EXPECT_EQ(saved, c.workspaces);
        EXPECT_EQ(doc->loads, 1);
        EXPECT_FALSE(screen->view()->parentWidget());  // the chooser has left its window
        // Mouse monitoring must end with the choice, or later pointer events would still reach a
        // chooser that is gone from the window.
        EXPECT_FALSE(screen->isMonitoring());
        EXPECT_TRUE(VXOnboardingViewController::savedOnboardingAlreadyShown());
    }
}

TEST_F(UserLevel, SavedDocumentsKeepTheLevelUnsetButStillLoad) {
    // The extension is in upper case and must still be recognised as the saved document format.
    document->path = "/photos/Edit.VELM";
    chooser->setSelectedUserLevel(2);
    EXPECT_TRUE(chooser->documentFormat());
    // The choice of level 2 is not passed on to the state, which stays at 0, and no workspace is
    // saved; the load is the one effect that remains.
    EXPECT_EQ(document->state->userLevel(), 0);
    EXPECT_TRUE(workspaces.empty());
    EXPECT_EQ(document->loads, 1);

    // A file opened during the onboarding chooses the super pro level, unless it is a package.
    for (const bool package : {true, false}) {
        SCOPED_TRACE(package);
        auto doc = std::make_shared<LevelDocument>();
        std::vector<std::string> saved;
        doc->state->saveDefaultWorkspaceByIdentifier = [&](const std::string& w) { saved.push_back(w); };
        auto screen = std::make_shared<VXUserLevelViewController>();
        screen->initWithMainModel(doc);
        // The returned widget is not needed; the call makes sure the view exists before the
        // notification is posted.
        screen->view();
        // The sender is the identity of this document's own state service, which ties the
        // notification to this screen's document.
        ns::NotificationCenter::defaultCenter().post(
            kVXOnboardingAutoCompleteNotification, vxIdentity(doc->state.get()),
            {{"typeName", ns::Value(std::string(package ? VXDocument::kPackageType : "public.jpeg"))}});
        // The screen reports level 3 in both cases. The difference lies in the workspace: the
        // package saves none, the JPEG saves one, and both load once.
        EXPECT_EQ(screen->selectedUserLevel(), 3u);
        EXPECT_EQ(screen->documentFormat(), package);
        EXPECT_EQ(saved.empty(), package);
        EXPECT_EQ(doc->loads, 1);
    }
}

TEST_F(UserLevel, PanelShrinksAroundItsCentreAndNeverGrows) {
    chooser->view()->resize(400, 440);
    chooser->adjustOnboardingScale();
    // The tighter direction decides. Half scale gives 400 by 220, so the full panel is 800 by 440;
    // the view offers 400/800 = 0.5 in width and 440/440 = 1 in height, and 0.5 wins.
    EXPECT_DOUBLE_EQ(chooser->onboardingScale(), 0.5);
    const QRect panel = chooser->backgroundView()->geometry();
    EXPECT_EQ(panel.size(), QSize(400, 220));
    // With a height of 220 in a view of 440 the panel runs from row 110 to row 329, and both
    // centres come out as 219 in QRect's integer arithmetic.
    EXPECT_EQ(panel.center().y(), QRect(0, 0, 400, 440).center().y());
    // The cards shrink with it, in proportion.
    EXPECT_EQ(chooser->amateurView()->width(), 110);
    chooser->view()->resize(2000, 1200);
    chooser->adjustOnboardingScale();
    // 2000/800 = 2.5 and 1200/440 is about 2.7, yet the scale stops at 1. Growing back from 0.5
    // also shows that the scale is worked out from the full size, not from the last one.
    EXPECT_DOUBLE_EQ(chooser->onboardingScale(), 1.0);
    EXPECT_EQ(chooser->backgroundView()->size(), VXUserLevelViewController::kPanelSize);
}

TEST_F(UserLevel, HoverFollowsThePointerAndAReleaseChoosesTheCard) {
    // The cards must be laid out before their centres are taken, otherwise the positions below
    // would not fall on the intended cards.
    chooser->adjustOnboardingScale();
    auto* pro = chooser->proView();
    auto* superPro = chooser->superProView();
    chooser->handleMouseEvent(QEvent::MouseMove, centreOf(pro));
    EXPECT_EQ(chooser->hoveredView(), pro);
    EXPECT_DOUBLE_EQ(pro->targetScale(), 1.03);
    EXPECT_EQ(pro->targetColor(), VXUserLevelCardView::kHoverColor);
    // Moving straight from one card to the next, with no event in between, must restore the card
    // that was left.
    chooser->handleMouseEvent(QEvent::MouseMove, centreOf(superPro));
    EXPECT_EQ(chooser->hoveredView(), superPro);
    EXPECT_TRUE(superPro->isHovered());
    EXPECT_FALSE(pro->isHovered());
    EXPECT_DOUBLE_EQ(pro->targetScale(), 1.0);
    EXPECT_FALSE(chooser->amateurView()->isHovered());
    // Off every card: all three are restored.
    chooser->handleMouseEvent(QEvent::MouseMove, chooser->backgroundView()->mapToGlobal(QPoint(2, 2)));
    EXPECT_FALSE(chooser->hoveredView());
    EXPECT_FALSE(superPro->isHovered());

    // No card is hovered at this point, so the level has to come from the position of the release
    // itself.
    chooser->handleMouseEvent(QEvent::MouseButtonRelease, centreOf(chooser->amateurView()));
    EXPECT_EQ(chooser->selectedUserLevel(), 1u);
    EXPECT_TRUE(document->state->savedPresetsVisibility());
    EXPECT_FALSE(document->state->savedAdjustersVisibility());
    EXPECT_FALSE(document->state->isHistogramVisible());
    EXPECT_FALSE(document->state->isLayersVisible());
}

TEST_F(UserLevel, NewUserMovesToTheHandToolOnceTheSamplesHaveBeenHandedOver) {
    std::string pattern = (fs::temp_directory_path() / "user-level-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "Resources/Sample Image");
    // The names are created out of order and with a hidden file among them, so the expected list
    // proves both the sorting and the filtering.
    for (const char* name : {"b.jpg", "a.jpg", ".hidden"}) std::ofstream(root / "Resources/Sample Image" / name) << "x";
    ns::Bundle::setMainBundlePath(root.string());
    auto recorder = std::make_shared<OpenRecorder>();
    recorder->state = document->state;
    ns::Application::sharedApplication().setDelegate(recorder);

    // An empty path sends the choice down the new-user way, which hands over samples instead of
    // loading an image.
    document->path.clear();
    chooser->setSelectedUserLevel(2);
    EXPECT_EQ(recorder->files, (std::vector<std::string>{(root / "Resources/Sample Image/a.jpg").string(),
                                                          (root / "Resources/Sample Image/b.jpg").string()}));
    // The files are opened while the state is in transit; the final mode is set after that. A
    // transit count of 0 shows that each transit begun was also ended.
    EXPECT_EQ(recorder->modeWhileOpening, VXModeTransit);
    EXPECT_EQ(document->state->currentMode(), 2u);
    EXPECT_EQ(document->state->transitCount(), 0);

    // No samples at all: the move still ends.
    ns::Application::sharedApplication().setDelegate(nullptr);
    fs::remove_all(root / "Resources/Sample Image");
    // The first half left the state in mode 2, so it is put back to onboarding; otherwise the last
    // check would pass without any move.
    document->state->forceTransit(VXModeOnboarding);
    chooser->newUserTransitFromOnboarding();
    EXPECT_EQ(document->state->currentMode(), 2u);
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST(CATextLabel, IntrinsicSizeFollowsTheTitleAndFont) {
    VXCATextLabel label;
    EXPECT_EQ(label.fontName(), "DejaVu Sans");
    EXPECT_DOUBLE_EQ(label.fontSize(), 15);
    EXPECT_EQ(label.alignment(), VXCATextLabel::Center);
    EXPECT_FALSE(label.multiline());
    const QSize empty = label.intrinsicContentSize();
    // With no title the width is still 20, which serves as the baseline for the titled label,
    // while the height comes from the font.
    EXPECT_EQ(empty.width(), 20);
    EXPECT_GT(empty.height(), 0);
    label.setTitle("Select");
    const QSize titled = label.intrinsicContentSize();
    EXPECT_GT(titled.width(), 20);
    label.setFontSize(30);
    EXPECT_GT(label.intrinsicContentSize().width(), titled.width());
    EXPECT_GT(label.intrinsicContentSize().height(), titled.height());
    // A single line is centred vertically; a wrapping label uses its whole bounds.
    label.resize(200, 100);
    const QRect line = label.textRect();
    EXPECT_EQ(line.top() - 0, 100 - line.bottom() - 1);
    label.setMultiline(true);
    EXPECT_EQ(label.textRect(), label.rect());
}
