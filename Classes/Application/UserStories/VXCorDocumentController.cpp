/*
 * Takes files handed to the application from launch until a document opens, with the merge dialog
 * shown and removed on the way. Incoming URLs gather in filesToOpen_; after a short delay
 * prepareForHDRLobby either opens a document package or checks the set and builds the dialog in
 * hdrMergeHandler_. Calls to the app state start mode transitions, and the notifications about
 * them come back to the observers here, which show or hide the dialog and clear isLoading_. Files
 * that arrive too early for the onboarding wait in filesAfterOnboarding_, while those arriving
 * during a load or merge are refused. Unsaved changes interrupt the path, which later restarts
 * from filesToOpen_.
 */
#include "Classes/Application/UserStories/VXCorDocumentController.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QWidget>

#include <filesystem>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017PresetsMigrationService.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/NSView+VXConstraints.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

namespace {

// Null when no document stands behind the model, so callers test the result before using it.
std::shared_ptr<VXAppStateService> stateOf(const std::shared_ptr<VXMainModelProtocol>& model) {
    auto document = VXEditorContext::of(model).document();
    return document ? document->appState() : nullptr;
}

// A missing key reads as VXModeUnknown, which the transition handlers also accept as a real
// starting mode.
VXMode modeIn(const ns::Notification& n, const char* key) {
    const ns::Value* v = ns::find(n.userInfo, key);
    return v ? VXMode(v->integerValue()) : VXModeUnknown;
}

}  // namespace

VXCorDocumentController::VXCorDocumentController() = default;

// The delayed call queued by handleOpenDocumentsWithContentOfUrls captures a bare this, so it must
// not outlive the controller.
VXCorDocumentController::~VXCorDocumentController() { ns::RunLoop::main().cancelPerforms(this); }

// The observers are registered before the untitled document below is opened, so the transitions it
// starts already reach them.
void VXCorDocumentController::applicationDidFinishLaunching() {
    VXDocumentController::applicationDidFinishLaunching();
    registerHDRLobbyObservers();
    if (auto controller = VXDocument::sharedWindowController()) controller->showWindow();
    auto& plugin = VXSPluginModeManager::sharedManager();
    if (!plugin.rejectedFiles().empty()) tellAboutRejectedFiles(plugin.rejectedFiles());
    if (plugin.isPluginMode()) {
        // A host that handed over nothing readable waits for an answer: the edit ends unapplied.
        if (plugin.imagePath().empty() && !plugin.psSmartObjectDataExists()) {
            VXSLOG("plug-in mode without an image to edit%s; the host's edit ends without a result",
                   plugin.rejectedFiles().empty() ? "" : " (the files given cannot be opened)");
            ns::MainQueue::async([] { VXSPluginModeManager::sharedManager().cancelEditImage(); });
        }
        // In plug-in mode launch stops here, with or without an image: no untitled document is
        // opened and the preset migration does not run.
        return;
    }
    // The first screen belongs to a document: the onboarding on the first run, else the start
    // screen, where Open and the samples work.
    if (documents_.empty()) openUntitledDocumentAndDisplay(true);
    VXCor2017PresetsMigrationService::migrateIfNeeded();
}

void VXCorDocumentController::tellAboutRejectedFiles(const std::vector<std::string>& paths) {
    std::string lines;
    for (const std::string& path : paths) {
        std::error_code ec;
        // With an error_code, is_directory returns false for a missing path instead of throwing,
        // which selects the second text.
        const bool folder = std::filesystem::is_directory(path, ec);
        std::string line = VXSLocalization::localizedStringForKey(folder ? "\"%@\" is a folder, not an image file."
                                                                         : "The file \"%@\" does not exist.");
        // The path goes in after localization, so the lookup key stays constant and a translation
        // may put %@ anywhere. A text without the placeholder is kept as it is.
        if (const auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, path);
        lines += (lines.empty() ? "" : "\n") + line;
    }
    ns::Alert alert;
    alert.messageText = VXSLocalization::localizedStringForKey("Some files could not be opened.");
    alert.informativeText = lines;
    alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
    alert.runModal();
}

