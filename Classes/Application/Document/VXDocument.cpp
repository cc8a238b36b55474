#include "Classes/Application/Document/VXDocument.h"

#include <algorithm>

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

std::shared_ptr<ns::WindowController>& sharedController() {
    static std::shared_ptr<ns::WindowController> controller;
    return controller;
}

constexpr const char* kLastSavedFileDirectoryKey = "VXLastSavedFileDirectory";

}  // namespace

VXDocument::VXDocument() = default;

VXDocument::~VXDocument() {
    processorObservations_.clear();
    postEscapeObservation_.remove();
    transitStartObservation_.remove();
    transitEndObservation_.remove();
    ns::RunLoop::main().cancelPerforms(this);
    if (imageProcessor_) imageProcessor_->cancelProcessingQueue();
}

std::shared_ptr<VXLayerMenuController> VXDocument::layerMenus() {
    if (!layerMenuController_) layerMenuController_ = views().makeLayerMenuController(VXEditorContext(selfPointer()));
    return layerMenuController_;
}

std::shared_ptr<VXMainMenuLayerMenuProtocol> VXDocument::layerMenuController() {
    return views().mainMenuSideOf(layerMenus());
}

std::shared_ptr<VXColorSelectionMenuDelegate> VXDocument::keyWindowBackgroundMenuDelegate() {
    return views().backgroundMenuDelegate();
}

std::shared_ptr<VXDocument> VXDocument::selfPointer() {
    return std::dynamic_pointer_cast<VXDocument>(weak_from_this().lock());
}

// ---- class ----

std::shared_ptr<ns::WindowController> VXDocument::sharedWindowController() {
    auto& controller = sharedController();
    if (!controller) {
        controller = createMainDocumentController();
        // Its views answer what the documents ask of them from now on.
        VXDocumentViews::setShared(std::dynamic_pointer_cast<VXDocumentViews>(controller));
    }
    return controller;
}

std::shared_ptr<ns::WindowController> VXDocument::sharedWindowControllerIfMade() { return sharedController(); }

void VXDocument::dropSharedWindowController() { sharedController().reset(); }

std::shared_ptr<ns::WindowController> VXDocument::createMainDocumentController() {
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* storyboard = ns::find(info, "NSMainStoryboardFile");
    if (!storyboard || !storyboard->asString())
        VXSLOG("the application names no main storyboard; the window controller scene is made by its name");
    auto controller = VXProperClass::newInstanceAs<ns::WindowController>("VXWindowController");
    if (!controller) VXSLOG("no class for the window controller scene \"VXWindowController\"");
    return controller;
}

// ---- collaborators ----

std::shared_ptr<VXAppStateService> VXDocument::appState() {
    if (!appState_) {
        appState_ = std::dynamic_pointer_cast<VXAppStateService>(
            VXInjectorService::makeInstanceByProtocol(protocolOf<VXAppStateProtocol>()));
        if (appState_) appState_->setDelegate(this);
        // "Create New Preset" of the toolbar and the main menu: a preset from the active layer.
        if (appState_)
            createPresetObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
                kVXToolbarCreateNewPresetNotification, vxIdentity(appState_.get()), [this](const ns::Notification&) {
                    if (imageProcessor_) views().createPreset(imageProcessor_->activeLayer(), imageProcessor_);
                });
    }
    return appState_;
}

VXDocumentViews& VXDocument::views() { return VXDocumentViews::shared(); }

QWidget* VXDocument::currentWindow() {
    auto state = appState();
    return state ? state->currentWindow() : nullptr;
}

void VXDocument::setImageProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    if (processor == imageProcessor_) return;
    imageProcessor_ = processor;
    setImageProcessorWrapper(std::make_shared<VXImageProcessorViewModel>(processor));
    ns::NotificationCenter::defaultCenter().post(VXDocumentNotification::didChangeImageProcessor(), vxIdentity(this));
}

void VXDocument::setImageProcessorWrapper(const std::shared_ptr<VXImageProcessorViewModel>& wrapper) {
    if (wrapper == imageProcessorWrapper_) return;
    imageProcessorWrapper_ = wrapper;
    ns::NotificationCenter::defaultCenter().post(VXDocumentNotification::didChangeImageProcessorWrapper(),
                                                 vxIdentity(this));
}

std::shared_ptr<VXHistoryManagerProtocol> VXDocument::historyManager() {
    if (alternateHistoryManager_) return alternateHistoryManager_;
    if (!historyManager_) historyManager_ = newHistoryManager();
    return historyManager_;
}

