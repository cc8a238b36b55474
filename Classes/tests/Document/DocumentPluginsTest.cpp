/*
 * Drives host filters through a real document and its own processor and history, with only the
 * filter run, the alerts and a few loading steps replaced by doubles. The fixture loads a 200x150
 * picture and notes the layers and history level it starts from. A test then sends a menu item to
 * the document, turns the run loop until the asynchronous round trip has ended, and compares the
 * document with those starting values. The recent and other lists live in user defaults, so the
 * lists have to be reset after the defaults change. One more test saves the document as a package.
 */
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/tests/support/ScriptedSavePanels.h"
#include "Document/DocumentFakes.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSFilterLauncher.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "support/TestPictures.h"

namespace fs = std::filesystem;

namespace {

// The filter: answers a flat picture of the size it is told, or nothing (cancelled).
struct FilterDouble : VXPSFilterLauncher {
    // Differs from the 200x150 document on purpose of contrast: a result need not have the size of
    // the picture it came from. An empty optional makes the run return null with no failure text,
    // which is how a cancelled run looks.
    std::optional<ns::Size> result = ns::Size{120, 90};
    // Set: the run fails with this reason instead.
    std::string failure;
    // One entry in plugins per run, whatever its outcome; images gets an entry only when the run
    // has not been told to fail.
    std::vector<std::string> plugins, images;
    imageio::ImageRef filterImage(const imageio::ImageRef& image, const std::string& pluginPath,
                                  const std::string&) override {
        // Recorded before the early returns, so failed and cancelled runs count too. The settle
        // helper relies on this to know that a run took place.
        plugins.push_back(pluginPath);
        // Assigned on each run, so a run with an empty failure also wipes the reason left by an
        // earlier one. Failure and cancellation both return null; this text is what tells them
        // apart.
        lastFailure_ = failure;
        if (!failure.empty()) return nullptr;
        // Size and depth in one string: the test picture gives "200x150@8".
        if (image) images.push_back(std::to_string(image->width) + "x" + std::to_string(image->height) + "@" +
                                    std::to_string(image->bitsPerComponent));
        if (!result) return nullptr;
        auto out = std::make_shared<imageio::Image>();
        out->width = size_t(result->width), out->height = size_t(result->height);
        // Three bytes a pixel with no row padding: the default 120x90 result has rows of 360 bytes
        // and 32400 bytes of pixels.
        out->bytesPerRow = out->width * 3;
        out->pixels.assign(out->bytesPerRow * out->height, 0xa0);
        return out;
    }
};

// Builds an entry under the same two keys the helper's lists use, so it can be stored in the
// defaults directly.
ns::Value record(const std::string& path, const std::string& name) {
    return ns::Value(ns::Dictionary{{VXPSPluginsHelperPluginPathKey, path}, {VXPSPluginsHelperPluginNameKey, name}});
}

// Counts the exchange files still in the private temporary folder. Tests expect 0 after a run,
// whether it succeeded, failed or was cancelled.
size_t pluginFilesLeft() {
    size_t n = 0;
    const std::string folder = ns::FileManager::privateTemporaryDirectory();
    // Looks at the folder's direct entries only. The rfind call with position 0 can match only at
    // the start of the name, so it works as a prefix test.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("QuarnelPlugin-", 0) == 0) ++n;
    return n;
}

// A document over the engine's own processor and history, loaded from a small flat picture.
class DocumentPlugins : public ::testing::Test {
protected:
    // The defaults and the environment are prepared before the document exists, and the doubles
    // are in place before it loads. A fatal assertion here skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        auto& defaults = ns::UserDefaults::standardUserDefaults();
        defaults.setBool("VXHasLaunchedOnce", true);
        VXOnboardingViewController::setOnboardingAlreadyShown();
        // Four entries, one for each recent item that pluginsMenu builds. The third name ends in
        // dots so that a test can see them dropped from the layer name.
        ns::Array recent{record("/p/A.plugin", "A"), record("/p/B.plugin", "B"), record("/p/C.plugin", "Film Grain..."),
                         record("/p/D.plugin", "D")};
        defaults.setObject(VXRecentPluginsInfoKey, ns::Value(recent));
        defaults.setObject(VXOtherPluginsInfoKey, ns::Value(ns::Array{record("/o/Blur.plugin", "Blur"), record("/o/Glow.plugin", "Glow")}));
        // Points the system data search path into the scoped folder, so filters installed on the
        // machine running the tests cannot enter the lists.
        setenv("XDG_DATA_DIRS", (folders.root() / "system").c_str(), 1);
        // Comes after the defaults and the search path are set; lists kept from an earlier test
        // would otherwise hide the new entries.
        VXPSPluginsHelper::resetLists();
        // The setter hands back the launcher it replaces, which TearDown puts back.
        previousLauncher = VXPSFilterLauncher::setSharedLauncher(filter);
        startApplication(controller, alerts);
        // A copy taken before the two hooks below are overwritten; TearDown assigns it back,
        // because the hooks are shared by the whole process.
        hooks = VXDocumentLoadingHooks::shared();
        VXDocumentLoadingHooks::shared().resetActiveLayerToDefaultWorkspace = [](const auto&) {};
        VXDocumentLoadingHooks::shared().checkHostPlugins = [](QWidget*) {};