QWidget* VXCorDocumentController::startWindow() const {
    auto controller = VXDocument::sharedWindowControllerIfMade();
    return controller ? controller->window() : nullptr;
}

// The first entry of documents_ counts as current. A newly opened document standing behind others
// therefore becomes current only once those are closed, which is why the open paths call
// forceCloseAllDocumentsExcept before they use the current state.
std::shared_ptr<VXMainModelProtocol> VXCorDocumentController::currentMainModel() const {
    return documents_.empty() ? nullptr : std::dynamic_pointer_cast<VXMainModelProtocol>(documents_.front());
}

QWidget* VXCorDocumentController::currentWindow() const {
    if (documents_.empty() || documents_.front()->windowControllers().empty()) return nullptr;
    return documents_.front()->windowControllers().front()->window();
}

bool VXCorDocumentController::onboardingAlreadyShown() const {
#if VX_PHOTO_EXTENSION
    // The extension shows no tour, so nothing it is handed waits for one.
    return true;
#endif
    // A host's edit never starts with the tour (the main view does not show it in plug-in mode).
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.shouldProcessAutomatically() || plugin.isPluginMode()) return true;
    return VXOnboardingViewController::savedOnboardingAlreadyShown();
}

// Passes the files through three gates in order: they wait if the tour is running or still due,
// are refused with an alert if a merge or load is under way, and otherwise are collected for the
// delayed open. Without a current document the mode counts as unknown, so only the tour and
// isLoading_ can hold them back.
void VXCorDocumentController::handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>& urls, bool) {
    if (urls.empty()) return;
    const auto state = stateOf(currentMainModel());
    const VXMode mode = state ? state->currentMode() : VXModeUnknown;
    // The tour comes first on the first run; what was handed over waits for its end.
    if (mode == VXModeOnboarding || !onboardingAlreadyShown()) {
        for (const ns::URL& url : urls) VXSLOG("opened after the onboarding: %s", url.path().c_str());
        filesAfterOnboarding_.insert(filesAfterOnboarding_.end(), urls.begin(), urls.end());
        return;
    }
    if (mode == VXModeHDRMerge || isLoading_) {
        // One merge at a time: the user hears why these files do not open now.
        std::string names;
        for (const ns::URL& url : urls) names += (names.empty() ? "" : ", ") + url.lastPathComponent();
        VXSLOG("not opened while %s: %s", isLoading_ ? "a document loads" : "the merge dialog is open", names.c_str());
        ns::Alert alert;
        alert.messageText = VXSLocalization::localizedStringForKey(
            isLoading_ ? "The files cannot be opened while a document is loading."
                       : "The files cannot be opened while the merge dialog is open.");
        alert.informativeText = names;
        alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
        alert.runModal();
        return;
    }
    collectURLs(urls);
    // The last argument marks this controller as the owner of the call; cancelPerforms(this) finds
    // it by that.
    ns::RunLoop::main().perform([this] { prepareForHDRLobby(); }, kCollectDelay, {ns::RunLoopCommonModes}, this);
}

void VXCorDocumentController::collectURLs(const std::vector<ns::URL>& urls) {
    // A set already waiting is extended and its timer cancelled, because the caller schedules a
    // new one. Files arriving at 0.0 s and 0.3 s thus open together at 0.8 s, not at 0.5 s with a
    // second run behind it.
    if (filesToOpen_ && !filesToOpen_->empty()) {
        ns::RunLoop::main().cancelPerforms(this);
        filesToOpen_->insert(filesToOpen_->end(), urls.begin(), urls.end());
    } else {
        filesToOpen_ = urls;
    }
}

