#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

// The fakes are made by the injector, so they are objects of the class registry: a base of their
// own unless the framework class already is one.
struct NoObjectBase {};
template <class T>
using ObjectBaseUnless = std::conditional_t<std::is_base_of_v<VXObject, T>, NoObjectBase, VXObject>;

// A picture that is only a size.
using FakeImage = apptest::StubImage;

// A picture of that size, flat grey 8-bit RGB.
struct GreyBitmap : FakeImage {
    explicit GreyBitmap(ns::Size s) : FakeImage(s) {}
    imageio::ImageRef CGImage() override { return apptest::greyBitmap(size_t(s_.width), size_t(s_.height), 0x60); }
};

// A processor whose load the test completes by hand.
struct FakeProcessor : ObjectBaseUnless<VXImageProcessorProtocol>, VXImageProcessorProtocol {
    static inline std::weak_ptr<FakeProcessor> last;
    static inline int made = 0;
    FakeProcessor() { ++made; }

    std::vector<std::vector<ns::URL>> loads;
    VXImageProcessCompletion pending;
    ns::Size canvas{100, 100};
    bool invalid = false;
    int cancelledQueues = 0;
    std::vector<std::shared_ptr<VXIPLayer>> editedLayers;
    std::shared_ptr<VXIPLayer> initial = VXIPLayerFactory::imageLayer();
    std::shared_ptr<VXIPLayer> first = VXIPLayerFactory::layer();
    std::shared_ptr<VXHistoryManagerProtocol> history;

    void loadImageFromURLs(const std::vector<ns::URL>& urls, const VXImageProcessCompletion& completion) override {
        loads.push_back(urls);
        pending = completion;
    }
    // Answers the pending load with a picture, or with none.
    void finish(bool withImage = true) {
        auto c = std::move(pending);
        pending = nullptr;
        if (c) c(withImage ? std::make_shared<FakeImage>(canvas) : nullptr, std::make_shared<FakeImage>(ns::Size{10, 10}),
                 nullptr, std::nullopt, {}, {});
    }
    bool isInvalid() const override { return invalid; }
    bool outOfMemory = false;
    bool loadRanOutOfMemory() const override { return outOfMemory; }
    void cancelProcessingQueue() override { ++cancelledQueues; }
    ns::Size canvasSize() const override { return canvas; }
    void setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& m) override { history = m; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return first; }
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& layer) override { editedLayers.push_back(layer); }
    std::vector<std::pair<std::vector<std::size_t>, uint64_t>> merges;
    std::function<void(std::shared_ptr<VXIPLayer>)> pendingMerge;
    void mergeLayersWithIndexes(const std::vector<std::size_t>& indexes, uint64_t leaveState,
                                std::function<void(std::shared_ptr<VXIPLayer>)> completion) override {
        merges.push_back({indexes, leaveState});
        pendingMerge = std::move(completion);
    }
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {first}; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return initial; }
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return history; }
    std::string fullName() const override { return {}; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
};

// The framework's history with the calls a document makes recorded, and no copying of files.
struct FakeHistory : ObjectBaseUnless<VXHistoryManager>, VXHistoryManager {
    static inline std::weak_ptr<FakeHistory> last;
    int restores = 0, clears = 0;
    std::vector<std::string> bookmarks, steps;
    void registerHistoryWithActionName(const std::string& name) override { steps.push_back(name); }
    std::optional<std::string> cachedPath;
    void restoreHistory() override { ++restores; }
    bool clearHistory() override {
        ++clears;
        return true;
    }
    void saveBookmarkForPath(const std::string& p) override { bookmarks.push_back(p); }
    std::optional<std::string> cachedPathForTextureWithPath(const std::string&) override { return cachedPath; }
    std::optional<std::string> updateCacheTextureWithPath(const std::string&) override { return cachedPath; }
};

// A window controller with nothing of its own.
struct PlainWindowController : ns::WindowController {};

// The document controller's open panel, counted.
struct RecordingDocumentController : VXCorDocumentController {
    int openPanels = 0;
    void openDocument(const void*) override { ++openPanels; }
};

// Registers T under `name`; the last one the registry makes is kept in T::last.
template <class T>
void registerRemembered(const std::string& name) {
    VXClassRegistry::registerClass(name, [] {
        auto made = std::make_shared<T>();
        T::last = made;
        return made;
    });
}

// A fresh application for a document test, with the test's controller and alert presenter.
inline void startApplication(std::shared_ptr<ns::ApplicationDelegate> delegate, std::shared_ptr<ns::AlertPresenter> alerts) {
    ns::Application::sharedApplication().resetForTesting();
    ns::Application::sharedApplication().setDelegate(std::move(delegate));
    ns::setAlertPresenter(std::move(alerts));
}

// What a document test leaves for the next: no shared window, a fresh application, no alert
// presenter, and no plug-in mode or quit handler.
inline void resetApplication() {
    VXDocument::dropSharedWindowController();
    ns::Application::sharedApplication().resetForTesting();
    ns::setAlertPresenter(nullptr);
    auto& plugin = VXSPluginModeManager::sharedManager();
    plugin.setQuitHandler(nullptr);
    plugin.readArguments({});
}

// Binds the fakes for the life of the object; every new processor and history is remembered.
struct BoundFakes {
    BoundFakes() {
        registerRemembered<FakeProcessor>("FakeProcessor");
        registerRemembered<FakeHistory>("FakeHistory");
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "FakeProcessor");
        VXBaseInjectorService::bindImplementationClass("VXHistoryManagerProtocol", "FakeHistory");
    }
    ~BoundFakes() {
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
        VXBaseInjectorService::bindImplementationClass("VXHistoryManagerProtocol", "");
        VXClassRegistry::unregisterClass("FakeProcessor");
        VXClassRegistry::unregisterClass("FakeHistory");
    }
};