        const ns::URL picture = apptest::savedTiff(dir, "photo.tif", 200, 150, 0x50);
        doc = std::make_shared<VXDocument>();
        controller->addDocument(doc);
        doc->setURL(picture);
        VXOnboardingViewController::setOnboardingAlreadyShown();  // a returning user: the document loads at once
        doc->addWindowController(windowController);
        // Loading is asynchronous. Waiting for a closed document as well ends the wait early when
        // loading fails, and the next assertion then reports it instead of a timeout of two
        // minutes.
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return doc->documentLoaded() || doc->isClosed(); },
                                                 std::chrono::seconds(120)));
        ASSERT_TRUE(doc->documentLoaded());
        ASSERT_EQ(doc->appState()->currentMode(), 2u);
        // Taken only after loading has finished, so layers and history steps made by the load
        // itself are part of the starting point.
        layersBefore = doc->imageProcessor()->layers();
        levelBefore = doc->historyManager()->currentLevelOfHistory();
    }
    // Also runs after a SetUp that stopped half way, hence the checks for a document and a
    // processor before they are used.
    void TearDown() override {
        if (doc) {
            // Queued rendering is cancelled before the document closes, so less work is left to
            // run against a document that is going away.
            if (auto p = doc->imageProcessor()) p->cancelProcessingQueue();
            if (!doc->isClosed()) doc->close();
        }
        doc.reset();
        // Drains the work still queued while the filter double and the replaced hooks are in
        // place. Restoring them first would let late callbacks reach the real ones.
        ns::RunLoop::main().runUntilIdle();
        VXPSFilterLauncher::setSharedLauncher(previousLauncher);
        VXDocumentLoadingHooks::shared() = hooks;
        VXDocument::dropSharedWindowController();
        ns::Application::sharedApplication().resetForTesting();
        ns::setAlertPresenter(nullptr);
        auto& defaults = ns::UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(VXRecentPluginsInfoKey);
        defaults.removeObjectForKey(VXOtherPluginsInfoKey);
        unsetenv("XDG_DATA_DIRS");
        // Last, once the keys and the variable are gone, so the next test does not start from
        // these lists.
        VXPSPluginsHelper::resetLists();
    }
    // The round trip is over: the filter ran and no sheet is left (or an alert came).
    bool settle(size_t runs) {
        // The argument is the total number of runs since SetUp, not the number of new ones: a
        // second launch in the same test waits for 2.
        return ns::RunLoop::main().runUntil(
            [&] {
                // A run counts as ended by one of three outcomes: the layer count changed, an
                // alert was shown, or the filter was set to cancel, which leaves no other trace.
                // The alert list is not emptied between launches, so after a first alert that part
                // is already true.
                return filter->plugins.size() >= runs && !VXProgress::isProgressActive(windowController->window()) &&
                       (doc->imageProcessor()->layers().size() != layersBefore.size() || !alerts->shown.empty() ||
                        !filter->result);
            },
            std::chrono::seconds(120));
    }
    // The Plugins menu: eleven items before the four recent ones.
    std::shared_ptr<ns::Menu> pluginsMenu() {
        // Items 11 to 14 stand for entries 0 to 3 of the recent list; the first eleven only take
        // up room.
        auto menu = std::make_shared<ns::Menu>("Plugins");
        for (int i = 0; i < 11; ++i) menu->addItem(std::make_shared<ns::MenuItem>("item", "", ""));
        for (int i = 0; i < 4; ++i) {
            auto item = std::make_shared<ns::MenuItem>("recent", "launchPlugin:", "");
            item->setTag(VXMenuItemPluginRecent);
            menu->addItem(item);
        }
        // Must equal the number of items added before the recent ones, since the document
        // subtracts it to find the entry: item 13 gives 13 - 11 = 2.
        doc->setRecentPluginsFirstItemIndex(11);
        return menu;
    }

    // Declared first, so the scoped folders exist before the other members are built and are
    // removed after them.
    vxtest::ScopedUserFolders folders;
    QTemporaryDir dir;
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(300.0);
    // Has to follow the clock it is initialised from, as members are built in the order of their
    // declaration.
    ns::ScopedClock scopedClock{clock};
    std::shared_ptr<FilterDouble> filter = std::make_shared<FilterDouble>();
    std::shared_ptr<VXPSFilterLauncher> previousLauncher;
    std::shared_ptr<RecordingDocumentController> controller = std::make_shared<RecordingDocumentController>();
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::WindowController> windowController = std::make_shared<PlainWindowController>();
    VXDocumentLoadingHooks hooks;
    std::shared_ptr<VXDocument> doc;
    // Holds the layer objects themselves, so comparing with it later checks identity and order,
    // not just the count.
    std::vector<std::shared_ptr<VXIPLayer>> layersBefore;
    uint64_t levelBefore = 0;
};

}  // namespace

