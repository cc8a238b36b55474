/*
 * Drives saving, printing and naming of an open document inside a started application whose
 * processor, history, save panel and printer are replaced by recording fakes. The fixture opens a
 * photo document, finishes its processor by hand and pumps the main run loop; a test then gives a
 * command, pumps the loop again and reads what the fakes recorded. Presenters, defaults and the
 * injected processor class are process-wide, so they are set before the document is made and
 * cleared once it is gone. Commands given inside a tool wait in the document until the mode comes
 * back to Hand, which is why several tests steer mode transitions first.
 */
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Document/DocumentAppFixture.h"
#include "Document/DocumentFakes.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/PrintOperation.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

// A copy: renders its thumbnail and its export picture at once, and says how it was set up.
struct SaveCopy : FakeProcessor {
    bool lowRes = false;
    // Starts at a value other than zero, so the comparison with the application state's overlay
    // type does not pass merely because nobody set either side.
    uint64_t overlay = 99;
    ns::Size imageSize() const override { return {64, 48}; }
    void setLowResMode(bool on) override { lowRes = on; }
    void setOverlayPixelsType(uint64_t type) override { overlay = type; }
    // Completes inside the call with a 32 by 24 picture. The size differs from the 64 by 48 image,
    // so a thumbnail of 32 by 24 can be traced to this low-resolution render.
    void processLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& completion) override {
        completion(std::make_shared<GreyBitmap>(ns::Size{32, 24}), nullptr, nullptr, std::nullopt, {}, {});
    }
    // Returns a bitmap of exactly the size asked for, so the size of a printed picture shows what
    // the document requested.
    void processFullSizeImageForExport(int64_t, ns::Size size, int64_t,
                                       std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override {
        completion(std::make_shared<GreyBitmap>(size));
    }
};

struct SaveSource : FakeProcessor {
    // Weak, so remembering the processor does not prolong its life; a test that needs it after the
    // document has closed must take its own strong reference.
    static inline std::weak_ptr<SaveSource> last;
    std::vector<std::shared_ptr<SaveCopy>> copies;
    std::vector<bool> disabledMask;
    // While this is set, requests for a copy stay unanswered in held, and the test decides when,
    // or after what, the completion runs.
    bool holdCopies = false;
    std::vector<ProcessorCopyCompletion> held;
    ns::Size imageSize() const override { return {64, 48}; }
    void obtainProcessorCopyAndDisableShowMask(bool disable, bool, bool, ProcessorCopyCompletion completion,
                                               bool) override {
        // Recorded before the hold check, so held requests appear here too, while copies grows
        // only when a request is answered.
        disabledMask.push_back(disable);
        if (holdCopies) {
            held.push_back(std::move(completion));
            return;
        }
        // Kept here as well as handed over, so the settings made on the copy can still be read
        // once the save has let go of it.
        copies.push_back(std::make_shared<SaveCopy>());
        completion(copies.back());
    }
    // Export copies are deliberately left out of copies, whose size therefore counts only the
    // requests answered by the method above.
    void obtainProcessorCopyForExport(std::function<void(std::shared_ptr<VXImageProcessorProtocol>)> completion) override {
        completion(std::make_shared<SaveCopy>());
    }
};

// The framework's history over a folder of the test's.
struct FolderHistory : VXHistoryManager {
    // Empty until the fixture points them at real folders, which it does before the document
    // receives this history.
    fs::path full, oneStep;
    int saves = 0;
    std::string historyPath() const override { return full.string(); }
    std::string oneStepHistoryPath() const override { return oneStep.string(); }
    // Nothing to do, because the fixture creates the one-step folder itself.
    void makeOneStepHistoryFolderIfNeaded() override {}
    ns::Dictionary historyDictWithResourcesData(bool, bool) override { return {}; }
    // Counts the request instead of writing a state, so a test can tell that a save asked the
    // history to store its current step.
    void saveCurrentSatateIfNeaded() override { ++saves; }
    // The accessory's estimate, at once and without touching the folders.
    void historySizeInBytesAllSteps(bool, bool, const SizeHandler& handler) override { handler(1000); }
};

// Plays a user who accepts every panel at once. The completion runs inside present, so the save
// goes on before the call returns.
struct Panels : ns::SavePanelPresenter {
    std::string path;
    std::vector<std::shared_ptr<ns::SavePanel>> shown;
    void present(const std::shared_ptr<ns::SavePanel>& panel, QWidget*, std::function<void(int)> done) override {
        shown.push_back(panel);
        // The stored path has no extension and gets one from the panel's allowed types:
        // out/Picture with vxcor2 becomes out/Picture.vxcor2, the path package() expects. It is
        // set before done, so the completion finds the chosen path in place.
        panel->setPath(ns::pathWithAllowedExtension(path, panel->allowedFileTypes));
        done(ns::ModalResponseOK);
    }
};

