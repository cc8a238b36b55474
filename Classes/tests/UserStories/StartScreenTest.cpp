/*
 * Exercises the start screen and the list window for file-open results with real Qt widgets,
 * checking what the rest of the application receives from them. The fixture fills a temporary
 * bundle with shipped resources, then installs a recording delegate and a link recorder, so clicks
 * and drops end up as list entries the test can compare. One test swaps the recorder for the real
 * document controller and follows the sample files as far as the merge mode. The application
 * object, link opener and default locale are process-wide, so TearDown puts them back for the next
 * test.
 */
#include <QApplication>
#include <QLocale>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXCorOpenImageController.h"
#include "Classes/Application/UserStories/VXFileOpenResultsWindow.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Common/TestBundle.h"
#include "Document/DocumentFakes.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"

namespace fs = std::filesystem;

namespace {

// The application delegate's open request, recorded.
struct RecordingDelegate : ns::ApplicationDelegate {
    // One entry per open request, so the outer size counts requests and the inner vector holds the
    // paths of one request.
    std::vector<std::vector<std::string>> opened;
    void applicationOpenFiles(const std::vector<std::string>& paths) override { opened.push_back(paths); }
};

// Rules that hide what the test says, and nothing else.
struct ScriptedValidator : VXUIValidatorProtocol {
    // Tests may change this list while a screen is alive; the screen sees the change when it next
    // asks.
    std::vector<int64_t> hidden;
    bool hiddenMark(int64_t mark) override { return std::count(hidden.begin(), hidden.end(), mark) > 0; }
    // The mode is ignored, so a listed mark is hidden whatever mode the caller passes.
    bool hiddenMark(int64_t mark, uint64_t) override { return hiddenMark(mark); }
    bool enabledMark(int64_t) override { return true; }
    bool enabledMark(int64_t, const ns::Value&) override { return true; }
    bool enabledMark(int64_t, uint64_t, const ns::Value&) override { return true; }
    bool changeModeMark(int64_t) override { return false; }
    bool changeModeMark(int64_t, uint64_t) override { return false; }
    std::optional<std::string> titleMark(int64_t) override { return {}; }
    std::optional<std::string> titleMarkForMode(int64_t, uint64_t) override { return {}; }
    std::optional<std::string> titleMarkWithObject(int64_t, const ns::Value&) override { return {}; }
    std::optional<std::string> keyEquivalentMark(int64_t) override { return {}; }
    std::optional<std::string> keyEquivalentMark(int64_t, uint64_t) override { return {}; }
};

// Overriding validator() puts the test's rules in front of the screen, while the rest of the
// controller runs unchanged.
struct ScriptedStartScreen : VXCorOpenImageController {
    std::shared_ptr<ScriptedValidator> rules = std::make_shared<ScriptedValidator>();
    std::shared_ptr<VXUIValidatorProtocol> validator() override { return rules; }
};

class StartScreen : public ::testing::Test {
protected:
    // The files go in before a test builds a screen. The application is reset first and given its
    // delegate afterwards, so nothing the reset clears can affect the recorder.
    void SetUp() override {
        const fs::path shipped = fs::path(VX_SOURCE_DIR) / "Resources";
        // Without copy options, copy_file throws if the source is missing or the target exists, so
        // a broken resource setup fails here and not later as an empty label.
        fs::copy_file(shipped / "ExternalProperties.plist", bundle_.resources() / "ExternalProperties.plist");
        fs::create_directories(bundle_.resources() / "Images");
        for (const char* name : {"velmora_btn.png", "velmora_btn_on.png"})
            fs::copy_file(shipped / "Images" / name, bundle_.resources() / "Images" / name);
        // With default options fs::copy takes the files directly inside the folder and leaves
        // subfolders out.
        fs::copy(shipped / "Sample Image", bundle_.resources() / "Sample Image");
        ns::Application::sharedApplication().resetForTesting();
        ns::Application::sharedApplication().setDelegate(delegate);
        // The lambda holds the fixture's address, which is why TearDown must remove it before the
        // fixture is destroyed.
        KLCommon::setLinkOpener([this](const std::string& url) { links.push_back(url); });
    }
    void TearDown() override {
        KLCommon::setLinkOpener(nullptr);
        // ConfigurationFillsTheViews switches the default locale to French; without this line
        // later tests would inherit it.
        QLocale::setDefault(QLocale::c());
        ns::Application::sharedApplication().resetForTesting();
    }
    // A drop of these files on the screen's drop area, as the window system delivers it.
    static bool drop(VXOpenImageController& screen, const std::vector<std::string>& names) {
        QMimeData data;
        QList<QUrl> urls;
        // The test creates nothing under /photos, so acceptance has to follow from the paths
        // themselves.
        for (const auto& n : names) urls << QUrl::fromLocalFile(QString::fromStdString("/photos/" + n));
        data.setUrls(urls);
        VXSOpenDragView* area = screen.startView()->dragView();
        const bool entered = area->draggingEntered(&data) == VXSOpenDragView::kDragOperationCopy;
        // The highlight has to agree with the answer just given: lit after Copy, dark after a
        // refusal.
        EXPECT_EQ(area->isHighlighted(), entered);
        // Performed even when entering was refused, to show that this step makes the same decision
        // on its own and clears the highlight either way.
        const bool dropped = area->performDragOperation(&data);
        EXPECT_FALSE(area->isHighlighted());
        EXPECT_EQ(entered, dropped);
        return dropped;
    }

