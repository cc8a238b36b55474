/*
 * Drives a document from its file URL to a loaded, cancelled or refused end and checks the mode,
 * the progress sheet, the notifications, the history and the alerts along the way. The fixture
 * starts an application, puts recorders in place of the process-wide loading hooks and notes the
 * load notifications of its current document. A typical test opens a file, looks at the state
 * while the processor's answer is pending, then calls finish and runs the main loop so that the
 * rest of the load takes place. Delays are tested by moving the fixture's clock, not by waiting.
 */
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugWindowController.h"
#include "Classes/Application/UserStories/VXDevelopSettingsManager.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXProgressWindow.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXOnboardingViewControllerProtocol.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Document/DocumentAppFixture.h"
#include "Document/DocumentFakes.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// A window controller over a plain window, so that each test has a window of its own.
class DocumentLoading : public DocumentAppFixture {
protected:
    DocumentLoading() : DocumentAppFixture(200.0) {}
    void SetUp() override {
        ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
        // A returning user: the image loads without waiting for the tour.
        VXOnboardingViewController::setOnboardingAlreadyShown();
        startApplication(controller, alerts);
        // Copied before the replacements below so that TearDown can put the shared hooks back. The
        // lambdas capture this, so they must not stay installed once the test object is gone.
        hooks = VXDocumentLoadingHooks::shared();
        auto& h = VXDocumentLoadingHooks::shared();
        h.checkHostPlugins = [this](QWidget*) { ++pluginChecks; };
        h.resetActiveLayerToDefaultWorkspace = [this](const std::shared_ptr<VXImageProcessorProtocol>&) { ++workspaceResets; };
        h.openImageEvent = [this](bool raw) { events.push_back(raw ? "open RAW" : "open non-RAW"); };
        h.startEditingEvent = [this] { events.push_back("start editing"); };
        // Names no sender and filters in the block instead: there is no document yet, and several
        // tests replace theirs in a loop, so the sender is compared with whichever document is
        // current when the notification arrives.
        heard = ns::NotificationCenter::defaultCenter().addObserver({}, nullptr, [this](const ns::Notification& n) {
            if (doc && n.object == vxIdentity(doc.get()) && n.name.find("Load") != std::string::npos)
                posted.push_back(n.name);
        });
    }
    // The order matters. The observer goes first so that closing adds nothing to posted, then the
    // document is closed and released, and the loop runs what it left queued while the test's
    // recorders are still installed. After that the saved hooks return.
    void TearDown() override {
        heard.remove();
        if (doc && !doc->isClosed()) doc->close();
        doc.reset();
        ns::RunLoop::main().runUntilIdle();
        VXDocumentLoadingHooks::shared() = hooks;
        resetApplication();
    }
    // Makes a file of one byte in the test's own folder. It is no real picture: the size a test
    // needs is set on the fake processor's canvas.
    std::string file(const std::string& name) {
        const fs::path p = folders.root() / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    // A document for the file, shown in a window, loading (the processor's answer pending).
    void open(const std::string& path, VXMode startMode = 0) {
        doc = std::make_shared<VXDocument>();
        controller->addDocument(doc);
        // The URL and the start mode are in place before the window controller is added, so that
        // the load finds both.
        doc->setURL(ns::URL::fileURLWithPath(path));
        // Zero leaves the document in the mode it starts with; a value such as 2 puts it in the
        // hand mode beforehand.
        if (startMode) doc->appState()->forceTransit(startMode);
        doc->addWindowController(windowController);
        run();
    }
    void run(double seconds = 0) {
        // The clock moves first, so timers that fall due fire in the same call. Without seconds,
        // the loop runs only what is ready now. Steps add up: run(0.09) followed by run(0.01)
        // reaches 0.1 s.
        if (seconds > 0) clock->advance(seconds);
        ns::RunLoop::main().runUntilIdle();
    }
    // The locked pointer is a temporary, so the reference holds only while something else,
    // normally the document, owns the processor. Use it after a load has made one.
    FakeProcessor& processor() { return *FakeProcessor::last.lock(); }
    // The cast gives null for a history manager of another class, so this does not suit a test
    // that binds the engine's own history.
    FakeHistory& history() { return *std::dynamic_pointer_cast<FakeHistory>(doc->ownHistoryManager()); }
    QWidget* window() { return windowController->window(); }
    // The placeholder for a missing sheet lets a failed comparison tell no sheet from a wrong
    // title, and avoids reading a title through null.
    std::string sheetTitle() {
        auto* sheet = VXProgress::progressWindowForWindow(window());
        return sheet ? sheet->titleTextField()->text().toStdString() : std::string("(no sheet)");
    }

    VXDocumentLoadingHooks hooks;
    std::shared_ptr<VXDocument> doc;
    // Both lists grow in order of arrival and open does not empty them, so a test with several
    // rounds clears the ones it compares.
    std::vector<std::string> posted, events;
    int pluginChecks = 0, workspaceResets = 0;
    ns::Observation heard;
};

}  // namespace

