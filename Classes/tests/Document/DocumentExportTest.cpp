/*
 * Runs a document's image export against fakes and checks what it leaves behind. The fixture loads
 * a document whose processor is an ExportSource; each export that passes the save panel gets an
 * ExportCopy from it, which records the calls made on it and renders a flat grey picture. The
 * source keeps the copies and one render count for them all, so a test can inspect an export after
 * it ends. Work is queued on the main run loop, so the tests must pump it before they check
 * results.
 */
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/VXExportOptionsView.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/tests/support/ScriptedSavePanels.h"
#include "Document/DocumentAppFixture.h"
#include "Document/DocumentFakes.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/VXServices/VXStatistics.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

// The copy an export renders from: it records what the export does to it.
struct ExportCopy : FakeProcessor {
    std::vector<std::shared_ptr<VXIPLayer>> stack{VXIPLayerFactory::layer(), VXIPLayerFactory::layer()};
    // Initialised from `stack`, so it must stay declared after it.
    std::shared_ptr<VXIPLayer> active = stack[0];
    std::vector<bool> notify;
    std::vector<std::pair<uint64_t, size_t>> sharpenLayers;
    std::vector<std::shared_ptr<VXIPLayer>> activeAtRender;
    std::vector<bool> historyOffAtRender;
    std::shared_ptr<VXHistoryManagerProtocol> documentHistory;
    bool exportMode = false;
    // Points at the source's counter, so renders add up across copies. It must be set before a
    // render, which increments through it unchecked.
    int* renders = nullptr;

    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return stack; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) override { active = layer; }
    void setNotify(bool on) override { notify.push_back(on); }
    void setExportMode(bool on) override { exportMode = on; }
    ns::Size imageSize() const override { return {64, 48}; }
    std::shared_ptr<VXIPLayer> createSharpenLayerWithLevel(uint64_t level, size_t index) override {
        auto layer = VXIPLayerFactory::layer();
        sharpenLayers.push_back({level, index});
        // An index past the end is cut to the size and appends: index 1 of two layers lands
        // between them, index 5 goes last. `sharpenLayers` keeps the index as asked.
        stack.insert(stack.begin() + std::ptrdiff_t(std::min(index, stack.size())), layer);
        return layer;
    }
    void removeLayer(const std::shared_ptr<VXIPLayer>& layer) override {
        stack.erase(std::remove(stack.begin(), stack.end(), layer), stack.end());
    }
    void processFullSizeImageForExport(int64_t, ns::Size size, int64_t,
                                       std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override {
        ++*renders;
        // The state is noted before the completion runs, because the completion is called from
        // here and may already undo the export's changes to the layers and the history.
        activeAtRender.push_back(active);
        historyOffAtRender.push_back(documentHistory && documentHistory->disableHistoryRegistration());
        completion(std::make_shared<GreyBitmap>(size));
    }
};

// The document's processor: hands out recording copies.
struct ExportSource : FakeProcessor {
    // Hides the base's `last`, so `registerRemembered` stores a pointer of this type and
    // `source()` needs no cast. Being weak, it does not keep the processor alive.
    static inline std::weak_ptr<ExportSource> last;
    std::vector<std::shared_ptr<ExportCopy>> copies;
    std::shared_ptr<VXHistoryManagerProtocol> documentHistory;
    int renders = 0;
    ns::Size imageSize() const override { return {64, 48}; }
    void obtainProcessorCopyForExport(std::function<void(std::shared_ptr<VXImageProcessorProtocol>)> completion) override {
        auto copy = std::make_shared<ExportCopy>();
        copy->renders = &renders;
        copy->documentHistory = documentHistory;
        copies.push_back(copy);
        completion(copy);
    }
};

class DocumentExport : public DocumentAppFixture {
protected:
    void SetUp() override {
        ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
        // A returning user: the image loads without waiting for the tour.
        VXOnboardingViewController::setOnboardingAlreadyShown();
        registerRemembered<ExportSource>("ExportSource");
        // Replaces the FakeProcessor binding that the fixture's `fakes` member has already made,
        // so it has to come before the document is created.
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "ExportSource");
        startApplication(controller, alerts);
        previousPanels = ns::setSavePanelPresenter(panels);
        panels->path = (folders.root() / "out" / "IMG_1.jpg").string();
        fs::create_directories(folders.root() / "out");
        const fs::path photo = folders.root() / "IMG_1.CR2";
        std::ofstream(photo) << "x";
        doc = std::make_shared<VXDocument>();
        controller->addDocument(doc);
        doc->setURL(ns::URL::fileURLWithPath(photo.string()));
        doc->addWindowController(windowController);
        // The load has to reach the processor first: `finish()` without a pending load does
        // nothing. The history is handed over in between, because each copy takes it from the
        // source when made.
        run();
        source().documentHistory = doc->historyManager();
        source().finish();
        run();
        ASSERT_TRUE(doc->documentLoaded());
        // `exportAndWait` compares the number of lines with the number of copies, so both must
        // count from zero here.
        VXStatistics::sink().clear();
    }
    void TearDown() override {
        // The document goes first and the loop is drained while the fakes are still bound; the
        // panel presenter and the application are put back after that.
        if (doc && !doc->isClosed()) doc->close();
        doc.reset();
        ns::RunLoop::main().runUntilIdle();
        ns::setSavePanelPresenter(previousPanels);
        resetApplication();
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(kPreviousExportSharpenLevelKey);
    }
    void run() { ns::RunLoop::main().runUntilIdle(); }
    ExportSource& source() { return *ExportSource::last.lock(); }
    // `copies` is the total since SetUp, not the number for this call: a second export in the same
    // test waits for 2.
    bool exportAndWait(size_t copies) {
        doc->exportToImage();
        // The file is encoded off the main thread under a sheet of its own, after the render.
        return ns::RunLoop::main().runUntil([&] {
            return source().copies.size() == copies && !source().copies.back()->notify.empty() &&
                   source().copies.back()->notify.back() && VXStatistics::sink().lines().size() == copies &&
                   !VXProgress::isProgressActive(windowController->window());
        });
    }

    std::shared_ptr<apptest::ScriptedSavePanels> panels = std::make_shared<apptest::ScriptedSavePanels>();
    std::shared_ptr<ns::SavePanelPresenter> previousPanels;
    std::shared_ptr<VXDocument> doc;
};

}  // namespace