    TestBundle bundle_;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::vector<std::string> links;
};

}  // namespace

// The pair a.jpg and old.vxcorpack shows the rule: refused with the pack last, accepted with the
// photo last. In the accepted order the request still carries both paths, because the size check
// compares with the full list.
TEST_F(StartScreen, ADropIsJudgedByItsLastFile) {
    const struct {
        std::vector<std::string> files;
        bool accepted;
    } cases[] = {{{"a.jpg"}, true},
                 {{"IMG_1.JPG"}, true},
                 {{"a.nef", "b.nef", "c.nef"}, true},
                 {{"Harbour.vxcor2"}, true},
                 {{"a.jpg", "old.vxcorpack"}, false},
                 {{"old.vxcorpack", "a.jpg"}, true},
                 {{"a.jpg", "notes.txt"}, false},
                 {{"noextension"}, false},
                 {{}, false}};
    auto screen = std::make_shared<VXCorOpenImageController>();
    for (const auto& c : cases) {
        // One screen and one delegate serve all rows, so the previous row's request must go before
        // the next is counted.
        delegate->opened.clear();
        // The row without files needs its own label, since back() on an empty vector is undefined.
        EXPECT_EQ(drop(*screen, c.files), c.accepted) << (c.files.empty() ? "(none)" : c.files.back());
        if (c.accepted) {
            // Fatal check, because the lines below index the first request.
            ASSERT_EQ(delegate->opened.size(), 1u);
            ASSERT_EQ(delegate->opened[0].size(), c.files.size());
            EXPECT_EQ(delegate->opened[0].back(), "/photos/" + c.files.back());  // every file, in order
        } else {
            EXPECT_TRUE(delegate->opened.empty());
        }
    }
}

