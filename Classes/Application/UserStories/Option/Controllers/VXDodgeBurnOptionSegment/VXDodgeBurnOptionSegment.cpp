/*
 * Shows the dodge and burn settings in an option bar and passes the user's changes back to them.
 * Buttons, popovers and fine-tune labels only write to the settings object; the texts and pushed
 * states are refreshed by the DidChange methods when the settings notify. The bar stores no values
 * of its own and asks the app state for the settings each time, since they may be gone when a
 * popover or label reports late. Callbacks that can outlive the bar test alive_ or hold it weakly.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXDodgeBurnOptionSegment/VXDodgeBurnOptionSegment.h"

#include <QHBoxLayout>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

VX_REGISTER_CLASS(VXDodgeBurnOptionSegment)

namespace {

// The Escape command: the document decides what ending the mode means.

using VXOptionBarControls::makeButton;
using VXOptionBarControls::makeLabel;

QString percent(double v) { return QString::asprintf("%.0f%%", v); }

}  // namespace

VXDodgeBurnOptionSegment::VXDodgeBurnOptionSegment() : VXViewController("VXDodgeBurnOptionSegment") {}

VXDodgeBurnOptionSegment::~VXDodgeBurnOptionSegment() {
    *alive_ = false;
    // alive_ is already false here, so the close handlers made in openPopover leave the bar's
    // members alone while the popovers go away.
    for (VXSingleSliderPopoverController* p : {sizePopover_, strengthPopover_, softnessPopover_})
        VXOptionBarControls::dismissSliderPopover(p);
}

VXEditorContext VXDodgeBurnOptionSegment::editor() const { return VXEditorContext::of(mainModel()); }

// Null when there is no app state or it has no such settings, so callers test the result. The
// pointer is not owned and should not be kept beyond the call.
VXDodgeBurnSettings* VXDodgeBurnOptionSegment::settings() const {
    const auto editor = this->editor();
    auto state = editor.appState();
    return state ? state->dodgeBurnSettings() : nullptr;
}

void VXDodgeBurnOptionSegment::loadView() {
    QHBoxLayout* row = nullptr;
    auto* root = VXOptionBarControls::makeBarView("VXDodgeBurnOptionSegment", row);
    dodgeButton_ = makeButton(root, "dodgeButton", vxLocalizedQString("Lighten"));
    burnButton_ = makeButton(root, "burnButton", vxLocalizedQString("Darken"));
    eraseButton_ = makeButton(root, "eraseButton", vxLocalizedQString("Erase"));
    for (QWidget* w : std::initializer_list<QWidget*>{dodgeButton_, burnButton_, eraseButton_}) row->addWidget(w);
    row->addSpacing(12);
    sizeLabel_ = makeLabel(root, "sizeLabel", "Size:");
    // The zeros here and below are placeholders until viewDidLoad puts in the real values.
    sizeButton_ = makeButton(root, "sizeButton", "000");
    strengthLabel_ = makeLabel(root, "strengthLabel", "Strength:");
    strengthButton_ = makeButton(root, "strengthButton", "000%");
    softnessLabel_ = makeLabel(root, "softnessLabel", "Softness:");
    softnessButton_ = makeButton(root, "softnessButton", "000%");
    // The list names its element type because labels and buttons are held in different pointer
    // types, from which none could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{sizeLabel_, sizeButton_, strengthLabel_, strengthButton_,
                                                      softnessLabel_, softnessButton_})
        row->addWidget(w);
    row->addStretch(1);
    resetButton_ = makeButton(root, "resetButton", vxLocalizedQString("Reset"));
    doneButton_ = makeButton(root, "doneButton", vxLocalizedQString("Done"));
    row->addWidget(resetButton_);
    row->addWidget(doneButton_);
    setView(root);

    QObject::connect(dodgeButton_, &QAbstractButton::clicked, root, [this] { onDodge(); });
    QObject::connect(burnButton_, &QAbstractButton::clicked, root, [this] { onBurn(); });
    QObject::connect(eraseButton_, &QAbstractButton::clicked, root, [this] { onErase(); });
    QObject::connect(sizeButton_, &QAbstractButton::clicked, root, [this] { onSizeButtonClicked(sizeButton_); });
    QObject::connect(strengthButton_, &QAbstractButton::clicked, root, [this] { onStrengthButtonClicked(strengthButton_); });
    QObject::connect(softnessButton_, &QAbstractButton::clicked, root, [this] { onSoftnessButtonClicked(softnessButton_); });
    QObject::connect(resetButton_, &QAbstractButton::clicked, root, [this] { onReset(); });
    QObject::connect(doneButton_, &QAbstractButton::clicked, root, [this] { onDone(); });
}

void VXDodgeBurnOptionSegment::viewDidLoad() {
    // Notifications report changes only, so the values present at load are filled in by calling
    // the same handlers once by hand.
    configureFineTuneLabels();
    stateDidChange();
    cursorDidChange();
    strengthDidChange();
}

// ---- refreshing ----

void VXDodgeBurnOptionSegment::cursorDidChange() {
    const VXDodgeBurnSettings* s = settings();
    // A notification can come before the view is loaded; the buttons are created together, so
    // testing one covers the others.
    if (!s || !sizeButton_) return;
    // The button shows the diameter while the settings keep the radius: a radius of 12 reads "24".
    sizeButton_->setText(QString::asprintf("%.0f", 2 * s->brushRadius()));
    // Softness is refreshed here because the bar observes no separate notification for it, only
    // the one for the cursor.
    softnessButton_->setText(percent(s->softness()));
}

void VXDodgeBurnOptionSegment::strengthDidChange() {
    if (const VXDodgeBurnSettings* s = settings(); s && strengthButton_) strengthButton_->setText(percent(s->strength()));
}

void VXDodgeBurnOptionSegment::stateDidChange() {
    const VXDodgeBurnSettings* s = settings();
    if (!s || !dodgeButton_) return;
    // All three are released and strength is enabled first, so each case below sets only what
    // differs. A state outside the three leaves no button pushed.
    for (VXButton* b : {dodgeButton_.data(), burnButton_.data(), eraseButton_.data()}) b->setPushed(false);
    strengthButton_->setEnabled(true);
    switch (s->state()) {
    case VXDodgeBurnSettings::kBurn: burnButton_->setPushed(true); break;
    case VXDodgeBurnSettings::kDodge: dodgeButton_->setPushed(true); break;
    case VXDodgeBurnSettings::kErase:
        eraseButton_->setPushed(true);
        // Strength cannot be changed while erasing; the next change of state enables it again.
        strengthButton_->setEnabled(false);
        break;
    default: break;
    }
}

// Switches off dragging on the labels, and their special cursor, while a popover is up, so a value
// is not changed from two places at once. popoverDidClose is its exact counterpart, and the two
// must treat the same labels.
void VXDodgeBurnOptionSegment::popoverDidOpen() {
    for (VXFineTuneTextField* l : {sizeLabel_.data(), strengthLabel_.data(), softnessLabel_.data()}) {
        if (!l) continue;
        l->setEnabled(false);
        l->setCustomCursorEnabled(false);
    }
}

void VXDodgeBurnOptionSegment::popoverDidClose() {
    for (VXFineTuneTextField* l : {sizeLabel_.data(), strengthLabel_.data(), softnessLabel_.data()}) {
        if (!l) continue;
        l->setEnabled(true);
        l->setCustomCursorEnabled(true);
    }
}

// ---- actions ----

void VXDodgeBurnOptionSegment::onDodge() {
    // Only the state is set. The buttons change their look when stateDidChange hears of it, so a
    // state set elsewhere looks the same.
    if (VXDodgeBurnSettings* s = settings()) s->setState(VXDodgeBurnSettings::kDodge);
}

void VXDodgeBurnOptionSegment::onBurn() {
    if (VXDodgeBurnSettings* s = settings()) s->setState(VXDodgeBurnSettings::kBurn);
}

void VXDodgeBurnOptionSegment::onErase() {
    if (VXDodgeBurnSettings* s = settings()) s->setState(VXDodgeBurnSettings::kErase);
}

void VXDodgeBurnOptionSegment::onDone() {
    const auto editor = this->editor();
    // Done takes the path of the Escape command and changes nothing in the bar itself.
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdEscReaction);
}

void VXDodgeBurnOptionSegment::onReset() {
    VXDodgeBurnSettings* s = settings();
    if (!s) return;
    // Resetting covers both the painted mask and the effects of the layer; the mask is reset even
    // when there is no layer.
    s->resetDodgeBurnMask();
    if (auto layer = s->layer()) layer->resetEffects();
}

// Common to the three sliders, which differ in their range, their accessors and the member that
// remembers the popover. Member pointers keep the settings object out of the closures, so nothing
// stale is captured.
void VXDodgeBurnOptionSegment::openPopover(QWidget* anchor, const std::array<int, 3>& values, Getter getter,
                                           Setter setter, VXSingleSliderPopoverController* VXDodgeBurnOptionSegment::*slot,
                                           bool followCursor) {
    VXDodgeBurnSettings* s = settings();
    if (!s) return;
    std::weak_ptr<VXAppStateService> weakState = editor().appState();
    std::weak_ptr<bool> alive = alive_;
    // Looks the settings up at every call. The popover can still report after the document or the
    // mode has ended, and then the value is simply dropped.
    const auto current = [weakState]() -> VXDodgeBurnSettings* {
        auto state = weakState.lock();
        return state ? state->dodgeBurnSettings() : nullptr;
    };
    auto* popover = KLCommon::createAndPresentSingleSliderPopover(
        anchor, values, (s->*getter)(),
        [current, setter](double value) {
            if (VXDodgeBurnSettings* settings = current()) (settings->*setter)(value);
        },
        [this, alive, slot] {
            // Forgets the popover once it closes, so the destructor does not dismiss one that has
            // gone. If the bar itself has gone, its member must not be written.
            if (auto a = alive.lock(); a && *a) this->*slot = nullptr;
        });
    this->*slot = popover;
    // Size and softness follow the cursor because they alter the brush outline; strength does not,
    // and passes false.
    if (popover && followCursor)
        popover->setCursorUpdateBlock([current]() -> std::optional<QCursor> {
            if (VXDodgeBurnSettings* settings = current()) return settings->dodgeBurnCursor();
            return std::nullopt;
        });
}

void VXDodgeBurnOptionSegment::onSizeButtonClicked(QWidget* sender) {
    openPopover(sender, kVXDodgeBurnBrushRadiusValues, &VXDodgeBurnSettings::brushRadius,
                &VXDodgeBurnSettings::setBrushRadius, &VXDodgeBurnOptionSegment::sizePopover_, true);
}

void VXDodgeBurnOptionSegment::onStrengthButtonClicked(QWidget* sender) {
    openPopover(sender, kVXDodgeBurnStrengthValues, &VXDodgeBurnSettings::strength, &VXDodgeBurnSettings::setStrength,
                &VXDodgeBurnOptionSegment::strengthPopover_, false);
}

void VXDodgeBurnOptionSegment::onSoftnessButtonClicked(QWidget* sender) {
    openPopover(sender, kVXDodgeBurnSoftnessValues, &VXDodgeBurnSettings::softness, &VXDodgeBurnSettings::setSoftness,
                &VXDodgeBurnOptionSegment::softnessPopover_, true);
}

void VXDodgeBurnOptionSegment::configureFineTuneLabels() {
    const auto editor = this->editor();
    std::weak_ptr<VXAppStateService> weakState = editor.appState();
    std::weak_ptr<bool> alive = alive_;
    // Gives a label its drag handler, which adds the steps to the current value: strength 40 with
    // a delta of -3 is set to 37.
    const auto install = [weakState, alive](VXFineTuneTextField* label, Getter getter, Setter setter, bool cursor) {
        if (!label) return;
        QPointer<VXFineTuneTextField> guarded(label);
        label->setFineTuneHandler([weakState, alive, guarded, getter, setter, cursor](int64_t delta) {
            auto state = weakState.lock();
            VXDodgeBurnSettings* s = state ? state->dodgeBurnSettings() : nullptr;
            // The handler may run after the bar or its settings have gone; it then does nothing.
            if (!s || alive.expired() || !*alive.lock()) return;
            (s->*setter)((s->*getter)() + double(delta));
            // Fetched after the setter has run, so the cursor already shows the new size or
            // softness.
            if (cursor && guarded) guarded->setCustomCursor(s->dodgeBurnCursor());
        });
    };
    // A step on the size label counts in radius: one step takes 12 to 13, and the button goes from
    // "24" to "26".
    install(sizeLabel_, &VXDodgeBurnSettings::brushRadius, &VXDodgeBurnSettings::setBrushRadius, true);
    install(strengthLabel_, &VXDodgeBurnSettings::strength, &VXDodgeBurnSettings::setStrength, false);
    install(softnessLabel_, &VXDodgeBurnSettings::softness, &VXDodgeBurnSettings::setSoftness, true);
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXDodgeBurnOptionSegment::notificationObserversForMainModel() {
    const auto editor = this->editor();
    auto state = editor.appState();
    auto self = std::static_pointer_cast<VXDodgeBurnOptionSegment>(shared_from_this());
    std::weak_ptr<VXDodgeBurnOptionSegment> weak = self;
    const auto call = [weak](void (VXDodgeBurnOptionSegment::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    std::vector<std::shared_ptr<VXNotificationObserver>> out = {
        VXNotificationObserver::instanceWithTarget(self, call(&VXDodgeBurnOptionSegment::popoverDidOpen), kVXSuperPopoverDidShow),
        VXNotificationObserver::instanceWithTarget(self, call(&VXDodgeBurnOptionSegment::popoverDidClose),
                                                   kVXSuperPopoverDidClose),
    };
    // The settings of the mode, as current when the bar is given its document.
    std::shared_ptr<VXFilterSettingsProtocol> settings = state ? state->currentModeFilterSettings() : nullptr;
    // These observers are bound to the settings of the current mode, so they are added only if
    // that mode has dodge and burn settings. The first test also covers a null state, since
    // without one settings is null.
    if (settings && state->dodgeBurnSettings()) {
        out.push_back(VXNotificationObserver::instanceWithTarget(self, call(&VXDodgeBurnOptionSegment::cursorDidChange),
                                                                 VXCursorDidChangeNotification, settings));
        out.push_back(VXNotificationObserver::instanceWithTarget(self, call(&VXDodgeBurnOptionSegment::stateDidChange),
                                                                 kVXDodgeBurnStateDidChangeNotification, settings));
        out.push_back(VXNotificationObserver::instanceWithTarget(self, call(&VXDodgeBurnOptionSegment::strengthDidChange),
                                                                 kVXDodgeBurnStrengthDidChangeNotification, settings));
    }
    return out;
}