// A merged bracket takes the name of its middle frame while it was opened from its first: the
// panel proposes the name the window shows.
TEST_F(DocumentExport, ThePanelProposesTheDocumentsOwnName) {
    // The file on disk is IMG_1.CR2, so a proposal taken from the URL would read "IMG_1" and fail
    // the check.
    doc->setDisplayName("IMG_0960.dng");
    panels->answer = ns::ModalResponseCancel;
    doc->exportToImage();
    run();
    ASSERT_EQ(panels->shown.size(), 1u);
    EXPECT_EQ(panels->shown[0]->nameFieldStringValue, "IMG_0960");
}

TEST_F(DocumentExport, SharpenedExportRendersFromACopyAndLeavesTheDocumentAsItWas) {
    // The export takes its sharpening from this stored level, and 2 comes back as the first half
    // of the {2, 1} pair below.
    ns::UserDefaults::standardUserDefaults().setInteger(kPreviousExportSharpenLevelKey, 2);
    const auto layersBefore = doc->imageProcessor()->layers();
    const uint64_t levelBefore = doc->historyManager()->currentLevelOfHistory();
    ASSERT_TRUE(exportAndWait(1));
    ASSERT_EQ(panels->shown.size(), 1u);
    EXPECT_EQ(panels->shown[0]->nameFieldStringValue, "IMG_1");
    EXPECT_EQ(panels->shown[0]->allowedFileTypes, (std::vector<std::string>{"jpg", "jpeg"}));

    const auto& copy = *source().copies[0];
    ASSERT_EQ(copy.sharpenLayers.size(), 1u);
    EXPECT_EQ(copy.sharpenLayers[0], (std::pair<uint64_t, size_t>{2, 1}));  // above the active layer
    ASSERT_EQ(copy.activeAtRender.size(), 1u);
    // The sharpen layer went in at index 1 and is gone by now, so `stack[0]` is still the layer
    // that was active at first.
    EXPECT_NE(copy.activeAtRender[0], copy.stack[0]);  // the sharpen layer was active
    EXPECT_TRUE(copy.historyOffAtRender[0]);
    EXPECT_EQ(copy.stack.size(), 2u);  // removed again
    EXPECT_EQ(copy.notify, (std::vector<bool>{false, true}));
    EXPECT_TRUE(copy.exportMode);
    EXPECT_FALSE(doc->historyManager()->disableHistoryRegistration());
    EXPECT_EQ(doc->imageProcessor()->layers(), layersBefore);
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore);
    EXPECT_TRUE(std::dynamic_pointer_cast<FakeHistory>(doc->ownHistoryManager())->steps.empty());

    EXPECT_TRUE(fs::exists(panels->path));
    EXPECT_EQ(VXStatistics::sink().lines(), std::vector<std::string>{"exportedToImage"});
    ASSERT_TRUE(doc->lastSavedFileDirectoryURL());
    EXPECT_EQ(doc->lastSavedFileDirectoryURL()->path(), (folders.root() / "out").string());
    EXPECT_FALSE(VXProgress::isProgressActive(windowController->window()));
}

TEST_F(DocumentExport, UnsharpenedRepeatsComeFromTheCacheAndCancelChangesNothing) {
    ASSERT_TRUE(exportAndWait(1));
    const auto& first = *source().copies[0];
    EXPECT_TRUE(first.sharpenLayers.empty());
    EXPECT_EQ(first.notify, std::vector<bool>{true});
    ASSERT_TRUE(exportAndWait(2));
    // The second export still obtained its own copy, but `renders` counts across both, so 1 means
    // that copy was never asked to render.
    EXPECT_EQ(source().renders, 1);  // same size and sharpening: the kept picture
    EXPECT_EQ(VXStatistics::sink().lines().size(), 2u);

    panels->answer = ns::ModalResponseCancel;
    // Differs from the "out" folder used so far, so the checks below show both that the panel
    // opens in the remembered folder and that cancelling leaves it alone.
    doc->setLastSavedFileDirectoryURL(ns::URL::fileURLWithPath("/elsewhere"));
    doc->exportToImage();
    run();
    EXPECT_EQ(source().copies.size(), 2u);
    EXPECT_EQ(doc->lastSavedFileDirectoryURL()->path(), "/elsewhere");
    EXPECT_EQ(panels->shown.back()->directory, "/elsewhere");
}