// Runs from the collect timer and again from documentShouldClose once unsaved changes are settled.
// It takes its input from filesToOpen_ and not from a parameter, so the set has to stay in place
// until a pass completes.
void VXCorDocumentController::prepareForHDRLobby() {
    if (handleOpenDocumentInURLs(filesToOpen_.value_or(std::vector<ns::URL>{}))) return;
    prepareOpen();
    // False means that the question is still open, not that the open was refused;
    // documentShouldClose re-enters this method from the top if the user agrees.
    if (!saveChangesInOpenDocuments()) return;
    // The fresh document is opened first, so the list already holds the replacement when the old
    // documents close.
    auto fresh = openUntitledDocumentAndDisplay(true);
    forceCloseAllDocumentsExcept(fresh);
    if (!VXSPluginModeManager::sharedManager().isPluginMode())
        if (auto state = stateOf(currentMainModel()); state && state->currentMode() == VXModeLoad)
            state->transitStartWithRelease(VXModeUnknown);
    showHDRMergeWindow();
}

// Returns whether the set contained a document package, not whether it has been opened. The first
// package wins and the rest of the set is dropped: of an image, package A and package B, only A
// opens.
bool VXCorDocumentController::handleOpenDocumentInURLs(const std::vector<ns::URL>& urls) {
    const std::string extension = VXCommonHelper::documentExtension();
    const ns::URL* package = nullptr;
    for (const ns::URL& url : urls)
        if (url.pathExtension() == extension) {
            package = &url;
            break;
        }
    if (!package) return false;
    const ns::URL chosen = *package;
    // When the save question is pending, filesToOpen_ is left filled and true is still returned.
    // The caller then stops, and the second pass finds the same package again.
    if (saveChangesInOpenDocuments()) {
        auto fresh = openUntitledDocumentAndDisplay(true);
        forceCloseAllDocumentsExcept(fresh);
        if (auto state = stateOf(currentMainModel())) state->transitStartWithRelease(VXModeLoad);
        doOpenDocumentWithURLs({chosen}, hdrMergeHandler_ ? hdrMergeHandler_->hdrSettingsModel() : nullptr);
        filesToOpen_.reset();
    }
    return true;
}

