/*
 * Runs the editor's main view: it builds the containers, positions them by hand from a few
 * constraint constants, and fills them with handlers obtained from the injector. Two things drive
 * it. A new model makes reload choose the first mode, and the mode transitions of the app state
 * service then empty, cover or refill the containers. Panel slides and screen changes take a hold
 * on a running transition and must give it back, or the transition cannot go on. The config
 * methods can be called repeatedly, since a handler whose view already sits in its container is
 * only given the new model.
 */
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarController.h"
#include "Classes/Application/UserStories/Presets/VXPresetViewProtocol.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXBackgroundColors.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Common/VXImageFullScreenWindow.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXOnboardingViewControllerProtocol.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// The main view: lays its containers out from the controller's constraints whenever its size
// changes, and says when it is about to be shown.
class VXMainView final : public QWidget {
public:
    std::function<void()> onLayout;
    std::function<void()> onShow;

protected:
    bool event(QEvent* e) override {
        // The widget handles the event first, so the callbacks run after Qt's own resize or show
        // handling.
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Resize && onLayout) onLayout();
        if (e->type() == QEvent::Show && onShow) onShow();
        return handled;
    }
};

// Target modes that show no editor: on the way into one of them appTransitPreEscape empties the
// containers.
const VXModes& kClearingTargets() {
    static const VXModes s{VXModeLoad, VXModeHDRMerge, VXModeOnboarding, VXModeUnknown};
    return s;
}
// Going into or coming out of one of these keeps the containers as they are, since the same photo
// stays open in the same views.
const VXModes& kToolModes() {
    static const VXModes s{VXModeCrop, VXModeBrush, VXModeGradient, VXModeRadial, VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays};
    return s;
}
// The clearing targets and the tool modes together, 4 + 10 = 14 entries. It is written out by
// hand, so a mode added to either of those lists has to be added here too, or appTransitEnd would
// rebuild the containers on entering it.
const VXModes& kNoRebuildTargets() {
    static const VXModes s{VXModeLoad, VXModeHDRMerge, VXModeOnboarding, VXModeUnknown, VXModeCrop, VXModeBrush, VXModeGradient, VXModeRadial, VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays};
    return s;
}
// The modes in which the brush settings' mask display reaches the image processor; in any other
// mode validateMaskVisibility turns the mask off.
const VXModes& kMaskModes() {
    static const VXModes s{VXModeBrush, VXModeGradient, VXModeRadial};
    return s;
}

constexpr int64_t kZoomFitToScreen = 3;

// Hears the brush settings' changes; a change of their mask display re-validates the mask.
class VXMaskDisplayObserver final : public VXAbstractModelObservingProtocol {
public:
    // The starting value is taken at registration, so the first reported change counts only if the
    // mask display really differs from what it was then.
    VXMaskDisplayObserver(std::weak_ptr<VXMainViewController> controller, bool shown)
        : controller_(std::move(controller)), shown_(shown) {}
    void handleChangesWith(VXAbstractModel& model) override {
        auto* brush = dynamic_cast<VXBrushSettings*>(&model);
        // The settings report every kind of change here; all but a flip of the mask display end at
        // this line.
        if (!brush || brush->showMask() == shown_) return;
        // Remembered before the call, so a further report arriving during the validation compares
        // equal and stops.
        shown_ = brush->showMask();
        if (auto c = controller_.lock()) c->validateMaskVisibility();
    }

private:
    std::weak_ptr<VXMainViewController> controller_;
    bool shown_;
};

// Gives null both for a null object and for one that does not implement the container protocol, so
// callers need only one check after asking the injector.
std::shared_ptr<VXContainerProtocol> asHandler(const std::shared_ptr<VXObject>& object) {
    return std::dynamic_pointer_cast<VXContainerProtocol>(object);
}

// Decides between reuse and creation in the config methods. Only the direct parent counts, and a
// missing handler, view or container gives false, which leads the caller to make a new handler.
bool sitsIn(const std::shared_ptr<VXContainerProtocol>& handler, const QWidget* container) {
    if (!handler || !container) return false;
    QWidget* view = handler->contentView();
    return view && view->parentWidget() == container;
}

}  // namespace

// Any change of a layout constraint lays the views out again at once, so setting a constant is
// enough to move a panel. The callbacks hold a bare pointer to this object, which is why the
// destructor clears them: a constraint still shared elsewhere must not call into a destroyed
// controller.
VXMainViewController::VXMainViewController() : VXViewController("VXMainViewController") {
    for (const auto& c : {presetsBottom_, adjustersRight_, toolBottom_, presetRight_, catalogTop_, catalogBelowOption_})
        c->onChange = [this] { layoutViews(); };
}

VXMainViewController::~VXMainViewController() {
    brushShowMask_.remove();
    historyCurrentLevel_.remove();
    historyLastSavedLevel_.remove();
    for (const auto& c : {presetsBottom_, adjustersRight_, toolBottom_, presetRight_, catalogTop_, catalogBelowOption_})
        c->onChange = nullptr;
}

// Built anew on each call from the current model, so it should not be kept across a change of
// model.
VXEditorContext VXMainViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXAppStateService> VXMainViewController::appState() const { return editor().appState(); }