TEST_F(DocumentLoading, LoadsInsideTheTransitionToHand) {
    const std::string path = file("photo.jpg");
    open(path);
    auto state = doc->appState();
    EXPECT_EQ(state->currentMode(), VXModeTransit);  // held while the image loads
    EXPECT_TRUE(VXProgress::isProgressActive(window()));
    EXPECT_EQ(sheetTitle(), "Loading...");
    ASSERT_EQ(processor().loads.size(), 1u);
    EXPECT_EQ(processor().loads[0], std::vector<ns::URL>{ns::URL::fileURLWithPath(path)});
    // Registration is off from the start of the load until its end, so that what the load does to
    // the layers does not become steps in the history. The same flag is checked again after the
    // load.
    EXPECT_TRUE(history().disableHistoryRegistration());
    EXPECT_EQ(history().bookmarks, std::vector<std::string>{path});
    EXPECT_EQ(processor().history, doc->ownHistoryManager());

    // Emptied so that the name check further down passes only if the load itself names the layer
    // after the file.
    processor().initial->setName("");
    processor().canvas = {50, 50};  // the smallest picture taken
    processor().finish();
    run();
    EXPECT_TRUE(doc->documentLoaded());
    EXPECT_EQ(state->currentMode(), 2u);
    EXPECT_FALSE(VXProgress::isProgressActive(window()));
    EXPECT_EQ(posted, (std::vector<std::string>{VXDocumentNotification::loadStarted(), kVXDocumentDidLoad}));
    EXPECT_EQ(events, (std::vector<std::string>{"open non-RAW", "start editing"}));
    EXPECT_EQ(state->workingProcessor(), doc->imageProcessor());
    EXPECT_FALSE(history().disableHistoryRegistration());
    EXPECT_EQ(history().restores, 0);
    EXPECT_EQ(workspaceResets, 1);  // no history to apply: the default workspace
    EXPECT_EQ(processor().initial->name(), "photo.jpg");
    EXPECT_EQ(processor().first->name(), "photo.jpg");
    // No tool was opened during this load, so no layer is put into editing;
    // HistoryToApplyIsRestoredInsteadOfTheWorkspace covers the other case.
    EXPECT_TRUE(processor().editedLayers.empty());
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_EQ(pluginChecks, 0);
    run(0.4);  // the host plug-in check, once no sheet covers the window
    EXPECT_EQ(pluginChecks, 1);

    // Again on a loaded document: the history only.
    doc->loadDocument();
    // The count stays at one: the second call restores the history without asking the processor
    // for the picture again.
    EXPECT_EQ(processor().loads.size(), 1u);
    EXPECT_EQ(history().restores, 1);
}

