#pragma once

// The real application driven headless on the sample bracket: the merge dialog's Create, then
// the test's own steps, each acting once its condition holds, until the last has acted (the
// application is then asked to quit) or a step fails or time runs out.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace approad {

// One step of the scenario: when ready() holds, act() runs and the next step waits.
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

// A drag with the left button across the middle third of the widget.
inline void dragAcross(QWidget* canvas) {
    const QPoint from(canvas->width() / 3, canvas->height() / 2), to(2 * canvas->width() / 3, canvas->height() / 2);
    QTest::mouseMove(canvas, from);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 20; ++i) {
        const QPoint p = from + (to - from) * i / 20;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

// The first steps of every road: Create in the merge dialog, then the merged document in hand
// mode, which `document` and `main` then hold.
inline std::vector<Step> mergedDocument(std::shared_ptr<VXDocument>& document, std::shared_ptr<VXMainViewController>& main) {
    auto loaded = std::make_shared<bool>(false);
    // Heard for as long as the steps are kept.
    auto heard = std::make_shared<ns::Observation>(ns::NotificationCenter::defaultCenter().addObserver(
        kVXDocumentDidLoad, nullptr, [loaded](const ns::Notification&) { *loaded = true; }));
    return {
        {"the merge dialog's Create",
         [] { return findWidget<VXButton>([](VXButton* b) { return b->text() == "Create" && b->isEnabled(); }); },
         [] { QTest::mouseClick(findWidget<VXButton>([](VXButton* b) { return b->text() == "Create"; }), Qt::LeftButton); }},
        {"the merged document",
         [&document, loaded, heard] {
             if (!*loaded) return false;
             auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
             document = controller ? std::dynamic_pointer_cast<VXDocument>(controller->currentDocument()) : nullptr;
             return document && document->imageProcessor() && document->appState()->currentMode() == VXModeHand;
         },
         [&] {
             auto windowController = std::dynamic_pointer_cast<VXWindowController>(VXDocument::sharedWindowControllerIfMade());
             main = windowController ? std::dynamic_pointer_cast<VXMainViewController>(windowController->contentViewController())
                                     : nullptr;
         }},
    };
}

// A button of the tool palette by its object name.
inline VXAbstractButton* paletteButton(const std::shared_ptr<VXMainViewController>& main, const char* name) {
    auto palette = main ? main->navigationToolHandler() : nullptr;
    QWidget* view = palette ? palette->contentView() : nullptr;
    return view ? view->findChild<VXAbstractButton*>(name) : nullptr;
}

// Runs the application on the three sample frames of the folder with the steps; the answer is
// its exit status. `next` counts the steps that acted; `failure` is set by the steps or on time-out.
inline int runOnBracket(const std::filesystem::path& folder, vxtest::ScopedUserFolders& folders, std::vector<Step>& steps,
                        std::size_t& next, std::string& failure, int timeoutMs = 240000) {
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

    next = 0;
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
    deadline.start(timeoutMs);

    std::vector<std::string> args = {"CorvaneHDR"};
    for (const char* name : {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}) args.push_back((folder / name).string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = VXApplicationMain(int(args.size()), argv.data());
    deadline.stop();
    return status;
}

}  // namespace approad