// The screen is requested through the injector and not constructed, so the test also proves which
// class is registered for the protocol.
TEST_F(StartScreen, ConfigurationFillsTheViews) {
    auto screen = std::dynamic_pointer_cast<VXCorOpenImageController>(
        VXInjectorService::makeInstanceByProtocol(VXOpenImageControllerProtocol::protocolName));
    ASSERT_TRUE(screen);  // the product class takes the generic one's place
    screen->view();
    EXPECT_EQ(screen->versionLabel()->text().toStdString(), "version 1.0.0 (1)");
    EXPECT_NE(screen->copyrightLabel()->text().toStdString().find("Quarnel"), std::string::npos);
    EXPECT_EQ(screen->appProductButton()->text().toStdString(), "Velmora");
    EXPECT_FALSE(screen->appProductButton()->image().isNull());
    EXPECT_FALSE(screen->appProductButton()->alternateImage().isNull());
    // Catches the case where both states load the same picture, which the two null checks would
    // let through.
    EXPECT_NE(screen->appProductButton()->image(), screen->appProductButton()->alternateImage());
    EXPECT_EQ(screen->appProductTitle()->text().toStdString(), "Meet the world's best photo editor");
    EXPECT_EQ(screen->appPresetsTitle()->text().toStdString(), "Check out these free & premium CorvaneHDR presets");
    EXPECT_EQ(screen->loadSampleImagesButton()->fontColor(), QColor(Qt::white));
    // Gives the French check below its meaning: if 11.0 were already the size here, finding it
    // there would prove nothing.
    EXPECT_NE(screen->appNewsButton()->font().pointSizeF(), 11.0);
    EXPECT_FALSE(screen->batchProcessingButton()->isHidden());

    // Each link button opens its own address.
    for (VXButton* b : {screen->appProductButton(), screen->appNewsButton(), screen->appGuideButton(),
                        screen->appPresetsButton()})
        b->click();
    // Comparing the whole vector fixes the order and the count, so a click that opened nothing, or
    // opened its page twice, would fail too.
    EXPECT_EQ(links, (std::vector<std::string>{"https://quarnel.example/products/velmora",
                                               "https://quarnel.example/corvanehdr/whats-new",
                                               "https://quarnel.example/corvanehdr/user-guide",
                                               "https://quarnel.example/corvanehdr/presets"}));

    // French: the news button's smaller font. Hidden by the rules: no batch button.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // A second screen is built after the locale change, and its rules are set before view(), so
    // both are in place when the widgets are first configured.
    auto french = std::make_shared<ScriptedStartScreen>();
    french->rules->hidden = {VXUIIdBatch};
    french->view();
    EXPECT_EQ(french->appNewsButton()->font().pointSizeF(), 11.0);
    EXPECT_TRUE(french->batchProcessingButton()->isHidden());
    french->rules->hidden.clear();
    // Clearing the list does not touch the button by itself; configureController() asks the rules
    // again and shows it.
    french->configureController();
    EXPECT_FALSE(french->batchProcessingButton()->isHidden());
}

TEST_F(StartScreen, SampleButtonHandsTheSampleFolderOnOnceAndNotDuringATransition) {
    BoundFakes fakes;
    auto document = std::make_shared<VXDocument>();
    auto screen = std::make_shared<VXCorOpenImageController>();
    // The document gives the screen an application state to consult, which the transition half of
    // this test depends on.
    screen->initWithMainModel(document);
    screen->view();
    screen->loadSampleImagesButton()->click();
    ASSERT_EQ(delegate->opened.size(), 1u);
    const std::string folder = KLCommon::sampleImageFolderPath();
    EXPECT_EQ(delegate->opened[0], (std::vector<std::string>{folder + "/sample_bracket_1.tif", folder + "/sample_bracket_2.tif",
                                                             folder + "/sample_bracket_3.tif"}));
    // The click leaves the button disabled, which keeps a second click from sending the samples
    // again. Configuring the screen anew releases it.
    EXPECT_FALSE(screen->loadSampleImagesButton()->isEnabled());
    screen->configureController();
    EXPECT_TRUE(screen->loadSampleImagesButton()->isEnabled());

    document->appState()->transitStart(VXModeHand);
    // Fatal check: without a running transition the refusal tested next would have no cause.
    ASSERT_EQ(document->appState()->currentMode(), VXModeTransit);
    // Called directly, not through the button, so the method's own mode check is what stops the
    // request. The count stays at 1, and the refused call must not leave the button disabled.
    screen->loadSampleImages(nullptr);
    EXPECT_EQ(delegate->opened.size(), 1u);
    EXPECT_TRUE(screen->loadSampleImagesButton()->isEnabled());
    document->appState()->transitCancel();
}