std::shared_ptr<VXHistoryManagerProtocol> VXDocument::newHistoryManager() {
    auto manager =
        std::dynamic_pointer_cast<VXHistoryManagerProtocol>(VXInjectorService::makeInstanceByProtocol("VXHistoryManagerProtocol"));
    if (!manager) {
        VXSLOG("the injector has no history manager; the document keeps no history");
        return manager;
    }
    // A host's automatic run renders the picture, hands it back and ends: nobody undoes, saves or
    // reopens it, so its history copies no pictures (seconds of coding on a 36-MP merge). A
    // Photoshop smart object is the exception: the document goes back to the host with them.
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode() && plugin.shouldProcessAutomatically() && !plugin.isValidConditionsForPSSmartObject())
        manager->setKeepsPictureCopies(false);
    return manager;
}

void VXDocument::setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager) {
    if (manager == historyManager_) return;
    historyManager_ = manager;
    ns::NotificationCenter::defaultCenter().post(VXMainModelDidChangeHistoryManagerNotification, vxIdentity(this));
}

void VXDocument::setAlternateHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager) {
    if (manager == alternateHistoryManager_) return;
    alternateHistoryManager_ = manager;
    ns::NotificationCenter::defaultCenter().post(VXMainModelDidChangeHistoryManagerNotification, vxIdentity(this));
}

std::shared_ptr<VXUIValidatorProtocol> VXDocument::validator() {
    if (!validator_)
        validator_ = std::dynamic_pointer_cast<VXUIValidatorProtocol>(VXInjectorService::makeInstanceByProtocol(
            protocolOf<VXUIValidatorProtocol>(), std::dynamic_pointer_cast<VXMainModelProtocol>(selfPointer())));
    return validator_;
}

std::shared_ptr<VXUIReactionProtocol> VXDocument::reaction() {
    if (!reaction_)
        reaction_ = std::dynamic_pointer_cast<VXUIReactionProtocol>(VXInjectorService::makeInstanceByProtocol(
            protocolOf<VXUIReactionProtocol>(), std::dynamic_pointer_cast<VXMainModelProtocol>(selfPointer())));
    return reaction_;
}

std::shared_ptr<VXObject> VXDocument::mainViewController() {
    if (!mainViewController_) mainViewController_ = VXInjectorService::makeInstanceByProtocol("VXMainProtocol");
    return mainViewController_;
}

void VXDocument::makeImageProcessor() {
    if (imageProcessor_) return;
    auto processor = std::dynamic_pointer_cast<VXImageProcessorProtocol>(
        VXInjectorService::makeInstanceByProtocol(imageProcessorConcreteProtocol()));
    if (!processor) {
        VXSLOG("the injector has no %s; the document has no image processor", imageProcessorConcreteProtocol().c_str());
        return;
    }
    setImageProcessor(processor);
    configureImageProcessor();
}

void VXDocument::configureImageProcessor() {
    auto processor = imageProcessor_;
    if (!processor) return;
    processor->setHistoryManager(historyManager());
    if (auto state = appState()) state->imageOrientationModel()->setProcessor(processor);
    processorObservations_.clear();
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* sender = vxIdentity(processor.get());
    for (const char* name : {kVXImageProcessorWillRestoreFromCropState, kVXImageProcessorHardStateStartChangeNotification})
        processorObservations_.push_back(
            center.addObserver(name, sender, [this](const ns::Notification&) { needShowProcessingProgress(); }));
    processorObservations_.push_back(center.addObserver(kVXImageProcessorHardStateFinishChangeNotification, sender,
                                                        [this](const ns::Notification&) { needHideProcessingProgress(); }));
}

void VXDocument::needShowProcessingProgress() {
    views().beginProgress(currentWindow(), VXSLocalization::localizedStringForKey("Processing..."), true);
}

void VXDocument::needHideProcessingProgress() { views().endProgress(currentWindow(), true); }

void VXDocument::cancelAllOperations() {
    if (imageProcessor_) imageProcessor_->cancelImageReader();
}

void VXDocument::runBlockWithoutHistoryRegistration(const std::function<void()>& block) {
    const VXHistoryPause pause(historyManager());
    if (block) block();
}

bool VXDocument::hasChanges() const {
    if (!historyManager_) return false;
    return historyManager_->currentLevelOfHistory() != historyManager_->lastSavedLevel();
}

