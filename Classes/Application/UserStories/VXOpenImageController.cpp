/*
 * Runs the start screen: its buttons, its drop area, its links and its version text. Clicks and
 * drops that open something end either in the document controller, reached as the application's
 * delegate, or in that delegate's applicationOpenFiles. loadView wires the view to this object,
 * and configureController sets up the labels and buttons both after loading and on each later
 * showing, so its steps have to bear repeating. The destructor undoes the wiring, since the view
 * can live longer.
 */
#include "Classes/Application/UserStories/VXOpenImageController.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"

#include <QGraphicsDropShadowEffect>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Classes/Application/Document/VXDocumentTypes.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXServiceUtils.h"

namespace {

// Null when the application has no delegate or one of another type, so callers test the result.
std::shared_ptr<VXDocumentController> sharedDocumentController() {
    return std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
}

void openFiles(const std::vector<std::string>& paths) {
    if (auto delegate = ns::Application::sharedApplication().delegate()) delegate->applicationOpenFiles(paths);
}

std::string infoString(const char* key) {
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* v = ns::find(info, key);
    return v && v->asString() ? *v->asString() : std::string();
}

std::string replacedFirst(std::string text, const std::string& value) {
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

VXOpenImageController::VXOpenImageController(const std::string& nibName) : VXViewController(nibName) {}

VXOpenImageController::~VXOpenImageController() {
    if (!isViewLoaded()) return;
    auto* view = qobject_cast<VXStartView*>(this->view());
    if (!view) return;
    // The view may outlive this controller inside its window: it must not call back here.
    view->dragView()->setDelegate(nullptr);
    view->onShow = nullptr;
    // With a parent, Qt's ownership deletes the view; without one it would be left behind, so it
    // is deleted here.
    if (!view->parent()) delete view;
}

void VXOpenImageController::loadView() {
    auto* view = new VXStartView();
    takeOutletsOf(*view);
    view->dragView()->setDelegate(this);

    // Needs the controller to be held by a shared_ptr already: otherwise the weak pointer is empty
    // from the start and every click and showing is ignored. Each callback tests it before it
    // touches this, because the view can outlive the controller.
    const std::weak_ptr<VXViewController> owner = weak_from_this();
    const auto on = [this, owner](VXButton* button, void (VXOpenImageController::*action)(const void*)) {
        QObject::connect(button, &QAbstractButton::clicked, button, [this, owner, button, action] {
            if (owner.lock()) (this->*action)(button);
        });
    };
    on(openButton_, &VXOpenImageController::loadDocument);
    on(loadSampleImagesButton_, &VXOpenImageController::loadSampleImages);
    on(batchProcessingButton_, &VXOpenImageController::showBatchProcessing);
    // Each showing of the screen is a fresh start: the sample button comes back, the batch
    // button follows the mode.
    view->onShow = [this, owner] {
        if (owner.lock()) configureController();
    };
    setView(view);
}

void VXOpenImageController::viewDidLoad() {
    const auto launch = VXAppLaunchAction::standaloneExecution();
    // Copies the launch action's screen and category onto the appearances of both events; an event
    // with no appearance is passed over and the screen is still configured.
    for (const auto& event : {VXGenericAction::openImageInRAWUndefined(), VXGenericAction::batchProcessingProcessed()}) {
        if (!event) continue;
        auto appearance = VXTrackUserAction::appearanceForEventKeyed(event->displayName());
        if (!appearance || !launch) continue;
        appearance->setScreen(launch->screen());
        appearance->setCategory(launch->category());
    }
    configureController();
}

std::shared_ptr<VXMainModelProtocol> VXOpenImageController::shownModel() const {
    if (auto model = mainModel()) return model;
    auto controller = sharedDocumentController();
    return controller ? controller->currentMainModel() : nullptr;
}

std::shared_ptr<VXUIValidatorProtocol> VXOpenImageController::validator() {
    return VXEditorContext::of(shownModel()).validator();
}

std::shared_ptr<VXAppStateService> VXOpenImageController::appState() {
    return VXEditorContext::of(shownModel()).appState();
}

void VXOpenImageController::configureController() {
    // Called for its effect, not its result: the outlets used below are filled in loadView.
    view();
    const ns::Dictionary links = VXServiceUtils::externalProperties();
    const auto linkFor = [&](VXButton* button, const char* key) {
        const ns::Value* v = ns::find(links, key);
        if (button && v && v->asString()) button->setHyperlink(*v->asString());
    };
    linkFor(appProductButton_, "VXLoadImageAppProduct");
    linkFor(appNewsButton_, "VXLoadImageWhatsNew");
    linkFor(appGuideButton_, "VXLoadImageUserGuide");
    linkFor(appPresetsButton_, "VXLoadImageMorePresets");

    // This method runs on each showing, so the shadow is made only when the button has no effect
    // yet.
    if (openButton_ && !openButton_->graphicsEffect()) {
        auto* shadow = new QGraphicsDropShadowEffect(openButton_);
        shadow->setOffset(0, 1);  // one point down, as a shadow of (0, -1) in flipped coordinates
        shadow->setBlurRadius(0);
        shadow->setColor(Qt::transparent);
        openButton_->setGraphicsEffect(shadow);
    }
    if (copyrightLabel_) copyrightLabel_->setStringValue(infoString("NSHumanReadableCopyright"));
    if (versionLabel_) {
        std::string version = VXSLocalization::localizedStringForKey("version %@ (%@)");
        // The inner call fills the first mark and the outer one the next, so a translation must
        // keep the short version first. With 2.1 and 345 the English text becomes "version 2.1
        // (345)".
        version = replacedFirst(replacedFirst(version, infoString("CFBundleShortVersionString")), infoString("CFBundleVersion"));
        versionLabel_->setText(QString::fromStdString(version));
    }
    if (loadSampleImagesButton_) loadSampleImagesButton_->setEnabled(true);
    if (batchProcessingButton_) {
        auto rules = validator();
        // Without a validator there are no rules, and the button stays visible.
        batchProcessingButton_->setHidden(rules && rules->hiddenMark(VXUIIdBatch));
        // Without a batch window to show the button would do nothing.
        batchProcessingButton_->setEnabled(VXVelmoraBatchProcessing::isAvailable());
    }
}

void VXOpenImageController::loadDocument(const void* sender) {
    VXTrackUserAction::fire(VXGenericAction::openImageInRAWUndefined());
    if (auto controller = sharedDocumentController()) controller->openDocument(sender);
}

void VXOpenImageController::loadSampleImages(const void*) {
    // Checked before anything changes, so a click in this mode leaves the button enabled and
    // nothing tracked.
    if (auto state = appState(); state && state->currentMode() == VXModeTransit) return;
    // Stays disabled until configureController runs again, which keeps a second click from opening
    // the same images twice.
    if (loadSampleImagesButton_) loadSampleImagesButton_->setEnabled(false);
    VXTrackUserAction::fire(VXAppLaunchAction::openSampleImage());
    std::vector<std::string> paths;
    std::error_code ec;
    // A file system error does not throw here: a missing folder gives an empty list, which is
    // still passed on, and an error midway keeps the paths found so far. Entries are not filtered,
    // so a subfolder would be listed too.
    for (auto it = std::filesystem::directory_iterator(KLCommon::sampleImageFolderPath(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        paths.push_back(it->path().string());
    // The listing in name order, so the same folder always gives the same order.
    std::sort(paths.begin(), paths.end());
    openFiles(paths);
}

void VXOpenImageController::showBatchProcessing(const void*) {
    if (auto controller = sharedDocumentController()) controller->showBatchProcessing();
}

// The last file alone decides: with jpg declared and txt not, a.txt followed by b.jpg is taken and
// the reverse is refused. Only the dropped extension is lower-cased, so a declared one matches
// only if it is lower-case itself.
bool VXOpenImageController::acceptsDroppedURLs(const std::vector<ns::URL>& urls) {
    if (urls.empty()) return false;
    const std::string extension = VXStringAdditions::lowercased(urls.back().pathExtension());
    if (extension.empty()) return false;
    std::vector<std::string> declared = VXDocumentTypes::allowedExtensions(std::nullopt);
    declared.erase(std::remove(declared.begin(), declared.end(), kPreviousPresetPackExtension), declared.end());
    return std::find(declared.begin(), declared.end(), extension) != declared.end();
}

int VXOpenImageController::openDragViewValidateURLs(VXSOpenDragView*, const std::vector<ns::URL>& urls) {
    return acceptsDroppedURLs(urls) ? VXSOpenDragView::kDragOperationCopy : VXSOpenDragView::kDragOperationNone;
}

// All the dropped paths are passed on in their order, whichever of them decided the validation.
void VXOpenImageController::openDragViewDidReceiveURLs(VXSOpenDragView*, const std::vector<ns::URL>& urls) {
    std::vector<std::string> paths;
    for (const ns::URL& url : urls) paths.push_back(url.path());
    openFiles(paths);
}

VX_REGISTER_CLASS(VXOpenImageController)