TEST_F(StartScreen, TheSamplesReachTheMergeDialog) {
    // The shipped brackets, the whole road: start screen, the document controller, the check.
    BoundFakes fakes;
    // Time stands still until the test advances it, so delayed work runs at a known point without
    // real waiting.
    auto clock = std::make_shared<ns::ManualClock>(900.0);
    ns::ScopedClock scopedClock{clock};
    auto controller = std::make_shared<VXCorDocumentController>();
    // Replaces the fixture's recorder, so the open request now reaches the real controller.
    ns::Application::sharedApplication().setDelegate(controller);
    ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.start");
    VXOnboardingViewController::setSavedSettings(ns::Dictionary{{"onboardingAlreadyShown", true}});
    // No answer script is supplied, because this path is expected to finish without showing an
    // alert.
    auto alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    ns::setAlertPresenter(alerts);
    controller->registerHDRLobbyObservers();
    controller->openUntitledDocumentAndDisplay(true);
    ns::RunLoop::main().runUntilIdle();

    auto screen = std::make_shared<VXCorOpenImageController>();
    screen->loadSampleImages(nullptr);
    // Delayed work due within the next half second becomes ready here and runs in the
    // runUntilIdle() that follows.
    clock->advance(0.5);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(alerts->shown.empty());
    ASSERT_TRUE(controller->hdrMergeHandler());
    EXPECT_EQ(controller->hdrMergeHandler()->urls().size(), 3u);
    auto document = std::dynamic_pointer_cast<VXDocument>(controller->currentMainModel());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->appState()->currentMode(), VXModeHDRMerge);

    // Documents are closed and the loop drained before the shared window controller goes, so work
    // queued by closing still finds it.
    controller->forceCloseAllDocumentsExcept(nullptr);
    ns::RunLoop::main().runUntilIdle();
    VXDocument::dropSharedWindowController();
    ns::setAlertPresenter(nullptr);
    // Removed before the container identifier changes, while the setup under which the file was
    // saved still holds.
    fs::remove(VXOnboardingViewController::settingsPlistPath());
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("");
}

// The model has one root row, the header, with the names as its children in the order given. Three
// names therefore give rowCount 1 at the top and 3 under the header.
TEST(FileOpenResults, ListsEveryNameUnderTheExpandedHeaderAndClosingEndsTheModalRun) {
    VXFileOpenResultsWindow results({"a.jpg", "b.tif", "c.nef"});
    results.window();
    EXPECT_EQ(results.window()->windowTitle().toStdString(), "File Open Results");
    QTreeView* tree = results.outlineView();
    ASSERT_TRUE(tree && tree->model());
    QAbstractItemModel* model = tree->model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex header = model->index(0, 0);
    EXPECT_EQ(header.data().toString().toStdString(), VXFileOpenResultsWindow::fileOpenResultsListHeaderName());
    EXPECT_TRUE(tree->isExpanded(header));
    ASSERT_EQ(model->rowCount(header), 3);
    for (int i = 0; i < 3; ++i) {
        const QModelIndex name = model->index(i, 0, header);
        EXPECT_EQ(name.data().toString().toStdString(), results.contentNames()[std::size_t(i)]);
        EXPECT_EQ(model->rowCount(name), 0);
        EXPECT_FALSE(model->flags(name) & Qt::ItemIsSelectable);
    }
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::NoSelection);
    // An item that only looks like a name has no children; only the header text expands.
    EXPECT_EQ(results.numberOfChildrenOfItem(std::string("a.jpg")), 0);
    // Index 7 lies beyond the three names; the answer is an empty string, not a read past the end.
    EXPECT_EQ(results.childOfItem(7, VXFileOpenResultsWindow::fileOpenResultsListHeaderName()), "");

    // Closing through the window's close box ends the run; the caller regains control.
    bool modalWhileShown = false;
    // Queued beforehand because runModal() blocks. The timer fires inside the modal loop, and the
    // captured locals stay valid since runModal() returns within this scope.
    QTimer::singleShot(0, [&] {
        // A plain panel, which switches the Quit item off while it runs.
        modalWhileShown = results.isRunningModal() && ns::Application::sharedApplication().hasModalWindow() &&
                          ns::Application::sharedApplication().modalWindowIsPlainPanel();
        results.window()->close();
    });
    results.runModal();
    EXPECT_TRUE(modalWhileShown);
    EXPECT_FALSE(results.isRunningModal());
    EXPECT_FALSE(results.window()->isVisible());
    EXPECT_FALSE(ns::Application::sharedApplication().hasModalWindow());
    // And through its button, a second time.
    QTimer::singleShot(0, [&] { results.dismissController(); });
    // The same window object is run again, showing that closing it leaves it reusable and that
    // dismissController() ends a run as the close box does.
    results.runModal();
    EXPECT_FALSE(results.isRunningModal());
}
