#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeComponentBuilder.h"
#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace optiontest {

// The engine's own processor, as the injector makes it, loaded from the picture saved at `file`;
// none when it does not load.
inline std::shared_ptr<VXImageProcessorProtocol> loadedProcessor(const QImage& picture, const QString& file) {
    if (!picture.save(file)) return nullptr;
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    auto processor =
        std::dynamic_pointer_cast<VXImageProcessorProtocol>(VXInjectorService::makeInstanceByProtocol("VXImageProcessorProtocol"));
    if (!processor) return nullptr;
    bool loaded = false;
    processor->loadImageFromURLs({ns::URL::fileURLWithPath(file.toStdString())},
                                 [&](auto image, auto, auto, auto, ns::Size, ns::Rect) { loaded = image != nullptr; });
    if (!ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(120))) return nullptr;
    return processor;
}

// The same over a flat picture of the size, in the folder.
inline std::shared_ptr<VXImageProcessorProtocol> loadFlatProcessor(const QTemporaryDir& dir, int width, int height) {
    if (!dir.isValid()) return nullptr;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(90, 120, 150));
    return loadedProcessor(picture, dir.filePath("flat.png"));
}

// A bar of a later mode: a plain view controller with a view of its own.
struct StandInBar : VXViewController {
    static inline int made = 0;
    StandInBar() { ++made; }
};

// The top-and-bottom tuning builder as later bars will bring it: its controller a titled bar.
struct StandInModeController : VXBaseModeController {};
struct StandInBuilder : VXBaseModeComponentBuilder {
    static inline int made = 0;
    StandInBuilder() { ++made; }
    std::string controllerClass() const override { return "StandInModeController"; }
};

// A document window's slot as the injector makes it, on a test clock the test steps.
class OptionSlot : public ::testing::Test {
protected:
    void SetUp() override {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        VXClassRegistry::registerClass("VXGradientModeController", [] { return std::make_shared<StandInBar>(); });
        VXClassRegistry::registerClass("StandInModeController", [] { return std::make_shared<StandInModeController>(); });
        VXClassRegistry::registerClass("VXTopBottomTuningModeComponentBuilder", [] { return std::make_shared<StandInBuilder>(); });
        document = std::make_shared<VXDocument>();
        state = document->appState();
        state->forceTransit(VXModeHand);
        slot = std::dynamic_pointer_cast<VXOptionSegmentViewController>(
            VXInjectorService::makeInstanceByProtocol("VXOptionSegmentProtocol", document));
        ASSERT_TRUE(slot);
        slot->view()->resize(1200, 40);
        slot->view()->show();
        ends = ns::NotificationCenter::defaultCenter().addObserver(
            kVXTransitEndNotification, vxIdentity(state.get()), [this](const ns::Notification&) {
                ++transitionsEnded;
                alphaAtEnd = slot->alphaValue();
            });
    }
    void TearDown() override {
        ends.remove();
        slot.reset();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
        VXClassRegistry::unregisterClass("VXGradientModeController");
        VXClassRegistry::unregisterClass("StandInModeController");
        VXClassRegistry::unregisterClass("VXTopBottomTuningModeComponentBuilder");
    }
    // Steps the clock by a frame at a time, running the main queue's timers after each.
    void advance(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            clock->advance(0.01);
            ns::RunLoop::main().runUntilIdle();
        }
    }
    void go(VXMode mode) { state->transitStartWithRelease(mode); }
    // The transition has ended and left no hold behind.
    void expectSettledIn(VXMode mode) {
        EXPECT_EQ(state->currentMode(), mode);
        EXPECT_EQ(state->transitCount(), 0);
        EXPECT_FALSE(slot->isFading());
    }
    QWidget* barView() const {
        return slot->currentContainer() ? slot->currentContainer()->contentView() : nullptr;
    }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scopedClock{clock};
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXAppStateService> state;
    std::shared_ptr<VXOptionSegmentViewController> slot;
    ns::Observation ends;
    int transitionsEnded = 0;
    double alphaAtEnd = -1;
};

// A history that only records the names of the steps registered.
struct RecordingHistory : VXHistoryManager {
    std::vector<std::string> steps;
    void registerHistoryWithActionName(const std::string& name) override { steps.push_back(name); }
};

// The engine's own processor on a small flat picture written into the folder; none when it
// does not load.
inline std::shared_ptr<VXImageProcessorProtocol> loadFlatProcessor(const QTemporaryDir& dir, QSize size = {64, 48}) {
    return loadFlatProcessor(dir, size.width(), size.height());
}

// One option bar, made by its class name, on a new document in a mode, laid out in a window the
// bar's width; the bar goes first, then the processor's queue and the document.
template <class Bar>
class OptionBarTest : public ::testing::Test {
protected:
    // The document, already in the mode (settings the bar reads come after this).
    void openDocument(VXMode mode) {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        document = std::make_shared<VXDocument>();
        state = document->appState();
        state->forceTransit(mode);
    }
    void showWindow(int width) {
        window.resize(width, 60);
        window.show();
    }
    void TearDown() override {
        bar.reset();
        ns::RunLoop::main().runUntilIdle();
        if (processor) processor->cancelProcessingQueue();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    void makeBar(const char* className, int width) {
        bar = std::dynamic_pointer_cast<Bar>(VXClassRegistry::makeInstance(className));
        ASSERT_TRUE(bar);
        bar->setMainModel(document);
        bar->view()->setParent(&window);
        bar->view()->setGeometry(0, 0, width, 40);
        bar->view()->show();
    }

    vxtest::ScopedUserFolders folders;
    QTemporaryDir dir;
    QWidget window;
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXAppStateService> state;
    std::shared_ptr<Bar> bar;
    std::shared_ptr<VXImageProcessorProtocol> processor;
};

}  // namespace optiontest
