/*
 * Runs the option bar for painting a layer's mask: brush choice, draw or erase, mask display, the
 * brush values, Reset and Done. Clicks, sliders and fine-tune labels write to the brush settings
 * of the app state, and the settings' notifications bring the new values back to the buttons and
 * to sliders that are open. Show Mask and Done go to the editor's reaction object instead. The
 * mask to reset to is recorded when the view loads and again when the edited layer changes. Blocks
 * that outlive a call hold the app state weakly and look the settings up again.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXDrawingModeController.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QHBoxLayout>
#include <cmath>
#include <optional>

#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

VX_REGISTER_CLASS(VXDrawingModeController)

namespace {

using VXOptionBarControls::makeButton;
using VXOptionBarControls::makeLabel;

// The command that ends the editing of the layer's mask.

std::array<int, 3> doubled(VXSliderValues v) { return {int(2 * v.min), int(2 * v.max), int(2 * v.def)}; }
// Fractions are cut off, not rounded: a limit of 2.5 becomes 2 here, while doubled() multiplies
// first and yields 5.
std::array<int, 3> plain(VXSliderValues v) { return {int(v.min), int(v.max), int(v.def)}; }

}  // namespace

VXDrawingModeController::VXDrawingModeController() : VXViewController("VXDrawingModeController") {}

// The flag is cleared before the popovers are dismissed, so whatever the dismissal sets off
// already finds it false.
VXDrawingModeController::~VXDrawingModeController() {
    *alive_ = false;
    // A popover still shown goes with its bar; its blocks no longer reach back into it.
    for (VXSingleSliderPopoverController* p :
         {sizeSliderPopoverController_, softnessSliderPopoverController_, opacitySliderPopoverController_})
        VXOptionBarControls::dismissSliderPopover(p);
}

// Halves go away from zero, so 12.5 becomes 13.
long long VXDrawingModeController::roundedValue(double value) { return std::llround(value); }

VXEditorContext VXDrawingModeController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXAppStateService> VXDrawingModeController::appState() const {
    return VXOptionBarControls::appStateOf(mainModel());
}

// Null without an app state. The pointer reaches into the app state and does not keep it alive, so
// use it within the current call only; a block that is stored must capture the app state weakly
// and lock it, as the slider blocks below do.
VXBrushSettings* VXDrawingModeController::brushSettings() const {
    auto state = appState();
    return state ? &state->brushSettings() : nullptr;
}

// Without settings this is a default-constructed cursor, so callers need no null check.
QCursor VXDrawingModeController::adjustCursor() const {
    const VXBrushSettings* s = brushSettings();
    return s ? s->currentBrushCursorInAdjustMode(true) : QCursor();
}

// ---- view ----

void VXDrawingModeController::loadView() {
    // Only builds and wires the controls. Values, icon and pushed states are filled in by
    // viewDidLoad, which needs all of these widgets to exist.
    QHBoxLayout* row = nullptr;
    auto* root = VXOptionBarControls::makeBarView("VXDrawingModeController", row);

    toolSelectionContainer_ = new QWidget(root);
    toolSelectionContainer_->setObjectName("toolSelectionContainer");
    auto* toolRow = new QHBoxLayout(toolSelectionContainer_);
    toolRow->setContentsMargins(0, 0, 0, 0);
    // Has no text: its picture comes from updateBrushIcon.
    brushButton_ = makeButton(toolSelectionContainer_, "brushButton", {});
    brushButton_->setFixedSize(28, 24);
    brushButton_->setToolTip(vxLocalizedQString("Brush"));
    toolRow->addWidget(brushButton_);
    row->addWidget(toolSelectionContainer_);

    drawButton_ = makeButton(root, "drawButton", vxLocalizedQString("Draw"));
    eraseButton_ = makeButton(root, "eraseButton", vxLocalizedQString("Erase"));
    showMaskButton_ = makeButton(root, "showMaskButton", vxLocalizedQString("Show Mask"));
    // onReaction reads this property to learn which command to send; a button without it would do
    // nothing when clicked.
    showMaskButton_->setProperty("vxIdentifier", QString("VXUIIdMaskShow"));
    row->addWidget(drawButton_);
    row->addWidget(eraseButton_);
    row->addWidget(showMaskButton_);

    brushSettingsView_ = new VXAutohideView(root);
    brushSettingsView_->setObjectName("brushSettingsView");
    auto* values = new QHBoxLayout(brushSettingsView_);
    values->setContentsMargins(12, 0, 0, 0);
    values->setSpacing(4);
    sizeLabel_ = makeLabel(brushSettingsView_, "sizeLabel", "Size:");
    // The zeros stand in for the widest value, so that the size hint taken in viewDidLoad has room
    // for three digits; updateValueButtons then replaces them.
    btnSize_ = makeButton(brushSettingsView_, "btnSize", "000");
    softnessLabel_ = makeLabel(brushSettingsView_, "softnessLabel", "Softness:");
    btnSoftness_ = makeButton(brushSettingsView_, "btnSoftness", "000%");
    opacityLabel_ = makeLabel(brushSettingsView_, "opacityLabel", "Opacity:");
    btnOpacity_ = makeButton(brushSettingsView_, "btnOpacity", "000%");
    for (QWidget* w : std::initializer_list<QWidget*>{sizeLabel_, btnSize_, softnessLabel_, btnSoftness_, opacityLabel_,
                                                      btnOpacity_})
        values->addWidget(w);
    row->addWidget(brushSettingsView_);
    // Takes up the spare width, which keeps Reset and Done at the far end of the bar.
    row->addStretch(1);

    resetButton_ = makeButton(root, "resetButton", vxLocalizedQString("Reset"));
    doneButton_ = makeButton(root, "doneButton", vxLocalizedQString("Done"));
    row->addWidget(resetButton_);
    row->addWidget(doneButton_);
    setView(root);

    // A pushed button stays pushed until clicked again, as a two-state bar button does.
    QObject::connect(drawButton_, &QAbstractButton::clicked, root, [this] {
        // Flipped before the call because buttonDrawClick reads the new pushed state: the first
        // click pushes the button and selects state 0, a second releases it and selects state 1.
        drawButton_->setPushed(!drawButton_->isPushed());
        buttonDrawClick(drawButton_);
    });
    QObject::connect(eraseButton_, &QAbstractButton::clicked, root, [this] {
        eraseButton_->setPushed(!eraseButton_->isPushed());
        buttonEraseClick(eraseButton_);
    });
    // The pushed state is not touched here; it follows in brushSettingsShowMaskDidChange once the
    // settings report the change.
    QObject::connect(showMaskButton_, &QAbstractButton::clicked, root, [this] { onReaction(showMaskButton_); });
    QObject::connect(brushButton_, &QAbstractButton::clicked, root, [this] { selectBrushToolButtonClicked(brushButton_); });
    QObject::connect(btnSize_, &QAbstractButton::clicked, root, [this] { btnSizePressed(btnSize_); });
    QObject::connect(btnSoftness_, &QAbstractButton::clicked, root, [this] { btnSoftnessPressed(btnSoftness_); });
    QObject::connect(btnOpacity_, &QAbstractButton::clicked, root, [this] { btnOpacityPressed(btnOpacity_); });
    QObject::connect(resetButton_, &QAbstractButton::clicked, root, [this] { onReset(resetButton_); });
    QObject::connect(doneButton_, &QAbstractButton::clicked, root, [this] { doneButtonClick(doneButton_); });
}

void VXDrawingModeController::viewDidLoad() {
    // The value buttons were laid out for their widest texts; the settings part fades before
    // the bar squeezes it.
    brushSettingsView_->setWidthToHide(brushSettingsView_->sizeHint().width());
    // These calls come after the width was measured, since they put the real, often shorter texts
    // into the buttons.
    updateBrushState();
    updateValueButtons();
    updateBrushIcon();
    configureFineTuneLabels();
    // Records the mask of the layer that is already being edited; the observer for the edited
    // layer covers later changes.
    saveInitialMask();
    // The observers follow the document through the base class; they are in place as soon as
    // the bar has one.
    if (const VXBrushSettings* s = brushSettings(); s && s->showMask()) showMaskButton_->setPushed(true);
#if VX_PHOTO_EXTENSION
    // The host's window is too narrow for the values: the bar keeps the tool, draw and erase.
    delete brushSettingsView_.data();
#endif
}

// ---- state ----

void VXDrawingModeController::updateBrushState() {
    // Only pushes a button and never releases one, so it suits freshly made buttons. Later changes
    // go through brushSettingsStateDidChange, which sets both.
    const VXBrushSettings* s = brushSettings();
    if (!s || !drawButton_) return;
    if (s->drawState() == 1) eraseButton_->setPushed(true);
    else if (s->drawState() == 0) drawButton_->setPushed(true);
}

// Keeps draw and erase exclusive by setting both buttons from the state, 0 for draw and 1 for
// erase. With another state both stay as they are.
void VXDrawingModeController::brushSettingsStateDidChange() {
    const VXBrushSettings* s = brushSettings();
    if (!s || !drawButton_) return;
    if (s->drawState() == 0) {
        drawButton_->setPushed(true);
        eraseButton_->setPushed(false);
    } else if (s->drawState() == 1) {
        drawButton_->setPushed(false);
        eraseButton_->setPushed(true);
    }
}

void VXDrawingModeController::brushSettingsShowMaskDidChange() {
    if (const VXBrushSettings* s = brushSettings(); s && showMaskButton_) showMaskButton_->setPushed(s->showMask());
}

void VXDrawingModeController::brushSettingsDidChange() {
    updateValueButtons();
    updateBrushIcon();
}

// Brings the three value buttons and the open sliders in line with the settings. It runs on each
// settings notification and right after a popover is presented. Checking one value button is
// enough, as all three are children of the same settings view and go with it.
void VXDrawingModeController::updateValueButtons() {
    const VXBrushSettings* s = brushSettings();
    if (!s || !btnSize_) return;
    // Doubled before rounding: a radius of 12.3 shows as 25, where rounding first would give 24.
    const long long d = roundedValue(2 * s->brushRadius());
    const long long soft = roundedValue(s->softness());
    const long long o = roundedValue(s->opacity());
    btnSize_->setText(QString::number(d));
    btnSoftness_->setText(QString::number(soft) + "%");
    btnOpacity_->setText(QString::number(o) + "%");
    // The adjust cursor is a large picture: made only when an open slider shows it.
    std::optional<QCursor> cursor;
    // Does nothing for a popover that is not open. The cursor is kept in the local above, so one
    // pass makes it at most once even with several sliders open.
    const auto follow = [this, &cursor](VXSingleSliderPopoverController* p, double v) {
        if (!p || !p->sliderView()) return;
        p->sliderView()->setValue(v);  // as the program sets it: no change block
        if (!cursor) cursor = adjustCursor();
        p->sliderView()->setCursor(*cursor);
    };
    // The slider is given the rounded diameter, the same number as on the button, and not the
    // radius.
    follow(sizeSliderPopoverController_, double(d));
    follow(softnessSliderPopoverController_, double(soft));
    follow(opacitySliderPopoverController_, double(o));
}

// The settings supply two pictures, one for the button at rest and one for it pushed; both must be
// replaced together or a click would show the former brush.
void VXDrawingModeController::updateBrushIcon() {
    const VXBrushSettings* s = brushSettings();
    if (!s || !brushButton_) return;
    brushButton_->setImage(s->brushImagePushed(false));
    brushButton_->setAlternateImage(s->brushImagePushed(true));
}

// Gives each label a handler that adds the drag's delta to one setting through a getter and setter
// pair. The buttons are not updated here: they follow through the settings' notification.
void VXDrawingModeController::configureFineTuneLabels() {
    std::weak_ptr<VXAppStateService> weakState = appState();
    std::weak_ptr<bool> alive = alive_;
    const QCursor cursor = adjustCursor();
    // The handlers hold the settings (through the app state) and the bar weakly.
    const auto handler = [weakState, alive, &cursor](VXFineTuneTextField* label, void (VXBaseSettings::*setter)(double),
                                                     double (VXBaseSettings::*getter)() const) {
        // The stored handler may run after the label has gone, so it needs a pointer that becomes
        // null by itself.
        QPointer<VXFineTuneTextField> guarded(label);
        label->setFineTuneHandler([weakState, alive, guarded, setter, getter](int64_t delta) {
            auto state = weakState.lock();
            // Both tests are needed: the flag reads false while the destructor is still running,
            // and has expired once the bar is gone.
            if (!state || alive.expired() || !*alive.lock()) return;
            VXBrushSettings& s = state->brushSettings();
            (s.*setter)((s.*getter)() + double(delta));
            // Asked for after the setter has run, so that the cursor is made from the new
            // settings.
            if (guarded) guarded->setCustomCursor(s.currentBrushCursorInAdjustMode(true));
        });
        label->setCustomCursor(cursor);
    };
    // This label steps the radius while the button shows the diameter: from radius 20, a delta of
    // 3 gives 23, and the button goes from 40 to 46.
    if (sizeLabel_) handler(sizeLabel_, &VXBaseSettings::setBrushRadius, &VXBaseSettings::brushRadius);
    if (softnessLabel_) handler(softnessLabel_, &VXBaseSettings::setSoftness, &VXBaseSettings::softness);
    if (opacityLabel_) handler(opacityLabel_, &VXBaseSettings::setOpacity, &VXBaseSettings::opacity);
}

// The labels may already be deleted together with the settings view, hence the null check for
// each.
void VXDrawingModeController::setLabelCursorsEnabled(bool enabled) {
    for (VXFineTuneTextField* l : {sizeLabel_.data(), softnessLabel_.data(), opacityLabel_.data()})
        if (l) l->setCustomCursorEnabled(enabled);
}

// The popover notifications are observed without naming an object, so these two handlers are not
// tied to this bar's own three popovers.
void VXDrawingModeController::popoverDidOpen() { setLabelCursorsEnabled(false); }
void VXDrawingModeController::popoverDidClose() { setLabelCursorsEnabled(true); }

// ---- mask ----

void VXDrawingModeController::saveInitialMask() {
    // Replaces the earlier record even when there is no layer, in which case it becomes null.
    // Without this on a layer change, Reset would put one layer's mask on another.
    const auto editor = this->editor();
    auto processor = editor.imageProcessor();
    auto layer = processor ? processor->editedLayer() : nullptr;
    initialMask_ = layer ? layer->getMask() : nullptr;
}

void VXDrawingModeController::resetToInitialMask() {
    const auto editor = this->editor();
    auto processor = editor.imageProcessor();
    auto layer = processor ? processor->editedLayer() : nullptr;
    // Leaves before the history is touched, so a reset with nothing to edit adds no undo step.
    if (!layer) return;
    // Registered before the mask changes, so that undo returns to the painted mask.
    if (auto history = editor.historyManager()) history->registerHistoryWithActionName(layer->name() + ": Brush Reset");
    // The recorded mask may be null, if the layer had none when it was recorded, and is passed on
    // as it is.
    layer->applyMask(initialMask_, nullptr);
}

// ---- actions ----

void VXDrawingModeController::buttonDrawClick(VXAbstractButton* sender) {
    // State 0 draws and 1 erases. A released draw button, or no sender at all, therefore selects
    // erasing.
    if (VXBrushSettings* s = brushSettings()) s->setDrawState(sender && sender->isPushed() ? 0 : 1);
}

void VXDrawingModeController::buttonEraseClick(VXAbstractButton*) {
    if (VXBrushSettings* s = brushSettings()) s->setDrawState(1);
}

// The chooser is made at the first request and kept, so later clicks show the same one.
VXBrushToolSelectionController* VXDrawingModeController::brushToolSelectionController() {
    if (!brushToolSelectionController_)
        brushToolSelectionController_ = VXBrushToolSelectionController::selectionControllerWithMainModel(mainModel());
    return brushToolSelectionController_.get();
}

void VXDrawingModeController::selectBrushToolButtonClicked(QWidget* sender) {
    if (auto* chooser = brushToolSelectionController()) chooser->show(sender);
}

void VXDrawingModeController::btnSizePressed(QWidget* sender) {
    VXBrushSettings* s = brushSettings();
    if (!s) return;
    // The block lives as long as the popover may, so it must not keep the app state alive.
    std::weak_ptr<VXAppStateService> weakState = appState();
    VXOptionBarControls::presentSliderPopover(
        sender, doubled(s->sizeValues()), 2 * s->brushRadius(),
        [weakState](double value) {
            // The radius is whole points: half the diameter, halves away from zero.
            if (auto state = weakState.lock()) state->brushSettings().setBrushRadius(std::round(value / 2));
        },
        sizeSliderPopoverController_, alive_);
    // Called after presenting, so that a popover now held in the member gets its slider value and
    // adjust cursor; before that, the update would have skipped it.
    updateValueButtons();
}

void VXDrawingModeController::btnSoftnessPressed(QWidget* sender) {
    VXBrushSettings* s = brushSettings();
    if (!s) return;
    std::weak_ptr<VXAppStateService> weakState = appState();
    // Softness is stored in the unit the slider shows, so unlike the size it passes through
    // unconverted in both directions.
    VXOptionBarControls::presentSliderPopover(
        sender, plain(s->softnessValues()), s->softness(),
        [weakState](double value) {
            if (auto state = weakState.lock()) state->brushSettings().setSoftness(value);
        },
        softnessSliderPopoverController_, alive_);
    updateValueButtons();
}

void VXDrawingModeController::btnOpacityPressed(QWidget* sender) {
    VXBrushSettings* s = brushSettings();
    if (!s) return;
    std::weak_ptr<VXAppStateService> weakState = appState();
    // Works as for softness, with the range and setter of the opacity.
    VXOptionBarControls::presentSliderPopover(
        sender, plain(s->opacityValues()), s->opacity(),
        [weakState](double value) {
            if (auto state = weakState.lock()) state->brushSettings().setOpacity(value);
        },
        opacitySliderPopoverController_, alive_);
    updateValueButtons();
}

// Changes nothing in the bar or the mask itself: it sends the apply command to the reaction
// object, and is ignored if there is none.
void VXDrawingModeController::doneButtonClick(QWidget*) {
    const auto editor = this->editor();
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdBrushApply);
}

// The reset notification calls the same method, so the button and the notification have the same
// effect and the same undo step.
void VXDrawingModeController::onReset(QWidget*) { resetToInitialMask(); }

// Serves any widget that carries a vxIdentifier property, so another command button needs only the
// property and a connection.
void VXDrawingModeController::onReaction(QWidget* sender) {
    const auto editor = this->editor();
    auto reaction = editor.reaction();
    if (!reaction || !sender) return;
    const QString identifier = sender->property("vxIdentifier").toString();
    if (identifier.isEmpty()) return;
    // The sender travels as a guarded pointer, so a receiver that keeps the value finds null, not
    // a dangling address, after the button is destroyed.
    reaction->reactionIdentifier(identifier.toStdString(), ns::Value::object(std::make_shared<QPointer<QWidget>>(sender)));
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXDrawingModeController::notificationObserversForMainModel() {
    // Without an app state there are no settings to observe, and the list is empty.
    const auto editor = this->editor();
    auto state = editor.appState();
    if (!state) return {};
    // Requires that a shared_ptr already owns the controller, so this must not be called from the
    // constructor.
    auto self = std::static_pointer_cast<VXDrawingModeController>(shared_from_this());
    // The handlers capture this weak pointer, so they do not keep the bar alive, and a
    // notification that comes after its end is ignored.
    std::weak_ptr<VXDrawingModeController> weak = self;
    const auto call = [weak](void (VXDrawingModeController::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    // The settings live as long as the app state: they are named by the app state's lifetime.
    const std::shared_ptr<VXBrushSettings> settings(state, &state->brushSettings());
    // The first three name the settings as the object, so changes to other settings objects do not
    // reach this bar. The reset notification is tied to the app state itself.
    std::vector<std::shared_ptr<VXNotificationObserver>> out = {
        VXNotificationObserver::instanceWithTarget(self, call(&VXDrawingModeController::brushSettingsStateDidChange),
                                                   kVXBrushSettingsStateDidChangeNotification, settings),
        VXNotificationObserver::instanceWithTarget(self, call(&VXDrawingModeController::brushSettingsShowMaskDidChange),
                                                   kVXBrushSettingsShowMaskDidChangeNotification, settings),
        VXNotificationObserver::instanceWithTarget(self, call(&VXDrawingModeController::brushSettingsDidChange),
                                                   kVXBrushSettingsDidChangeNotification, settings),
        VXNotificationObserver::instanceWithTarget(self, call(&VXDrawingModeController::popoverDidOpen),
                                                   kVXSuperPopoverDidShow),
        VXNotificationObserver::instanceWithTarget(self, call(&VXDrawingModeController::popoverDidClose),
                                                   kVXSuperPopoverDidClose),
        VXNotificationObserver::instanceWithTarget(self, call(&VXDrawingModeController::resetToInitialMask),
                                                   kVXResetToInitialMaskNotification, state),
    };
    // Needs an image processor at the time of the call; without one, only the observers above are
    // returned.
    if (auto processor = editor.imageProcessor())
        out.push_back(VXNotificationObserver::instanceWithTarget(
            self, call(&VXDrawingModeController::saveInitialMask), kVXImageProcessorEditedLayerDidChange, processor));
    return out;
}
