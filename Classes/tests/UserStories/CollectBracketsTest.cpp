/*
 * Drives the document controller through the bracket-merge flow: image files that arrive close
 * together are gathered, checked as a set and offered in a merge dialog, which is then cancelled
 * or leads to a document loading the brackets. The tests share a fixture with a manual clock, so
 * collecting time passes when run() advances it and drains the main run loop. Progress is read
 * from the current document's mode, the pending filesToOpen() set, the dialog handler and the
 * recorded alerts.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Service/Services/VXModes.h"
#include "Common/TestBundle.h"
#include "Document/DocumentFakes.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "support/TestPictures.h"

namespace {

class CollectBrackets : public ::testing::Test {
protected:
    // The onboarding is marked as shown before any file is opened, because files arriving earlier
    // are ignored. The untitled document opened last gives the tests their start screen.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
        startApplication(controller, alerts);
        VXBaseInjectorService::bindImplementationClass("VXHDRImageProcessorProtocol", "FakeProcessor");
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.collect");
        setOnboardingShown(true);
        controller->registerHDRLobbyObservers();
        fresh = controller->openUntitledDocumentAndDisplay(true);
        run();
    }
    // Documents are closed and the run loop drained while the fake processor is still bound, so
    // leftover work ends before the application is reset. The settings file is removed before the
    // container identifier changes, under the same identifier it was saved with.
    void TearDown() override {
        controller->forceCloseAllDocumentsExcept(nullptr);
        ns::RunLoop::main().runUntilIdle();
        VXBaseInjectorService::bindImplementationClass("VXHDRImageProcessorProtocol", "");
        resetApplication();
        std::filesystem::remove(VXOnboardingViewController::settingsPlistPath());
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("");
    }
    void setOnboardingShown(bool shown) {
        VXOnboardingViewController::setSavedSettings(ns::Dictionary{{"onboardingAlreadyShown", shown}});
    }
    ns::URL picture(const std::string& name, int w = 40, int h = 30) { return apptest::savedPicture(dir_, name, w, h); }
    ns::URL tiff(const std::string& name) { return apptest::savedTiff(dir_, name, 40, 30, 90); }
    // Moving the clock alone runs nothing: the drain afterwards lets due work happen. With the
    // default of 0, just the work already pending is run.
    void run(double seconds = 0) {
        if (seconds > 0) clock->advance(seconds);
        ns::RunLoop::main().runUntilIdle();
    }
    // Null when there is no current model or it is not a VXCorDocument, so callers must check
    // before dereferencing.
    std::shared_ptr<VXCorDocument> current() {
        return std::dynamic_pointer_cast<VXCorDocument>(controller->currentMainModel());
    }
    // Without a current document this yields a number that no test expects, so a comparison fails
    // instead of dereferencing null.
    VXMode mode() { return current() ? current()->appState()->currentMode() : VXMode(12345); }
    // The dialog's fade, run to its end as the event loop would.
    void finishFade() {
        // Jumping to the full duration ends the animation without real waiting. With no dialog or
        // no running animation this step is skipped, and the drain below still happens.
        if (auto d = controller->hdrMergeHandler(); d && d->runningAnimation())
            d->runningAnimation()->setCurrentTime(d->runningAnimation()->duration());
        run();
    }

    QTemporaryDir dir_;
    TestBundle bundle_;
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(500.0);
    // Must stay declared after clock: members are initialised in declaration order, and this one
    // is built from that pointer.
    ns::ScopedClock scopedClock{clock};
    BoundFakes fakes;
    std::shared_ptr<RecordingDocumentController> controller = std::make_shared<RecordingDocumentController>();
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::Document> fresh;
};

// The half second restarts with each drop. Files arrive at 0, 0.4 and 0.8 s; at 1.2 s only 0.4 s
// have passed since the last one, so nothing is shown, and at 1.3 s the dialog opens with all
// three. A delay counted from the first file would have ended at 0.5 s.
TEST_F(CollectBrackets, DropsWithinHalfASecondMakeOneSetShownInMode200) {
    ASSERT_EQ(mode(), VXModeLoad);  // the start screen
    const auto a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
    controller->applicationOpenFiles({a.path()});
    run(0.4);
    controller->applicationOpenFiles({b.path()});
    run(0.4);
    controller->applicationOpenFiles({c.path()});
    run(0.4);
    EXPECT_FALSE(controller->hdrMergeHandler());  // still collecting
    run(0.1);
    ASSERT_TRUE(controller->hdrMergeHandler());
    EXPECT_EQ(controller->hdrMergeHandler()->urls().size(), 3u);
    EXPECT_EQ(mode(), VXModeHDRMerge);
    EXPECT_FALSE(controller->filesToOpen());
    EXPECT_EQ(controller->hdrMergeHandler()->contentView()->parentWidget(), controller->currentWindow());
    EXPECT_TRUE(alerts->shown.empty());

    // In mode 200 new files are ignored.
    controller->applicationOpenFiles({picture("d.png").path()});
    // Twice the collecting delay, so a file that had been accepted would have shown its effect by
    // now.
    run(1.0);
    EXPECT_FALSE(controller->filesToOpen());
    EXPECT_EQ(controller->hdrMergeHandler()->urls().size(), 3u);

    // Cancel: back to the start screen once the dialog has faded out; then it is dropped.
    controller->hdrMergeHandler()->onReaction(controller->hdrMergeHandler()->cancelButton());
    EXPECT_EQ(mode(), VXModeTransit);  // the transition waits for the hide
    ASSERT_TRUE(controller->hdrMergeHandler());
    finishFade();
    EXPECT_EQ(mode(), VXModeLoad);
    EXPECT_FALSE(controller->hdrMergeHandler());
}

TEST_F(CollectBrackets, APackageAmongImagesOpensThePackageOnly) {
    // The package is a directory, so it is created as one, placed between two images to show that
    // its position does not matter.
    const auto package = ns::URL::fileURLWithPath(dir_.filePath("old.vxcor2").toStdString());
    std::filesystem::create_directories(package.path());
    controller->handleOpenDocumentsWithContentOfUrls({picture("a.png"), package, picture("b.png")}, true);
    run(0.5);
    EXPECT_FALSE(controller->hdrMergeHandler());
    EXPECT_FALSE(controller->filesToOpen());
    EXPECT_TRUE(alerts->shown.empty());  // the images were never checked

    // A package whose extension differs in case is an image file to the check.
    controller->handleOpenDocumentsWithContentOfUrls({ns::URL::fileURLWithPath(dir_.filePath("x.VXCOR2").toStdString())}, true);
    run(0.5);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "The file \"x.VXCOR2\" could not be opened.");
}

TEST_F(CollectBrackets, ARefusedSetReturnsToTheStartScreenOrCancelsTheHost) {
    // Both pictures are 40x30, which leaves the extension as the difference that gets the set
    // refused.
    controller->applicationOpenFiles({picture("a.jpg").path(), tiff("b.tif").path()});
    run(0.5);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].informativeText, "All images should have the same file extension.");
    EXPECT_FALSE(controller->hdrMergeHandler());
    EXPECT_EQ(mode(), VXModeLoad);

    int hostStatus = -1;
    auto& plugin = VXSPluginModeManager::sharedManager();
    // The sides are swapped, so the pixel count is equal (1200) and the refusal must come from
    // comparing width and height.
    const auto a = picture("h1.jpg"), b = picture("h2.jpg", 30, 40);
    plugin.readArguments({a.path(), b.path(), "-VXLightroomPluginOwner", "-VXPluginMode"});
    plugin.setQuitHandler([&](int status) { hostStatus = status; });
    // Only the first path is passed here, yet the alert speaks of image #2: the second file comes
    // from the plugin arguments read above.
    controller->applicationOpenFiles({a.path()});
    run(0.5);
    EXPECT_EQ(alerts->shown.back().messageText, "First image is 40x30 but image #2 is 30x40.");
    // The initial -1 tells a handler that was not called apart from one called with a status.
    EXPECT_EQ(hostStatus, 1);
}

TEST_F(CollectBrackets, FilesBeforeTheOnboardingOrWhileLoadingAreIgnored) {
    setOnboardingShown(false);
    controller->applicationOpenFiles({picture("a.png").path()});
    EXPECT_FALSE(controller->filesToOpen());
    // With nobody to answer, the tour counts as shown.
    VXSPluginModeManager::sharedManager().readArguments({"-VXShouldProcessAutomatically"});
    EXPECT_TRUE(controller->onboardingAlreadyShown());
}

TEST_F(CollectBrackets, CreateOpensTheThirdOfFourInTheDialogsDocument) {
    std::vector<ns::URL> urls = {picture("1.png"), picture("2.png"), picture("3.png"), picture("4.png")};
    controller->handleOpenDocumentsWithContentOfUrls(urls, true);
    run(0.5);
    ASSERT_TRUE(controller->hdrMergeHandler());
    auto dialogDocument = current();
    // Called directly in place of the dialog's own button, with the dialog still open and its
    // document current.
    controller->doOpenDocumentWithURLs(urls, nullptr);
    EXPECT_TRUE(controller->isLoading());
    EXPECT_EQ(current(), dialogDocument);  // reused: it had no image yet
    // Index 2 of four, 3.png, becomes the document's original image, while the whole list is kept
    // as its brackets.
    EXPECT_EQ(dialogDocument->originalImagePath(), urls[2].path());
    EXPECT_EQ(dialogDocument->bracketURLs(), urls);
    // Files that arrive while the merge document loads are ignored.
    controller->handleOpenDocumentsWithContentOfUrls({picture("5.png")}, true);
    EXPECT_FALSE(controller->filesToOpen());
    // Leaving mode 200 hides the dialog; then the document loads all four brackets.
    EXPECT_FALSE(FakeProcessor::last.lock());
    finishFade();
    // The fake is reached through a weak reference, so lock() gives null until a processor exists
    // and the test does not keep it alive.
    ASSERT_TRUE(FakeProcessor::last.lock() && !FakeProcessor::last.lock()->loads.empty());
    EXPECT_EQ(FakeProcessor::last.lock()->loads[0].size(), 4u);
    run();
    EXPECT_FALSE(controller->hdrMergeHandler());
    // Loading ends when the processor reports back, so isLoading() stays true until finish() and
    // the drain after it.
    FakeProcessor::last.lock()->finish();
    run();
    EXPECT_FALSE(controller->isLoading());
}

}  // namespace

namespace {

TEST_F(CollectBrackets, TheFirstFileDecidesWhatTheRequestIs) {
    const auto pack = VXPresetConstants::presetPackFileExtension();
    ASSERT_TRUE(pack);
    const std::string packPath = dir_.filePath(QString::fromStdString("looks." + *pack)).toStdString();
    // The content is deliberately not a pack: the extension is enough to choose the route.
    std::ofstream(packPath) << "not a pack";
    const auto a = picture("a.png"), b = picture("b.png");
    controller->applicationOpenFiles({packPath, a.path(), b.path()});  // only the pack
    EXPECT_FALSE(controller->filesToOpen());
    // Same three files, but an image leads, so the pack stays in the set. No run() comes between,
    // so the set is seen before the collecting delay can end.
    controller->applicationOpenFiles({a.path(), packPath, b.path()});  // all three go on
    ASSERT_TRUE(controller->filesToOpen());
    EXPECT_EQ(controller->filesToOpen()->size(), 3u);
    EXPECT_EQ(controller->filesToOpen()->front(), a);
}

}  // namespace