bool VXDocument::isDocumentEdited() const {
    if (VXSPluginModeManager::sharedManager().isPluginMode()) return false;
    return hasChanges();
}

void VXDocument::resetChanges() {
    if (auto m = historyManager()) m->setLastSavedLevel(m->currentLevelOfHistory());
}

ns::URL VXDocument::cachedUrlForPath(const std::string& path) {
    auto manager = historyManager();
    if (!manager) return ns::URL::fileURLWithPath(path);
    if (auto cached = manager->cachedPathForTextureWithPath(path); cached && !cached->empty())
        return ns::URL::fileURLWithPath(*cached);
    const auto updated = manager->updateCacheTextureWithPath(path);
    return ns::URL::fileURLWithPath(updated && !updated->empty() ? *updated : path);
}

std::optional<ns::URL> VXDocument::lastSavedFileDirectoryURL() {
    if (!lastSavedFileDirectoryURL_) {
        const std::string path = ns::UserDefaults::standardUserDefaults().stringForKey(kLastSavedFileDirectoryKey);
        if (!path.empty()) lastSavedFileDirectoryURL_ = ns::URL::fileURLWithPath(path);
    }
    return lastSavedFileDirectoryURL_;
}

void VXDocument::setLastSavedFileDirectoryURL(const std::optional<ns::URL>& url) {
    if (url == lastSavedFileDirectoryURL_) return;
    lastSavedFileDirectoryURL_ = url;
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    if (url)
        defaults.setString(kLastSavedFileDirectoryKey, url->path());
    else
        defaults.removeObjectForKey(kLastSavedFileDirectoryKey);
    defaults.synchronize();
}

bool VXDocument::isWinCompatibleEnabled() const {
    return ns::UserDefaults::standardUserDefaults().boolForKey(VXWinCompatibleDocumentKey);
}

void VXDocument::setOriginalImageName(const std::string& name) {
    if (name == originalImageName_) return;
    originalImageName_ = name;
    ns::NotificationCenter::defaultCenter().post(kVXMainModelOriginalImageNameDidChange, vxIdentity(this));
}

std::optional<ns::URL> VXDocument::originalImageURL() {
    if (!originalImageURL_ && !originalImagePath_.empty()) originalImageURL_ = ns::URL::fileURLWithPath(originalImagePath_);
    return originalImageURL_;
}

void VXDocument::reactionMark(int64_t mark) {
    if (auto r = reaction()) r->reactionMark(mark);
}

void VXDocument::rasterizeLayer(const std::shared_ptr<VXIPLayer>& layer) {
    auto processor = imageProcessor_;
    if (!processor || !layer) return;
    const auto layers = processor->layers();
    const auto it = std::find(layers.begin(), layers.end(), layer);
    if (it == layers.end()) return;
    const auto history = historyManager();
    if (history) history->registerHistoryWithActionName("Layer: Rasterize");
    auto pause = std::make_shared<VXHistoryPause>(history);
    views().beginProgress(currentWindow(), VXSLocalization::localizedStringForKey("Rasterize..."), true);
    std::weak_ptr<VXDocument> weak = selfPointer();
    processor->mergeLayersWithIndexes({std::size_t(it - layers.begin())}, 3, [weak, pause](std::shared_ptr<VXIPLayer>) {
        auto self = weak.lock();
        if (!self) return;
        views().endProgress(self->currentWindow(), true);
        pause->release();
    });
}

// ---- window ----

void VXDocument::makeWindowControllers() {
    if (!windowControllers().empty()) return;
    if (auto controller = sharedWindowController()) addWindowController(controller);
}

void VXDocument::setDisplayName(const std::string& name) {
    ns::Document::setDisplayName(name);
    for (const auto& c : windowControllers()) c->synchronizeWindowTitleWithDocumentName();
}

void VXDocument::close() {
    if (isClosed()) return;
    auto& controller = ns::DocumentController::sharedDocumentController();
    if (sharedController() && controller.documents().size() == 1 && controller.documents().front().get() == this)
        dropSharedWindowController();
    // Only a history that exists is cleared; none is made for it.
    if (alternateHistoryManager_ || historyManager_) historyManager()->clearHistory();
    // The main menu's layer items must not keep this document's layers alive.
    views().dropLayerMenuLinks();
    ns::Document::close();
}

VX_REGISTER_CLASS(VXDocument)