VXImageFullScreenWindow* VXMainViewController::window() const {
    auto* self = const_cast<VXMainViewController*>(this);
    // Asking for the view would load it, so a query made before loading answers null instead. Null
    // also comes back when the view sits in some other kind of window.
    if (!self->isViewLoaded()) return nullptr;
    return dynamic_cast<VXImageFullScreenWindow*>(self->view()->window());
}

// ---- life cycle ----

void VXMainViewController::loadView() {
    auto* root = new VXMainView;
    root->setObjectName("VXMainViewController");
    backgroundView_ = new VXSView(root);
    previewContainer_ = new VXContainer(root);
    optionContainer_ = new VXContainer(root);
    toolContainer_ = new VXContainer(root);
    presetContainer_ = new VXContainer(root);
    documentsNavigationContainer_ = new VXContainer(root);
    filtersCatalogContainer_ = new VXContainer(root);
    // The catalogue starts closed; adjustFiltersCatalogVisibility opens it once the state asks for
    // it and the adjusters panel is shown.
    filtersCatalogContainer_->hide();
    topbarShadowView_ = new VXBackgroundView(root);
    // layoutViews raises the shadow above the option bar, so without this it would swallow the
    // clicks meant for the controls beneath it.
    topbarShadowView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    root->onLayout = [this] { layoutViews(); };
    root->onShow = [this] {
        if (auto state = appState()) adjustPresetsVisibility(state->isPresetsVisible(), false);
    };
    root->resize(1, 1);
    setView(root);
    // This has to follow setView, because layoutViews returns while no view is loaded, and precede
    // configRightToolbar below. It gives the panels their real sizes, from which the offsets that
    // hide them are computed.
    layoutViews();

    const auto editor = this->editor();
    // The filters catalogue, registered by its class name; a build without it makes none.
    setEffectSelectionController(asHandler(VXClassRegistry::makeInstance("VXEffectSelectionController")));
    if (effectSelectionController_) effectSelectionController_->setMainModel(editor.model());
    // The toolbar handler is made only here; later models reach it through setMainModel, and
    // clearAllContainers leaves its container alone.
    setToolHandler(asHandler(VXInjectorService::makeInstanceByProtocol("VXToolbarProtocol", editor.model())));
    configRightToolbar();
    awakeFromNib();
}

void VXMainViewController::awakeFromNib() { configBackgroundView(); }

void VXMainViewController::layoutViews() {
    if (!isViewLoaded()) return;
    QWidget* root = view();
    const int w = root->width(), h = root->height();
    const int option = kOptionBarHeight;
    // A constant of 0 puts the panel flush with the right edge and minus its width puts it just
    // outside. With a view 1000 wide and a panel of 300, say, x is 700 when shown and 1000 when
    // hidden.
    const int toolX = int(w - kToolPanelWidth - adjustersRight_->constant());
    // The same rule downwards: a constant of minus the bar's height moves the bar to y = h, just
    // below the visible area.
    const int presetY = int(h - kPresetsBarHeight - presetsBottom_->constant());
    if (backgroundView_) backgroundView_->setGeometry(0, 0, w, h);
    if (optionContainer_) optionContainer_->setGeometry(0, 0, w, option);
    if (toolContainer_)
        toolContainer_->setGeometry(toolX, option, kToolPanelWidth, std::max(0, h - option - int(toolBottom_->constant())));
    if (presetContainer_)
        presetContainer_->setGeometry(0, presetY, std::max(0, int(w - presetRight_->constant())), kPresetsBarHeight);
    // The canvas takes what the panels leave and grows as they slide out. For example, with a
    // height of 800, an option bar of 40 and a presets bar of 100, it is 660 high with the bar
    // shown and 760 with it hidden. The outer clamps keep a very small window from giving negative
    // sizes.
    if (previewContainer_)
        previewContainer_->setGeometry(0, option, std::max(0, std::min(w, toolX)), std::max(0, std::min(h, presetY) - option));
    // The document list is given no width, so it takes no room from the canvas.
    if (documentsNavigationContainer_) documentsNavigationContainer_->setGeometry(0, option, 0, std::max(0, h - option));
    if (filtersCatalogContainer_) {
        // Two rival constraints are settled by priority: the catalogue reaches the top edge only
        // if that one is strictly stronger, and a tie leaves it under the option bar.
        // setCatalogPinnedToTop swaps the two priorities.
        const int top = catalogTop_->priority() > catalogBelowOption_->priority() ? 0 : option;
        filtersCatalogContainer_->setGeometry(0, top, kFiltersCatalogWidth, std::max(0, h - top));
    }
    if (topbarShadowView_) {
        topbarShadowView_->setGeometry(0, 0, w, kTopbarShadowHeight);
        // Raised on each pass, and before the loop below, so that the start screen and the welcome
        // tour still end up above the shadow.
        topbarShadowView_->raise();
    }
    for (const auto& screen : {openImageHandler_, onboardingController_})
        if (screen)
            if (QWidget* v = screen->contentView(); v && v->parentWidget() == root) {
                v->setGeometry(0, 0, w, h);
                v->raise();
            }
}

void VXMainViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // Setting the same model again does nothing, so it neither registers observers twice nor runs
    // reload again.
    if (model == mainModel()) return;
    // Everything tied to the old model's settings and history is dropped before the base class
    // switches, so nothing from the old document is handled against the new one.
    brushShowMask_.remove();
    maskDisplayObserver_.reset();  // held weakly by the settings
    historyCurrentLevel_.remove();
    historyLastSavedLevel_.remove();
    VXViewController::setMainModel(model);
    if (effectSelectionController_) effectSelectionController_->setMainModel(model);
    if (presetViewModel_) presetViewModel_->setMainModel(model);
    if (toolHandler_) toolHandler_->setMainModel(model);
    auto state = appState();
    if (state) {
        std::weak_ptr<VXMainViewController> weak = selfAs<VXMainViewController>();
        // The mask display is heard in two ways, by this notification and by the model observer
        // below. Both end in validateMaskVisibility, which derives the flag from the state each
        // time, so running it twice for one change does no harm.
        brushShowMask_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXBrushSettingsShowMaskDidChangeNotification, vxIdentity(&state->brushSettings()),
            [weak](const ns::Notification&) {
                if (auto self = weak.lock()) self->validateMaskVisibility();
            });
        maskDisplayObserver_ = std::make_shared<VXMaskDisplayObserver>(weak, state->brushSettings().showMask());
        state->brushSettings().addObserver(maskDisplayObserver_);
        adjustPresetsVisibility(state->isPresetsVisible(), false);
    }
    // From here on the new model must already be in place, as both the history handler and reload
    // read it through editor().
    observeHistoryManager();
    reload();
    touchBarController_ = model ? VXTouchBarController::initWithMainModel(model) : nullptr;
}

std::shared_ptr<ns::TouchBar> VXMainViewController::makeTouchBar() {
    return touchBarController_ ? touchBarController_->makeTouchBar() : nullptr;
}

void VXMainViewController::invalidateTouchBar() {
    if (touchBarController_) touchBarController_->invalidateTouchBar();
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXMainViewController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = selfAs<VXMainViewController>();
    const auto editor = this->editor();
    // Without a shared owner no weak reference can be made for the handlers, and without a model
    // there is no sender to observe, so the list stays empty.
    if (!self || !editor) return records;
    std::weak_ptr<VXMainViewController> weak = self;
    // Each record reaches its handler through a weak reference, so a notification that arrives
    // after the controller has gone is ignored. The sender limits it to this document or its
    // state.
    auto add = [&](const std::string& name, void (VXMainViewController::*handler)(const ns::Notification&),
                   const std::shared_ptr<VXObject>& sender) {
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self,
            [weak, handler](const ns::Notification& n) {
                if (auto s = weak.lock()) ((*s).*handler)(n);
            },
            name, sender));
    };
    using C = VXMainViewController;
    std::shared_ptr<VXObject> docObject = std::dynamic_pointer_cast<VXObject>(editor.model());
    std::shared_ptr<VXObject> stateObject = std::dynamic_pointer_cast<VXObject>(editor.appState());
    add(VXDocumentNotification::loadStarted(), &C::onDocumentLoadingStarted, docObject);
    add(VXDocumentNotification::loadCompleted(), &C::onDocumentLoadingCompleted, docObject);
    add(VXMainModelDidChangeHistoryManagerNotification, &C::mainModelDidChangeHistoryManager, docObject);
    if (stateObject) {
        add(kVXTopbarPresetsVisibleChangeStateNotification, &C::adjustPresetsVisibilityNotification, stateObject);
        add(kVXTopbarAdjustersVisibleChangeStateNotification, &C::adjustAdjustersVisibilityNotification, stateObject);
        add(kVXImageFullScreenDidChangeNotification, &C::imageFullScreenDidChange, stateObject);
        add(kVXTransitPreEscapeNotification, &C::appTransitPreEscape, stateObject);
        add(kVXTransitPreEnterNotification, &C::appTransitPreEnter, stateObject);
        add(kVXTransitEndNotification, &C::appTransitEnd, stateObject);
        add(kVXFilterCatalogDidChangeVisibility, &C::filterCatalogDidChangeVisibility, stateObject);
    }
    // The brush settings and the history manager are not shared objects; they are observed
    // beside this list (setMainModel, observeHistoryManager).
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

void VXMainViewController::observeHistoryManager() {
    // The old registrations go first, so calling this again for a changed manager does not leave
    // two handlers running for one notification.
    historyCurrentLevel_.remove();
    historyLastSavedLevel_.remove();
    if (!editor()) return;
    // The document makes its manager on first use without telling: every manager is heard and
    // only the document's current one counts (one that does not exist yet is never made here).
    std::weak_ptr<VXMainViewController> weak = selfAs<VXMainViewController>();
    auto handler = [weak](const ns::Notification& n) {
        auto self = weak.lock();
        const auto editor = self ? self->editor() : VXEditorContext();
        if (!editor) return;
        const auto manager = editor.historyManagerIfMade();
        // The manager is looked up when the notification arrives, not when the observer is
        // registered. With two documents open, a change in the other one arrives with a different
        // manager as its object and is dropped here.
        if (manager && n.object == vxIdentity(manager.get())) self->historyManagerDidChangeState(n);
    };
    auto& center = ns::NotificationCenter::defaultCenter();
    historyCurrentLevel_ = center.addObserver(VXHistoryCurrentLevelDidChangeNotification, nullptr, handler);
    historyLastSavedLevel_ = center.addObserver(VXHistoryLastSavedLevelDidChangeNotification, nullptr, handler);
}

