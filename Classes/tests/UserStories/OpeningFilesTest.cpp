#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Common/TestBundle.h"
#include "Document/DocumentFakes.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/Helpers/VXZipArchiveHelper.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "support/SmartObjectPackage.h"
#include "support/TestPictures.h"

namespace fs = std::filesystem;

namespace {

// The open panel, answered from a script; what it was asked is kept.
struct ScriptedOpenPanel : ns::OpenPanelPresenter {
    std::vector<std::string> answer;  // empty: Cancel
    // Kept as copies in call order, so a test can look at a panel's settings long after the call
    // has returned.
    std::vector<ns::OpenPanel> asked;
    int present(ns::OpenPanel& panel) override {
        // Copied before the paths are filled in, so the record shows the panel as the controller
        // configured it.
        asked.push_back(panel);
        panel.paths = answer;
        return answer.empty() ? ns::ModalResponseCancel : ns::ModalResponseOK;
    }
};

// Reports no installed or running applications and refuses to launch, terminate or open anything,
// so a test stays off the desktop. Only selecting a file succeeds, and its path is kept for the
// Show in Finder checks.
struct RecordingWorkspace : ns::Workspace::Backend {
    std::vector<std::string> selected;
    std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string&) override { return {}; }
    std::vector<ns::RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string&) override {
        return {};
    }
    bool terminate(const ns::RunningApplicationInfo&) override { return false; }
    bool launchApplication(const std::string&) override { return false; }
    bool openURL(const std::string&) override { return false; }
    bool selectFile(const std::string& path, const std::string&) override {
        selected.push_back(path);
        return true;
    }
};

// A controller whose product side only records what reaches it.
struct ArrivalsController : VXCorDocumentController {
    // One inner list per delivery: the outer size counts the calls, the inner size the files of
    // one call.
    std::vector<std::vector<ns::URL>> arrivals;
    // The base class is not called, so nothing is really opened and the files a test names need
    // not exist.
    void handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>& urls, bool) override { arrivals.push_back(urls); }
};