TEST_F(DocumentPlugins, ARecentFilterAddsItsResultAsOneUndoableLayerAboveTheActiveOne) {
    auto processor = doc->imageProcessor();
    // The position of the active layer is taken before the launch, because the new layer becomes
    // active and is expected at the next index up.
    const auto active = processor->activeLayer();
    const auto at = std::find(layersBefore.begin(), layersBefore.end(), active);
    ASSERT_NE(at, layersBefore.end());
    const size_t activeIndex = size_t(at - layersBefore.begin());

    auto menu = pluginsMenu();
    doc->launchPlugin(*menu->items()[13]);  // the third recent item
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(filter->plugins, std::vector<std::string>{"/p/C.plugin"});
    EXPECT_EQ(filter->images, std::vector<std::string>{"200x150@8"});  // the picture at 8 bits
    // The remembered menu choice is cleared at the end of the run, so it cannot be taken for the
    // next one.
    EXPECT_EQ(doc->selectedRecentPluginMenuIndex(), VXDocument::kNoPluginIndex);
    EXPECT_TRUE(alerts->shown.empty());

    const auto layers = processor->layers();
    ASSERT_EQ(layers.size(), layersBefore.size() + 1);
    // In range even when the active layer was the topmost one, since the list has just been shown
    // to be one longer.
    const auto added = layers[activeIndex + 1];
    // The entry is called "Film Grain..."; the dots that mark a dialog in a menu do not reach the
    // layer name or the undo text.
    EXPECT_EQ(added->name(), "Film Grain layer");
    EXPECT_EQ(processor->activeLayer(), added);
    EXPECT_EQ(added->textureScaleMode(), 1u);
    auto history = doc->historyManager();
    // Exactly one level: adding the layer and filling it must not become separate undo steps.
    EXPECT_EQ(history->currentLevelOfHistory(), levelBefore + 1);
    EXPECT_EQ(history->undoActionName(), std::optional<std::string>("New Image Layer: Film Grain layer"));
    // Neither history switch may stay on after the run, or it would affect the edits that follow.
    EXPECT_FALSE(history->disableHistoryRegistration());
    EXPECT_FALSE(history->temporaryHistoryMode());
    EXPECT_EQ(pluginFilesLeft(), 0u);
    // The recent list keeps its order.
    EXPECT_EQ(VXPSPluginsHelper::nameOf(VXPSPluginsHelper::recentPluginsInfo()[2]), "Film Grain...");

    // The list shrank meanwhile: the same item launches nothing.
    ns::UserDefaults::standardUserDefaults().setObject(VXRecentPluginsInfoKey,
                                                       ns::Value(ns::Array{record("/p/A.plugin", "A"), record("/p/B.plugin", "B")}));
    // Item 13 still maps to entry 2, but the list now has only entries 0 and 1.
    VXPSPluginsHelper::resetLists();
    doc->launchPlugin(*menu->items()[13]);
    // Gives a wrongly started run the chance to show itself before the count is checked.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(filter->plugins.size(), 1u);
}