// ---- transitions ----

void VXMainViewController::startTransitToMode(int64_t mode) {
    auto state = appState();
    if (!state) return;
    // While another transition runs nothing starts, and its holds are not ours to give back.
    if (state->currentMode() == VXModeTransit) return;
    // The release gives back the hold that belongs to starting. Whoever needs more time during the
    // transition takes a hold of its own with transitRetainIfRunning, so the transition ends only
    // after the last of them is released.
    state->transitStart(VXMode(mode));
    state->transitRelease(vxTransitLabel());
}

bool VXMainViewController::canShowImageHandler() const { return !VXSPluginModeManager::sharedManager().isPluginMode(); }

namespace {

#if !VX_PHOTO_EXTENSION
// The answer comes from an instance made just for this question; startOnboarding makes its own
// when the tour is really to be shown.
bool onboardingAlreadyShown() {
    auto onboarding = std::dynamic_pointer_cast<VXOnboardingViewControllerProtocol>(
        VXInjectorService::makeInstanceByProtocol(protocolOf<VXOnboardingViewControllerProtocol>()));
    // Without an onboarding in the build there is none to show.
    return !onboarding || onboarding->onboardingAlreadyShown();
}
#endif

bool isOpenByDrag() {
    // If the application's delegate is some other object, the answer is false and reload goes on
    // to the start screen as usual.
    auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
    return controller && controller->isOpenByDrag();
}

}  // namespace

void VXMainViewController::reload() {
    // Set before the early returns below, so the top bar has its shadow even when there is no
    // model yet.
    setShadowImageWithPatternName("topbar_shadow");
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    const bool plugin = VXSPluginModeManager::sharedManager().isPluginMode();
#if !VX_PHOTO_EXTENSION
    // The welcome tour is the application's: the extension goes straight to the host's photo.
    if (canShowImageHandler() && editor.showsOnboarding() && !onboardingAlreadyShown()) {
        startTransitToMode(VXModeOnboarding);
        return;
    }
#endif
    // The path alone decides whether there is a photo, so this is already true while the photo is
    // still loading and no image processor exists.
    const bool hasImage = !editor.originalImagePath().empty();
#if VX_PHOTO_EXTENSION
    // The host always hands a photo over; there is no start screen to go to.
    if (!hasImage) return;
#endif
    if (!hasImage && !plugin) {
        // A document opened by a drag does not go to the start screen, and no transition begins
        // here for it.
        if (isOpenByDrag()) return;
        startTransitToMode(VXModeLoad);
        return;
    }
    // Only a state that has not been sent to any mode yet moves to the hand tool; a document
    // already in a mode stays there. A plug-in document without a photo matches neither this test
    // nor the one above, so nothing starts.
    if (hasImage && state->isToMode({VXModeUnknown})) startTransitToMode(VXModeHand);
}

void VXMainViewController::appTransitPreEscape(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    // Leaving the welcome tour also removes a start screen that may lie beneath it. On the other
    // two ways in, only the start screen can be up.
    if (state->isFromMode({VXModeOnboarding})) {
        hideOnboarding();
        openImageShow(false);
    } else if (state->isFromMode({VXModeUnknown, VXModeLoad})) {
        openImageShow(false);
    }
    // This looks at where the transition goes, the tests above at where it comes from, so both
    // parts may act in one transition.
    if (state->isToMode(kClearingTargets())) clearAllContainers();
}

void VXMainViewController::setCatalogPinnedToTop(bool top) {
    // With top true the priorities become 250 here against 750 below, and layoutViews gives the
    // catalogue y = 0. With false they swap and it starts under the option bar.
    catalogBelowOption_->setPriority(top ? 250 : 750);
    catalogTop_->setPriority(top ? 750 : 250);
}

void VXMainViewController::appTransitPreEnter(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    // In these two modes the catalogue takes the full height. Every other target puts it under the
    // option bar, except the start screen and the welcome tour, which leave the setting untouched.
    if (state->isToMode({VXModeHand, VXModePipette})) {
        setCatalogPinnedToTop(true);
        return;
    }
    if (state->isToMode({VXModeLoad}))
        openImageShow(true);
    else if (state->isToMode({VXModeOnboarding}))
        startOnboarding();
    else
        setCatalogPinnedToTop(false);
}

void VXMainViewController::appTransitEnd(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    // Both ends have to allow a rebuild. Load to Hand rebuilds; Hand to Crop does not, because of
    // its target, and Crop to Hand does not, because of its origin.
    if (!state->isToMode(kNoRebuildTargets()) && !state->isFromMode(kToolModes())) configContainer();
    // Done even when nothing is rebuilt, since whether the mask shows depends on the new mode.
    validateMaskVisibility();
    invalidateTouchBar();
}

void VXMainViewController::embedOverMainView(QWidget* content) {
    if (!content) return;
    // Loads the view if need be. The size set below covers the moment of embedding; later resizes
    // are followed in layoutViews, which finds the screen by its parent being this view.
    QWidget* root = view();
    content->setParent(root);
    content->setGeometry(root->rect());
    content->show();
    content->raise();
}