// gtest builds a new fixture for each test, so the controller and the fakes start fresh, while the
// places they are installed into are process-wide and need the restoring done in TearDown.
class OpeningFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(dir_.isValid());
        ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
        // Forgets the folder an earlier panel may have stored; the panel test expects an empty
        // directory on its first call.
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(VXDocumentController::kOpenDocumentDirURLKey);
        startApplication(controller, alerts);
        // The setter returns the presenter it replaces, which TearDown installs again. The
        // workspace backend on the next line works the same way.
        previousPanel = ns::setOpenPanelPresenter(panel);
        previousWorkspace = ns::Workspace::setBackend(workspace);
        VXBaseInjectorService::bindImplementationClass("VXHDRImageProcessorProtocol", "FakeProcessor");
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.opening");
        VXOnboardingViewController::setSavedSettings(ns::Dictionary{{"onboardingAlreadyShown", true}});
        controller->registerHDRLobbyObservers();
    }
    void TearDown() override {
        // Closing comes first and the drain second, so work posted by closing still finds the
        // controller and the fakes alive. The shared window is dropped only after that, because
        // closeAll needs it to end its sheet.
        closeAll();
        ns::RunLoop::main().runUntilIdle();
        VXDocument::dropSharedWindowController();
        // The batch test installs a window callback that captures its own locals by reference, so
        // the callback must be replaced before another test can reach it.
        VXVelmoraBatchProcessing::setWindow(VXVelmoraBatchProcessing::defaultWindow());
        VXVelmoraBatchProcessing::sharedBatchProcessing().setAppliedPresetId(std::nullopt);
        VXBaseInjectorService::bindImplementationClass("VXHDRImageProcessorProtocol", "");
        ns::setOpenPanelPresenter(previousPanel);
        ns::Workspace::setBackend(previousWorkspace);
        ns::Application::sharedApplication().resetForTesting();
        ns::setAlertPresenter(nullptr);
        // The manager is shared by the whole process; an empty argument list keeps the smart
        // object test's host arguments out of the next test.
        VXSPluginModeManager::sharedManager().readArguments({});
        // A missing file is no error here: fs::remove then simply returns false.
        fs::remove(VXOnboardingViewController::settingsPlistPath());
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("");
    }
    // The loads the fakes never finish leave their sheets up: they end before the window goes.
    void closeAll() {
        // Looks for a shared window without making one; with none there is no sheet to end.
        if (auto shared = VXDocument::sharedWindowControllerIfMade()) VXProgress::endProgressForWindow(shared->window(), false);
        // A null exception spares no document, so the list is empty afterwards.
        controller->forceCloseAllDocumentsExcept(nullptr);
    }
    // With the default of 0 the clock stands still and only work that is already due runs.
    // Otherwise the clock jumps in one step before the drain, so a delay that begins during the
    // drain needs a further call.
    void run(double seconds = 0) {
        if (seconds > 0) clock->advance(seconds);
        ns::RunLoop::main().runUntilIdle();
    }
    fs::path path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    // A package folder whose original image is `original`; zipped in place when asked.
    ns::URL package(const std::string& name, const std::string& original, bool zipped) {
        const fs::path folder = path(name);
        fs::create_directories(folder / "Contents");
        // The path is stored as given, so the package refers to a picture outside itself.
        const ns::Dictionary info{{"VXOriginalImagePath", original}, {"VXHistoryDict", ns::Dictionary{}}};
        EXPECT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Value(info), (folder / "Contents" / "Info.plist").string(), true));
        const ns::URL url = ns::URL::fileURLWithPath(folder.string());
        // Zipping keeps the path: a regular file then stands where the folder was, so the same URL
        // serves both forms.
        if (zipped) {
            EXPECT_TRUE(VXZipArchiveHelper::zipDocumentAtURL(url));
        }
        return url;
    }
    // Gives null unless exactly one document is open and it is a VXDocument. A test that
    // dereferences the result therefore also relies on no second document having appeared.
    std::shared_ptr<VXDocument> only() {
        return controller->documents().size() == 1 ? std::dynamic_pointer_cast<VXDocument>(controller->documents().front())
                                                   : nullptr;
    }

    // Declared first and so destroyed last: the folder and its contents are deleted only after the
    // controller and the fakes are gone.
    QTemporaryDir dir_;
    TestBundle bundle_;
    // Must stay above scopedClock, which is built from it, and both above the controller, so
    // manual time is in force for the controller's whole life.
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(800.0);
    ns::ScopedClock scopedClock{clock};
    BoundFakes fakes;
    std::shared_ptr<VXCorDocumentController> controller = std::make_shared<VXCorDocumentController>();
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ScriptedOpenPanel> panel = std::make_shared<ScriptedOpenPanel>();
    std::shared_ptr<ns::OpenPanelPresenter> previousPanel;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<ns::Workspace::Backend> previousWorkspace;
};

}  // namespace