void VXCorDocumentController::prepareOpen() {
    if (!currentMainModel()) {
        // A Qt parent deletes its children, so the dialog's view is taken out of the window before
        // the handler that works with it is released.
        if (hdrMergeHandler_ && hdrMergeHandler_->isViewLoaded()) hdrMergeHandler_->view()->setParent(nullptr);
        hdrMergeHandler_.reset();
        openUntitledDocumentAndDisplay(true);
    }
    if (auto state = stateOf(currentMainModel()); state && state->currentMode() == VXModeTransit) state->transitCancel();
    if (QWidget* window = currentWindow(); window && !window->isVisible()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

// True means the open may go on at once, because there is no document or it has no edits. False
// means that the answer will arrive later through documentShouldClose, so the caller must return
// without touching filesToOpen_. If the document is gone by then, nothing continues.
bool VXCorDocumentController::saveChangesInOpenDocuments() {
    auto document = std::dynamic_pointer_cast<ns::Document>(currentMainModel());
    if (!document || !document->isDocumentEdited()) return true;
    std::weak_ptr<ns::Document> weak = document;
    // The answer (or the end of the save) continues the open on the main queue: the alert's
    // caller is still on the stack.
    reviewUnsavedChanges(document, [this, weak](bool mayClose) {
        ns::MainQueue::async([this, weak, mayClose] {
            if (auto d = weak.lock()) documentShouldClose(d, mayClose);
        });
    });
    return false;
}

void VXCorDocumentController::documentShouldClose(const std::shared_ptr<ns::Document>& document, bool shouldClose) {
    if (!shouldClose) {
        // Declining abandons the whole collected set; the next files handed over start a new one.
        filesToOpen_.reset();
        return;
    }
    // Resetting comes before the second pass, since saveChangesInOpenDocuments asks again if the
    // document still reports edits.
    if (auto vx = VXEditorContext(document).document()) vx->resetChanges();
    prepareForHDRLobby();
}

void VXCorDocumentController::forceCloseAllDocumentsExcept(const std::shared_ptr<ns::Document>& keep) {
    // Works on a copy, because closing a document may remove it from documents_ and invalidate the
    // loop's iterators.
    const auto list = documents_;
    for (const auto& d : list)
        if (d != keep) d->close();
}

// Builds the dialog if there is none and asks for VXModeHDRMerge; the view itself appears later,
// when appTransitPreEnter hears of that transition. Whichever branch is taken, filesToOpen_ ends
// empty, so the next hand-over starts a new set.
void VXCorDocumentController::showHDRMergeWindow() {
    if (!hdrMergeHandler_) {
        const std::vector<ns::URL> files = filesToOpen_.value_or(std::vector<ns::URL>{});
        if (VXCorValidateURLs::validateURLs(files)) {
            hdrMergeHandler_ = VXHDRMergeViewController::initWithMainModel(currentMainModel(), files);
            if (VXSPluginModeManager::sharedManager().shouldProcessAutomatically()) pressCreateWhenSorted();
            if (auto state = stateOf(currentMainModel())) {
                // A transition already in progress is cancelled here, and no second one is started
                // on top of it.
                if (state->currentMode() == VXModeTransit)
                    state->transitCancel();
                else
                    state->transitStartWithRelease(VXModeHDRMerge);
            }
        } else {
            cancelLoading();
        }
    }
    filesToOpen_.reset();
}

// Requires hdrMergeHandler_ to be set, as it is used without a test; showHDRMergeWindow calls this
// directly after creating it.
void VXCorDocumentController::pressCreateWhenSorted() {
    // Nobody is there to answer: the settings stand as they open and Create follows the sort.
    std::weak_ptr<VXHDRMergeViewController> weak = hdrMergeHandler_;
    // The dialog stores this handler, so capturing it strongly would form a cycle that keeps the
    // dialog alive for good.
    hdrMergeHandler_->sortAnsweredHandler = [weak] {
        // Create is pressed from the main queue, after the sort's callback has returned. By then
        // the dialog may be gone or the button disabled, so both are checked there.
        ns::MainQueue::async([weak] {
            if (auto dialog = weak.lock(); dialog && dialog->createButton() && dialog->createButton()->isEnabled()) {
                VXSLOG("merge dialog: brackets sorted, Create pressed automatically");
                dialog->onReaction(dialog->createButton());
            }
        });
    };
}

// In plug-in mode the host's edit is cancelled and the app state is left alone. Otherwise the
// current transition is cancelled before the one to VXModeLoad starts.
void VXCorDocumentController::cancelLoading() {
    auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode()) {
        plugin.cancelEditImage();
        return;
    }
    if (auto state = stateOf(currentMainModel())) {
        state->transitCancel();
        state->transitStartWithRelease(VXModeLoad);
    }
}

// Both directions hold the transition with transitRetain until the dialog has finished its part.
// The early returns stand before the retain, so each retain on these paths has its matching
// release.
void VXCorDocumentController::hdrMergeShow(bool show) {
    if (!hdrMergeHandler_) return;
    auto state = stateOf(currentMainModel());
    if (!state) return;
    if (show) {
        state->transitRetain(vxTransitLabel());
        if (QWidget* window = currentWindow()) {
            QWidget* content = hdrMergeHandler_->contentView();
            VXViewConstraints::addSubview(window, content, 0);
            content->show();
            content->raise();
        }
        hdrMergeHandler_->hdrMergeControllerShow();
        state->transitRelease(vxTransitLabel());
        return;
    }
    state->transitRetain(vxTransitLabel());
    std::weak_ptr<VXAppStateService> weakState = state;
    std::weak_ptr<VXDocumentController> weakSelf = weak_from_this();
    // Hiding finishes in this completion, which must run for the transition to be released.
    hdrMergeHandler_->hdrMergeControllerHideWithCompletion([weakSelf, weakState] {
        if (auto self = std::dynamic_pointer_cast<VXCorDocumentController>(weakSelf.lock())) {
            // The dialog may be the one calling; let it finish before it goes.
            auto going = std::move(self->hdrMergeHandler_);
            // The empty block exists only to carry a reference into a later turn of the queue.
            // hdrMergeHandler_ is already null at this point, so showHDRMergeWindow can build a
            // new dialog.
            ns::MainQueue::async([going] {});
        }
        // Outside the test for self, so the transition is released even if the controller has gone
        // meanwhile.
        if (auto s = weakState.lock()) s->transitRelease(vxTransitLabel());
    });
}

// Opens one file to stand for the whole set and attaches the full list as brackets once the
// document exists. Settings may be null, in which case the document keeps its own.
void VXCorDocumentController::doOpenDocumentWithURLs(const std::vector<ns::URL>& urls,
                                                     const std::shared_ptr<VXHDRSettingsProtocol>& settings) {
    if (urls.empty()) return;
    // Integer division picks the middle: index 1 of three files, index 2 of four, index 0 of a
    // single one.
    const ns::URL middle = urls[urls.size() / 2];
    // Set before the open begins, so files handed over from now on are refused until the load
    // ends.
    isLoading_ = true;
    std::weak_ptr<VXDocumentController> weakSelf = weak_from_this();
    openDocumentWithContentsOfURL(middle, true, [weakSelf, urls, settings](const std::shared_ptr<ns::Document>& document,
                                                                          bool alreadyOpen,
                                                                          const std::optional<std::string>& error) {
        auto self = std::dynamic_pointer_cast<VXCorDocumentController>(weakSelf.lock());
        if (!self) return;
        self->forceCloseAllDocumentsExcept(document);
        // A newly opened document still has its content to load, so the flag stays set on success
        // and is cleared by documentDidLoad or appTransitEnd. In the two cases here it is cleared
        // at once.
        if (alreadyOpen || error) self->isLoading_ = false;
        auto product = std::dynamic_pointer_cast<VXCorDocument>(document);
        if (!product) return;
        // A package brings its own brackets, or loads its original image when it has none; it is
        // never a bracket of itself.
        const bool package = urls.size() == 1 && urls.front().pathExtension() == VXCommonHelper::documentExtension();
        if (product->bracketURLs().empty() && !package) product->setBracketURLs(urls);
        if (settings) product->setHdrSettings(settings);
        std::weak_ptr<VXCorDocument> weakDocument = product;
        const ns::URL first = urls.front();
        // The document is held weakly, as it may be closed before the delay of 0.4 s has passed.
        ns::MainQueue::asyncAfter(kDisplayNameDelay, [weakDocument, first] {
            auto d = weakDocument.lock();
            if (d) d->setDisplayNameWhenUrlOfContents(first);
        });
    });
}

void VXCorDocumentController::registerHDRLobbyObservers() {
    // Guards against a second call, which would run each handler twice per notification.
    if (!lobbyObservations_.empty()) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    // Wraps a member handler in a filter on the sender. The current state is looked up when a
    // notification arrives, not at registration, so the filter follows the current document as
    // documents are replaced.
    const auto mine = [this](void (VXCorDocumentController::*handler)(const ns::Notification&)) {
        return [this, handler](const ns::Notification& n) {
            // Only the current document's window shows the dialog.
            auto state = stateOf(currentMainModel());
            if (state && n.object == vxIdentity(state.get())) (this->*handler)(n);
        };
    };
    lobbyObservations_.push_back(center.addObserver(kVXTransitPreEscapeNotification, nullptr,
                                                    mine(&VXCorDocumentController::appTransitPreEscape)));
    lobbyObservations_.push_back(center.addObserver(kVXTransitPreEnterNotification, nullptr,
                                                    mine(&VXCorDocumentController::appTransitPreEnter)));
    lobbyObservations_.push_back(
        center.addObserver(kVXTransitEndNotification, nullptr, mine(&VXCorDocumentController::appTransitEnd)));
    lobbyObservations_.push_back(
        center.addObserver(kVXForceShowSubbar, nullptr, mine(&VXCorDocumentController::appTransitCancel)));
    // Registered without the filter, because this notification's object is compared with a
    // document's identity and not with an app state's.
    lobbyObservations_.push_back(center.addObserver(kVXDocumentDidLoad, nullptr,
                                                    [this](const ns::Notification& n) { documentDidLoad(n); }));
}

// Hides the dialog before the old mode is left, in the cases of leaving the onboarding, leaving
// the merge, or going from unknown to VXModeHand. Without a dialog hdrMergeShow does nothing.
void VXCorDocumentController::appTransitPreEscape(const ns::Notification& n) {
    const VXMode from = modeIn(n, kVXFromMode), to = modeIn(n, kVXToMode);
    if (from == VXModeOnboarding || from == VXModeHDRMerge || (from == VXModeUnknown && to == VXModeHand))
        hdrMergeShow(false);
}

void VXCorDocumentController::appTransitPreEnter(const ns::Notification& n) {
    if (modeIn(n, kVXToMode) == VXModeHDRMerge) hdrMergeShow(true);
}

void VXCorDocumentController::appTransitEnd(const ns::Notification& n) {
    const VXMode from = modeIn(n, kVXFromMode), to = modeIn(n, kVXToMode);
    if (from == VXModeOnboarding && to != VXModeOnboarding && !filesAfterOnboarding_.empty()) {
        const auto files = std::move(filesAfterOnboarding_);
        // A moved-from vector has unspecified content, so it is cleared explicitly; otherwise the
        // same files could be opened again after a later tour.
        filesAfterOnboarding_.clear();
        // After the transition has finished with its observers.
        std::weak_ptr<VXDocumentController> weak = weak_from_this();
        ns::MainQueue::async([weak, files] {
            if (auto self = weak.lock()) self->openDocumentsWithContentsOfURLs(files);
        });
    }
    // A dialog built while the document was still on its way from unknown to VXModeLoad gets its
    // merge transition now. Other transitions into or out of VXModeLoad only end the loading
    // state, and the rest leave isLoading_ unchanged.
    if (from == VXModeUnknown && hdrMergeHandler_ && to == VXModeLoad) {
        if (auto state = stateOf(currentMainModel())) state->transitStartWithRelease(VXModeHDRMerge);
        isLoading_ = false;
    } else if (from == VXModeLoad || to == VXModeLoad) {
        isLoading_ = false;
    }
}

void VXCorDocumentController::appTransitCancel(const ns::Notification&) {
    // Without a dialog there is no merge mode to go back to, so the notification is ignored.
    if (!hdrMergeHandler_) return;
    if (auto state = stateOf(currentMainModel())) state->transitStartWithRelease(VXModeHDRMerge);
}

void VXCorDocumentController::documentDidLoad(const ns::Notification& n) {
    // Cleared whichever document reports; the loop below merely finds that document for the log.
    isLoading_ = false;
    for (const auto& d : documents_)
        if (auto vx = VXEditorContext(d).document(); vx && vxIdentity(vx.get()) == n.object) {
            VXSLOG("kVXDocumentDidLoad: %s, merged from %zu brackets", vx->displayName().c_str(),
                   VXEditorContext(d).bracketURLs().size());
        }
}

// VXApplicationRun::launch asks for the controller by the string VXDocumentController and not by
// type, so renaming a class here concerns that string too.
VX_REGISTER_CLASS(VXDocumentController)
VX_REGISTER_CLASS(VXCorDocumentController)