void VXMainViewController::openImageShow(bool show) {
    auto state = appState();
    if (show) {
        // Made on first need and kept while it is up. In plug-in mode none is made, so showing
        // then does nothing.
        if (!openImageHandler_ && canShowImageHandler()) {
            openImageHandler_ = asHandler(VXInjectorService::makeInstanceByProtocol("VXOpenImageControllerProtocol", mainModel()));
            if (openImageHandler_) embedOverMainView(openImageHandler_->contentView());
        }
        if (openImageHandler_) {
            // The result is remembered because a hold exists only if a transition was running;
            // releasing without one would give back somebody else's.
            const bool held = state && state->transitRetainIfRunning(vxTransitLabel());
            if (QWidget* v = openImageHandler_->contentView()) v->show();
            VXAppStateService::transitReleaseIfHeld(state, held, vxTransitLabel());
        }
        return;
    }
    if (!openImageHandler_) return;
    // The fade has no length: the screen goes at once, inside the hold, so the transition goes on
    // only once it is gone, and callers that start the next transition right after this one (the
    // HDR lobby) find it ended. The controller itself is let go on the next pass: this may run
    // inside one of its own button's actions.
    const bool held = state && state->transitRetainIfRunning(vxTransitLabel());
    // Taken out of the member first, so layoutViews and configContainer no longer see a screen
    // that is on its way out.
    auto handler = std::move(openImageHandler_);
    openImageHandler_.reset();
    if (QWidget* v = handler->contentView()) {
        v->hide();
        v->setParent(nullptr);
    }
    // The empty block does its work through its capture: it keeps the controller alive until the
    // main queue has run it.
    ns::MainQueue::async([handler] {});
    VXAppStateService::transitReleaseIfHeld(state, held, vxTransitLabel());
}

void VXMainViewController::startOnboarding() {
    // A second request while the tour is up keeps the running one, with its progress, instead of
    // stacking another on top.
    if (onboardingController_) return;
    onboardingController_ =
        asHandler(VXInjectorService::makeInstanceByProtocol(protocolOf<VXOnboardingViewControllerProtocol>(), mainModel()));
    if (onboardingController_) embedOverMainView(onboardingController_->contentView());
}

void VXMainViewController::hideOnboarding() {
    if (!onboardingController_) return;
    if (QWidget* v = onboardingController_->contentView()) {
        // Hidden and detached before the controller is let go, so the tour's view is no longer a
        // child of the main view at that point.
        v->hide();
        v->setParent(nullptr);
    }
    onboardingController_.reset();
}

// ---- containers ----

void VXMainViewController::setPresetHandler(const Handler& handler) {
    // setToolHandler and setEffectSelectionController follow the same pattern. The container has
    // to exist before a handler is set: one that comes earlier is stored but not placed, and
    // passing it again ends at this line.
    if (handler == presetHandler_) return;
    // The old view is detached while its handler is still held, because the assignment below may
    // drop the last reference to it.
    if (presetHandler_)
        if (QWidget* v = presetHandler_->contentView()) v->setParent(nullptr);
    presetHandler_ = handler;
    if (presetHandler_ && presetContainer_) presetContainer_->addContentWithFitToSize(presetHandler_->contentView());
}

void VXMainViewController::setToolHandler(const Handler& handler) {
    if (handler == toolHandler_) return;
    if (toolHandler_)
        if (QWidget* v = toolHandler_->contentView()) v->setParent(nullptr);
    toolHandler_ = handler;
    if (toolHandler_ && toolContainer_) toolContainer_->addContentWithFitToSize(toolHandler_->contentView());
}

void VXMainViewController::setEffectSelectionController(const Handler& controller) {
    if (controller == effectSelectionController_) return;
    if (effectSelectionController_)
        if (QWidget* v = effectSelectionController_->contentView()) v->setParent(nullptr);
    effectSelectionController_ = controller;
    if (effectSelectionController_ && filtersCatalogContainer_)
        filtersCatalogContainer_->addContentWithFitToSize(effectSelectionController_->contentView());
}

void VXMainViewController::configOptionContainer() {
    const auto editor = this->editor();
    // The option bar acts on a processed image, so nothing is made or changed until the document
    // has its processor.
    if (!editor || !editor.imageProcessor()) return;
    if (sitsIn(optionHandler_, optionContainer_)) {
        optionHandler_->setMainModel(editor.model());
        return;
    }
    optionHandler_ = asHandler(VXInjectorService::makeInstanceByProtocol("VXOptionSegmentProtocol", editor.model()));
    if (optionHandler_ && optionContainer_) optionContainer_->addContentWithFitToSize(optionHandler_->contentView());
}

void VXMainViewController::configPreviewContainer() {
    auto model = mainModel();
    // Unlike the option bar, the canvas needs no image processor, so it can be set up as soon as
    // loading starts.
    if (sitsIn(previewHandler_, previewContainer_)) {
        previewHandler_->setMainModel(model);
        configNavigationTool();
        return;
    }
    previewHandler_ = asHandler(VXInjectorService::makeInstanceByProtocol("VXPreviewProtocol", model));
    if (previewHandler_ && previewContainer_) previewContainer_->addContentWithFitToSize(previewHandler_->contentView());
    // Runs after the canvas has been placed, so that raising the palette puts it above the canvas
    // inside the same container.
    configNavigationTool();
}

