/*
 * Runs the clone tool's option bar: buttons that show size, opacity and softness and open a slider
 * popover, labels that fine-tune the same values, and Apply. Popovers and labels write to the
 * clone settings; the settings' change notifications then bring the new values back to the button
 * texts, any open popover and the brush icon. The settings hold a radius, while the bar and the
 * brush cursor use a diameter. When the application leaves the mode, a hold is taken on the
 * transition and is given back after the strokes are applied, or at once when they are dropped.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXCloneModeViewController/VXCloneModeViewController.h"

#include <QHBoxLayout>
#include <cmath>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXCloneAndStampSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"

VX_REGISTER_CLASS(VXCloneModeViewController)

namespace {

using VXOptionBarControls::makeButton;
using VXOptionBarControls::makeLabel;

// Halves away from zero, as the values are shown.
long long shown(double v) { return std::llround(v); }

}  // namespace

VXCloneModeViewController::VXCloneModeViewController() : VXViewController("VXCloneModeViewController") {}

VXCloneModeViewController::~VXCloneModeViewController() {
    *alive_ = false;
    // The popovers are dismissed with the controller; the flag shared with them through
    // presentPopover is cleared first, so it already reads false while they close.
    for (VXSingleSliderPopoverController* p :
         {sizeSliderPopoverController_, opacitySliderPopoverController_, softnessSliderPopoverController_})
        VXOptionBarControls::dismissSliderPopover(p);
}

VXEditorContext VXCloneModeViewController::editor() const { return VXEditorContext::of(mainModel()); }

// Looked up from the main model at each call and not stored, so callers must be ready for null.
std::shared_ptr<VXAppStateService> VXCloneModeViewController::appState() const {
    return VXOptionBarControls::appStateOf(mainModel());
}

// The pointer goes into the app state and owns nothing. Use it within the current call; work that
// runs later takes a weak pointer to the state, as the handlers below do.
VXCloneAndStampSettings* VXCloneModeViewController::cloneSettings() const {
    auto state = appState();
    return state ? &state->cloneAndStampSettings() : nullptr;
}

// The cursor drawn for the current brush, from its diameter and softness. No value means there are
// no settings to draw it from.
std::optional<QCursor> VXCloneModeViewController::brushCursor() const {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s) return std::nullopt;
    return VXBrushCursor::brushCursorWithDiameter(2 * s->brushRadius(), s->softness(), false, true);
}

// ---- view ----

void VXCloneModeViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXCloneModeViewController");
    root->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(4);

    brushButton_ = makeButton(root, "brushButton", {});
    brushButton_->setFixedSize(28, 24);
    row->addWidget(brushButton_);
    row->addSpacing(8);
    sizeFineTuneTextField_ = makeLabel(root, "sizeFineTuneTextField", "Size:");
    // The zeros are placeholders, here and on the two buttons below, until viewDidLoad writes the
    // real values. They stay if there is no app state.
    diameterButton_ = makeButton(root, "diameterButton", "000");
    opacityFineTuneTextField_ = makeLabel(root, "opacityFineTuneTextField", "Opacity:");
    opacityButton_ = makeButton(root, "opacityButton", "000%");
    softnessFineTuneTextField_ = makeLabel(root, "softnessFineTuneTextField", "Softness:");
    softnessButton_ = makeButton(root, "softnessButton", "000%");
    for (QWidget* w : std::initializer_list<QWidget*>{sizeFineTuneTextField_, diameterButton_, opacityFineTuneTextField_,
                                                      opacityButton_, softnessFineTuneTextField_, softnessButton_})
        row->addWidget(w);
    row->addStretch(1);
    applyButton_ = makeButton(root, "applyButton", vxLocalizedQString("Apply"));
    row->addWidget(applyButton_);
    setView(root);

    QObject::connect(diameterButton_, &QAbstractButton::clicked, root, [this] { btnDiametrPressed(diameterButton_); });
    QObject::connect(opacityButton_, &QAbstractButton::clicked, root, [this] { btnOpacityPressed(opacityButton_); });
    QObject::connect(softnessButton_, &QAbstractButton::clicked, root, [this] { btnSoftnessPressed(softnessButton_); });
    QObject::connect(applyButton_, &QAbstractButton::clicked, root, [this] { onApply(applyButton_); });
}

// The view's widgets exist by now, so the bar is filled from the settings once; after that the
// notifications keep it current.
void VXCloneModeViewController::viewDidLoad() {
    adjustDiameterButton();
    adjustOpacityButton();
    adjustSoftnessButton();
    configureFineTuneLabels();
    updateBrushIcon();
}

// ---- values ----

void VXCloneModeViewController::adjustDiameterButton() {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s || !diameterButton_) return;
    // The diameter is doubled first and rounded after: a radius of 37.25 gives 74.5 and shows as
    // 75, where rounding the radius first would give 74.
    const long long d = shown(2 * s->brushRadius());
    diameterButton_->setText(QString::number(d));
    // An open popover follows too, so a change made with the fine-tune label moves its slider. It
    // gets the rounded number, the same one the button shows.
    if (sizeSliderPopoverController_) sizeSliderPopoverController_->updateSliderValue(double(d));
}

void VXCloneModeViewController::adjustOpacityButton() {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s || !opacityButton_) return;
    const long long v = shown(s->opacity());
    opacityButton_->setText(QString::number(v) + "%");
    if (opacitySliderPopoverController_) opacitySliderPopoverController_->updateSliderValue(double(v));
}

void VXCloneModeViewController::adjustSoftnessButton() {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s || !softnessButton_) return;
    const long long v = shown(s->softness());
    softnessButton_->setText(QString::number(v) + "%");
    if (softnessSliderPopoverController_) softnessSliderPopoverController_->updateSliderValue(double(v));
}

// Sets the released and the pushed picture together. It runs after a change of any of the three
// values, as the observers below arrange.
void VXCloneModeViewController::updateBrushIcon() {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s || !brushButton_) return;
    brushButton_->setImage(s->brushImagePushed(false));
    brushButton_->setAlternateImage(s->brushImagePushed(true));
}

// Gives the three labels one kind of handler, told apart by a setter and getter of the base
// settings. The handlers hold the app state weakly and do nothing once it is gone.
void VXCloneModeViewController::configureFineTuneLabels() {
    std::weak_ptr<VXAppStateService> weakState = appState();
    const auto install = [weakState](VXFineTuneTextField* label, void (VXBaseSettings::*setter)(double),
                                     double (VXBaseSettings::*getter)() const) {
        if (!label) return;
        QPointer<VXFineTuneTextField> guarded(label);
        // The delta is added to the stored value, which for size is the radius: with a radius of
        // 40, a delta of 3 asks for 43, a diameter of 86 on the button.
        label->setFineTuneHandler([weakState, guarded, setter, getter](int64_t delta) {
            auto state = weakState.lock();
            if (!state) return;
            VXCloneAndStampSettings& s = state->cloneAndStampSettings();
            (s.*setter)((s.*getter)() + double(delta));
            // Built after the new value is stored, so the cursor has the new size while the user
            // is still adjusting.
            if (guarded)
                guarded->setCustomCursor(VXBrushCursor::brushCursorWithDiameter(2 * s.brushRadius(), s.softness(), false, true));
        });
    };
    install(sizeFineTuneTextField_, &VXBaseSettings::setBrushRadius, &VXBaseSettings::brushRadius);
    install(opacityFineTuneTextField_, &VXBaseSettings::setOpacity, &VXBaseSettings::opacity);
    install(softnessFineTuneTextField_, &VXBaseSettings::setSoftness, &VXBaseSettings::softness);
    // Gives the labels a cursor for the present brush before any adjustment has been made.
    if (const auto cursor = brushCursor())
        for (VXFineTuneTextField* l : {sizeFineTuneTextField_.data(), opacityFineTuneTextField_.data(),
                                       softnessFineTuneTextField_.data()})
            if (l) l->setCustomCursor(*cursor);
}

// Switched off when a popover shows and on again when it closes, through the notifications
// observed below.
void VXCloneModeViewController::setFineTuneCursorsEnabled(bool enabled) {
    for (VXFineTuneTextField* l :
         {sizeFineTuneTextField_.data(), opacityFineTuneTextField_.data(), softnessFineTuneTextField_.data()})
        if (l) l->setCustomCursorEnabled(enabled);
}

// ---- popovers ----

void VXCloneModeViewController::presentPopover(QWidget* sender, const std::array<int, 3>& values, double initial,
                                               std::function<void(VXCloneAndStampSettings&, double)> store,
                                               VXSingleSliderPopoverController* VXCloneModeViewController::*slot) {
    // Nothing is opened without settings, since there would be nowhere to store the value.
    if (!cloneSettings()) return;
    // The callbacks may run later than this call, so they hold the state weakly and take the
    // settings from it afresh each time.
    std::weak_ptr<VXAppStateService> weakState = appState();
    // The slot argument chooses the member for this popover, the same one the matching adjust
    // method reads to move its slider.
    auto* popover = VXOptionBarControls::presentSliderPopover(
        sender, values, initial,
        [weakState, store](double value) {
            if (auto state = weakState.lock()) store(state->cloneAndStampSettings(), value);
        },
        this->*slot, alive_);
    // The cursor is worked out from the current settings at each request, so it follows the slider
    // as size or softness changes. No value is returned once the state is gone.
    if (popover)
        popover->setCursorUpdateBlock([weakState]() -> std::optional<QCursor> {
            auto state = weakState.lock();
            if (!state) return std::nullopt;
            const VXCloneAndStampSettings& s = state->cloneAndStampSettings();
            return VXBrushCursor::brushCursorWithDiameter(2 * s.brushRadius(), s.softness(), false, true);
        });
}

void VXCloneModeViewController::btnDiametrPressed(QWidget* sender) {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s) return;
    const VXSliderValues v = s->sizeValues();
    // The slider works in diameters and the callback turns its value back into a radius: 75 gives
    // 37.5, rounded to 38, which the button then shows as 76.
    presentPopover(
        sender, {int(v.min), int(2 * v.max), int(v.def)}, 2 * s->brushRadius(),
        // In single precision, as the radius is stored from the slider.
        [](VXCloneAndStampSettings& settings, double value) { settings.setBrushRadius(std::round(float(value) * 0.5f)); },
        &VXCloneModeViewController::sizeSliderPopoverController_);
}

void VXCloneModeViewController::btnOpacityPressed(QWidget* sender) {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s) return;
    const VXSliderValues v = s->opacityValues();
    // Opacity has the same scale in the slider and in the settings, so the value passes through
    // unchanged; softness below is handled alike.
    presentPopover(
        sender, {int(v.min), int(v.max), int(v.def)}, s->opacity(),
        [](VXCloneAndStampSettings& settings, double value) { settings.setOpacity(value); },
        &VXCloneModeViewController::opacitySliderPopoverController_);
}

void VXCloneModeViewController::btnSoftnessPressed(QWidget* sender) {
    const VXCloneAndStampSettings* s = cloneSettings();
    if (!s) return;
    const VXSliderValues v = s->softnessValues();
    presentPopover(
        sender, {int(v.min), int(v.max), int(v.def)}, s->softness(),
        [](VXCloneAndStampSettings& settings, double value) { settings.setSoftness(value); },
        &VXCloneModeViewController::softnessSliderPopoverController_);
}

// ---- apply ----

void VXCloneModeViewController::onApply(QWidget* sender) {
    // The pressed button is disabled before the work is handed over, so a second click cannot ask
    // for it again.
    if (sender) sender->setEnabled(false);
    if (auto state = appState()) state->onSubbarApplyOrCancel(true);
}

// There is no pressed widget to disable here, hence the null sender.
void VXCloneModeViewController::touchBarApply() { onApply(nullptr); }

// Sends the command named in the widget's "vxIdentifier" property. A widget without that property,
// or with an empty one, sends nothing.
void VXCloneModeViewController::onReaction(QWidget* sender) {
    const auto editor = this->editor();
    auto reaction = editor.reaction();
    if (!reaction || !sender) return;
    const QString identifier = sender->property("vxIdentifier").toString();
    if (identifier.isEmpty()) return;
    // The widget travels inside a QPointer, so a receiver that keeps it finds null after the
    // widget is destroyed instead of a dangling pointer.
    reaction->reactionIdentifier(identifier.toStdString(), ns::Value::object(std::make_shared<QPointer<QWidget>>(sender)));
}

void VXCloneModeViewController::appTransitChangeCheck(const ns::Notification& notification) {
    auto state = appState();
    if (!state) return;
    // The hold is taken before closeWithApply, because that call either gives it back at once or
    // leaves it to the canvas.
    state->transitRetain(vxTransitLabel());
    const ns::Value* apply = ns::find(notification.userInfo, kVXApplyMode);
    // A notification without the apply key counts as a refusal, so the strokes are not applied.
    closeWithApply(apply && apply->boolValue());
}

// Expects the hold taken by appTransitChangeCheck. Both methods use the same label, which pairs
// the release with the retain.
void VXCloneModeViewController::closeWithApply(bool apply) {
    auto state = appState();
    if (!state) return;
    // The canvas renders the strokes and gives the hold back when it has.
    if (apply) state->cloneAndStampSettings().apply();
    else state->transitRelease(vxTransitLabel());
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXCloneModeViewController::notificationObserversForMainModel() {
    // Without an app state there is nothing to observe, and the list is empty.
    auto state = appState();
    if (!state) return {};
    auto self = std::static_pointer_cast<VXCloneModeViewController>(shared_from_this());
    std::weak_ptr<VXCloneModeViewController> weak = self;
    // Makes a handler that runs one adjust method and then refreshes the brush icon, so a change
    // of size redraws the icon as well as the number.
    const auto both = [weak](void (VXCloneModeViewController::*adjust)()) {
        return [weak, adjust](const ns::Notification&) {
            if (auto s = weak.lock()) {
                ((*s).*adjust)();
                s->updateBrushIcon();
            }
        };
    };
    const auto cursors = [weak](bool on) {
        return [weak, on](const ns::Notification&) {
            if (auto s = weak.lock()) s->setFineTuneCursorsEnabled(on);
        };
    };
    // Shares ownership of the whole app state while pointing at the settings inside it, because
    // the settings are a part of the state and not an object of their own.
    const std::shared_ptr<VXCloneAndStampSettings> settings(state, &state->cloneAndStampSettings());
    // The value observers are tied to the settings, and the transition and touch bar ones to the
    // app state. The two popover observers name no object.
    return {
        VXNotificationObserver::instanceWithTarget(self, both(&VXCloneModeViewController::adjustDiameterButton),
                                                   kVXCloneAndStampBrushRadiusDidChange, settings),
        VXNotificationObserver::instanceWithTarget(self, both(&VXCloneModeViewController::adjustOpacityButton),
                                                   kVXCloneAndStampOpacityDidChange, settings),
        VXNotificationObserver::instanceWithTarget(self, both(&VXCloneModeViewController::adjustSoftnessButton),
                                                   kVXCloneAndStampSoftnessDidChange, settings),
        VXNotificationObserver::instanceWithTarget(
            self,
            [weak](const ns::Notification& n) {
                if (auto s = weak.lock()) s->appTransitChangeCheck(n);
            },
            kVXTransitChangeCheckNotification, state),
        VXNotificationObserver::instanceWithTarget(
            self,
            [weak](const ns::Notification&) {
                if (auto s = weak.lock()) s->touchBarApply();
            },
            kVXTouchBarCloneApplyNotification, state),
        VXNotificationObserver::instanceWithTarget(self, cursors(false), kVXSuperPopoverDidShow),
        VXNotificationObserver::instanceWithTarget(self, cursors(true), kVXSuperPopoverDidClose),
    };
}