// Each case runs a whole load that ends in one alert. Two pictures have one side of 49, one short
// of the minimum, with the other side ample, so width and height are each checked on their own.
// The other two give no image, and outOfMemory selects between their messages. A refusal posts
// loadStarted and then neither a loaded nor a cancelled notification.
TEST_F(DocumentLoading, RefusesWhatItCannotUseThenClosesAndOffersTheOpenPanel) {
    struct Case {
        const char* name;
        ns::Size canvas;
        bool image;
        const char* message;
        const char* informative;
        bool outOfMemory = false;
    };
    const Case cases[] = {
        {"narrow.jpg", {49, 1000}, true, "Incorrect image size", "The minimum image size is 50x50 pixels."},
        {"low.jpg", {1000, 49}, true, "Incorrect image size", "The minimum image size is 50x50 pixels."},
        {"broken.jpg", {0, 0}, false, "The file \"broken.jpg\" could not be opened.",
         "It may be damaged or use a file format that CorvaneHDR doesn’t recognize."},
        {"huge.jpg", {0, 0}, false, "Not enough memory to open \"huge.jpg\".",
         "Close other applications, or use fewer or smaller photos, and try again.", true},
    };
    fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Info.plist", folders.resources() / "Info.plist");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller, the alerts and the lists live through the whole loop, so each case
        // starts by emptying them; the check for exactly one alert depends on it.
        posted.clear();
        alerts->shown.clear();
        controller->openPanels = 0;
        open(file(c.name));
        processor().canvas = c.canvas;
        processor().outOfMemory = c.outOfMemory;
        processor().finish(c.image);
        // An assertion that stops the test, because the checks below index the first alert.
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].messageText, c.message);
        EXPECT_EQ(alerts->shown[0].informativeText, c.informative);
        EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(doc->isClosed());
        EXPECT_TRUE(controller->documents().empty());
        EXPECT_FALSE(VXProgress::isProgressActive(window()));
        EXPECT_EQ(posted, std::vector<std::string>{VXDocumentNotification::loadStarted()});
        // The open panel comes 0.1 s after the refusal: none at 0.09 s, and exactly one when the
        // next step completes the tenth.
        run(0.09);
        EXPECT_EQ(controller->openPanels, 0);
        run(0.01);
        EXPECT_EQ(controller->openPanels, 1);
    }
}