void VXMainViewController::configNavigationTool() {
    auto model = mainModel();
    if (sitsIn(navigationToolHandler_, previewContainer_)) {
        navigationToolHandler_->setMainModel(model);
        return;
    }
    navigationToolHandler_ = asHandler(VXInjectorService::makeInstanceByProtocol("VXNavigationToolProtocol", model));
    QWidget* palette = navigationToolHandler_ ? navigationToolHandler_->contentView() : nullptr;
    if (!palette || !previewContainer_) return;
    // The palette floats over the canvas's top-left corner, at its own size.
    palette->setParent(previewContainer_);
    palette->adjustSize();
    palette->move(8, 8);
    palette->show();
    palette->raise();
}

void VXMainViewController::configDocListContainer() {
    if (sitsIn(docListHandler_, documentsNavigationContainer_)) {
        docListHandler_->setMainModel(mainModel());
        return;
    }
    docListHandler_ = asHandler(VXInjectorService::makeInstanceByProtocol("VXDocListProtocol"));
    if (docListHandler_ && documentsNavigationContainer_)
        documentsNavigationContainer_->addContentWithFitToSize(docListHandler_->contentView());
}

void VXMainViewController::configPresetsBar() {
    const auto editor = this->editor();
    auto state = appState();
    // The state's wish is the starting point. It is overruled only without a document or a photo
    // path; while a known photo is still loading without a processor, the bar keeps that wish.
    bool visible = state && state->isPresetsVisible();
    if (editor && editor.imageProcessor()) {
        if (sitsIn(presetHandler_, presetContainer_)) {
            // On reuse only the view model gets the new document; the bar itself goes on being
            // driven by it.
            if (presetViewModel_) presetViewModel_->setMainModel(editor.model());
        } else {
            presetViewModel_ = std::dynamic_pointer_cast<VXContentProtocol>(VXInjectorService::makeInstanceByProtocol("VXPresetViewModelProtocol"));
            // The view model receives the document before the bar receives the view model, so the
            // bar never starts on an empty one.
            if (presetViewModel_) presetViewModel_->setMainModel(editor.model());
            auto bar = VXInjectorService::makeInstanceByProtocol("VXPresetViewProtocol");
            if (auto driven = std::dynamic_pointer_cast<VXPresetViewProtocol>(bar))
                driven->setViewModel(std::dynamic_pointer_cast<VXPresetViewModelProtocol>(presetViewModel_));
            setPresetHandler(asHandler(bar));
        }
    } else if (!editor || editor.originalImagePath().empty()) {
        visible = false;
    }
    adjustPresetsVisibility(visible, false);
}

void VXMainViewController::configRightToolbar() {
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    // There are three cases in the application: with a processor the panel follows the state,
    // without a photo it is hidden, and while a photo is loading it stays as it is. The photo
    // extension has no third case and hides the panel whenever there is no processor.
    if (editor.imageProcessor()) adjustAdjustersVisibility(state->isAdjustersVisible(), false);
#if VX_PHOTO_EXTENSION
    else
#else
    else if (editor.originalImagePath().empty())
#endif
        adjustAdjustersVisibility(false, false);
}

void VXMainViewController::configureFiltersCatalog() {
    const auto editor = this->editor();
    if (!editor || !editor.imageProcessor()) return;
    if (!effectSelectionController_) return;
    effectSelectionController_->setMainModel(editor.model());
    if (sitsIn(effectSelectionController_, filtersCatalogContainer_)) {
        // The flag in the state is cleared along with the views. Otherwise the next
        // adjustAdjustersVisibility, which reads that flag, would open the catalogue again.
        if (auto state = appState()) state->setFilterCatalogVisible(false);
        if (QWidget* v = effectSelectionController_->contentView()) v->hide();
        filtersCatalogContainer_->hide();
    }
}

void VXMainViewController::configBackgroundView() {
    if (!backgroundView_) return;
    // Without a saved colour an invalid QColor is passed, which is Qt's way of saying that no
    // colour is set.
    backgroundView_->setBackgroundColor(VXBackgroundColors::savedSelectedColor().value_or(QColor()));
}

void VXMainViewController::configContainer() {
    configOptionContainer();
    configPreviewContainer();
    configRightToolbar();
    configPresetsBar();
    configDocListContainer();
    // Comes after configRightToolbar, which may open the catalogue if the state's flag is still
    // set; this call then closes it, so a rebuilt editor starts with the catalogue shut.
    configureFiltersCatalog();
    if (openImageHandler_) openImageHandler_->setMainModel(mainModel());
    setContainersHidden(false, nullptr);
}

void VXMainViewController::clearAllContainers() {
    configBackgroundView();
    // The tool panel and the filters catalogue are left out because loadView makes their handlers
    // once and no config method would make them again. The handler members of the emptied
    // containers stay set; sitsIn decides later whether they can be reused.
    for (VXContainer* c : {optionContainer_.data(), previewContainer_.data(), presetContainer_.data(),
                           documentsNavigationContainer_.data()})
        if (c) c->removeContent();
}