TEST_F(DocumentPlugins, AnOtherFilterMovesToTheFrontOfTheRecentList) {
    auto other = std::make_shared<ns::Menu>("Other");
    for (const char* title : {"Open Plugin...", "-", "Blur", "Glow"}) {
        auto item = std::make_shared<ns::MenuItem>(title, "launchPlugin:", "");
        item->setTag(VXMenuItemPluginOther);
        other->addItem(item);
    }
    // Index 2 is the first item after the two head rows, and Blur is the first entry of the other
    // list.
    doc->launchPlugin(*other->items()[2]);
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(filter->plugins, std::vector<std::string>{"/o/Blur.plugin"});
    // Blur was not in the recent list before; the run puts it in front of A.
    EXPECT_EQ(VXPSPluginsHelper::nameOf(VXPSPluginsHelper::recentPluginsInfo().front()), "Blur");
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layersBefore.size() + 1);
    EXPECT_EQ(doc->imageProcessor()->activeLayer()->name(), "Blur layer");
}

TEST_F(DocumentPlugins, ATooSmallOrCancelledResultLeavesTheDocumentAndNoFile) {
    // Only the width is under the limit of 50; a height of 300 does not make up for it.
    filter->result = ns::Size{40, 300};
    auto menu = pluginsMenu();
    doc->launchPlugin(*menu->items()[11]);
    ASSERT_TRUE(settle(1));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Incorrect image size");
    EXPECT_EQ(alerts->shown[0].informativeText, "The minimum image size is 50x50 pixels.");
    // The same layer objects in the same order, so a layer that was added and removed again, or
    // swapped, is told from an untouched stack by more than its count.
    EXPECT_EQ(doc->imageProcessor()->layers(), layersBefore);
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore);
    EXPECT_FALSE(doc->historyManager()->disableHistoryRegistration());
    EXPECT_EQ(pluginFilesLeft(), 0u);

    // From here the double returns null without a reason, so no alert may follow. Item 12 is entry
    // 1, the filter B.
    filter->result.reset();
    doc->launchPlugin(*menu->items()[12]);
    ASSERT_TRUE(settle(2));
    // An alert raised late would still be queued when settle returns; this lets it appear before
    // the count is compared.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(filter->plugins.back(), "/p/B.plugin");
    EXPECT_EQ(alerts->shown.size(), 1u);  // nothing more shown
    EXPECT_EQ(doc->imageProcessor()->layers(), layersBefore);
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore);
    EXPECT_EQ(pluginFilesLeft(), 0u);
    EXPECT_FALSE(VXProgress::isProgressActive(windowController->window()));

    // A filter that fails (not one the user cancelled) says why; the document stays as it was.
    filter->result = ns::Size{120, 90};
    // The double tests the failure before it looks at the result, so the valid size set above is
    // not used and the text alone decides the outcome.
    filter->failure = "The filter failed with the error code -30100.";
    doc->launchPlugin(*menu->items()[12]);
    // The settle helper would not do here: the alert from the first launch is still in the list
    // and already satisfies it. Waiting for a second alert is exact.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return alerts->shown.size() > 1; }));
    EXPECT_EQ(alerts->shown[1].messageText, "The filter \"B\" could not be applied.");
    EXPECT_EQ(alerts->shown[1].informativeText, "The filter failed with the error code -30100.");
    EXPECT_EQ(doc->imageProcessor()->layers(), layersBefore);
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore);
    EXPECT_EQ(pluginFilesLeft(), 0u);
}

TEST_F(DocumentPlugins, AFileThatIsNoFilterOrAMissingSiblingLaunchesNothing) {
    auto panels = std::make_shared<apptest::ScriptedSavePanels>();
    // An empty folder with the right extension: it gets through the panel's file type but holds no
    // filter.
    panels->path = (folders.root() / "NotAFilter.plugin").string();
    fs::create_directories(panels->path);
    auto previous = ns::setSavePanelPresenter(panels);
    doc->launchPluginForMenuItem(VXMenuItemPluginOpenFile);
    ns::RunLoop::main().runUntilIdle();
    // Restored before the assertions, because a failing ASSERT leaves the test at once and would
    // keep the scripted panel installed for later tests.
    ns::setSavePanelPresenter(previous);
    ASSERT_EQ(panels->shown.size(), 1u);
    EXPECT_TRUE(panels->shown[0]->isOpenPanel);
    EXPECT_EQ(panels->shown[0]->allowedFileTypes, std::vector<std::string>{"plugin"});
    // The rejected folder was added to neither list: they keep the four and two entries from
    // SetUp.
    EXPECT_EQ(VXPSPluginsHelper::recentPluginsInfo().size(), 4u);
    EXPECT_EQ(VXPSPluginsHelper::otherPluginsInfo().size(), 2u);

    // A sibling product that is not installed: its own alert, no render.
    doc->launchPluginForMenuItem(VXMenuItemPluginVividor);
    ns::RunLoop::main().runUntilIdle();
    // The count covers the whole test, so it also shows that the rejected folder raised no alert
    // of its own.
    EXPECT_EQ(alerts->shown.size(), 1u);
    EXPECT_TRUE(filter->plugins.empty());
    EXPECT_EQ(doc->imageProcessor()->layers(), layersBefore);
}