TEST_F(DocumentLoading, InPluginModeARefusalCancelsTheHostsEdit) {
    // A value that differs from the status expected later, so an uncalled handler can be told from
    // one called with 1.
    int quitStatus = -1;
    auto& plugin = VXSPluginModeManager::sharedManager();
    const std::string path = file("host.jpg");
    plugin.readArguments({path, "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    plugin.setQuitHandler([&](int status) { quitStatus = status; });
    open(path);
    // One pixel too narrow, so this is refused as it would be without a host; what differs is what
    // follows.
    processor().canvas = {49, 1000};
    processor().finish();
    // Whatever ends the process from here on (the last window closing) ends it as cancelled.
    EXPECT_EQ(ns::Application::sharedApplication().exitStatus(), 1);
    // The exit status is already set, but the quit handler runs 0.1 s later. That is the delay
    // after which the open panel appears without a host; here the panel stays away.
    EXPECT_EQ(quitStatus, -1);
    run(0.1);
    EXPECT_EQ(quitStatus, 1);
    EXPECT_EQ(controller->openPanels, 0);
}

// Two ways for an answer to come to nothing: the document has another processor by then, or the
// one asked has become invalid. Unlike a refusal, both post loadCancelled, show no alert and leave
// the document open.
TEST_F(DocumentLoading, AReplacedOrInvalidProcessorOnlyCancels) {
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        posted.clear();
        open(file("a.jpg"));
        // Held weakly so that the test does not keep the processor alive itself. That it can still
        // be locked after the replacement shows that something besides the document holds it until
        // it has answered.
        std::weak_ptr<FakeProcessor> asked = FakeProcessor::last;
        if (replace)
            doc->setImageProcessor(std::make_shared<FakeProcessor>());  // the document lets go of the one asked
        else
            asked.lock()->invalid = true;
        ASSERT_TRUE(asked.lock());  // still answers
        asked.lock()->finish();
        run();
        EXPECT_EQ(posted, (std::vector<std::string>{VXDocumentNotification::loadStarted(),
                                                    VXDocumentNotification::loadCancelled()}));
        EXPECT_TRUE(alerts->shown.empty());
        EXPECT_EQ(history().restores, 0);
        EXPECT_EQ(workspaceResets, 0);
        EXPECT_FALSE(doc->isClosed());
        // The transition and the sheet are given back all the same.
        EXPECT_EQ(doc->appState()->currentMode(), 2u);
        EXPECT_FALSE(VXProgress::isProgressActive(window()));
        // The next round puts a new document in doc, and TearDown closes just the one that is
        // current at the end, so each round closes its own.
        doc->close();
    }
}

TEST_F(DocumentLoading, WithoutAProcessorTheLoadEndsAsCancelled) {
    // A product document whose processor interface nobody makes.
    struct Unprocessed : VXDocument {
        // No class is bound to this name, so the document ends up with a null processor.
        VXProtocol imageProcessorConcreteProtocol() const override { return "VXNoSuchImageProcessorProtocol"; }
    };
    // The steps of open are spelled out because open makes a plain VXDocument.
    doc = std::make_shared<Unprocessed>();
    controller->addDocument(doc);
    doc->setURL(ns::URL::fileURLWithPath(file("a.jpg")));
    // Captured to keep messages about the absent class out of the test output; the text is dropped
    // unchecked.
    testing::internal::CaptureStderr();
    doc->addWindowController(windowController);
    run();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(doc->imageProcessor());
    EXPECT_EQ(posted, (std::vector<std::string>{VXDocumentNotification::loadStarted(),
                                                VXDocumentNotification::loadCancelled()}));
    EXPECT_EQ(doc->appState()->currentMode(), 2u);
    EXPECT_FALSE(VXProgress::isProgressActive(window()));
}

// Asks urlsToLoad directly, with no window and no load, before and after the original disappears.
TEST_F(DocumentLoading, AMissingOriginalLoadsFromItsCachedCopy) {
    const std::string path = file("moved.jpg");
    doc = std::make_shared<VXDocument>();
    doc->setURL(ns::URL::fileURLWithPath(path));
    // The cached copy exists from the start, so the first check shows that the original is
    // preferred as long as it is there, and the second that removing it is enough to switch.
    history().cachedPath = file("cached.jpg");
    EXPECT_EQ(doc->urlsToLoad(), std::vector<ns::URL>{ns::URL::fileURLWithPath(path)});
    fs::remove(path);
    EXPECT_EQ(doc->urlsToLoad(), std::vector<ns::URL>{ns::URL::fileURLWithPath(*history().cachedPath)});
}

TEST_F(DocumentLoading, ALongRawLoadIsRetitledUnlessItIsAReopenedPackage) {
    // The type of the file tells a raw file, so this needs a real one.
    const fs::path raw = vxtest::testDataFile("raw-real/nikon-d1.nef");
    if (raw.empty() || !fs::exists(raw)) GTEST_SKIP() << "no test data";
    for (const bool package : {false, true}) {
        SCOPED_TRACE(package);
        events.clear();
        doc = std::make_shared<VXDocument>();
        controller->addDocument(doc);
        // A reopened package has two URLs, the package as the file URL and the picture as the
        // image URL. With the first one set, the sheet keeps its title however long the load takes
        // here.
        if (package) doc->setFileURL(ns::URL::fileURLWithPath(file("edit.vxcor2")));
        doc->setURL(ns::URL::fileURLWithPath(raw.string()));
        doc->addWindowController(windowController);
        // Lets the load begin before the clock moves, so that the seconds below count from its
        // start.
        run();
        // The new title falls between 9.9 s, where the old one still stands, and 9.9 + 0.2 = 10.1
        // s.
        run(9.9);
        EXPECT_EQ(sheetTitle(), "Loading...");
        run(0.2);
        EXPECT_EQ(sheetTitle(), package ? "Loading..." : "RAW Processing...");
        EXPECT_EQ(events, std::vector<std::string>{"open RAW"});
        processor().finish();
        run(20);
        EXPECT_FALSE(VXProgress::isProgressActive(window()));
        doc->close();
    }
}

TEST_F(DocumentLoading, AFullScreenLoadWithinTwoSecondsShowsNoSheet) {
    // Must come before the document is opened: the load then delays its sheet instead of showing
    // it at once.
    window()->showFullScreen();
    open(file("quick.jpg"));
    EXPECT_FALSE(VXProgress::isProgressActive(window()));
    run(1.9);
    processor().finish();
    // At 1.9 + 10 s the two-second mark is long past. Had the end of the load left the delayed
    // sheet pending, it would appear now with no load left to take it down.
    run(10);  // the delayed sheet does not come any more
    EXPECT_FALSE(VXProgress::isProgressActive(window()));
    EXPECT_TRUE(doc->documentLoaded());
    EXPECT_EQ(events.front(), "open non-RAW");
}

TEST_F(DocumentLoading, ASlowFullScreenLoadShowsItsSheetAfterTwoSeconds) {
    window()->showFullScreen();
    open(file("slow.jpg"));
    run(1.9);
    EXPECT_FALSE(VXProgress::isProgressActive(window()));
    // 1.9 + 0.2 = 2.1 s, just past the delay, with the processor still unanswered.
    run(0.2);
    EXPECT_TRUE(VXProgress::isProgressActive(window()));
    processor().finish();
    run();
    EXPECT_FALSE(VXProgress::isProgressActive(window()));
}

TEST_F(DocumentLoading, ALoadIsReportedAndRefilesTheGenericEvents) {
    // The application's own analytics configuration, read once per process.
    fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "AnalyticsProperties.plist",
                  folders.resources() / "AnalyticsProperties.plist");
    // The configuration is kept after its first read, so if an earlier test in this process read
    // it without the file, copying the file now changes nothing and the test is skipped.
    if (VXTrackUserAction::configuration().empty()) GTEST_SKIP() << "the configuration was read before this test";
    auto& h = VXDocumentLoadingHooks::shared();
    // SetUp put recorders in these two hooks; the defaults are needed here for the events to reach
    // the analytics.
    h.openImageEvent = VXDocumentLoadingHooks::defaults().openImageEvent;
    h.startEditingEvent = VXDocumentLoadingHooks::defaults().startEditingEvent;
    // The list is shared by the process, and the comparison below is with the whole of it.
    VXAnalytics::tracked().clear();
    open(file("reported.jpg"));
    processor().finish();
    run();
    EXPECT_EQ(VXAnalytics::tracked().lines(),
              (std::vector<std::string>{"Open Image|Generic|Files|Open Image|non-RAW",
                                        "Edit IS_Global_Start Editing|Edit IS|Global|Start Editing|"}));
    // Fired by hand once editing has started, the generic event comes out under Edit IS and
    // Topbar-Menu, while the load's own open event came out under Generic and Files.
    VXTrackUserAction::fire(VXGenericAction::openImageInRAWUndefined());
    EXPECT_EQ(VXAnalytics::tracked().lines().back(), "Open Image|Edit IS|Topbar-Menu|Open Image|");
}