struct Printer : ns::PrintPresenter {
    std::vector<ns::PrintOperation> jobs;
    bool run(ns::PrintOperation& operation, QWidget*) override {
        // Stores a copy, since the operation arrives by reference and the test reads it after the
        // print command has finished.
        jobs.push_back(operation);
        return true;
    }
};

// The order of the setup matters: fakes and bundle files first, then the application, then the
// document, and the history last. Teardown goes the other way, dropping the document before the
// presenters and the application.
class DocumentSaving : public DocumentAppFixture {
protected:
    void SetUp() override {
        // Together with the onboarding flag this makes the application start as one that has been
        // launched before, so no first-run tour stands between the test and the document.
        ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
        VXOnboardingViewController::setOnboardingAlreadyShown();
        const fs::path resources = fs::path(VX_SOURCE_DIR) / "Resources";
        fs::copy_file(resources / "Info.plist", folders.resources() / "Info.plist");
        fs::create_directories(folders.resources() / "DocumentBundleInfo");
        for (const char* name : {"Info.plist", "PkgInfo"})
            fs::copy_file(resources / "DocumentBundleInfo" / name, folders.resources() / "DocumentBundleInfo" / name);
        // The class is registered under a name and that name is then bound to the processor
        // protocol. Both steps must precede the document, which gets its processor through this
        // binding.
        registerRemembered<SaveSource>("SaveSource");
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "SaveSource");
        startApplication(controller, alerts);
        // Each setter returns the presenter it replaces; both are kept so that teardown can put
        // them back.
        previousPanels = ns::setSavePanelPresenter(panels);
        previousPrinter = ns::setPrintPresenter(printer);
        fs::create_directories(folders.root() / "out");
        panels->path = (folders.root() / "out" / "Picture").string();
        const fs::path photo = folders.root() / "IMG_1.jpg";
        // One byte, not a decodable picture: the fake processor reports its own 64 by 48 size, so
        // the tests only need the file to exist and have a name.
        std::ofstream(photo) << "x";
        doc = std::make_shared<VXDocument>();
        controller->addDocument(doc);
        doc->setURL(ns::URL::fileURLWithPath(photo.string()));
        VXOnboardingViewController::setOnboardingAlreadyShown();  // a returning user: the document loads at once
        doc->addWindowController(windowController);
        run();
        // The load waits for the processor, which is finished by hand here; the run after it
        // delivers what that sets off, and only then is the document asserted to be loaded.
        source().finish();
        run();
        ASSERT_TRUE(doc->documentLoaded());
        history->full = folders.root() / "history";
        history->oneStep = folders.root() / "history_one_step";
        fs::create_directories(history->full / "resources");
        fs::create_directories(history->oneStep);
        std::ofstream(history->oneStep / "a.state") << "state";
        // Attached after loading, so history saves made while the document opens do not reach the
        // counter.
        doc->setHistoryManager(history);
        doc->setDisplayNameWhenUrlOfContents(ns::URL::fileURLWithPath(photo.string()));
    }
    void TearDown() override {
        // A test may close and drop the document itself, so both the pointer and the closed state
        // are checked.
        if (doc && !doc->isClosed()) doc->close();
        doc.reset();
        // Work still queued by the closing document runs here, while the fake presenters are
        // installed, and cannot reach the restored ones.
        run();
        ns::setSavePanelPresenter(previousPanels);
        ns::setPrintPresenter(previousPrinter);
        resetApplication();
        // The defaults are shared by all tests in the process. A notice flag left behind, for
        // example, would make the next first save skip its notice.
        for (const char* key : {VXSaveWarningWasShowKey, VXWinCompatibleDocumentKey, "VXLastSavedFileDirectory"})
            ns::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    void run() { ns::RunLoop::main().runUntilIdle(); }
    // Dereferences the locked pointer without a check, so call it only while the document's
    // processor is alive.
    SaveSource& source() { return *SaveSource::last.lock(); }
    QWidget* window() { return windowController->window(); }
    // Where an accepted panel leads. Depending on the defaults, the same path is a package folder
    // or a single zip file.
    fs::path package() const { return folders.root() / "out" / "Picture.vxcor2"; }

    std::shared_ptr<Panels> panels = std::make_shared<Panels>();
    std::shared_ptr<Printer> printer = std::make_shared<Printer>();
    std::shared_ptr<ns::SavePanelPresenter> previousPanels;
    std::shared_ptr<ns::PrintPresenter> previousPrinter;
    std::shared_ptr<FolderHistory> history = std::make_shared<FolderHistory>();
    std::shared_ptr<VXDocument> doc;
};

}  // namespace