TEST_F(OpeningFiles, AZippedPackageOpensLikeAPackageFolder) {
    const std::string original = apptest::savedPicture(dir_, "harbour.png", 40, 30).path();
    const ns::URL folder = package("Folder.vxcor2", original, false);
    const ns::URL zipped = package("Zipped.vxcor2", original, true);
    // Without this check a zip step that did nothing would let the loop test the folder form
    // twice.
    ASSERT_TRUE(fs::is_regular_file(zipped.path()));

    // Into the one empty window, and into a new document when the open one has an image.
    for (const ns::URL& url : {folder, zipped}) {
        // Starts each round without documents, so that only() finds just the one opened next.
        closeAll();
        auto empty = controller->openUntitledDocumentAndDisplay(true);
        auto reused = controller->makeDocumentWithContentsOfURL(url, VXDocumentController::kDocumentType);
        EXPECT_EQ(reused, empty) << url.path();
        EXPECT_EQ(only()->originalImagePath(), original) << url.path();
        EXPECT_EQ(reused->fileURL(), std::optional<ns::URL>(url));
        // The first document has its image by now, so the same URL must get a document of its own
        // instead of replacing that one.
        auto second = controller->makeDocumentWithContentsOfURL(url, VXDocumentController::kDocumentType);
        ASSERT_TRUE(second) << url.path();
        EXPECT_NE(second, empty);
        EXPECT_EQ(std::dynamic_pointer_cast<VXDocument>(second)->originalImagePath(), original) << url.path();
        EXPECT_EQ(controller->recentDocumentURLs().front(), url);
    }

    // Dropped, it goes the package's way and loads its original image, not itself.
    closeAll();
    controller->openUntitledDocumentAndDisplay(true);
    run();
    controller->applicationOpenFiles({zipped.path()});
    // The work after a drop is spread over delays. Moving the clock by 0.5 s and then 1 s lets
    // something started in the first drain come due in the second.
    run(0.5);
    run(1.0);
    auto document = std::dynamic_pointer_cast<VXCorDocument>(controller->currentMainModel());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->originalImagePath(), original);
    EXPECT_TRUE(document->bracketURLs().empty());
    // The fake is remembered through a weak pointer, so it is checked for null before its loads
    // are read.
    ASSERT_TRUE(FakeProcessor::last.lock());
    ASSERT_FALSE(FakeProcessor::last.lock()->loads.empty());
    // One load of one file: a merge of several exposures would list more URLs.
    ASSERT_EQ(FakeProcessor::last.lock()->loads.back().size(), 1u);
    EXPECT_NE(FakeProcessor::last.lock()->loads.back()[0].pathExtension(), "vxcor2");
}

