/*
 * Runs the option bar for gradient and radial masks, holding the edited layer and the mask to go
 * back to. Done does not apply the gradient itself: it asks the app state to revert the
 * transition, and the pre-escape notification then leads to apply(). When another layer is chosen,
 * apply() finishes the old one and layerUpdated() takes up the new one. The Reset button and the
 * reset notification both end in cancelGradient(), which hands the remembered mask back to the
 * layer.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXGradientModeController/VXGradientModeController.h"

#include <QHBoxLayout>

#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

VX_REGISTER_CLASS(VXGradientModeController)
VX_REGISTER_CLASS(VXRadialGradientModeController)

using VXOptionBarControls::makeButton;

VXGradientModeController::VXGradientModeController() : VXGradientModeController("VXGradientModeController") {}
VXGradientModeController::VXGradientModeController(const std::string& name) : VXViewController(name) {}
VXGradientModeController::~VXGradientModeController() = default;

// Made afresh from the main model on each call. The services it gives can be null, so test them
// before calling into them.
VXEditorContext VXGradientModeController::editor() const { return VXEditorContext::of(mainModel()); }

void VXGradientModeController::loadView() {
    QHBoxLayout* row = nullptr;
    auto* root = VXOptionBarControls::makeBarView(QString::fromStdString(nibName()), row);
    brushButton_ = makeButton(root, "brushButton", {});
    brushButton_->setFixedSize(28, 24);
    brushButton_->setToolTip(vxLocalizedQString("Mask Tools"));
    // The picture's name comes from a virtual method, so a subclass changes the picture without
    // its own loadView().
    brushButton_->setImage(VXBundleImage::imageNamed(QString::fromStdString(toolImageName())));
    showMaskButton_ = makeButton(root, "showMaskButton", vxLocalizedQString("Show Mask"));
    showMaskButton_->setProperty("vxIdentifier", QString("VXUIIdMaskShow"));
    row->addWidget(brushButton_);
    row->addWidget(showMaskButton_);
    // Controls added here come before the stretch, so they stay on the left with the mask buttons
    // while Reset and Done sit at the right end.
    addToolControls(root, row);
    row->addStretch(1);
    resetButton_ = makeButton(root, "resetButton", vxLocalizedQString("Reset"));
    applyButton_ = makeButton(root, "applyButton", vxLocalizedQString("Done"));
    row->addWidget(resetButton_);
    row->addWidget(applyButton_);
    setView(root);

    QObject::connect(brushButton_, &QAbstractButton::clicked, root, [this] { selectBrushToolButtonClicked(brushButton_); });
    QObject::connect(showMaskButton_, &QAbstractButton::clicked, root, [this] { onReaction(showMaskButton_); });
    QObject::connect(resetButton_, &QAbstractButton::clicked, root, [this] { onReset(); });
    QObject::connect(applyButton_, &QAbstractButton::clicked, root, [this] { applyButtonClicked(applyButton_); });
}

void VXGradientModeController::viewDidLoad() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (state) {
        showMaskButton_->setPushed(state->brushSettings().showMask());
        setDelegate(state);
    }
    // Called directly because the did-change notification tells only of later changes, and a layer
    // may already be edited when the bar opens.
    layerUpdated();
}

// ---- the edited layer and its gradient ----

void VXGradientModeController::layerUpdated() {
    const auto editor = this->editor();
    auto processor = editor.imageProcessor();
    auto edited = processor ? processor->editedLayer() : nullptr;
    // Hearing of the same layer again must not replace the remembered mask, or Reset would go back
    // to a later state. After apply() has emptied layer_, the same layer is taken up anew, with
    // the mask it has by then.
    if (layer_ == edited) return;
    layer_ = edited;
    mask_ = edited ? edited->getMask() : nullptr;
}

// Works once for each layer taken up: the members are released at the end, so a second call, say
// from the pre-escape step just after a layer change, returns at once until layerUpdated() sets a
// layer again.
void VXGradientModeController::apply() {
    if (!layer_) return;
    const auto editor = this->editor();
    // The history step is registered before the mask is altered; keep that order. Its name is
    // virtual, so the radial bar records its own.
    if (auto history = editor.historyManager()) history->registerHistoryWithActionName(modeApplyHistoryName());
    // Inside this block "editor" is the layer's mask and hides the editor context of the same
    // name.
    if (auto editor = layer_->mask()) {
        editor->applyGradient();
        editor->finishDrawing();
    }
    layer_.reset();
    mask_.reset();
    VXTrackUserAction::fire(VXEditImageScreenAction::gradientMaskApplied());
}

// Unlike apply(), this keeps the layer and the remembered mask, so a new gradient can still be
// applied afterwards and a further Reset hands over the same mask.
void VXGradientModeController::cancelGradient() {
    if (layer_) layer_->applyMask(mask_, nullptr);
    const auto editor = this->editor();
    auto state = editor.appState();
    // Posted even when no layer is held. The app state's identity is the sender, so observers can
    // listen to this document's state alone.
    ns::NotificationCenter::defaultCenter().post(kVXRadialGradientMaskClearNotification, vxIdentity(state.get()));
    VXTrackUserAction::fire(VXEditImageScreenAction::gradientMaskCancelled());
}

// The gradient is applied between a retain and a release under one label. The two must stay
// paired, so put no early return between them.
void VXGradientModeController::appTransitPreEscape() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (state) state->transitRetain(vxTransitLabel());
    apply();
    if (state) state->transitRelease(vxTransitLabel());
}

// The button shows the setting, not its own clicks, so it stays right when the mask is switched
// from elsewhere. It may be null if the view is not loaded.
void VXGradientModeController::brushSettingsShowMaskDidChange() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (state && showMaskButton_) showMaskButton_->setPushed(state->brushSettings().showMask());
}

// ---- actions ----

void VXGradientModeController::onReaction(QWidget* sender) { VXOptionBarControls::performReaction(editor(), sender); }

// The chooser is made at first use and then kept; if making it gives null, the next call tries
// again.
VXBrushToolSelectionController* VXGradientModeController::brushToolSelectionController() {
    if (!brushToolSelectionController_)
        brushToolSelectionController_ = VXBrushToolSelectionController::selectionControllerWithMainModel(mainModel());
    return brushToolSelectionController_.get();
}

void VXGradientModeController::selectBrushToolButtonClicked(QWidget* sender) {
    if (auto* chooser = brushToolSelectionController()) chooser->show(sender);
}

void VXGradientModeController::onReset() { cancelGradient(); }

void VXGradientModeController::applyButtonClicked(VXButton* sender) {
    // Disabled so that a second click cannot ask for the revert again; nothing here enables it
    // afterwards.
    if (sender) sender->setEnabled(false);
    const auto editor = this->editor();
    // The gradient goes in on the way out, at the transition's pre-escape step.
    if (auto state = editor.appState()) state->transitRevert();
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXGradientModeController::notificationObserversForMainModel() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (!state) return {};
    auto self = std::static_pointer_cast<VXGradientModeController>(shared_from_this());
    // Handlers capture the controller weakly, so a stored handler does not keep it alive, and one
    // that runs late does nothing.
    std::weak_ptr<VXGradientModeController> weak = self;
    const auto call = [weak](void (VXGradientModeController::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    // An aliasing pointer: it points at the brush settings but shares ownership of the app state
    // they belong to. This gives the observer the settings object as sender without a separate
    // owner that would delete it.
    const std::shared_ptr<VXBrushSettings> brush(state, &state->brushSettings());
    std::vector<std::shared_ptr<VXNotificationObserver>> out = {
        VXNotificationObserver::instanceWithTarget(self, call(&VXGradientModeController::appTransitPreEscape),
                                                   kVXTransitPreEscapeNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXGradientModeController::brushSettingsShowMaskDidChange),
                                                   kVXBrushSettingsShowMaskDidChangeNotification, brush),
        VXNotificationObserver::instanceWithTarget(self, call(&VXGradientModeController::cancelGradient),
                                                   kVXResetToInitialMaskNotification, state),
    };
    // The two are a pair: will-change runs apply(), which empties layer_, and did-change then
    // finds a layer that differs from it. Without a processor, just the three observers above are
    // returned.
    if (auto processor = editor.imageProcessor()) {
        out.push_back(VXNotificationObserver::instanceWithTarget(self, call(&VXGradientModeController::layerUpdated),
                                                                 kVXImageProcessorEditedLayerDidChange, processor));
        // The gradient goes into the old layer before another becomes the edited one.
        out.push_back(VXNotificationObserver::instanceWithTarget(self, call(&VXGradientModeController::apply),
                                                                 kVXImageProcessorEditedLayerWillChange, processor));
    }
    return out;
}

// ---- radial ----

VXRadialGradientModeController::VXRadialGradientModeController()
    : VXGradientModeController("VXRadialGradientModeController") {}

// Runs from within the base loadView(), before setView(), so it may use the given root and row but
// not the finished view.
void VXRadialGradientModeController::addToolControls(QWidget* root, QHBoxLayout* row) {
    invertButton_ = makeButton(root, "invertButton", vxLocalizedQString("Invert"));
    row->addWidget(invertButton_);
    QObject::connect(invertButton_, &QAbstractButton::clicked, root, [this] { invertButtonClicked(invertButton_); });
}

// The button is disabled while the delegate works, then enabled and released, so it acts as a
// single push and never stays down. Without an app state there is no delegate and nothing is
// inverted.
void VXRadialGradientModeController::invertButtonClicked(VXButton* sender) {
    if (sender) sender->setEnabled(false);
    if (auto d = delegate()) d->radialGradientToolInvertButtonClicked();
    if (sender) {
        sender->setEnabled(true);
        sender->setPushed(false);
    }
}