TEST_F(DocumentLoading, HistoryToApplyIsRestoredInsteadOfTheWorkspace) {
    open(file("reopened.jpg"), 2);  // in the hand mode the load needs no transition
    EXPECT_EQ(processor().loads.size(), 1u);
    doc->appState()->transitStartWithRelease(VXModeCrop);  // the crop tool opens meanwhile: its layer is edited
    EXPECT_EQ(doc->appState()->currentMode(), 7u);
    // A level above zero means that there is history to apply: the load restores it once and
    // leaves the workspace hook alone. With no level set, as in the first test, it is the other
    // way round.
    history().setLevelOfHistoryNeededToApply(3);
    processor().finish();
    run();
    EXPECT_EQ(history().restores, 1);
    EXPECT_EQ(workspaceResets, 0);
    // The tool opened while the load was pending, so the end of the load puts the first layer into
    // editing.
    EXPECT_EQ(processor().editedLayers, std::vector<std::shared_ptr<VXIPLayer>>{processor().first});
}

// The owner decides whether the preset is looked up at all, and the lookup decides whether it is
// installed: a known preset gives one lookup and one install, an unknown one a lookup alone, and
// the other host neither.
TEST_F(DocumentLoading, TheLightroomHostsPresetGoesToTheInstaller) {
    struct Case {
        int64_t owner;
        const char* uuid;
        std::vector<std::string> lookups;
        int installs;
    };
    const Case cases[] = {{VXSPluginModeManager::Lightroom, "found", {"found"}, 1},
                          {VXSPluginModeManager::Lightroom, "missing", {"missing"}, 0},
                          {VXSPluginModeManager::Photoshop, "found", {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        const std::string preset = (folders.root() / "preset.vkp").string();
        // The host passes the path of a property list, not the preset itself; the uuid inside is
        // what the load looks up.
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
            ns::Value(ns::Dictionary{{"uuid", c.uuid}, {kVXPresetIdentifierKey, "Warm.vrp"}}), preset, true));
        const std::string image = file("host.jpg");
        VXSPluginModeManager::sharedManager().readArguments(
            {image, "-VXPresetPath", preset,
             c.owner == VXSPluginModeManager::Lightroom ? "-VXLightroomPluginOwner" : "-VXPhotoshopPluginOwner",
             "-VXPluginMode"});
        std::vector<std::string> lookups;
        int installs = 0;
        auto& h = VXDocumentLoadingHooks::shared();
        // Set anew in each round because the lambdas refer to that round's local lookups and
        // installs.
        h.findPreset = [&](const std::string& uuid) {
            lookups.push_back(uuid);
            return uuid == "found" ? std::make_shared<VXPreset>() : nullptr;
        };
        h.installPresetLayers = [&](const std::shared_ptr<VXPreset>& p, const std::shared_ptr<VXImageProcessorProtocol>& proc) {
            ++installs;
            EXPECT_TRUE(p);
            EXPECT_EQ(proc, doc->imageProcessor());
            // The flag is true just around the install, so it has to be checked from inside the
            // hook; after the load it is false again.
            EXPECT_TRUE(doc->appState()->needValidatePresetGroup);
        };
        open(image);
        processor().finish();
        // One second is well past the 0.4 s by which a load without a host has made its plug-in
        // check, so a count of zero means that the check was left out, not that it is still to
        // come.
        run(1);
        EXPECT_EQ(lookups, c.lookups);
        EXPECT_EQ(installs, c.installs);
        EXPECT_FALSE(doc->appState()->needValidatePresetGroup);
        EXPECT_TRUE(doc->documentLoaded());
        EXPECT_EQ(pluginChecks, 0);  // no host plug-in check in plug-in mode
        doc->close();
    }
}