void VXMainViewController::setContainersHidden(bool hidden, std::function<void()> completion) {
    containersAlpha_ = hidden ? 0.0 : 1.0;
    // The filters catalogue is not in this list: it has a visibility of its own and must not
    // appear merely because the editor does.
    for (VXContainer* c : {optionContainer_.data(), toolContainer_.data(), previewContainer_.data(),
                           presetContainer_.data(), documentsNavigationContainer_.data()})
        if (c) c->setVisible(!hidden);
    // The containers switch at once. The group without constraints serves only as a timer that
    // calls the completion after the usual panel duration.
    if (completion) VXConstraintAnimationGroup::run({}, std::move(completion), panelAnimationDuration());
}

// ---- panels ----

double VXMainViewController::toolContainerWidth() const { return toolContainer_ ? toolContainer_->width() : 0.0; }

double VXMainViewController::presetContainerHeight() const { return presetContainer_ ? presetContainer_->height() : 0.0; }

void VXMainViewController::writeAnimating() {
    // The two slides can overlap, so the flag drops only when both counts are back to 0. If the
    // presets slide ends while the adjusters still move, it stays true.
    if (auto state = appState()) state->setAnimating(presetsPanelAnimating_ > 0 || adjustPanelAnimating_ > 0);
}

void VXMainViewController::adjustPresetsVisibility(bool visible, bool animated) {
    // The offset that hides the bar is its height, so the view has to be loaded before the target
    // can be computed.
    if (!isViewLoaded()) view();
    // For a bar 90 high, say, this gives 0 when shown and -90 when hidden.
    const double target = visible ? 0.0 : -presetContainerHeight();
    // A bar already in place ends here: no slide, no hold and no notification.
    if (presetsBottom_->constant() == target) return;
    if (!animated) {
        presetsBottom_->setConstant(target);
        return;
    }
    auto state = appState();
    if (state) state->setAnimating(true);
    // The slide holds a running transition open until the completion below releases it.
    const bool held = state && state->transitRetainIfRunning(vxTransitLabel());
    ++presetsPanelAnimating_;
    std::weak_ptr<VXMainViewController> weak = selfAs<VXMainViewController>();
    // The state is kept apart from the controller, so the hold can be given back even if the
    // controller has gone by the end of the slide.
    std::weak_ptr<VXAppStateService> weakState = state;
    VXConstraintAnimationGroup::run(
        {{presetsBottom_, target}},
        [weak, weakState, held] {
            auto self = weak.lock();
            if (!self) {
                VXAppStateService::transitReleaseIfHeld(weakState, held, vxTransitLabel());
                return;
            }
            if (self->presetsPanelAnimating_ > 0) --self->presetsPanelAnimating_;
            self->writeAnimating();
            // The bar's right edge is settled only when no slide is left, as the adjusters' slide
            // animates the same constraint. It then ends at the panel's width if the adjusters
            // show and at 0 if they do not.
            if (self->presetsPanelAnimating_ == 0 && self->adjustPanelAnimating_ == 0) {
                auto s = self->appState();
                self->presetRight_->setConstant(s && s->isAdjustersVisible() && self->toolContainer_
                                                    ? double(self->toolContainer_->rect().width())
                                                    : 0.0);
            }
            VXAppStateService::transitReleaseIfHeld(weakState, held, vxTransitLabel());
            // Sent at the end of a slide only; the change without animation above returns without
            // telling anyone.
            if (const auto editor = self->editor())
                ns::NotificationCenter::defaultCenter().post(VXPresetsPanelDidChangeVisibilityNotification,
                                                             editor.identity());
        },
        panelAnimationDuration());
}

void VXMainViewController::adjustAdjustersVisibility(bool visible, bool animated) {
    if (!isViewLoaded()) view();
    const double width = toolContainerWidth();
    const double target = visible ? 0.0 : -width;
    auto state = appState();
    const auto editor = this->editor();
    // Unlike the presets bar, this panel has no early return for an unchanged position, so each
    // call with a document posts the notification, animated or not.
    auto postApplied = [editor] {
        if (editor)
            ns::NotificationCenter::defaultCenter().post(VXAdjustPanelDidChangeVisibilityNotification,
                                                         editor.identity());
    };
    const double panelWidth = toolContainer_ ? double(toolContainer_->rect().width()) : 0.0;
    if (!animated) {
        adjustersRight_->setConstant(target);
        // The presets bar gives up the panel's width while the panel is shown. With a panel of
        // 300, showing sets the two constants to 0 and 300, hiding to -300 and 0.
        presetRight_->setConstant(visible ? panelWidth : 0.0);
        // The catalogue belongs to the panel: it shows only if the panel does and the state's flag
        // is set, so hiding the panel hides it without clearing the flag.
        adjustFiltersCatalogVisibility(visible && state && state->isFilterCatalogVisible());
        postApplied();
        return;
    }
    if (state) state->setAnimating(true);
    const bool held = state && state->transitRetainIfRunning(vxTransitLabel());
    ++adjustPanelAnimating_;
    std::weak_ptr<VXMainViewController> weak = selfAs<VXMainViewController>();
    std::weak_ptr<VXAppStateService> weakState = state;
    VXConstraintAnimationGroup::run(
        {{presetRight_, visible ? panelWidth : 0.0}, {adjustersRight_, target}},
        [weak, weakState, held, visible] {
            if (auto self = weak.lock()) {
                if (self->adjustPanelAnimating_ > 0) --self->adjustPanelAnimating_;
                self->writeAnimating();
                // The same settling rule as for the presets bar, but by the visibility this slide
                // was started with instead of the state's current value.
                if (self->presetsPanelAnimating_ == 0 && self->adjustPanelAnimating_ == 0)
                    self->presetRight_->setConstant(visible && self->toolContainer_
                                                        ? double(self->toolContainer_->rect().width())
                                                        : 0.0);
            }
            // Outside the check for the controller, so the hold is returned whether or not the
            // controller still exists.
            VXAppStateService::transitReleaseIfHeld(weakState, held, vxTransitLabel());
        },
        panelAnimationDuration());
    // The catalogue and the notification do not wait for the slide to complete; listeners hear
    // that the change was applied, not that the movement is over.
    adjustFiltersCatalogVisibility(visible && state && state->isFilterCatalogVisible());
    postApplied();
}

