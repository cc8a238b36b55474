#include "Classes/Application/UserStories/VXCorDocumentController.h"

#include <QWidget>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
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
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

namespace {

std::shared_ptr<VXAppStateService> stateOf(const std::shared_ptr<VXMainModelProtocol>& model) {
    auto document = std::dynamic_pointer_cast<VXDocument>(model);
    return document ? document->appState() : nullptr;
}

VXMode modeIn(const ns::Notification& n, const char* key) {
    const ns::Value* v = ns::find(n.userInfo, key);
    return v ? VXMode(v->integerValue()) : VXModeUnknown;
}

}  // namespace

VXCorDocumentController::VXCorDocumentController() = default;

VXCorDocumentController::~VXCorDocumentController() { ns::RunLoop::main().cancelPerforms(this); }

void VXCorDocumentController::applicationDidFinishLaunching() {
    VXDocumentController::applicationDidFinishLaunching();
    registerHDRLobbyObservers();
    if (auto controller = VXDocument::sharedWindowController()) controller->showWindow();
}

QWidget* VXCorDocumentController::startWindow() const {
    auto controller = VXDocument::sharedWindowControllerIfMade();
    return controller ? controller->window() : nullptr;
}

std::shared_ptr<VXMainModelProtocol> VXCorDocumentController::currentMainModel() const {
    return documents_.empty() ? nullptr : std::dynamic_pointer_cast<VXMainModelProtocol>(documents_.front());
}

QWidget* VXCorDocumentController::currentWindow() const {
    if (documents_.empty() || documents_.front()->windowControllers().empty()) return nullptr;
    return documents_.front()->windowControllers().front()->window();
}

bool VXCorDocumentController::onboardingAlreadyShown() const {
    if (VXSPluginModeManager::sharedManager().shouldProcessAutomatically()) return true;
    return VXOnboardingViewController::savedOnboardingAlreadyShown();
}

void VXCorDocumentController::handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>& urls, bool) {
    if (auto state = stateOf(currentMainModel()))
        if (state->currentMode() == VXModeOnboarding || state->currentMode() == VXModeHDRMerge) return;
    if (urls.empty() || isLoading_ || !onboardingAlreadyShown()) return;
    collectURLs(urls);
    ns::RunLoop::main().perform([this] { prepareForHDRLobby(); }, kCollectDelay, {ns::RunLoopCommonModes}, this);
}

void VXCorDocumentController::collectURLs(const std::vector<ns::URL>& urls) {
    if (filesToOpen_ && !filesToOpen_->empty()) {
        ns::RunLoop::main().cancelPerforms(this);
        filesToOpen_->insert(filesToOpen_->end(), urls.begin(), urls.end());
    } else {
        filesToOpen_ = urls;
    }
}

void VXCorDocumentController::prepareForHDRLobby() {
    if (handleOpenDocumentInURLs(filesToOpen_.value_or(std::vector<ns::URL>{}))) return;
    prepareOpen();
    if (!saveChangesInOpenDocuments()) return;
    auto fresh = openUntitledDocumentAndDisplay(true);
    forceCloseAllDocumentsExcept(fresh);
    if (!VXSPluginModeManager::sharedManager().isPluginMode())
        if (auto state = stateOf(currentMainModel()); state && state->currentMode() == VXModeLoad)
            state->transitStartWithRelease(VXModeUnknown);
    showHDRMergeWindow();
}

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

bool VXCorDocumentController::saveChangesInOpenDocuments() {
    auto document = std::dynamic_pointer_cast<ns::Document>(currentMainModel());
    if (!document || !document->isDocumentEdited()) return true;
    ns::Alert alert;
    alert.messageText = VXSLocalization::localizedStringForKey("Do you want to save the changes made to the document \"%@\"?");
    if (const auto at = alert.messageText.find("%@"); at != std::string::npos)
        alert.messageText.replace(at, 2, document->displayName());
    alert.informativeText = VXSLocalization::localizedStringForKey("Your changes will be lost if you don't save them.");
    alert.buttons = {VXSLocalization::localizedStringForKey("Save"), VXSLocalization::localizedStringForKey("Cancel"),
                     VXSLocalization::localizedStringForKey("Don't Save")};
    const int answer = alert.runModal();
    // Saving belongs to the document's own commands; until it can be done from here, Save keeps
    // the document as Cancel does, so that nothing is lost.
    const bool mayClose = answer == ns::AlertFirstButtonReturn + 2;
    std::weak_ptr<ns::Document> weak = document;
    ns::DispatchQueue::main().async([this, weak, mayClose] {
        if (auto d = weak.lock()) documentShouldClose(d, mayClose);
    });
    return false;
}