TEST_F(DocumentLoading, AnOnboardingLevelAppliesTheImageEnhancer) {
    std::vector<std::string> installed, groups;
    auto& h = VXDocumentLoadingHooks::shared();
    h.loadPresetsFromGroup = [&](const std::string& group) {
        groups.push_back(group);
        auto other = std::make_shared<VXPreset>();
        // The wanted preset is second in the group, so a load that simply took the first one would
        // fail the test.
        other->setIdentifier("Soft.vrp");
        auto enhancer = std::make_shared<VXPreset>();
        enhancer->setIdentifier("Image Enhancer.vrp");
        return std::optional<VXDocumentLoadingHooks::Presets>({other, enhancer});
    };
    h.installPresetLayers = [&](const std::shared_ptr<VXPreset>& p, const std::shared_ptr<VXImageProcessorProtocol>&) {
        // No name is set on these presets: it follows from the identifier without its extension,
        // "Image Enhancer.vrp" giving "Image Enhancer".
        installed.push_back(p->name());
    };
    doc = std::make_shared<VXDocument>();
    controller->addDocument(doc);
    doc->setURL(ns::URL::fileURLWithPath(file("first.jpg")));
    // The level must be set before the window controller is added, which is why open is not used
    // here.
    doc->appState()->setUserLevel(1);
    doc->addWindowController(windowController);
    run();
    // The active layer reaches the document's history through its processor, as the engine's do.
    const auto fake = FakeProcessor::last.lock();
    ASSERT_TRUE(fake && fake->history);
    // The two-argument constructor makes a pointer to the fake as a parent layer that shares
    // ownership with the fake itself.
    fake->first->setParent(std::shared_ptr<VXParentLayerProtocol>(fake, fake.get()));
    processor().finish();
    run();
    EXPECT_EQ(groups, std::vector<std::string>{"Basic"});
    EXPECT_EQ(installed, std::vector<std::string>{"Image Enhancer"});
    // The install records its own step; the document leaves the history recording.
    const auto history = fake->first->historyManager();
    ASSERT_TRUE(history);
    EXPECT_FALSE(history->disableHistoryRegistration());
}

TEST_F(DocumentLoading, AJpegLoadsEndToEndThroughTheFrameworksProcessor) {
    const fs::path jpeg = vxtest::testDataFile("brackets-realestate-groups/6.jpg");
    if (jpeg.empty() || !fs::exists(jpeg)) GTEST_SKIP() << "no test data";
    // The engine's own processor and history, as the injector makes them for the application.
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    VXBaseInjectorService::bindImplementationClass("VXHistoryManagerProtocol", "");
    // The counter from SetUp would leave the engine's layers untouched, so the real reset goes
    // back in.
    VXDocumentLoadingHooks::shared().resetActiveLayerToDefaultWorkspace =
        VXDocumentLoadingHooks::defaults().resetActiveLayerToDefaultWorkspace;
    doc = std::make_shared<VXDocument>();
    controller->addDocument(doc);
    doc->setURL(ns::URL::fileURLWithPath(jpeg.string()));
    doc->addWindowController(windowController);
    // This load takes real time, so the loop runs for up to 120 s instead of the clock being
    // advanced. A refusal closes the document, so it also ends the wait and then fails the check
    // for documentLoaded.
    const bool settled = ns::RunLoop::main().runUntil(
        [&] { return doc->documentLoaded() || doc->isClosed(); }, std::chrono::seconds(120));
    ASSERT_TRUE(settled);
    EXPECT_TRUE(doc->documentLoaded());
    EXPECT_TRUE(alerts->shown.empty());
    // Hides the fixture's processor(), which reaches for the fake and has no use here.
    auto processor = doc->imageProcessor();
    ASSERT_TRUE(std::dynamic_pointer_cast<VXVexaProcessor>(processor));
    EXPECT_GE(processor->canvasSize().width, 50);
    EXPECT_EQ(doc->appState()->currentMode(), 2u);
    EXPECT_EQ(posted.back(), kVXDocumentDidLoad);
    ASSERT_TRUE(processor->initialLayer());
    EXPECT_EQ(processor->historyManager(), doc->historyManager());
    EXPECT_FALSE(doc->historyManager()->disableHistoryRegistration());
    // Drops work still queued in the engine before the fixture is taken down.
    processor->cancelProcessingQueue();
}