// Walks one document through three saves: cancelled at the notice, saved as a new package through
// the panel, then saved again over that package.
TEST_F(DocumentSaving, TheNoticeComesOnceAndASaveRendersAThumbnailBeforeWritingThePackage) {
    // The second button is Cancel, as the button list checked below shows.
    auto cancelFirst = std::make_shared<ns::ScriptedAlertPresenter>([](const ns::Alert&) { return ns::AlertSecondButtonReturn; });
    ns::setAlertPresenter(cancelFirst);
    doc->saveDocument(nullptr);
    run();
    ASSERT_EQ(cancelFirst->shown.size(), 1u);
    EXPECT_EQ(cancelFirst->shown[0].messageText, "Important notice!");
    EXPECT_EQ(cancelFirst->shown[0].buttons, (std::vector<std::string>{"Continue", "Cancel"}));
    EXPECT_NE(cancelFirst->shown[0].informativeText.find("as .vxcor2 (" + VXBundleAdditions::appName() + " native format)"),
              std::string::npos);
    EXPECT_TRUE(panels->shown.empty());  // cancelled: nothing saved
    EXPECT_FALSE(fs::exists(package()));

    // The next save asks nothing; an image document is saved as a new package.
    doc->saveDocument(nullptr);
    run();
    // Still one alert: the notice counts as shown even though it was answered with Cancel.
    EXPECT_EQ(cancelFirst->shown.size(), 1u);
    ASSERT_EQ(panels->shown.size(), 1u);
    const auto& panel = *panels->shown[0];
    EXPECT_EQ(panel.allowedFileTypes, std::vector<std::string>{"vxcor2"});
    EXPECT_EQ(panel.nameFieldStringValue, "IMG_1");  // the extension is taken off
    EXPECT_NE(panel.accessoryView(), nullptr);
    ASSERT_TRUE(doc->documentAccessoryController());
    EXPECT_GE(history->saves, 1);

    // One copy after two save commands, so the cancelled save never got as far as asking for a
    // thumbnail.
    ASSERT_EQ(source().copies.size(), 1u);
    EXPECT_EQ(source().disabledMask, std::vector<bool>{true});
    EXPECT_TRUE(source().copies[0]->lowRes);
    EXPECT_EQ(source().copies[0]->overlay, doc->appState()->overlayPixelsManager().overlayPixelsType());
    ASSERT_TRUE(doc->quickLookThumbnail());
    EXPECT_EQ(doc->quickLookThumbnail()->size(), (ns::Size{32, 24}));
    // The processor copy is needed only for the render and is gone once the thumbnail exists.
    EXPECT_FALSE(doc->quickLookThumbnailProcessor());

    EXPECT_TRUE(fs::is_directory(package() / "Contents"));
    EXPECT_TRUE(fs::exists(package() / "Contents" / "Thumbnail"));
    ASSERT_TRUE(doc->fileURL());
    // The document now belongs to the package instead of the photo, and this is what lets the next
    // save go without a panel.
    EXPECT_EQ(doc->fileURL()->path(), package().string());
    EXPECT_EQ(doc->fileType(), VXDocument::kPackageType);
    EXPECT_EQ(doc->lastSavedFileDirectoryURL()->path(), (folders.root() / "out").string());
    EXPECT_FALSE(VXProgress::isProgressActive(window()));

    // Now a package: saved over its own file, no panel.
    doc->saveDocument(nullptr);
    run();
    EXPECT_EQ(panels->shown.size(), 1u);
    // A second copy was asked for: saving over the same file renders a fresh thumbnail rather than
    // using the earlier one.
    EXPECT_EQ(source().copies.size(), 2u);
}