void VXMainViewController::adjustFiltersCatalogVisibility(bool visible) {
    if (effectSelectionController_)
        if (QWidget* v = effectSelectionController_->contentView()) v->setVisible(visible);
    if (filtersCatalogContainer_) filtersCatalogContainer_->setVisible(visible);
    // Keyboard focus goes back to the main view, so that it does not stay on a field in the hidden
    // catalogue. The check avoids loading the view just for this.
    if (!visible && isViewLoaded()) view()->setFocus();
}

void VXMainViewController::allToolVisibility(bool flag) {
    auto state = appState();
    // A true flag does not force the panels open: each returns only if the state says it should be
    // visible, so a panel the user had closed stays closed after full screen.
    adjustPresetsVisibility(flag && state && state->isPresetsVisible(), false);
    adjustAdjustersVisibility(flag && state && state->isAdjustersVisible(), false);
}

void VXMainViewController::adjustPresetsVisibilityNotification(const ns::Notification& n) {
    const ns::Value* status = ns::find(n.userInfo, "status");
    // A notification without a status counts as a request to hide.
    adjustPresetsVisibility(status && status->boolValue(), false);
}

void VXMainViewController::adjustAdjustersVisibilityNotification(const ns::Notification& n) {
    const ns::Value* status = ns::find(n.userInfo, "status");
    adjustAdjustersVisibility(status && status->boolValue(), false);
}

void VXMainViewController::filterCatalogDidChangeVisibility(const ns::Notification&) {
    auto state = appState();
    adjustFiltersCatalogVisibility(state && state->isFilterCatalogVisible());
}

// ---- mirrors ----

void VXMainViewController::validateMaskVisibility() {
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state || !editor.imageProcessor()) return;
    // Two conditions must hold, the setting and a mask mode. With the setting on, going from Brush
    // to Crop turns the mask off, and going back turns it on again through appTransitEnd, while
    // the setting itself is never changed.
    editor.imageProcessor()->setShowMask(state->brushSettings().showMask() && state->isCurrentMode(kMaskModes()));
}

void VXMainViewController::imageFullScreenDidChange(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    if (VXImageFullScreenWindow* w = window()) w->switchImageFullScreen();
    // Before the zoom, because the panels change the size of the canvas and the fit has to be
    // worked out for the new one.
    allToolVisibility(!state->isImageFullScreen());
    state->zoomWithType(kZoomFitToScreen, false);
}

void VXMainViewController::historyManagerDidChangeState(const ns::Notification&) {
    const auto editor = this->editor();
    if (!editor || !isViewLoaded()) return;
    // A widget without a parent is its own window in Qt; the edited mark is then skipped, as the
    // view has not been put into a document window.
    if (QWidget* w = view()->window(); w && w != view())
        w->setWindowModified(editor.platformDocument()->isDocumentEdited());
}

void VXMainViewController::mainModelDidChangeHistoryManager(const ns::Notification&) { observeHistoryManager(); }

void VXMainViewController::onDocumentLoadingStarted(const ns::Notification&) {
    // The views are pointed at the document as loading begins, but parts that need the image
    // processor skip themselves while there is none. The catalogue is left until loading has
    // completed.
    configPreviewContainer();
    configOptionContainer();
    configRightToolbar();
    configPresetsBar();
}

void VXMainViewController::onDocumentLoadingCompleted(const ns::Notification&) { configureFiltersCatalog(); }

void VXMainViewController::setShadowImageWithPatternName(const std::string& name) {
    if (!topbarShadowView_) return;
    const QString qname = QString::fromStdString(name);
    // The name is passed on only if an image can really be loaded for it, so the view is never
    // told to draw a missing pattern.
    topbarShadowView_->setPatternImageName(VXBundleImage::imageNamed(qname).isNull() ? QString() : qname);
}

void VXCorMainViewController::viewDidLoad() {
    // The catalogue's container stays: the filter list's "+" opens it, and it is the only road by
    // which filters are added in this product.
    VXMainViewController::viewDidLoad();
}

// Makes the class available by name, the way loadView obtains the effect selection controller.
VX_REGISTER_CLASS(VXMainViewController)
VX_REGISTER_CLASS(VXCorMainViewController)