TEST_F(OpeningFiles, AZippedPackageThatCannotBeUnpackedLeavesTheDocumentEmpty) {
    const fs::path evil = path("Evil.vxcor2");
    {
        // An archive whose entry would land beside the unpacked folder.
        const ns::URL inner = package("inner.vxcor2", "/nowhere.png", false);
        // Zips into a separate file and leaves the inner folder in place, unlike the in-place
        // zipping of package().
        ASSERT_TRUE(VXZipArchiveHelper::zipFolder(path("inner.vxcor2").string(), evil.string()));
        (void)inner;
    }
    std::string bytes;
    {
        // The inner block closes the reader before the same path is truncated and written again.
        std::ifstream in(evil, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Rename the entry in both headers to one that climbs out ("Contents/Info.plist" has 19 characters).
    for (std::size_t at = bytes.find("Contents/Info.plist"); at != std::string::npos; at = bytes.find("Contents/Info.plist"))
        bytes.replace(at, 19, "../../../Info.plist");
    // The new name also has 19 characters, 9 for the three steps up and 10 for the file name, so
    // the offsets and lengths stored in the archive still fit. The loop above ends because the
    // replacement no longer contains the text searched for.
    std::ofstream(evil, std::ios::binary | std::ios::trunc) << bytes;

    auto empty = controller->openUntitledDocumentAndDisplay(true);
    // A failed unpacking does not show as a null result: the empty document comes back, still
    // without an image.
    EXPECT_EQ(controller->makeDocumentWithContentsOfURL(ns::URL::fileURLWithPath(evil.string()),
                                                        VXDocumentController::kDocumentType),
              empty);
    EXPECT_TRUE(only()->originalImagePath().empty());
    // Not a package at all: nothing is read either.
    const fs::path junk = path("Junk.vxcor2");
    std::ofstream(junk) << "neither a folder, a property list nor an archive";
    controller->makeDocumentWithContentsOfURL(ns::URL::fileURLWithPath(junk.string()), VXDocumentController::kDocumentType);
    // Dereferencing only() here also relies on the two failed openings having added no document.
    EXPECT_TRUE(only()->originalImagePath().empty());

    // Dropped, it leaves the start screen up and the controller ready for the next files.
    run();
    controller->applicationOpenFiles({evil.string()});
    run(0.5);
    EXPECT_FALSE(controller->isLoading());
    ASSERT_TRUE(only());
    // The package that failed must not become the document's file.
    EXPECT_FALSE(only()->fileURL());
    EXPECT_EQ(only()->appState()->currentMode(), VXModeLoad);
}

TEST_F(OpeningFiles, TheOpenPanelOffersNoPackAndStartsWhereTheLastChoiceWas) {
    auto arrivals = std::make_shared<ArrivalsController>();
    // Stands in for the fixture's controller as application delegate until the end of the test.
    ns::Application::sharedApplication().setDelegate(arrivals);
    const auto pack = VXPresetConstants::presetPackFileExtension();
    ASSERT_TRUE(pack);

    // Any sender that is not null brings up the panel; the null case at the end takes another way.
    arrivals->openDocument(this);  // cancelled
    ASSERT_EQ(panel->asked.size(), 1u);
    // Refers into the first recorded panel. The next openDocument appends to that list and may
    // move its elements, so this reference is good only up to there.
    const auto& types = panel->asked[0].allowedFileTypes;
    EXPECT_EQ(std::count(types.begin(), types.end(), *pack), 0);
    EXPECT_GT(std::count(types.begin(), types.end(), "jpg"), 0);
    EXPECT_GT(std::count(types.begin(), types.end(), "vxcor2"), 0);
    EXPECT_TRUE(panel->asked[0].allowsMultipleSelection);
    EXPECT_FALSE(panel->asked[0].canChooseDirectories);
    EXPECT_TRUE(panel->asked[0].directory.empty());
    EXPECT_TRUE(arrivals->arrivals.empty());
    // A cancelled panel must not store a folder.
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().objectForKey(VXDocumentController::kOpenDocumentDirURLKey));

    fs::create_directories(path("shoot"));
    // The two files lie in different folders, so the later checks show that the first one decides.
    // Neither file exists, since the controller only records the URLs.
    panel->answer = {path("shoot/a.jpg").string(), path("b.jpg").string()};
    arrivals->openDocument(this);
    ASSERT_EQ(arrivals->arrivals.size(), 1u);
    EXPECT_EQ(arrivals->arrivals[0].size(), 2u);
    EXPECT_FALSE(arrivals->isOpenByDrag());
    panel->answer.clear();
    arrivals->openDocument(this);  // starts in the first file's folder; a cancel keeps it
    arrivals->openDocument(this);
    // Panels 0 and 1 were the cancel and the choice. Panel 2 shows the remembered folder, and
    // panel 3 shows that cancelling panel 2 did not clear it.
    EXPECT_EQ(panel->asked[2].directory, path("shoot").string());
    EXPECT_EQ(panel->asked[3].directory, path("shoot").string());

    // Without a sender: an empty window, no panel.
    arrivals->openDocument(nullptr);
    EXPECT_EQ(panel->asked.size(), 4u);
    EXPECT_EQ(arrivals->documents().size(), 1u);
    arrivals->forceCloseAllDocumentsExcept(nullptr);
    // Gives the application its usual delegate back before TearDown closes the remaining
    // documents.
    ns::Application::sharedApplication().setDelegate(controller);
}

TEST_F(OpeningFiles, MenuValidation) {
    auto document = std::dynamic_pointer_cast<VXDocument>(controller->openUntitledDocumentAndDisplay(true));
    run();
    auto item = [](const std::string& action, const std::string& title = {}) {
        return std::make_shared<ns::MenuItem>(title, action, "");
    };
    // Open and the items of the recent-documents menu follow the mode.
    auto open = item("openDocument:");
    auto recentMenu = std::make_shared<ns::Menu>("Open Recent");
    auto recentParent = item("");
    // The tag sits on the parent item; the recent item itself carries none and is tied to it only
    // through the submenu.
    recentParent->setTag(VXMenuTagOpenRecent);
    recentParent->setSubmenu(recentMenu);
    auto recent = item("openRecentDocument:");
    recentMenu->addItem(recent);
    // So do the two imports of previous-version presets.
    auto importPresets = item("importPresetsMenuItemClicked:"), importPack = item("importPresetPackMenuItemClicked:");
    ASSERT_EQ(document->appState()->currentMode(), VXModeLoad);
    EXPECT_TRUE(controller->validateMenuItem(*open));
    EXPECT_TRUE(controller->validateMenuItem(*recent));
    EXPECT_TRUE(controller->validateMenuItem(*importPresets) && controller->validateMenuItem(*importPack));
    for (VXMode mode : {VXModeHDRMerge, VXModeOnboarding}) {
        document->appState()->transitStartWithRelease(mode);
        // The mode change is complete only after the loop has been drained, which the next
        // assertion confirms.
        run();
        ASSERT_EQ(document->appState()->currentMode(), mode);
        EXPECT_FALSE(controller->validateMenuItem(*open)) << mode;
        EXPECT_FALSE(controller->validateMenuItem(*recent)) << mode;
        EXPECT_FALSE(controller->validateMenuItem(*importPresets) || controller->validateMenuItem(*importPack)) << mode;
        // An unrelated action stays enabled, so the refusals above belong to those actions and are
        // no general ban in this mode.
        EXPECT_TRUE(controller->validateMenuItem(*item("anything:"))) << mode;
    }

    // Show in Finder: nothing to show, a sample image, a file of the user's.
    auto reveal = item("showInFinder:");
    // The document is still in the onboarding mode of the loop's last round; this item depends on
    // the path and not on the mode.
    EXPECT_FALSE(controller->validateMenuItem(*reveal));
    // The action is called directly, past the menu, and must itself do nothing when there is no
    // path.
    controller->showInFinder(this);
    EXPECT_TRUE(workspace->selected.empty());
    document->setOriginalImagePath(KLCommon::sampleImageFolderPath() + "/bracket-1.tif");
    EXPECT_FALSE(controller->validateMenuItem(*reveal));
    document->setOriginalImagePath("/Applications/Velmora.app/Contents/x.tif");
    EXPECT_FALSE(controller->validateMenuItem(*reveal));
    const std::string mine = apptest::savedPicture(dir_, "mine.png", 20, 20).path();
    document->setOriginalImagePath(mine);
    EXPECT_TRUE(controller->validateMenuItem(*reveal));
    document->setFileURL(ns::URL::fileURLWithPath(path("Saved.vxcor2").string()));  // the file comes first
    EXPECT_EQ(controller->showInFinderFilePath(), std::optional<std::string>(path("Saved.vxcor2").string()));
    // Without a file URL the original image is the one shown, so the workspace receives that path.
    document->setFileURL(std::nullopt);
    controller->showInFinder(this);
    EXPECT_EQ(workspace->selected, std::vector<std::string>{mine});

    // Quit names the process, and is off only while a plain panel is the modal window.
    auto quit = item("quit:", "Quit <AppName>");
    EXPECT_TRUE(controller->validateMenuItem(*quit));
    // Validation also rewrites the title of the item it is given. The rfind from position 0 below
    // tests that the title starts with the word.
    EXPECT_EQ(quit->title().find("<AppName>"), std::string::npos);
    EXPECT_EQ(quit->title().rfind("Quit ", 0), 0u);
    auto& app = ns::Application::sharedApplication();
    const uint64_t alert = app.beginModalSession(nullptr);
    EXPECT_TRUE(controller->validateMenuItem(*quit));
    // Opened on top of the first session, so the innermost one decides. The sessions are then
    // ended in reverse order.
    const uint64_t plain = app.beginModalSession(nullptr, true);
    EXPECT_FALSE(controller->validateMenuItem(*quit));
    app.endModalSession(plain);
    app.endModalSession(alert);
}

TEST_F(OpeningFiles, BatchProcessingGetsThePresetAndTheOpenPanelOrAnEmptyWindowFollowsWithoutAPicture) {
    // Holds the completion given to the batch window, so the test chooses the moment at which that
    // window closes.
    VXVelmoraBatchProcessing::Completion closeBatch;
    int shown = 0;
    VXVelmoraBatchProcessing::setWindow([&](const VXVelmoraBatchProcessing::Completion& closed) {
        ++shown;
        closeBatch = closed;
    });
    auto document = std::dynamic_pointer_cast<VXDocument>(controller->openUntitledDocumentAndDisplay(true));
    document->makeImageProcessor();
    auto processor = FakeProcessor::last.lock();
    ASSERT_TRUE(processor);
    // This id must turn up in the shared batch processing once the window is shown.
    processor->first->setPresetUUID(std::string("preset-7"));
    ASSERT_EQ(document->appState()->currentMode(), VXModeLoad);
    controller->showBatchProcessing();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(VXVelmoraBatchProcessing::sharedBatchProcessing().appliedPresetId(), std::optional<std::string>("preset-7"));
    // Closed over the start screen: the open panel follows 0.1 s later, and a cancel keeps the screen.
    closeBatch();
    // 0.09 s stops just short of the delay and another 0.01 s reaches it, so a panel that comes
    // too early fails the test as well as one that comes too late.
    run(0.09);
    EXPECT_TRUE(panel->asked.empty());
    run(0.01);
    EXPECT_EQ(panel->asked.size(), 1u);
    EXPECT_EQ(controller->documents().size(), 1u);
    // Closed while a picture is open: nothing follows.
    document->setOriginalImagePath(apptest::savedPicture(dir_, "open.png", 40, 30).path());
    controller->showBatchProcessing();
    closeBatch();
    // Ten times the delay, so a panel that was merely late would be seen.
    run(1.0);
    EXPECT_EQ(panel->asked.size(), 1u);
    EXPECT_EQ(controller->documents().size(), 1u);

    // Here the documents go while the batch window is still up. When it closes, an empty document
    // follows after the same 0.1 s.
    controller->showBatchProcessing();
    closeAll();
    closeBatch();
    run(0.09);
    EXPECT_TRUE(controller->documents().empty());
    run(0.01);
    EXPECT_EQ(controller->documents().size(), 1u);
}

TEST_F(OpeningFiles, AHostsSmartObjectReopensOnceWithTheHostsImage) {
    const std::string hostImage = apptest::savedPicture(dir_, "host.png", 40, 30).path();
    auto& plugin = VXSPluginModeManager::sharedManager();
    plugin.readArguments({hostImage, "-VXPresetPath", path("exchange.vkp").string(), "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    // The package names another original than the host's file, so the comparison below can tell
    // which of the two was used.
    ASSERT_TRUE(plugin.storeSmartPressetData(apptest::smartObjectPackage("/earlier/original.png")));

    controller->applicationOpenFiles({hostImage});
    // Checked without draining the loop: in plug-in mode the document is there as soon as the call
    // returns.
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->originalImagePath(), hostImage);  // the host's picture, not the one it was made from
    EXPECT_TRUE(controller->pluginDocumentOpened());
    EXPECT_FALSE(controller->filesToOpen());
    // Later requests change nothing: no second document, no merge road.
    controller->applicationOpenFiles({hostImage});
    // Gives a delayed opening or merge time to show itself before the counts are read.
    run(1.0);
    EXPECT_EQ(controller->documents().size(), 1u);
    EXPECT_FALSE(controller->hdrMergeHandler());
}