// Follows two commands given inside the crop tool, a save and a print. Each is stored in the
// document, starts the way to Hand and runs once when a transition really ends there.
TEST_F(DocumentSaving, SaveInAToolWaitsForHandAndTheWinCompatibleFormIsOneZip) {
    // Marks the notice as already shown, so no alert comes before the panel.
    ns::UserDefaults::standardUserDefaults().setBool(VXSaveWarningWasShowKey, true);
    ns::UserDefaults::standardUserDefaults().setBool(VXWinCompatibleDocumentKey, true);
    doc->appState()->transitStartWithRelease(VXModeCrop);
    run();
    ASSERT_EQ(doc->appState()->currentMode(), 7u);
    // Differs from the folder the panel's answer lies in, so the check on the panel's directory
    // shows that it opens at the last saved place.
    doc->setLastSavedFileDirectoryURL(ns::URL::fileURLWithPath((folders.root() / "earlier").string()));

    // The crop tool holds the way out until it has applied its work.
    auto state = doc->appState();
    bool held = false;
    // Retains the transition at its first notice only, because the single release below balances
    // exactly one retain. The flag also proves that the notice was sent.
    auto hold = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitPreEscapeNotification, vxIdentity(state.get()), [&](const ns::Notification&) {
            if (!held) state->transitRetain("crop");
            held = true;
        });
    doc->saveDocumentAs(nullptr);
    run();
    ASSERT_TRUE(held);
    // The waiting command is kept as a pair, {2, 0} for this save and {3, 0} for the print further
    // down; it returns to the default value once the command has run.
    EXPECT_EQ(doc->documentActionStruct(), (VXDocumentActionStruct{2, 0}));
    EXPECT_TRUE(panels->shown.empty());
    state->transitRelease("crop");
    run();
    hold.remove();
    EXPECT_EQ(doc->appState()->currentMode(), 2u);
    ASSERT_EQ(panels->shown.size(), 1u);  // once, after the transition ended in Hand
    EXPECT_EQ(panels->shown[0]->directory, (folders.root() / "earlier").string());
    EXPECT_EQ(doc->documentActionStruct(), VXDocumentActionStruct{});

    ASSERT_TRUE(fs::is_regular_file(package()));
    std::ifstream in(package(), std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    // A zip archive begins with the letters PK, so two bytes are enough to tell it from another
    // regular file.
    EXPECT_EQ(std::string(magic, 2), "PK");
    // One entry in the folder: the save leaves no temporary file or package folder beside the
    // result.
    EXPECT_EQ(std::distance(fs::directory_iterator(folders.root() / "out"), fs::directory_iterator()), 1);

    // A way to Hand that ends elsewhere (the tool refuses to leave) keeps the print waiting for
    // the next end in Hand.
    doc->appState()->transitStartWithRelease(VXModeCrop);
    run();
    // Cancels the change at its check, so the way to Hand requested by the print ends back in the
    // crop tool.
    auto refuse = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitChangeCheckNotification, vxIdentity(state.get()), [&](const ns::Notification&) { state->transitCancel(); });
    doc->printDocument(nullptr);
    run();
    // Must go before the next transition to Hand, which it would cancel as well.
    refuse.remove();
    EXPECT_EQ(doc->appState()->currentMode(), 7u);
    EXPECT_EQ(doc->documentActionStruct(), (VXDocumentActionStruct{3, 0}));
    EXPECT_TRUE(printer->jobs.empty());
    doc->appState()->transitStartWithRelease(VXModeHand);
    // The raster is made off the main thread, then printed.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return !printer->jobs.empty(); }));
    EXPECT_EQ(printer->jobs.size(), 1u);
    EXPECT_EQ(doc->documentActionStruct(), VXDocumentActionStruct{});

    // A later transition does not run it again.
    doc->appState()->transitStartWithRelease(VXModeCrop);
    run();
    doc->appState()->transitStartWithRelease(VXModeHand);
    run();
    EXPECT_EQ(panels->shown.size(), 1u);
    EXPECT_EQ(printer->jobs.size(), 1u);
}

// Closes the document between the request for a thumbnail copy and its answer. The caller must
// still get a result, and the window must not keep its progress sheet.
TEST_F(DocumentSaving, ADocumentGoneBeforeItsThumbnailEndsTheSheetAndReportsACancel) {
    source().holdCopies = true;
    std::optional<ns::Error> result;
    bool called = false;
    QWidget* w = window();
    doc->saveToURL(ns::URL::fileURLWithPath(package().string()), VXDocument::kPackageType, ns::SaveAsOperation,
                   [&](std::optional<ns::Error> e) {
                       called = true;
                       result = e;
                   });
    EXPECT_TRUE(VXProgress::isProgressActive(w));
    // Takes the completions out of the processor, and the next line keeps the processor itself, so
    // the answer can still be given after the document has let go of both.
    auto held = std::move(source().held);
    auto keepSource = SaveSource::last.lock();
    doc->close();
    doc.reset();
    ASSERT_EQ(held.size(), 1u);
    // The late answer: by now the document is destroyed, so the completion has to notice that
    // instead of using it.
    held[0](std::make_shared<SaveCopy>());
    run();
    EXPECT_TRUE(called);
    ASSERT_TRUE(result);
    // The cancel of the test's name. An error is reported, so the caller does not take the missing
    // package for a finished save.
    EXPECT_EQ(result->code, 3072);
    EXPECT_FALSE(VXProgress::isProgressActive(w));
    EXPECT_FALSE(fs::exists(package()));
}