namespace {
using DocumentOnTheEngine = DocumentPlugins;
}  // namespace

TEST_F(DocumentOnTheEngine, ASaveRendersItsThumbnailOnACopyAndWritesThePackage) {
    const fs::path resources = fs::path(VX_SOURCE_DIR) / "Resources";
    // Called without options, copy_file throws if the target exists, so these files must not be in
    // the scoped resources folder yet.
    fs::copy_file(resources / "Info.plist", folders.resources() / "Info.plist");
    fs::create_directories(folders.resources() / "DocumentBundleInfo");
    for (const char* name : {"Info.plist", "PkgInfo"})
        fs::copy_file(resources / "DocumentBundleInfo" / name, folders.resources() / "DocumentBundleInfo" / name);
    const fs::path package = folders.root() / "Saved.vxcor2";
    // Starts out holding an error, so the check below passes only if the callback really delivered
    // an empty one.
    std::optional<ns::Error> error{ns::Error{}};
    bool done = false;
    doc->saveToURL(ns::URL::fileURLWithPath(package.string()), VXDocument::kPackageType, ns::SaveAsOperation,
                   [&](std::optional<ns::Error> e) {
                       error = e;
                       done = true;
                   });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(120)));
    // The message is streamed only when the expectation fails, so the empty optional is not
    // dereferenced on success.
    EXPECT_FALSE(error) << error->message;
    ASSERT_TRUE(doc->quickLookThumbnail());
    EXPECT_EQ(doc->quickLookThumbnail()->size(), (ns::Size{200, 150}));
    // The processor that rendered the thumbnail is let go once the save has ended.
    EXPECT_FALSE(doc->quickLookThumbnailProcessor());
    EXPECT_TRUE(fs::exists(package / "Contents" / "Thumbnail"));
    EXPECT_TRUE(fs::is_directory(package / "Contents" / "History"));
    EXPECT_FALSE(VXProgress::isProgressActive(windowController->window()));
    // After a Save As the document belongs to the new package and no longer to the picture it was
    // loaded from.
    EXPECT_EQ(doc->fileURL()->path(), package.string());
}

#ifdef VX_TEST_FILTERS_DIR
// The real host on the tests' inverting filter bundle: listed by its PiPL name, run in process,
// its result one new layer and one undo step.
TEST_F(DocumentPlugins, TheInvertingFilterBundleRunsInProcess) {
    const std::string bundle = std::string(VX_TEST_FILTERS_DIR) + "/VXTestInvert.plugin";
    // The entry is built from the bundle itself: the file is called VXTestInvert, yet the name
    // found is "Invert Colors".
    const auto info = VXPSPluginsHelper::pluginInfoAtPath(bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(VXPSPluginsHelper::nameOf(*info), "Invert Colors");
    // The list is cut to this one entry, so item 11 is the only recent item with something behind
    // it.
    ns::UserDefaults::standardUserDefaults().setObject(VXRecentPluginsInfoKey, ns::Value(ns::Array{ns::Value(*info)}));
    VXPSPluginsHelper::resetLists();
    // Takes the double away so that the real host runs. TearDown still restores the launcher that
    // SetUp saved.
    VXPSFilterLauncher::setSharedLauncher(nullptr);
    auto menu = pluginsMenu();
    doc->launchPlugin(*menu->items()[11]);
    // The settle helper counts runs of the double, which is not called here and would stay at 0,
    // so the wait looks at the sheet, the layers and the alerts only.
    ASSERT_TRUE(ns::RunLoop::main().runUntil(
        [&] {
            return !VXProgress::isProgressActive(windowController->window()) &&
                   (doc->imageProcessor()->layers().size() != layersBefore.size() || !alerts->shown.empty());
        },
        std::chrono::seconds(120)));
    EXPECT_TRUE(alerts->shown.empty());
    const auto layers = doc->imageProcessor()->layers();
    ASSERT_EQ(layers.size(), layersBefore.size() + 1);
    const auto added = doc->imageProcessor()->activeLayer();
    EXPECT_EQ(added->name(), "Invert Colors layer");
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levelBefore + 1);
    EXPECT_EQ(pluginFilesLeft(), 0u);
}
#endif
