/*
 * Runs the application's start and quit paths inside the test process, from VXApplicationMain or
 * from a document controller launched by the fixture. Engine startup goes through a table of
 * replaceable functions; the fixture swaps most of them for recorders, so a test can compare which
 * steps ran and in what order. Reports land in sinks, files in scoped folders and alerts in
 * scripted presenters. The plugin manager, engine table and application object are shared by the
 * whole process, so arguments must be read before launch and state restored afterwards.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Application/UserStories/VXDevelopSettingsManager.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Platform/AppKit/RunningApplication.h"
#include "Platform/AppKit/SoftwareUpdater.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXAnalytics.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXPushNotification.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/VXServices/VXStatistics.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

// Adds nothing to its two bases, which is enough where the controller merely counts open
// documents.
struct Document : ns::Document, VXMainModelProtocol {};

// Fresh folders, the application's resources, empty report sinks and a recorded engine.
struct Startup : ::testing::Test {
    // Declared first and so destroyed last, which keeps the folders in place while the other
    // members go away.
    vxtest::ScopedUserFolders folders;
    std::vector<std::string> engineCalls;
    // Copied when the fixture is constructed, before SetUp replaces the shared functions, so it
    // holds the state to return to.
    VXEngineStartup savedEngine = VXEngineStartup::shared();

    void SetUp() override {
        for (const char* f : {"Info.plist", "UserDefaults.plist", "AnalyticsProperties.plist"})
            fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / f, folders.resources() / f);
        VXStatistics::sink().clear();
        VXAnalytics::sink().clear();
        ns::Application::sharedApplication().resetForTesting();
        // A reference, so the assignments below change the shared table itself. The recorders
        // capture the fixture and must not outlive it.
        auto& e = VXEngineStartup::shared();
        e.loadProcessorConfiguration = [this](const std::string&) { engineCalls.push_back("config"); return true; };
        e.configureContainer = [this](const std::string& id) { engineCalls.push_back("container " + id); };
        e.initLibrary = [this](const std::string&) { engineCalls.push_back("library"); };
        // Writes a stub file, so that a test can look for the file without a real preset list
        // being produced. It reports success even if the stream could not be opened.
        e.storePresetsInfo = [this](const std::string& path) {
            engineCalls.push_back("presets");
            std::ofstream(path) << "<plist/>";
            return true;
        };
        // Stays real, because the history tests look at what is left on disk.
        e.clearHistory = VXEngineStartup::defaults().clearHistory;
    }
    // The window controller is dropped before the application is reset. Restoring the engine
    // removes the lambdas that point into this fixture, and reading an empty argument list keeps
    // one test's plugin flags from reaching the next.
    void TearDown() override {
        VXDocument::dropSharedWindowController();
        ns::Application::sharedApplication().resetForTesting();
        ns::setAlertPresenter(nullptr);
        VXEngineStartup::shared() = savedEngine;
        VXSPluginModeManager::sharedManager().readArguments({});
    }
    // The content is a single letter, not an image: the tests using it care about paths and launch
    // mode, not decoding. Reusing a name overwrites the file.
    std::string file(const std::string& name) {
        const auto p = folders.root() / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    // The order matters: arguments are read first because launching depends on plugin mode, and
    // the menu item is handed over before finishLaunching(), which decides its fate. The system's
    // own file list is left empty here.
    std::shared_ptr<VXCorDocumentController> launch(const std::vector<std::string>& args,
                                                    const std::shared_ptr<ns::MenuItem>& updates = nullptr) {
        VXSPluginModeManager::sharedManager().readArguments(args);
        auto c = std::make_shared<VXCorDocumentController>();
        if (updates) c->setCheckForUpdatesMenuItem(updates);
        ns::Application::sharedApplication().setDelegate(c);
        ns::Application::sharedApplication().finishLaunching({});
        return c;
    }
    fs::path history() const { return fs::path(VXAssistant::vxAppContainerPath()) / "History"; }
    // Creates a nested folder with one file, so that removing the history has to be recursive.
    void makeHistory() {
        fs::create_directories(history() / "doc");
        std::ofstream(history() / "doc" / "1.state") << "x";
    }
};

// Pumps Qt's events until the condition holds, for at most 60 seconds. The limit uses the real
// steady clock, so it still works while a test has frozen the application's clock. A condition
// that already holds returns true without processing an event.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The extension's identifier has one more component, ".photoextension". It has to be dropped so
// that both processes arrive at the same container.
TEST_F(Startup, ContainerIdentifierIsTheSameForTheExtension) {
    const std::string id = VXServiceUtils::containerIdentifier() + ".com.quarnel.corvanehdr";
    EXPECT_EQ(VXApplicationContainerIdentifier("com.quarnel.corvanehdr"), id);
    EXPECT_EQ(VXApplicationContainerIdentifier("com.quarnel.corvanehdr.photoextension"), id);
}

TEST_F(Startup, TheEngineCallsAreTheFrameworks) {
    // Taken from defaults(), since SetUp has put recorders into the shared table.
    const VXEngineStartup engine = VXEngineStartup::defaults();
    // The capture keeps messages about the missing file out of the test log; its text is
    // discarded.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(engine.loadProcessorConfiguration((fs::path(VX_SOURCE_DIR) / "Resources" / "VXVexaConfig.json").string()));
    EXPECT_FALSE(engine.loadProcessorConfiguration((folders.root() / "missing.json").string()));
    testing::internal::GetCapturedStderr();
    const fs::path list = folders.root() / "presets-info.plist";
    EXPECT_TRUE(engine.storePresetsInfo(list.string()));
    EXPECT_TRUE(fs::exists(list));
}

// The exact list of engine calls carries the proof: config, container, presets, and no "library"
// entry. The request is served before any window or delegate exists.
TEST_F(Startup, PresetListRequestWritesTheFileAndEndsWithoutInterfaceOrLibrary) {
    const std::string list = (folders.root() / "presets.plist").string();
    std::string a0 = "CorvaneHDR", a1 = "-VXExportPresets", a2 = list;
    // The strings stay alive and writable for the whole call, as a main function may expect. The
    // closing null pointer is not part of the count of 3.
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    EXPECT_EQ(VXApplicationMain(3, argv), 0);
    EXPECT_TRUE(fs::exists(list));
    EXPECT_EQ(engineCalls, (std::vector<std::string>{"config", "container " + VXApplicationContainerIdentifier("com.quarnel.corvanehdr"), "presets"}));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_FALSE(ns::Application::sharedApplication().delegate());
}

TEST_F(Startup, APresetListThatCannotBeWrittenEndsWithStatusOneAndTheReason) {
    // The fixture's recorder returns true even for a file it cannot open, so the real writer is
    // needed to see the failure. TearDown puts the saved one back.
    VXEngineStartup::shared().storePresetsInfo = VXEngineStartup::defaults().storePresetsInfo;
    // Nobody creates the "missing" folder, so opening a file inside it fails.
    const std::string list = (folders.root() / "missing" / "presets.plist").string();
    std::string a0 = "CorvaneHDR", a1 = "-VXExportPresets", a2 = list;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(VXApplicationMain(3, argv), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    // The reason names the file once.
    const auto reason = said.find("cannot write the preset list: ");
    ASSERT_NE(reason, std::string::npos) << said;
    const auto named = said.find(list, reason);
    ASSERT_NE(named, std::string::npos) << said;
    // The search resumes just past the first mention; finding nothing more means the path appears
    // once after the reason.
    EXPECT_EQ(said.find(list, named + list.size()), std::string::npos) << "the path is said twice: " << said;
    EXPECT_FALSE(fs::exists(list));
}

// History survives because this run is a plugin of another program. The update item is taken out
// of its menu, yet the controller still becomes the updater's delegate.
TEST_F(Startup, LightroomStartReportsTheHostAndKeepsHistory) {
    makeHistory();
    ns::Menu appMenu("CorvaneHDR");
    auto updates = std::make_shared<ns::MenuItem>("Check for Updates...", "", "");
    appMenu.addItem(updates);
    auto c = launch({file("a.tif"), "-VXLightroomPluginOwner", "-VXPluginMode"}, updates);
    EXPECT_EQ(VXStatistics::sink().lines(), (std::vector<std::string>{"start", "openedAsPlugin:93"}));
    EXPECT_EQ(VXAnalytics::sink().lines(),
              std::vector<std::string>{"Load IS_At Launch_App Launched|as Plugin - Lightroom"});
    EXPECT_TRUE(fs::exists(history() / "doc" / "1.state"));
    EXPECT_EQ(updates->menu(), nullptr);
    EXPECT_EQ(ns::SoftwareUpdater::sharedUpdater().delegate(), c.get());
    // Registered defaults and the start view.
    EXPECT_TRUE(ns::UserDefaults::standardUserDefaults().boolForKey("VXAdjustersVisible"));
    ASSERT_TRUE(c->startWindow());
    EXPECT_TRUE(c->startWindow()->isVisible());
}

TEST_F(Startup, HostLabelsAndCodes) {
    struct Case {
        const char* flag;
        const char* label;
        int64_t code;
    };
    const Case cases[] = {{"-VXLightroomPluginOwner", "as Plugin - Lightroom", 93},
                          {"-VXPhotoshopPluginOwner", "as Plugin - Photoshop", 92},
                          {"-VXElementsPluginOwner", "PSElementsPlugin", 94}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flag);
        // A new manager per row keeps the previous row's host flag from influencing the next.
        VXSPluginModeManager m;
        m.readArguments({k.flag, "-VXPluginMode"});
        EXPECT_EQ(VXDocumentController::launchModeLabel(m.pluginOwner()), k.label);
        EXPECT_EQ(VXDocumentController::statisticsCode(m.pluginOwner()), k.code);
    }
    EXPECT_EQ(VXDocumentController::launchModeLabel(2), "as Plugin - Aperture");
    // 7 matches no host label and falls back to the standalone one.
    EXPECT_EQ(VXDocumentController::launchModeLabel(7), "as Standalone");
}

// The counterpart of the plugin launch: with no flags and no other instance, the whole history
// folder goes, and the update item stays in its menu with the updater's action.
TEST_F(Startup, SoleStandaloneInstanceClearsHistory) {
    makeHistory();
    ns::Menu appMenu("CorvaneHDR");
    auto updates = std::make_shared<ns::MenuItem>("Check for Updates...", "", "");
    appMenu.addItem(updates);
    launch({}, updates);
    EXPECT_FALSE(fs::exists(history()));
    EXPECT_EQ(VXAnalytics::sink().lines(), std::vector<std::string>{"Load IS_At Launch_App Launched|as Standalone"});
    EXPECT_EQ(updates->menu(), &appMenu);
    EXPECT_EQ(updates->action(), ns::SoftwareUpdater::checkForUpdatesAction);
}

TEST_F(Startup, SecondInstanceKeepsHistory) {
    makeHistory();
    // Another instance holds its lock.
    const std::string folder = ns::RunningApplication::instancesFolder("com.quarnel.corvanehdr");
    fs::create_directories(folder);
    const std::string other = folder + "/999999993.lock";
    // The descriptor has to stay open until the launch has finished, because closing it releases
    // the lock.
    const int fd = ::open(other.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // flock ties the lock to this open file, so an attempt through another descriptor is refused
    // even within the same process. LOCK_NB makes a lock already held fail the test at once where
    // it would otherwise hang.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    launch({});
    EXPECT_TRUE(fs::exists(history() / "doc" / "1.state"));
    ::close(fd);
}

// Steps through the launch by hand, because launch() passes no system files. The arguments name a
// and b while the system hands over a alone; the pending list must be a, b, with neither lost nor
// doubled.
TEST_F(Startup, FilesAtLaunchAreKeptForTheDocuments) {
    const std::string a = file("a.tif"), b = file("b.tif");
    VXSPluginModeManager::sharedManager().readArguments({a, b, "-VXLightroomPluginOwner", "-VXPluginMode"});
    auto c = std::make_shared<VXCorDocumentController>();
    ns::Application::sharedApplication().setDelegate(c);
    // The host's brackets take the place of what the system hands over.
    ns::Application::sharedApplication().finishLaunching({a});
    EXPECT_EQ(c->pendingFiles(), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(c->isOpenByDrag());
}

// The question depends on the count: one document quits silently, two bring up the alert. The
// start document is closed through a copy of the list, since closing can change the list being
// walked.
TEST_F(Startup, QuittingWithTwoDocumentsAsksFirst) {
    auto c = launch({});
    // The launch opened the start screen's document; the test counts its own.
    for (const auto& d : std::vector<std::shared_ptr<ns::Document>>(c->documents())) d->close();
    auto answers = std::make_shared<ns::ScriptedAlertPresenter>([](const ns::Alert&) { return ns::AlertFirstButtonReturn; });
    ns::setAlertPresenter(answers);
    auto& app = ns::Application::sharedApplication();

    c->addDocument(std::make_shared<Document>());
    app.terminate(nullptr);  // one document: no question
    EXPECT_TRUE(answers->shown.empty());
    EXPECT_TRUE(app.isTerminated());

    // Clears the terminated state left by the first quit. The controller keeps its document, so
    // adding another makes two.
    app.resetForTesting();
    app.setDelegate(c);
    c->addDocument(std::make_shared<Document>());
    app.terminate(nullptr);  // "Yes": review the changes, stay
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0].messageText, "You have more than 1 " + VXBundleAdditions::appName() +
                                                 " windows running. Do you want to review all the changes before you quit?");
    EXPECT_EQ(answers->shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_FALSE(app.isTerminated());

    // Both documents are still open, so the same question returns, this time answered with the
    // second button.
    ns::setAlertPresenter(std::make_shared<ns::ScriptedAlertPresenter>([](const ns::Alert&) { return ns::AlertSecondButtonReturn; }));
    app.terminate(nullptr);  // "No"
    EXPECT_TRUE(app.isTerminated());
}

// The worker block cannot finish unless the main thread keeps serving its queue. A quit that
// simply blocked until the global queues were empty would therefore deadlock, and one that did not
// wait would leave the flag false.
TEST_F(Startup, QuitTellsWhoStartedWorkAndWaitsForTheGlobalQueues) {
    auto& app = ns::Application::sharedApplication();
    app.bindToEventLoop();
    int told = 0;
    const auto watch = ns::NotificationCenter::defaultCenter().addObserver(
        ns::NSApplicationWillTerminateNotification, nullptr, [&](const ns::Notification&) { ++told; });
    // Shared with the block, so the flag stays valid however long the worker takes.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // Like the merge dialog's sort: the block needs the main queue once more before it ends.
    ns::DispatchQueue::global().async([finished] {
        ns::MainQueue::sync([] {});
        *finished = true;
    });
    // Queued and not called directly, so the quit happens inside app.run(), which then returns the
    // exit status.
    ns::MainQueue::async([&] { app.terminate(nullptr); });
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(*finished);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ns::DispatchQueue::outstandingGlobalBlocks(), 0);
}

// The signal must first abort the alert and then quit after a delay. On the frozen clock nothing
// happens at 100.0 or 100.4; at 100.5 the notification is sent once and the application terminates
// with status 0.
TEST_F(Startup, QuitRequestDuringAnAlertEndsItAndQuitsHalfASecondLater) {
    auto clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scoped(clock);
    auto c = launch({});
    auto& app = ns::Application::sharedApplication();
    int willTerminate = 0;
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        kVXApplicationWillTerminateNotification, nullptr, [&](const ns::Notification&) { ++willTerminate; });

    // An alert that stays up until someone ends it; the quit request arrives meanwhile.
    ns::setAlertPresenter(std::make_shared<ns::ScriptedAlertPresenter>([&](const ns::Alert&) {
        bool aborted = false;
        // Registers the alert as a modal session; the callback runs when the application aborts
        // it, which releases the wait below.
        const uint64_t session = app.beginModalSession([&] { aborted = true; });
        ::raise(SIGTERM);
        const bool ended = waitFor([&] { return aborted; });
        app.endModalSession(session);
        // If the abort never came, the wait times out and a button code is returned, which fails
        // the comparison with ModalResponseAbort.
        return ended ? ns::ModalResponseAbort : ns::AlertFirstButtonReturn;
    }));
    ns::Alert alert;
    alert.messageText = "Open?";
    alert.buttons = {"OK"};
    EXPECT_EQ(alert.runModal(), ns::ModalResponseAbort);
    EXPECT_FALSE(app.hasModalWindow());

    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(willTerminate, 0);
    clock->advance(0.4);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(willTerminate, 0);
    EXPECT_FALSE(app.isTerminated());
    clock->advance(0.1);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(willTerminate, 1);
    EXPECT_TRUE(app.isTerminated());
    EXPECT_EQ(app.exitStatus(), 0);
}

TEST_F(Startup, LastWindowClosedQuitsOnlyInPluginMode) {
    for (const bool plugin : {false, true}) {
        SCOPED_TRACE(plugin);
        ns::Application::sharedApplication().resetForTesting();
        auto c = plugin ? launch({file("a.tif"), "-VXPhotoshopPluginOwner", "-VXPluginMode"}) : launch({});
        ASSERT_TRUE(c->startWindow());
        // Qt tells about the last window only while its event loop runs.
        QTimer::singleShot(0, [&] {
            c->startWindow()->close();
            // In standalone mode closing the window does not quit, so the test has to leave the
            // loop itself; otherwise exec() would never return.
            if (!ns::Application::sharedApplication().isTerminated()) QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        EXPECT_EQ(ns::Application::sharedApplication().isTerminated(), plugin);
        EXPECT_FALSE(c->isOpenByDrag());
    }
}

// The cancel goes through the same shared manager that read the launch arguments. Status 1 sets a
// cancelled edit apart from an ordinary quit, which ends with 0.
TEST_F(Startup, CancelledEditQuitsWithStatusOne) {
    launch({file("a.tif"), "-VXLightroomPluginOwner", "-VXPluginMode"});
    VXSPluginModeManager::sharedManager().cancelEditImage();
    EXPECT_TRUE(ns::Application::sharedApplication().isTerminated());
    EXPECT_EQ(ns::Application::sharedApplication().exitStatus(), 1);
}

TEST_F(Startup, HeadlessRunEndsWithStatusZeroOnSigterm) {
    // Once the event loop runs and the start view is up, another process asks the application
    // to quit.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    std::string a0 = "CorvaneHDR";
    char* argv[] = {a0.data(), nullptr};
    testing::internal::CaptureStderr();
    // Returns once the event loop has ended, so the captured output covers the whole run,
    // including the start view's log line.
    const int status = VXApplicationMain(1, argv);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find(VXStartView::kShownLogLine), std::string::npos);
    // Unlike the preset list request, a normal start goes on to initialise the library as its last
    // engine step.
    EXPECT_EQ(engineCalls.back(), "library");
}

TEST_F(Startup, MainQueueWorkRunsInQtsLoop) {
    ns::Application::sharedApplication().bindToEventLoop();
    std::thread::id ranOn;
    bool delayed = false;
    // The worker is joined before any event is processed, so both pieces of work are merely queued
    // at that point. They run when waitFor() pumps the loop, on the thread that also reads the
    // results.
    std::thread worker([&] {
        ns::MainQueue::async([&] { ranOn = std::this_thread::get_id(); });
        ns::RunLoop::main().perform([&] { delayed = true; }, 0.01);
    });
    worker.join();
    // A default-constructed thread id stands for no thread, so this waits until the block has
    // really run.
    EXPECT_TRUE(waitFor([&] { return delayed && ranOn != std::thread::id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Failed reads are not remembered: after no file and then an array, a valid object is still picked
// up. Once an object has been read its value stays, so the later false on disk is ignored until a
// reset.
TEST_F(Startup, DeveloperSettingsAreReadUntilThereAreSome) {
    auto& settings = VXDevelopSettingsManager::sharedInstance();
    settings.resetForTesting();
    EXPECT_FALSE(settings.showDebugWindow());  // no file
    const fs::path file = fs::path(VXAssistant::vxAppContainerPath()) / "settings.json";
    // The temporary stream closes at the end of the statement, so the text is complete before the
    // next read. Opening it again replaces the earlier content.
    std::ofstream(file) << "[1, 2]";
    EXPECT_FALSE(settings.showDebugWindow());  // not an object
    std::ofstream(file) << "{\"ShowDebugWindow\": true, \"Other\": [1, \"x\"]}";
    EXPECT_TRUE(settings.showDebugWindow());
    std::ofstream(file) << "{\"ShowDebugWindow\": false}";
    EXPECT_TRUE(settings.showDebugWindow());  // kept once read
    // The manager is a shared instance; without this the value true would carry over into later
    // tests.
    settings.resetForTesting();
}

TEST_F(Startup, NotificationsGoToThePushService) {
    // SetUp clears the statistics and analytics sinks but not this one.
    VXPushNotification::sink().clear();
    auto c = launch({});
    EXPECT_TRUE(c->userNotificationCenterShouldPresentNotification("n1"));
    c->userNotificationCenterDidActivateNotification("n1");
    c->userNotificationCenterDidDeliverNotification("n2");
    c->applicationDidRegisterForRemoteNotificationsWithDeviceToken("t");
    // The launch itself contributes "start". Asking whether to present n1 leaves no line, so the
    // list goes straight on to its activation.
    EXPECT_EQ(VXPushNotification::sink().lines(),
              (std::vector<std::string>{"start", "handle:n1", "delivered:n2", "token:t"}));
}

}  // namespace
