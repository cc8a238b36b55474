/*
 * Takes an image document from a bare path to an editable picture, and backs out when the picture
 * cannot be opened. addWindowController and setURL may come in either order, and the second of
 * them leads to loadModel unless the onboarding is still due. loadModel loads at once in the hand
 * mode; from another mode it starts a transition there and loads when the post-escape notification
 * arrives. loadDocument shows the progress and calls load, whose callback ends in loadDidSucceed,
 * loadDidFail or a cancelled branch. Since these steps run from the run loop at different times,
 * they meet through members such as imageProcessor_, documentLoaded_, stillLoading_ and
 * denoisingPerform_.
 */
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Common/VXBuildVariant.h"

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Common/KLCommon+Alerts.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXOnboardingViewControllerProtocol.h"
#include "Classes/Service/Services/VXContentValidationService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/VXServices/VXStatistics.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

namespace {

constexpr const char* kHasLaunchedOnceKey = "VXHasLaunchedOnce";
// The mode in which a picture is loaded: loadModel loads directly when it is current and otherwise
// requests a transition to it.
constexpr VXMode kHandMode = 2;
constexpr VXMode kOnboardingMode = 99;
// Modes whose tool edits the active layer at once.
const VXModes kEditingToolModes = {7, 1, 9, 10, 1001, 1002, 1003, 1005, 1006, 1009};

// Replaces the first "%@" only, and a pattern without one comes back unchanged. For example "Not
// enough memory to open "%@"." with a.jpg gives "Not enough memory to open "a.jpg".".
std::string formatted(const std::string& pattern, const std::string& value) {
    std::string out = pattern;
    if (const auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace

// One mutable set for the whole process: replacing a hook here changes it for every document. A
// hook may be left empty, so callers test each one before calling it.
VXDocumentLoadingHooks& VXDocumentLoadingHooks::shared() {
    static VXDocumentLoadingHooks hooks = defaults();
    return hooks;
}

VXDocumentLoadingHooks VXDocumentLoadingHooks::defaults() {
    VXDocumentLoadingHooks h;
    h.findPreset = [](const std::string& uuid) { return VXPresetService::extractPresetWithUUID(uuid); };
    h.loadPresetsFromGroup = [](const std::string& group) { return VXPresetService::loadPresetsFromGroupIdentifier(group); };
    h.installPresetLayers = [](const std::shared_ptr<VXPreset>& preset,
                               const std::shared_ptr<VXImageProcessorProtocol>& processor) {
        VXDocumentViews::shared().installPresetLayers(preset, processor);
    };
    h.resetActiveLayerToDefaultWorkspace = [](const std::shared_ptr<VXImageProcessorProtocol>& processor) {
        VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
    };
    h.openImageEvent = [](bool raw) { VXTrackUserAction::fire(VXGenericAction::openImageInRAW(raw)); };
    h.startEditingEvent = [] {
        VXTrackUserAction::fire(VXEditImageScreenAction::startEditing());
        // Opening and batch events are filed from now on where the crop tool's are.
        const auto crop = VXEditImageScreenAction::cropToolApply();
        // Without a crop action there is no screen or category to copy, and the two events keep
        // their own.
        if (!crop) return;
        for (const std::string key : {"Open Image", "Batch Processing"})
            if (auto appearance = VXTrackUserAction::appearanceForEventKeyed(key)) {
                appearance->setScreen(crop->screen());
                appearance->setCategory(crop->category());
            }
    };
    h.checkHostPlugins = [](QWidget*) {
        // The hosts whose plug-ins this would install do not run on Linux.
        VXSLOG("no host plug-in check: no host application runs on Linux");
    };
    return h;
}

// ---- entry points ----

void VXDocument::addWindowController(const std::shared_ptr<ns::WindowController>& controller) {
    if (!controller) return;
    if (auto state = appState()) state->setCurrentWindow(controller->window());
    ns::Document::addWindowController(controller);
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    // The fit is done for the first window ever added. The flag is stored even when the controller
    // has no window yet, so the fit is not tried again on a later launch.
    if (!defaults.boolForKey(kHasLaunchedOnceKey)) {
        if (QWidget* window = controller->window()) views().switchFitScreen(window);
        defaults.setBool(kHasLaunchedOnceKey, true);
        defaults.synchronize();
    }
    // A document without a path has nothing to load yet. setURL starts the load itself once it
    // finds a window controller here.
    if (originalImagePath_.empty()) return;
    bool onboardingDone = !isShowUserOboarding();
    if (!onboardingDone) {
        // Without an onboarding in the build there is nothing to wait for.
        auto onboarding = std::dynamic_pointer_cast<VXOnboardingViewControllerProtocol>(
            VXInjectorService::makeInstanceByProtocol(protocolOf<VXOnboardingViewControllerProtocol>()));
        onboardingDone = !onboarding || onboarding->onboardingAlreadyShown();
    }
    // Otherwise the onboarding calls loadModel when it ends.
    if (!onboardingDone && !VXSPluginModeManager::sharedManager().isPluginMode()) return;
    // The load starts from the run loop, after this call has returned. The weak pointer turns it
    // into a no-op if the document is gone by then.
    std::weak_ptr<VXDocument> weak = selfPointer();
    ns::RunLoop::main().perform(
        [weak] {
            if (auto self = weak.lock()) self->loadModel();
        },
        0.0, {ns::RunLoopCommonModes}, this);
}

// The first URL fixes the original image path and name; later calls leave both alone. After
// opening /a/x.jpg, a second call with /b/y.jpg still bookmarks and loads /a/x.jpg.
void VXDocument::setURL(const ns::URL& url, const std::optional<std::string>& typeName) {
    if (originalImagePath_.empty()) {
        originalImagePath_ = url.path();
        setOriginalImageName(url.lastPathComponent());
    }
    if (auto m = historyManager()) m->saveBookmarkForPath(originalImagePath_);
    auto state = appState();
    // During the onboarding the URL only triggers the auto-complete notification, and the load is
    // left to whoever ends the onboarding.
    if (state && state->currentMode() == kOnboardingMode) {
        ns::Dictionary info;
        if (typeName) info["typeName"] = *typeName;
        ns::NotificationCenter::defaultCenter().post(kVXOnboardingAutoCompleteNotification, vxIdentity(state.get()), info);
    } else if (!windowControllers().empty()) {
        loadModel();
    }
}

// Needs an app state, without which it does nothing. It can be called again: assigning the
// observation members replaces the ones from an earlier call.
void VXDocument::loadModel() {
    auto state = appState();
    if (!state) return;
    if (state->currentMode() == kHandMode) {
        loadDocument();
        return;
    }
    // The observers are registered before transitStart, so that a notification sent while the
    // transition begins is not missed. They listen to this app state alone, which is why its
    // identity is passed as the sender.
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* sender = vxIdentity(state.get());
    postEscapeObservation_ =
        center.addObserver(kVXTransitPostEscapeNotification, sender, [this](const ns::Notification&) { appTransitPostEscape(); });
    transitEndObservation_ =
        center.addObserver(kVXTransitEndNotification, sender, [this](const ns::Notification& n) { appTransitEnd(n); });
    transitStartObservation_ =
        center.addObserver(kVXTransitStartNotification, sender, [this](const ns::Notification&) { appTransitStart(); });
    state->transitStart(kHandMode);
    state->transitRelease(vxTransitLabel());
}

void VXDocument::appTransitPostEscape() {
#if VX_PHOTO_EXTENSION
    return;  // the extension's editing controller loads the photo itself
#endif
    auto state = appState();
    // Holds the transition until the picture is there; the completion passed to load in
    // loadDocument releases it under the same label. A document already loaded takes the early
    // return in loadDocument, which releases nothing, so it must not retain here.
    if (state && !documentLoaded_) state->transitRetain(vxTransitLabel());
    loadDocument();
    // One transition needs one load, so the observation is dropped after its first use. The next
    // loadModel registers a new one.
    postEscapeObservation_.remove();
}

void VXDocument::appTransitStart() { views().documentModeDidChange(); }

// Refreshes the views after each transition, and when the hand mode was the one reached, also
// applies the "Image Enhancer" preset for a user level other than 0.
void VXDocument::appTransitEnd(const ns::Notification& notification) {
    views().documentModeDidChange();
    auto state = appState();
    if (!state) return;
    const ns::Value* to = ns::find(notification.userInfo, kVXToMode);
    // The notification names the mode that was reached; the current mode is the fallback when that
    // entry is absent.
    const VXMode ended = to ? VXMode(to->integerValue()) : state->currentMode();
    if (ended != kHandMode || state->userLevel() == 0) return;
    auto& hooks = VXDocumentLoadingHooks::shared();
    const auto presets = hooks.loadPresetsFromGroup ? hooks.loadPresetsFromGroup("Basic") : std::nullopt;
    // Covers both an empty hook and a group that could not be loaded. An empty group passes this
    // test and is caught below, where no enhancer is found.
    if (!presets) return;
    std::shared_ptr<VXPreset> enhancer;
    for (const auto& p : *presets)
        if (p && p->name() == "Image Enhancer") {
            enhancer = p;
            break;
        }
    if (!enhancer || !imageProcessor_) return;
    // The install records its own "Preset …: Activated" step and pauses the history while it
    // applies; a pause taken here as well would never be let go.
    if (hooks.installPresetLayers) hooks.installPresetLayers(enhancer, imageProcessor_);
}

// The change check is posted first, while the current window is still set, and asks for pending
// changes to be applied through kVXApplyMode. Only then are the start observation and the window
// let go.
void VXDocument::unloadModel() {
    auto state = appState();
    if (!state) return;
    ns::NotificationCenter::defaultCenter().post(kVXTransitChangeCheckNotification, vxIdentity(state.get()),
                                                 {{kVXApplyMode, true}});
    transitStartObservation_.remove();
    state->setCurrentWindow(nullptr);
}

// ---- progress ----

void VXDocument::showLoadingProgress() {
    views().beginProgress(currentWindow(), VXSLocalization::localizedStringForKey("Loading..."), false);
}

void VXDocument::showDenoisingProgress() {
    // Changes only the title of the progress, so it expects showLoadingProgress to have begun one
    // on the same window.
    views().setProgressTitle(currentWindow(), VXSLocalization::localizedStringForKey("RAW Processing..."));
}

void VXDocument::hideProgress() { views().endProgress(currentWindow(), false); }

// ---- the load ----

std::vector<ns::URL> VXDocument::urlsToLoad() {
    const ns::URL cached = cachedUrlForPath(originalImagePath_);
    if (ns::FileManager::defaultManager().fileExistsAtPath(originalImagePath_))
        return {ns::URL::fileURLWithPath(originalImagePath_)};
    return {cached};
}

std::vector<std::string> VXDocument::sourcePhotoPaths() const {
    if (originalImagePath_.empty()) return {};
    return {originalImagePath_};
}

// Loads the picture once. Without a path it does nothing, and for a document already loaded it
// merely makes its processor the working one again and restores its history.
void VXDocument::loadDocument() {
    if (originalImagePath_.empty()) return;
    if (documentLoaded_) {
        if (auto state = appState()) state->setWorkingProcessor(imageProcessor_);
        if (auto m = historyManager()) m->restoreHistory();
        return;
    }
    // Marks the load as running for the delayed progress below. The completion and loadDidFail
    // clear it.
    stillLoading_ = true;
    std::weak_ptr<VXDocument> weak = selfPointer();
    QWidget* window = currentWindow();
    if (window && window->isFullScreen()) {
        ns::RunLoop::main().perform(
            [weak] {
                auto self = weak.lock();
                // The load may finish before this delay is over. Without the stillLoading_ test
                // the sheet would then appear after hideProgress had run, with nothing left to end
                // it.
                if (self && self->stillLoading_) self->showLoadingProgress();
            },
            kFullScreenSheetDelay, {ns::RunLoopCommonModes}, this);
    } else {
        showLoadingProgress();
    }
    const bool raw = KLCommon::isRawImage(originalImagePath_);
    // Only a raw image that has no file URL gets the second title. The handle is kept so that a
    // load ending before the delay can cancel the change of title.
    if (raw && !fileURL())
        denoisingPerform_ = ns::RunLoop::main().perform(
            [weak] {
                if (auto self = weak.lock()) {
                    // Zero means that no retitle is pending. It is set before the title changes,
                    // so that the completion does not cancel a perform that has already run.
                    self->denoisingPerform_ = 0;
                    self->showDenoisingProgress();
                }
            },
            kDenoisingTitleDelay, {ns::RunLoopCommonModes}, this);
    if (auto& event = VXDocumentLoadingHooks::shared().openImageEvent) event(raw);
    // This completion serves a successful load and also a cancelled one. A failed load does not
    // come here: loadDidFail cancels the retitle and hides the progress on its own.
    load([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->documentLoaded_ = true;
        if (self->denoisingPerform_) ns::RunLoop::main().cancelPerform(self->denoisingPerform_);
        self->denoisingPerform_ = 0;
        self->stillLoading_ = false;
        self->hideProgress();
        if (auto state = self->appState()) state->transitRelease(vxTransitLabel());
    });
}

// Starts the asynchronous load with a new processor. The callback holds the document and the
// processor weakly, so a document closed in the meantime is not kept alive by its own load.
void VXDocument::load(std::function<void()> completion) {
    makeImageProcessor();
    // Pauses the history from here until loadDidSucceed resets the member, after the restored
    // history or the default workspace has been applied. Changes made while loading therefore fall
    // within the pause.
    loadPause_.emplace(historyManager());
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(VXDocumentNotification::loadStarted(), vxIdentity(this));
    auto processor = imageProcessor_;
    if (!processor) {
        // Nothing can load the image: the load ends as a cancelled one, so that the transition
        // and the sheet are given back.
        if (completion) completion();
        center.post(VXDocumentNotification::loadCancelled(), vxIdentity(this));
        return;
    }
    // Remembers which processor was asked and keeps it alive until its callback arrives, even if
    // imageProcessor_ is replaced meanwhile.
    loadingProcessor_ = processor;
    std::weak_ptr<VXDocument> weakSelf = selfPointer();
    std::weak_ptr<VXImageProcessorProtocol> weakProcessor = processor;
    processor->loadImageFromURLs(
        urlsToLoad(), [weakSelf, weakProcessor, completion](std::shared_ptr<VXImageProtocol> image,
                                                            std::shared_ptr<VXImageProtocol> thumbnail,
                                                            std::shared_ptr<VXImageProtocol>, std::optional<std::string>,
                                                            ns::Size, ns::Rect) {
            auto self = weakSelf.lock();
            auto asked = weakProcessor.lock();
            // Compared first, so that a late answer from an earlier load does not clear the
            // processor of a newer one.
            if (self && self->loadingProcessor_ == asked) self->loadingProcessor_.reset();
            // The answer is dropped when the document is gone, when it now uses another processor,
            // or when the processor has become invalid. The completion still runs, before the
            // cancelled notification, which needs a living document as its sender.
            if (!self || !self->imageProcessor_ || self->imageProcessor_ != asked || !asked || asked->isInvalid()) {
                if (completion) completion();
                if (self)
                    ns::NotificationCenter::defaultCenter().post(VXDocumentNotification::loadCancelled(), vxIdentity(self.get()));
                return;
            }
            const std::string name = ns::path::lastPathComponent(self->originalImagePath_);
            // Must come before the general test for a missing image: both cases arrive without
            // one, and only the processor can tell that memory was the cause.
            if (!image && asked->loadRanOutOfMemory()) {
                // Two or more URLs mean a merge, where naming a single file in the message would
                // mislead.
                const bool merge = self->urlsToLoad().size() >= 2;
                self->loadDidFail(
                    merge ? VXSLocalization::localizedStringForKey("Not enough memory to merge these photos.")
                          : formatted(VXSLocalization::localizedStringForKey("Not enough memory to open \"%@\"."), name),
                    VXSLocalization::localizedStringForKey("Close other applications, or use fewer or smaller photos, and try again."));
                return;
            }
            if (!image) {
                self->loadDidFail(
                    formatted(VXSLocalization::localizedStringForKey("The file \"%@\" could not be opened."), name),
                    VXContentValidationService::informativeTextForReason(VXContentValidationResultUnreadable));
                return;
            }
            // Checked last, since the canvas size says something only once an image has arrived.
            // The document is then closed as for an unreadable file.
            if (!VXContentValidationService::isValidImageSize(asked->canvasSize())) {
                self->loadDidFail(KLCommon::messageTextForAlertType(0), KLCommon::informativeTextForAlertType(0));
                return;
            }
            self->loadDidSucceed(image, thumbnail, completion);
        });
}

// Ends a failed load: clears the progress, tells the user in a modal alert, closes the document
// and schedules what follows. The caller returns directly after it and must not use the document
// as if it were still open.
void VXDocument::loadDidFail(const std::string& message, const std::string& informativeText) {
    // The sheet and the pending retitle go first: no other document's window is left covered.
    if (denoisingPerform_) ns::RunLoop::main().cancelPerform(denoisingPerform_);
    denoisingPerform_ = 0;
    stillLoading_ = false;
    hideProgress();
    ns::Alert alert;
    alert.messageText = message;
    alert.informativeText = informativeText;
    alert.buttons = {VXSLocalization::localizedStringForKey("OK", "Title for OK button")};
    alert.runModal();
    // Closing the last window may end a plug-in run before the host's edit is cancelled below;
    // the process must not then tell the host that the edit was applied.
    if (VXSPluginModeManager::sharedManager().isPluginMode()) ns::Application::sharedApplication().setExitStatus(1);
    // Closing may drop the last other reference to the document, so this one keeps it alive until
    // the function returns.
    auto keep = selfPointer();
    close();
    // The follow-up captures nothing and is not tied to this document, because it has to run after
    // the document has closed. It cancels the host's edit in plug-in mode and shows the open
    // dialog otherwise.
    ns::RunLoop::main().perform(
        [] {
            auto& plugin = VXSPluginModeManager::sharedManager();
            if (plugin.isPluginMode())
                plugin.cancelEditImage();
            else views().showOpenDocument();
        },
        kFailureFollowUpDelay, {ns::RunLoopCommonModes});
}

// Finishes a load in a fixed order: history or default workspace, end of the history pause, preset
// from the host, layer names, completion, and last the completed notification. Observers of that
// notification thus find the document fully set up.
void VXDocument::loadDidSucceed(const std::shared_ptr<VXImageProtocol>& image,
                                const std::shared_ptr<VXImageProtocol>& thumbnail, const std::function<void()>& completion) {
    auto processor = imageProcessor_;
    auto state = appState();
    auto& hooks = VXDocumentLoadingHooks::shared();
    VXStatistics::imageDidLoad();
    setProcessedThumbnail(thumbnail);
    auto history = historyManager();
    // A level other than VXNotFound means that saved steps wait to be applied. They then define
    // the layers, and the reset to the default workspace below is skipped so as not to overwrite
    // them.
    const bool historyToApply = history && history->levelOfHistoryNeededToApply() != VXNotFound;
    if (historyToApply) history->restoreHistory();
    if (state) {
        state->configureWithOriginalImage(ns::Value::object(image));
        state->setWorkingProcessor(processor);
    }
    if (!historyToApply && hooks.resetActiveLayerToDefaultWorkspace) hooks.resetActiveLayerToDefaultWorkspace(processor);
    // Released before the host's preset is applied, so that the preset does not fall within the
    // pause of the load.
    loadPause_.reset();

    auto& plugin = VXSPluginModeManager::sharedManager();
    if (!plugin.isPluginMode()) {
        std::weak_ptr<VXDocument> weak = selfPointer();
        ns::RunLoop::main().perform(
            [weak] {
                if (auto self = weak.lock()) self->startHostPluginCheck();
            },
            kPluginCheckDelay, {ns::RunLoopCommonModes}, this);
    } else if (plugin.pluginOwner() == VXSPluginModeManager::Lightroom) {
        applyHostPreset();
    }

    auto initial = processor->initialLayer();
    // A name that is already set, for instance by a restored history, is kept. The front layer of
    // the stack gets the same name as the initial layer, and neither change becomes a history
    // step.
    if (initial && initial->name().empty()) {
        runBlockWithoutHistoryRegistration([&] {
            initial->setName(originalImageName_);
            const auto layers = processor->layers();
            if (!layers.empty() && layers.front()) layers.front()->setName(originalImageName_);
        });
    }
    if (completion) completion();
    // Covers an editing tool that is already active and one that the application is still moving
    // to. Either needs an edited layer without waiting for the user to choose one.
    if (state && (state->isCurrentMode(kEditingToolModes) || state->isToMode(kEditingToolModes)))
        processor->setEditedLayer(processor->activeLayer());
    if (auto self = selfPointer()) views().showDebugWindowWhenAsked(self);
    ns::NotificationCenter::defaultCenter().post(VXDocumentNotification::loadCompleted(), vxIdentity(this));
    if (hooks.startEditingEvent) hooks.startEditingEvent();
}

// Needs both a name and an ID from the host, though the preset is looked up by the ID alone. An
// unknown ID leaves the picture as it was loaded.
void VXDocument::applyHostPreset() {
    auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.presetName().empty() || plugin.presetID().empty()) return;
    auto& hooks = VXDocumentLoadingHooks::shared();
    auto preset = hooks.findPreset ? hooks.findPreset(plugin.presetID()) : nullptr;
    if (!preset) return;
    auto state = appState();
    // The flag is raised just for the install. An early return added between the two assignments
    // would leave it set for later installs.
    if (state) state->needValidatePresetGroup = true;
    if (hooks.installPresetLayers) hooks.installPresetLayers(preset, imageProcessor_);
    if (state) state->needValidatePresetGroup = false;
}

void VXDocument::startHostPluginCheck() { pollHostPluginCheck(); }

// Waits until no progress is shown on the window, asking again after each interval, and then runs
// the check once. The weak pointer ends the polling when the document goes away.
void VXDocument::pollHostPluginCheck() {
    QWidget* window = currentWindow();
    if (views().isProgressActive(window)) {
        std::weak_ptr<VXDocument> weak = selfPointer();
        ns::RunLoop::main().perform(
            [weak] {
                if (auto self = weak.lock()) self->pollHostPluginCheck();
            },
            kPluginCheckPollInterval, {ns::RunLoopCommonModes}, this);
        return;
    }
    if (auto& check = VXDocumentLoadingHooks::shared().checkHostPlugins) check(window);
}