namespace {
// An onboarding that is still due and does nothing when started, so a load that waits for it stays
// waiting until the test moves on.
struct PendingOnboarding : VXOnboardingViewControllerProtocol {
    bool onboardingAlreadyShown() const override { return false; }
    void startTransitFromOnboarding() override {}
};
}  // namespace

TEST_F(DocumentLoading, ADueOnboardingWaitsExceptForAHost) {
    VXClassRegistry::registerClass("PendingOnboarding", [] { return std::make_shared<PendingOnboarding>(); });
    VXBaseInjectorService::bindImplementationClass("VXOnboardingViewControllerProtocol", "PendingOnboarding");
    const std::string path = file("first.jpg");
    open(path);
    EXPECT_TRUE(posted.empty());  // the onboarding calls loadModel when it ends
    doc->close();

    // The same onboarding is still due, but with a host's arguments the load starts without it.
    VXSPluginModeManager::sharedManager().readArguments({path, "-VXLightroomPluginOwner", "-VXPluginMode"});
    open(path);
    EXPECT_EQ(posted, std::vector<std::string>{VXDocumentNotification::loadStarted()});
    // Undone in reverse order, so that no binding is left naming an unregistered class. Both
    // tables are shared by the process and would affect later tests.
    VXBaseInjectorService::bindImplementationClass("VXOnboardingViewControllerProtocol", "");
    VXClassRegistry::unregisterClass("PendingOnboarding");
}

TEST_F(DocumentLoading, AFileGivenDuringTheOnboardingCompletesIt) {
    doc = std::make_shared<VXDocument>();
    auto state = doc->appState();
    // Forced before the URL is set, since setURL is the call that completes the onboarding.
    state->forceTransit(VXModeOnboarding);
    std::vector<std::string> types;
    // Listens to this document's state alone; the type given to setURL comes back as typeName in
    // the user info.
    ns::Observation o = ns::NotificationCenter::defaultCenter().addObserver(
        kVXOnboardingAutoCompleteNotification, vxIdentity(state.get()),
        [&](const ns::Notification& n) { types.push_back(ns::find(n.userInfo, "typeName")->stringValue()); });
    doc->setURL(ns::URL::fileURLWithPath(file("tour.jpg")), std::string("ImageType"));
    EXPECT_EQ(types, std::vector<std::string>{"ImageType"});
    EXPECT_EQ(doc->originalImageName(), "tour.jpg");
    EXPECT_TRUE(posted.empty());
}

TEST_F(DocumentLoading, TheDeveloperSettingsOpenTheDebugWindowOnTheLoadedDocument) {
    auto& settings = VXDevelopSettingsManager::sharedInstance();
    // Reset before the file is written so that the settings are read from it, and again at the end
    // so that ShowDebugWindow does not carry over into later tests.
    settings.resetForTesting();
    const fs::path json = fs::path(VXAssistant::vxAppContainerPath()) / "settings.json";
    fs::create_directories(json.parent_path());
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // document opens.
    std::ofstream(json) << "{\"ShowDebugWindow\": true}";
    open(file("photo.jpg"));
    EXPECT_NE(VXVelDebugWindowController::sharedInstance().mainModel(), doc);  // not before the load ends
    processor().finish();
    run();
    ASSERT_TRUE(doc->documentLoaded());
    EXPECT_EQ(VXVelDebugWindowController::sharedInstance().mainModel(), doc);
    // The controller is shared and its window outlives the test, so it is hidden by hand.
    VXVelDebugWindowController::sharedInstance().window()->hide();
    settings.resetForTesting();
}
