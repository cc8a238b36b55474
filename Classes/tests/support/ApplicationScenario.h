#pragma once

// Driving the real application headless through a scenario of steps: the sample bracket given on
// the command line, each step acting once what it waits for holds, the run ended by SIGTERM when
// the steps are through or one failed.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include "Classes/tests/support/Slowdown.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include <QMouseEvent>
#include <string>
#include <vector>

#include <QTest>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

namespace optiontest {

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

inline double sumOf(const std::shared_ptr<VXMaskProtocol>& mask) {
    double s = 0;
    if (mask && mask->buffer())
        for (float v : *mask->buffer()) s += v;
    return s;
}

// The application as a user starts it: the shipped resources, the tour already seen (files
// given at launch go straight to the merge dialog).
inline void prepareApplication(vxtest::ScopedUserFolders& folders) {
    namespace fs = std::filesystem;
    fs::remove_all(folders.resources());
    fs::create_directory_symlink(fs::path(VX_SOURCE_DIR) / "Resources", folders.resources());
    VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
    ns::Application::sharedApplication().resetForTesting();
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* bundleID = ns::find(info, "CFBundleIdentifier");
    VXEngineStartup::shared().configureContainer(VXApplicationContainerIdentifier(bundleID ? bundleID->stringValue() : ""));
    VXOnboardingViewController::setOnboardingAlreadyShown();
}

// The first step of every scenario: the merge dialog's Create, pressed once it is enabled.
inline Step pressCreate() {
    return {"the merge dialog's Create",
            [] { return findWidget<VXButton>([](VXButton* b) { return b->text() == "Create" && b->isEnabled(); }); },
            [] { QTest::mouseClick(findWidget<VXButton>([](VXButton* b) { return b->text() == "Create"; }), Qt::LeftButton); }};
}

// The merged document once it has loaded and rests in hand mode; none before.
inline std::shared_ptr<VXDocument> loadedDocument(bool loaded) {
    if (!loaded) return nullptr;
    auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
    auto doc = controller ? std::dynamic_pointer_cast<VXDocument>(controller->currentDocument()) : nullptr;
    return doc && doc->imageProcessor() && doc->appState()->currentMode() == VXModeHand ? doc : nullptr;
}

// The document window's main view.
inline std::shared_ptr<VXMainViewController> mainViewController() {
    auto windowController = std::dynamic_pointer_cast<VXWindowController>(VXDocument::sharedWindowControllerIfMade());
    return windowController ? std::dynamic_pointer_cast<VXMainViewController>(windowController->contentViewController()) : nullptr;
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

// A button of the tool palette by its object name.
inline VXAbstractButton* paletteButton(const std::shared_ptr<VXMainViewController>& main, const char* name) {
    auto palette = main ? main->navigationToolHandler() : nullptr;
    QWidget* view = palette ? palette->contentView() : nullptr;
    return view ? view->findChild<VXAbstractButton*>(name) : nullptr;
}

struct Scenario {
    std::vector<Step> steps;
    std::string failure;
    std::size_t next = 0;
    // Set once the run's document has announced that it loaded.
    bool documentLoaded = false;

    void fail(const std::string& why) {
        if (failure.empty()) failure = why;
    }
    bool finished() const { return failure.empty() && next == steps.size(); }

    // Runs the application on the files until the steps are through, one failed or the limit
    // passed; the application's exit status.
    int run(const std::vector<std::filesystem::path>& files, int limitMs = 240000) {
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
            fail(std::string("timed out waiting for ") + (next < steps.size() ? steps[next].what : "the end"));
            driver.stop();
            ::raise(SIGTERM);
        });
        ns::Observation didLoad = ns::NotificationCenter::defaultCenter().addObserver(
            kVXDocumentDidLoad, nullptr, [this](const ns::Notification&) { documentLoaded = true; });
        driver.start();
        deadline.start(limitMs * testsupport::kSlowdown);

        std::vector<std::string> args = {"CorvaneHDR"};
        for (const auto& f : files) args.push_back(f.string());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int status = VXApplicationMain(int(args.size()), argv.data());
        deadline.stop();
        didLoad.remove();
        return status;
    }

    // Runs the application on the three frames of the sample bracket in the folder and checks
    // that every step ran and the application ended with status 0. release lets go of what the
    // test still holds of the window before the shared window goes.
    void runOnTheSampleBracket(const std::filesystem::path& folder, const std::function<void()>& release = {}) {
        const int status = run({folder / "IMG_0959.JPG", folder / "IMG_0960.JPG", folder / "IMG_0961.JPG"});
        if (release) release();
        EXPECT_TRUE(failure.empty()) << failure;
        EXPECT_TRUE(finished());
        EXPECT_EQ(status, 0);
        VXDocument::dropSharedWindowController();
    }
};

}  // namespace optiontest