// Checks the refusal to print without a picture first, then a full print from inside a tool with
// uneven page borders.
TEST_F(DocumentSaving, PrintingFitsTheRenderWithOneMarginAndNeedsAPicture) {
    ns::Error error;
    EXPECT_EQ(doc->printOperationWithSettings({}, &error), nullptr);  // nothing rendered yet
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.message, "Print error");
    EXPECT_EQ(error.domain, VXDocument::errorDomain());

    ns::PrintInfo info;
    info.paperSize = {612, 792};
    // The unprintable borders are 18 on the left, 612 - 18 - 576 = 18 on the right, 36 at the
    // bottom and 792 - 36 - 720 = 36 at the top. The largest, 36, is expected on all four sides.
    info.imageablePageBounds = {18, 36, 576, 720};
    doc->setPrintInfo(info);
    doc->appState()->transitStartWithRelease(VXModeCrop);
    run();
    doc->printDocument(nullptr);
    EXPECT_TRUE(printer->jobs.empty());  // waits for Hand, then for the render and its raster
    // Waits for the job itself, as an idle main loop does not mean that the raster made on another
    // thread is ready.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !printer->jobs.empty(); }));
    ASSERT_EQ(printer->jobs.size(), 1u);
    const auto& job = printer->jobs[0];
    const auto& p = job.printInfo();
    EXPECT_EQ(p.leftMargin, 36);
    EXPECT_EQ(p.rightMargin, 36);
    EXPECT_EQ(p.topMargin, 36);
    EXPECT_EQ(p.bottomMargin, 36);
    EXPECT_TRUE(p.horizontallyCentered && p.verticallyCentered);
    EXPECT_EQ(p.horizontalPagination, 1);
    EXPECT_EQ(p.verticalPagination, 1);
    // The printed view has the full 64 by 48 size of the image, not the 32 by 24 of a thumbnail.
    EXPECT_EQ(job.viewFrame().size, (ns::Size{64, 48}));
    EXPECT_EQ(job.jobStyleHint, ns::PrintPhotoJobStyleHint);
    EXPECT_TRUE(job.panelOptions & ns::PrintPanelShowsOrientation);
}

TEST_F(DocumentSaving, TheNameFollowsTheHost) {
    struct Case {
        std::vector<std::string> arguments;
        std::string displayName, originalName;
    };
    const std::string photo = (folders.root() / "IMG_1.jpg").string();
    // The upper-case extension tells a name that keeps the host file's extension from one that
    // gets a lower-case tiff.
    const fs::path tif = folders.root() / "host" / "export.TIF";
    fs::create_directories(tif.parent_path());
    std::ofstream(tif) << "x";
    // Without arguments the photo names the document. Lightroom's export.TIF alone gives
    // export.tiff. With the original name Beach.psd, Photoshop's row joins its stem to the host
    // file's extension, Beach.TIF, while Lightroom's row keeps IMG_1.jpg for display and Beach.psd
    // as the original name.
    const Case cases[] = {
        {{}, "IMG_1.jpg", "IMG_1.jpg"},
        {{tif.string(), "-VXLightroomPluginOwner", "-VXPluginMode"}, "export.tiff", "export.tiff"},
        {{tif.string(), "-VXPluginOriginalImageName", "Beach.psd", "-VXPhotoshopPluginOwner", "-VXPluginMode"},
         "Beach.TIF",
         "Beach.TIF"},
        {{tif.string(), "-VXPluginOriginalImageName", "Beach.psd", "-VXLightroomPluginOwner", "-VXPluginMode"},
         "IMG_1.jpg",
         "Beach.psd"},
    };
    for (const Case& c : cases) {
        VXSPluginModeManager::sharedManager().readArguments(c.arguments);
        // Put back for each row, as the call below may change it; otherwise a row could pass or
        // fail on the name left by the row before.
        doc->setOriginalImageName("IMG_1.jpg");
        doc->setDisplayNameWhenUrlOfContents(ns::URL::fileURLWithPath(photo));
        EXPECT_EQ(doc->displayName(), c.displayName) << c.arguments.size();
        EXPECT_EQ(doc->originalImageName(), c.originalName) << c.arguments.size();
    }
}
