#include "Classes/Application/UserStories/VXApplicationMain.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuController.h"
#include "Classes/Application/UserStories/Main/Controllers/VXPluginHostWatch.h"
#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/VXServices/VXServiceUtils.h"

std::string VXApplicationContainerIdentifier(const std::string& bundleIdentifier) {
    std::string id = VXServiceUtils::containerIdentifier() + "." + bundleIdentifier;
    static const std::string extension = ".photoextension";
    for (auto at = id.find(extension); at != std::string::npos; at = id.find(extension)) id.erase(at, extension.size());
    return id;
}

void VXPrepareProcessForWebEngine() {
    // The tour's web engine shares its GL contexts with the application's; asked before start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine will not start its sandbox for root. Its one page is our own and cannot leave
    // its address, so as root it runs without.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

namespace {

bool isSet(const char* variable) {
    const char* v = std::getenv(variable);
    return v && *v;
}

// A platform chosen by hand (offscreen, a VNC server's) is the caller's to answer for.
bool hasDisplay() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"); }

}  // namespace

struct VXApplicationRun::State {
    std::unique_ptr<QApplication> qapp;
    QPointer<QMenuBar> menuBar;
    std::unique_ptr<VXMainMenuBar> mainMenu;
    bool finished = false;
};

VXApplicationRun::VXApplicationRun() : state_(std::make_unique<State>()) {}

VXApplicationRun::~VXApplicationRun() {
    if (!endedWithStatus_ && !state_->finished) finish(0);
}

std::unique_ptr<VXApplicationRun> VXApplicationRun::launch(int argc, char** argv) {
    std::unique_ptr<VXApplicationRun> run(new VXApplicationRun);
    auto& engine = VXEngineStartup::shared();
    const ns::Bundle& bundle = VXBundleAdditions::appBundle();
    engine.loadProcessorConfiguration(bundle.pathForResource("VXVexaConfig", "json"));

    const ns::Dictionary info = bundle.infoDictionary();
    const ns::Value* bundleID = ns::find(info, "CFBundleIdentifier");
    engine.configureContainer(VXApplicationContainerIdentifier(bundleID ? bundleID->stringValue() : std::string()));

    auto& plugin = VXSPluginModeManager::sharedManager();
    // A saved document is a folder; a file manager hands it over like any file.
    plugin.setDocumentPackageExtension(VXCommonHelper::documentExtension());
    plugin.readArguments(argc, argv);
    if (!plugin.exportPresetsPath().empty()) {
        // The host reads the list from the file: a list that could not be written is a failure
        // it must see (the reason is on standard error).
        run->endedWithStatus_ = engine.storePresetsInfo(plugin.exportPresetsPath()) ? 0 : 1;
        return run;
    }

    // Without a display Qt's platform aborts the process. A host's automatic run needs none (it
    // ends by itself once the result is written) and goes on Qt's offscreen platform; a start
    // that waits for a user cannot be used without a screen and says so.
    if (!QCoreApplication::instance() && !hasDisplay()) {
        if (plugin.shouldProcessAutomatically()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            std::fprintf(stderr, "%s: needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                 "start it in a desktop session, or with -VXShouldProcessAutomatically\n",
                         program_invocation_short_name);
            run->endedWithStatus_ = 1;
            return run;
        }
    }

    engine.initLibrary(VXBundleAdditions::vexaResourcesPath());

    VXPrepareProcessForWebEngine();
    if (!QCoreApplication::instance()) run->state_->qapp = std::make_unique<QApplication>(argc, argv);
    VXPluginHostWatch::watchHostOfPluginMode();
    auto& app = ns::Application::sharedApplication();
    auto controller = VXProperClass::newInstanceAs<VXDocumentController>("VXDocumentController");
    app.setDelegate(controller);
    // Before launch, so that the document controller finds the menu's update item. Windows put
    // the bar in their layout.
    // A window that shows the bar takes it over, and may delete it with itself.
    run->state_->menuBar = new QMenuBar();
    run->state_->mainMenu = VXMainMenuBar::loadMainMenu(run->state_->menuBar);
    // The share model and the top bar find the File menu through the application.
    app.setMainMenu(run->state_->mainMenu->controller()->mainMenu());
    std::vector<std::string> files;
    if (!plugin.HDRPaths().empty())
        files = plugin.HDRPaths();
    else if (!plugin.imagePath().empty())
        files = {plugin.imagePath()};
    app.finishLaunching(files);
    return run;
}

int VXApplicationRun::finish(int loopStatus) {
    if (endedWithStatus_) return *endedWithStatus_;
    if (state_->finished) return loopStatus;
    state_->finished = true;
    // Background blocks still running (the merge dialog's exposure sort, history compression)
    // end while the window they report to, the QApplication and the statics they use exist.
    ns::Application::sharedApplication().finishGlobalQueues();
    int status = loopStatus;
    // A quit without Apply (the menu, the window closed, another process's request) leaves the
    // host's file as it was; the host must not read it as an accepted edit.
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode() && status == 0) status = plugin.exitStatus();
    // The main window goes while the application object still exists.
    VXDocument::dropSharedWindowController();
    ns::Application::sharedApplication().setMainMenu(nullptr);
    state_->mainMenu.reset();
    delete state_->menuBar.data();
    ns::Application::sharedApplication().setDelegate(nullptr);
    state_->qapp.reset();
    return status;
}

int VXApplicationMain(int argc, char** argv) {
    auto run = VXApplicationRun::launch(argc, argv);
    if (run->endedWithStatus()) return *run->endedWithStatus();
    const int loopStatus = ns::Application::sharedApplication().run();
    // Operations still queued (preset thumbnails, renders) would start among the statics that
    // exit destroys: none starts now; those running are waited for.
    ns::OperationQueue::stopStartingOperations();
    return run->finish(loopStatus);
}