void VXCorDocumentController::documentShouldClose(const std::shared_ptr<ns::Document>& document, bool shouldClose) {
    if (!shouldClose) {
        filesToOpen_.reset();
        return;
    }
    if (auto vx = std::dynamic_pointer_cast<VXDocument>(document)) vx->resetChanges();
    prepareForHDRLobby();
}

void VXCorDocumentController::forceCloseAllDocumentsExcept(const std::shared_ptr<ns::Document>& keep) {
    const auto list = documents_;
    for (const auto& d : list)
        if (d != keep) d->close();
}

void VXCorDocumentController::showHDRMergeWindow() {
    if (!hdrMergeHandler_) {
        const std::vector<ns::URL> files = filesToOpen_.value_or(std::vector<ns::URL>{});
        if (VXCorValidateURLs::validateURLs(files)) {
            hdrMergeHandler_ = VXHDRMergeViewController::initWithMainModel(currentMainModel(), files);
            if (VXSPluginModeManager::sharedManager().shouldProcessAutomatically()) pressCreateWhenSorted();
            if (auto state = stateOf(currentMainModel())) {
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

void VXCorDocumentController::pressCreateWhenSorted() {
    // Nobody is there to answer: the settings stand as they open and Create follows the sort.
    std::weak_ptr<VXHDRMergeViewController> weak = hdrMergeHandler_;
    hdrMergeHandler_->sortAnsweredHandler = [weak] {
        ns::DispatchQueue::main().async([weak] {
            if (auto dialog = weak.lock(); dialog && dialog->createButton() && dialog->createButton()->isEnabled()) {
                VXSLOG("merge dialog: brackets sorted, Create pressed automatically");
                dialog->onReaction(dialog->createButton());
            }
        });
    };
}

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
    hdrMergeHandler_->hdrMergeControllerHideWithCompletion([weakSelf, weakState] {
        if (auto self = std::dynamic_pointer_cast<VXCorDocumentController>(weakSelf.lock())) {
            // The dialog may be the one calling; let it finish before it goes.
            auto going = std::move(self->hdrMergeHandler_);
            ns::DispatchQueue::main().async([going] {});
        }
        if (auto s = weakState.lock()) s->transitRelease(vxTransitLabel());
    });
}

void VXCorDocumentController::doOpenDocumentWithURLs(const std::vector<ns::URL>& urls,
                                                     const std::shared_ptr<VXHDRSettingsProtocol>& settings) {
    if (urls.empty()) return;
    const ns::URL middle = urls[urls.size() / 2];
    isLoading_ = true;
    std::weak_ptr<VXDocumentController> weakSelf = weak_from_this();
    openDocumentWithContentsOfURL(middle, true, [weakSelf, urls, settings](const std::shared_ptr<ns::Document>& document,
                                                                          bool alreadyOpen,
                                                                          const std::optional<std::string>& error) {
        auto self = std::dynamic_pointer_cast<VXCorDocumentController>(weakSelf.lock());
        if (!self) return;
        self->forceCloseAllDocumentsExcept(document);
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
        ns::DispatchQueue::main().asyncAfter(kDisplayNameDelay, [weakDocument, first] {
            auto d = weakDocument.lock();
            if (d) d->setDisplayNameWhenUrlOfContents(first);
        });
    });
}

void VXCorDocumentController::registerHDRLobbyObservers() {
    if (!lobbyObservations_.empty()) return;
    auto& center = ns::NotificationCenter::defaultCenter();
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
    lobbyObservations_.push_back(center.addObserver(kVXDocumentDidLoad, nullptr,
                                                    [this](const ns::Notification& n) { documentDidLoad(n); }));
}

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
    if (from == VXModeUnknown && hdrMergeHandler_ && to == VXModeLoad) {
        if (auto state = stateOf(currentMainModel())) state->transitStartWithRelease(VXModeHDRMerge);
        isLoading_ = false;
    } else if (from == VXModeLoad || to == VXModeLoad) {
        isLoading_ = false;
    }
}

void VXCorDocumentController::appTransitCancel(const ns::Notification&) {
    if (!hdrMergeHandler_) return;
    if (auto state = stateOf(currentMainModel())) state->transitStartWithRelease(VXModeHDRMerge);
}

void VXCorDocumentController::documentDidLoad(const ns::Notification& n) {
    isLoading_ = false;
    for (const auto& d : documents_)
        if (auto vx = std::dynamic_pointer_cast<VXDocument>(d); vx && vxIdentity(vx.get()) == n.object) {
            const auto product = std::dynamic_pointer_cast<VXCorDocument>(vx);
            VXSLOG("kVXDocumentDidLoad: %s, merged from %zu brackets", vx->displayName().c_str(),
                   product ? product->bracketURLs().size() : size_t(0));
        }
}

VX_REGISTER_CLASS(VXDocumentController)
VX_REGISTER_CLASS(VXCorDocumentController)
