#pragma once

// Runs the real application headless on a bracket set while a timer walks through a scenario:
// each step waits until its condition holds, acts, and hands on to the next; the application
// is ended once the last step ran, a step failed, or the deadline passed.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QTest>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace optiontest {

struct Step {
    const char* what;
    std::function<bool()> ready;
    std::function<void()> act;
};

// The classes here carry no meta-object of their own, so widgets are told apart by their C++ type.
template <class T>
T* findWidget(const std::function<bool(T*)>& match = {}) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* w : top->findChildren<QWidget*>())
            if (auto* typed = dynamic_cast<T*>(w); typed && w->isVisible() && (!match || match(typed))) return typed;
    return nullptr;
}

// Resources and a seen tour for a first launch in the test's own user folders.
inline void prepareFirstLaunch(vxtest::ScopedUserFolders& folders) {
    namespace fs = std::filesystem;
    fs::remove_all(folders.resources());
    fs::create_directory_symlink(fs::path(VX_SOURCE_DIR) / "Resources", folders.resources());
    VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
    ns::Application::sharedApplication().resetForTesting();
    // The tour was seen: files given at launch go straight to the merge dialog.
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* bundleID = ns::find(info, "CFBundleIdentifier");
    VXEngineStartup::shared().configureContainer(VXApplicationContainerIdentifier(bundleID ? bundleID->stringValue() : ""));
    VXOnboardingViewController::setOnboardingAlreadyShown();
}

// The merge dialog's Create, pressed once it can be.
inline Step mergeDialogCreateStep() {
    return {"the merge dialog's Create",
            [] { return findWidget<VXButton>([](VXButton* b) { return b->text() == "Create" && b->isEnabled(); }) != nullptr; },
            [] { QTest::mouseClick(findWidget<VXButton>([](VXButton* b) { return b->text() == "Create"; }), Qt::LeftButton); }};
}

// The document the merge opened, once it has loaded and rests in hand mode; empty before.
inline std::shared_ptr<VXDocument> mergedDocument(bool loaded) {
    if (!loaded) return nullptr;
    auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
    auto doc = controller ? std::dynamic_pointer_cast<VXDocument>(controller->currentDocument()) : nullptr;
    return doc && doc->imageProcessor() && doc->appState()->currentMode() == VXModeHand ? doc : nullptr;
}

// The window's main view and its option-bar slot.
inline std::shared_ptr<VXMainViewController> mainViewController() {
    auto windowController = std::dynamic_pointer_cast<VXWindowController>(VXDocument::sharedWindowControllerIfMade());
    return windowController ? std::dynamic_pointer_cast<VXMainViewController>(windowController->contentViewController())
                            : nullptr;
}
inline std::shared_ptr<VXOptionSegmentViewController> optionSlot(const std::shared_ptr<VXMainViewController>& main) {
    return main ? std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler()) : nullptr;
}

struct ScenarioResult {
    int status = -1;
    std::size_t stepsRun = 0;
};

// `failure` is set (once) by the steps or by the deadline; the scenario stops at the first one.
inline ScenarioResult runApplicationScenario(std::vector<Step>& steps, const std::vector<std::filesystem::path>& files,
                                             std::string& failure, int deadlineMs = 240000) {
    std::size_t next = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next < steps.size() && failure.empty() && steps[next].ready()) {
            SCOPED_TRACE(steps[next].what);
            steps[next].act();
            ++next;
        }
        if (next == steps.size() || !failure.empty()) {
            driver.stop();
            ::raise(SIGTERM);
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        if (failure.empty()) failure = std::string("timed out waiting for ") + (next < steps.size() ? steps[next].what : "the end");
        driver.stop();
        ::raise(SIGTERM);
    });
    driver.start();
    deadline.start(deadlineMs);

    std::vector<std::string> args = {"CorvaneHDR"};
    for (const auto& f : files) args.push_back(f.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ScenarioResult result;
    result.status = VXApplicationMain(int(args.size()), argv.data());
    deadline.stop();
    result.stepsRun = next;
    return result;
}

}  // namespace optiontest
