/*
 * Runs the free-transform bar: size fields, lock, angle, flips, rotation, reset and the ways out
 * of the mode. Size and angle are not written here but posted as requests, and the bar refreshes
 * when the transform settings announce a change; the lock is set on the settings, and flips,
 * rotation and reset act on the layer directly. Done and Cancel only ask the app state to leave.
 * The temporary history is applied or cancelled later, when the transition's change check arrives,
 * and the transition is held until that is finished.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXTransformModeViewController.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

VX_REGISTER_CLASS(VXTransformModeViewController)

namespace {

constexpr double kMaxSide = 99999;
// Just short of a half turn, so the ends of the -180 to 180 slider are still accepted; the button
// rounds the value and shows 180°.
constexpr double kMaxAngle = 179.99999;
// The layer fits its picture to the canvas again.
constexpr uint64_t kTextureScaleModeFit = 1;


}  // namespace

VXTransformModeViewController::VXTransformModeViewController() : VXViewController("VXTransformModeViewController") {}

// The flag is cleared before the popover is dismissed, so a close callback that runs during the
// dismissal sees false and leaves the dying controller alone.
VXTransformModeViewController::~VXTransformModeViewController() {
    *alive_ = false;
    VXOptionBarControls::dismissSliderPopover(angleSliderPopoverController_);
}

VXEditorContext VXTransformModeViewController::editor() const { return VXEditorContext::of(mainModel()); }

// The pointer refers into the app state and is good only as long as that lives, so it is fetched
// anew for each use and not stored. It is null without an app state, and the callers here test for
// that.
VXTransformSettings* VXTransformModeViewController::settings() const {
    const auto editor = this->editor();
    auto state = editor.appState();
    return state ? &state->transformSettings() : nullptr;
}

// ---- view ----

void VXTransformModeViewController::loadView() {
    using VXOptionBarControls::makeButton;
    auto* root = new QWidget;
    root->setObjectName("VXTransformModeViewController");
    root->setAttribute(Qt::WA_TranslucentBackground);
    // A click on the bar's empty area takes the focus from a size field, which makes the field
    // commit.
    root->setFocusPolicy(Qt::ClickFocus);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);

    textFieldWidth_ = VXOptionBarControls::makeSizeField(root, "textFieldWidth");
    textFieldHeight_ = VXOptionBarControls::makeSizeField(root, "textFieldHeight");
    lockButton_ = makeButton(root, "lockButton", vxLocalizedQString("Lock"));
    row->addWidget(textFieldWidth_);
    row->addWidget(VXOptionBarControls::makeTimesLabel(root));
    row->addWidget(textFieldHeight_);
    row->addWidget(lockButton_);
    row->addSpacing(10);

    angleFineTuneTextField_ = new VXFineTuneTextField(root);
    angleFineTuneTextField_->setObjectName("angleFineTuneTextField");
    angleFineTuneTextField_->setStringValue("Angle:");
    angleFineTuneTextField_->setStyleSheet("color: rgb(170, 176, 182);");
    angleValueBtn_ = makeButton(root, "angleValueBtn", QStringLiteral("-180\u00B0"));
    row->addWidget(angleFineTuneTextField_);
    row->addWidget(angleValueBtn_);
    row->addSpacing(10);

    flipHorizontalButton_ = makeButton(root, "flipHorizontalButton", vxLocalizedQString("Flip H"));
    flipVerticalButton_ = makeButton(root, "flipVerticalButton", vxLocalizedQString("Flip V"));
    rotateLeftButton_ = makeButton(root, "rotateLeftButton", vxLocalizedQString("Rotate"));
    flipHorizontalButton_->setToolTip(vxLocalizedQString("Flip Horizontal"));
    flipVerticalButton_->setToolTip(vxLocalizedQString("Flip Vertical"));
    rotateLeftButton_->setToolTip(vxLocalizedQString("Rotate Left"));
    for (QWidget* w : std::initializer_list<QWidget*>{flipHorizontalButton_, flipVerticalButton_, rotateLeftButton_})
        row->addWidget(w);
    row->addStretch(1);

    resetButton_ = makeButton(root, "resetButton", vxLocalizedQString("Reset"));
    cancelButton_ = makeButton(root, "cancelButton", vxLocalizedQString("Cancel"));
    doneButton_ = makeButton(root, "doneButton", vxLocalizedQString("Done"));
    row->addWidget(resetButton_);
    row->addWidget(cancelButton_);
    row->addWidget(doneButton_);
    setView(root);

    // The view is the context of the connections, so they end with it and no click reaches the
    // captured controller through a destroyed view.
    const auto on = [root](VXButton* b, std::function<void()> f) { QObject::connect(b, &QAbstractButton::clicked, root, f); };
    on(angleValueBtn_, [this] { showAngleSlider(angleValueBtn_); });
    // The button is flipped before the handler runs, because onLockButtonClick reads the new lock
    // value back from it.
    on(lockButton_, [this] {
        lockButton_->setPushed(!lockButton_->isPushed());
        onLockButtonClick(lockButton_);
    });
    on(resetButton_, [this] { btnResetPressed(resetButton_); });
    on(flipHorizontalButton_, [this] { onFlipHorizontal(flipHorizontalButton_); });
    on(flipVerticalButton_, [this] { onFlipVertical(flipVerticalButton_); });
    on(rotateLeftButton_, [this] { onRotateLeft(rotateLeftButton_); });
    on(doneButton_, [this] { doneButtonClick(doneButton_); });
    on(cancelButton_, [this] { cancelButtonClick(cancelButton_); });
    QObject::connect(textFieldWidth_, &QLineEdit::editingFinished, root, [this] { widthChanged(textFieldWidth_); });
    QObject::connect(textFieldHeight_, &QLineEdit::editingFinished, root, [this] { heightChanged(textFieldHeight_); });
}

void VXTransformModeViewController::viewDidLoad() {
    for (VXCropTransformNumberFormatter* f : {&widthFormatter_, &heightFormatter_}) {
        f->setMinimum(1);
        f->setMaximum(kMaxSide);
    }
    // The validators keep the addresses of these two members. Later limit changes are therefore
    // made in place on the same formatters.
    VXOptionBarControls::attachFormatter(textFieldWidth_, &widthFormatter_);
    VXOptionBarControls::attachFormatter(textFieldHeight_, &heightFormatter_);
    VXOptionBarControls::installKeyHandling(textFieldWidth_, view());
    VXOptionBarControls::installKeyHandling(textFieldHeight_, view());
    // The fields name each other, so Tab goes back and forth between width and height and does not
    // move on to the buttons.
    VXOptionBarControls::setNextKeyView(textFieldWidth_, textFieldHeight_);
    VXOptionBarControls::setNextKeyView(textFieldHeight_, textFieldWidth_);
    updateTransformInfo();
    adjustLockButtonState();
    configureFineTuneTextField();
}

// ---- state ----

void VXTransformModeViewController::updateTransformInfo() {
    const VXTransformSettings* s = settings();
    // The bar's controls are created together in loadView, so testing one field is enough to know
    // that the view exists.
    if (!s || !textFieldWidth_) return;
    textFieldWidth_->setText(QString::number(std::llround(s->size().width)));
    textFieldHeight_->setText(QString::number(std::llround(s->size().height)));
    angleValueBtn_->setText(QString::number(std::llround(s->angle())) + QChar(0x00B0));
    // The limits depend on the proportion while the lock is on, so a new size means new limits.
    adjustTextFieldsMaxValues();
}

void VXTransformModeViewController::transformSettingsDidChange() { updateTransformInfo(); }

void VXTransformModeViewController::adjustLockButtonState() {
    if (const VXTransformSettings* s = settings(); s && lockButton_) lockButton_->setPushed(s->isLocked());
}

// Under the lock, one side's limits must keep the other side within 1 to 99999 too. For 400 by
// 100, r is 4: the width must be at least 4, so that the height does not fall below 1, and the
// height at most 24999, since 99999 / 4 is 24999.75. For 100 by 400 the same two numbers change
// places. A square gives 1 and 99999, the plain limits.
void VXTransformModeViewController::adjustTextFieldsMaxValues() {
    const VXTransformSettings* s = settings();
    double widthMin = 1, widthMax = kMaxSide, heightMin = 1, heightMax = kMaxSide;
    // A zero height would divide by zero, so it gives r = 0, which the test below rejects just as
    // it does a zero width.
    const double r = s && s->size().height != 0 ? s->size().width / s->size().height : 0;
    // A picture with no extent has no proportion to keep: the plain limits hold.
    if (s && s->isLocked() && std::isfinite(r) && r > 0) {
        const double k = std::ceil(std::max(r, 1 / r));
        const double g = std::trunc(std::min(r * kMaxSide, kMaxSide / r));
        if (r >= 1) {
            widthMin = k;
            heightMax = g;
        } else {
            widthMax = g;
            heightMin = k;
        }
    }
    widthFormatter_.setMinimum(widthMin);
    widthFormatter_.setMaximum(widthMax);
    heightFormatter_.setMinimum(heightMin);
    heightFormatter_.setMaximum(heightMax);
}

void VXTransformModeViewController::configureFineTuneTextField() {
    if (!angleFineTuneTextField_) return;
    std::weak_ptr<bool> alive = alive_;
    // The handler belongs to the text field and may be called after the controller is gone, so it
    // looks at the shared flag before touching any member.
    angleFineTuneTextField_->setFineTuneHandler([this, alive](int64_t step) {
        if (alive.expired() || !*alive.lock()) return;
        // The slider got its angle when it was opened and is not moved from here, so it is closed
        // before a step changes the angle.
        if (angleSliderPopoverController_) angleSliderPopoverController_->closePopover();
        if (const VXTransformSettings* s = settings()) updateAngleWithValue(s->angle() + double(step));
    });
}

// This answers the top bar's history notifications, not the bar's own angle slider; while that
// history is open the fine-tune cursor is off.
void VXTransformModeViewController::popoverDidOpen() {
    if (angleFineTuneTextField_) angleFineTuneTextField_->setCustomCursorEnabled(false);
}
void VXTransformModeViewController::popoverDidClose() {
    if (angleFineTuneTextField_) angleFineTuneTextField_->setCustomCursorEnabled(true);
}

// ---- requests ----

void VXTransformModeViewController::post(const ns::Dictionary& request) {
    // The settings object is the sender, which ties the request to this document's settings. The
    // bar's own texts are not touched here; they follow through transformSettingsDidChange.
    if (VXTransformSettings* s = settings())
        ns::NotificationCenter::defaultCenter().post(kVXTransformVCDidChangeParam, vxIdentity(s), request);
}

// The fallback is the current side, rounded and not below 0: with a width of 640.4, the text "abc"
// is replaced by "640" and the result is false. False is also returned without settings, and then
// the field keeps its text.
bool VXTransformModeViewController::validateValueForTextField(VXEditableTextField* field) {
    const VXTransformSettings* s = settings();
    if (!field || !s) return false;
    const bool width = field == textFieldWidth_;
    const double current = width ? s->size().width : s->size().height;
    return VXOptionBarControls::validateValueForTextField(field, width ? widthFormatter_ : heightFormatter_,
                                                         uint64_t(std::max<long long>(std::llround(current), 0)));
}

void VXTransformModeViewController::widthChanged(QWidget*) {
    // The result is ignored on purpose of the next step: the field now holds the corrected number,
    // and that is what gets posted. With the plain limits, "0" goes out as width 1.
    validateValueForTextField(textFieldWidth_);
    post({{"width", ns::Value(int64_t(textFieldWidth_->text().toLongLong()))}});
}

void VXTransformModeViewController::heightChanged(QWidget*) {
    validateValueForTextField(textFieldHeight_);
    post({{"height", ns::Value(int64_t(textFieldHeight_->text().toLongLong()))}});
}

bool VXTransformModeViewController::doCommandBySelector(QWidget* editor, const char* selector) {
    return VXOptionBarControls::doCommandBySelector(editor, selector, view());
}

// The angle stops at the limit and does not wrap round: 179 plus a step of 5 is requested as
// 179.99999, not as -176. NaN and infinity are dropped first, since clamp would let a NaN through.
void VXTransformModeViewController::updateAngleWithValue(double degrees) {
    if (!std::isfinite(degrees)) return;
    post({{"angle", ns::Value(std::clamp(degrees, -kMaxAngle, kMaxAngle))}});
}

void VXTransformModeViewController::showAngleSlider(QWidget* sender) {
    const VXTransformSettings* s = settings();
    if (!s) return;
    std::weak_ptr<bool> alive = alive_;
    const auto live = [alive] { return !alive.expired() && *alive.lock(); };
    // Both callbacks may run after the controller has gone, hence the flag check. The close
    // callback clears the member, so that neither the fine-tune handler nor the destructor goes on
    // using a popover that has closed.
    angleSliderPopoverController_ = KLCommon::createAndPresentSingleSliderPopover(
        sender, {-180, 180, 0}, s->angle(),
        [this, live](double value) {
            if (live()) updateAngleWithValue(value);
        },
        [this, live] {
            if (live()) angleSliderPopoverController_ = nullptr;
        });
}

void VXTransformModeViewController::onLockButtonClick(QWidget*) {
    if (VXTransformSettings* s = settings(); s && lockButton_) s->setLocked(lockButton_->isPushed());
    // This has to follow setLocked, because the limits are worked out from the lock as the
    // settings hold it.
    adjustTextFieldsMaxValues();
}

// ---- the layer picture ----

void VXTransformModeViewController::setLayerTransform(const std::function<void(ns::AffineTransform&, ns::Size)>& change) {
    const VXTransformSettings* s = settings();
    const auto& layer = s ? s->transformLayer() : nullptr;
    if (!layer) return;
    // The change works on a copy, starting from the default transform if the layer has none, and
    // the layer receives the finished result in a single call.
    ns::AffineTransform t = layer->affineTransform().value_or(ns::AffineTransform());
    change(t, layer->imageSize());
    layer->setAffineTransform(t);
}

// The last operation added acts on a point first. For a picture 100 wide, x = 20 is moved to -80
// and then mirrored to 80, so the picture flips within its own frame. Without the shift it would
// land on the other side of its left edge.
void VXTransformModeViewController::onFlipHorizontal(QWidget*) {
    setLayerTransform([](ns::AffineTransform& t, ns::Size size) {
        t.scaleBy(-1, 1);
        t.translateBy(-size.width, 0);
    });
}

// The same in the other direction: for a height of 50, y = 10 goes to -40 and then to 40.
void VXTransformModeViewController::onFlipVertical(QWidget*) {
    setLayerTransform([](ns::AffineTransform& t, ns::Size size) {
        t.scaleBy(1, -1);
        t.translateBy(0, -size.height);
    });
}

void VXTransformModeViewController::onRotateLeft(QWidget*) {
    setLayerTransform([](ns::AffineTransform& t, ns::Size size) {
        // The centre is taken after the present transform, where the picture now stands. For an
        // untransformed 100 by 50 picture it is (50, 25).
        const ns::Point c = t.transformPoint({size.width / 2, size.height / 2});
        ns::AffineTransform turn;
        turn.translateBy(c.x, c.y);
        turn.rotateByDegrees(90);
        turn.translateBy(-c.x, -c.y);
        // The turn is appended, so it acts after the existing transform, in the same coordinates
        // as the centre. That keeps the centre in place even when the picture was already moved or
        // flipped; the flips, in contrast, act in the picture's own coordinates.
        t.appendTransform(turn);
    });
}

// The lock is released in the settings and on the button before the limits are worked out, so both
// fields get the full 1 to 99999 range back. The sender is not used, which lets the touch bar pass
// null.
void VXTransformModeViewController::btnResetPressed(QWidget*) {
    VXTransformSettings* s = settings();
    if (!s) return;
    s->setLocked(false);
    if (lockButton_) lockButton_->setPushed(false);
    adjustTextFieldsMaxValues();
    if (const auto& layer = s->transformLayer()) layer->setTextureScaleMode(kTextureScaleModeFit, true, false);
}

void VXTransformModeViewController::touchBarResetPressed() { btnResetPressed(nullptr); }

// ---- leaving ----

void VXTransformModeViewController::doneButtonClick(QWidget* sender) {
    // Switched off at once, so that a second click cannot ask to leave the mode again while the
    // first request is under way.
    if (sender) sender->setEnabled(false);
    const bool widthOk = validateValueForTextField(textFieldWidth_);
    const bool heightOk = widthOk && validateValueForTextField(textFieldHeight_);
    // The mode is left only if both texts could stand as they were. A width of "0" is corrected to
    // "1" and counts as a failure, so the user stays in the mode with the new number.
    if (widthOk && heightOk) {
        if (const auto editor = this->editor(); editor && editor.appState())
            editor.appState()->onSubbarApplyOrCancel(true);
        return;
    }
    // The corrected numbers go to the canvas; Done stays off until the mode is left otherwise.
    post({{"width", ns::Value(int64_t(textFieldWidth_->text().toLongLong()))},
          {"height", ns::Value(int64_t(textFieldHeight_->text().toLongLong()))}});
}

// The fields are not checked here, since their values are about to be given up. The history is not
// touched either; closeWithApply does that when the change check arrives.
void VXTransformModeViewController::cancelButtonClick(QWidget* sender) {
    if (sender) sender->setEnabled(false);
    if (const auto editor = this->editor(); editor && editor.appState())
        editor.appState()->onSubbarApplyOrCancel(false);
}

void VXTransformModeViewController::touchBarApplyPressed() { doneButtonClick(doneButton_); }

void VXTransformModeViewController::appTransitChangeCheck(const ns::Notification& notification) {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (!state) return;
    // Holds the transition while the history is being settled; closeWithApply releases it under
    // the same label, so the two calls must stay paired.
    state->transitRetain(vxTransitLabel());
    const ns::Value* apply = ns::find(notification.userInfo, kVXApplyMode);
    // A notification without the apply entry counts as a cancel.
    closeWithApply(apply && apply->boolValue());
}

void VXTransformModeViewController::closeWithApply(bool apply) {
    const auto editor = this->editor();
    if (!editor) return;
    // The alternate manager is removed before historyManager() is read, so the manager given to
    // the processor and closed below is the one the editor has without an alternate.
    editor.setAlternateHistoryManager(nullptr);
    auto history = editor.historyManager();
    // The processor is switched over before the temporary history ends, so that it already uses
    // this manager when the changes are applied or cancelled.
    if (const auto& processor = editor.imageProcessor()) processor->setHistoryManager(history);
    if (history) {
        if (apply)
            history->applyTemporaryHistory();
        else
            history->cancelTemporaryHistory();
    }
    VXTrackUserAction::fire(apply ? VXEditImageScreenAction::transformApplied()
                                  : VXEditImageScreenAction::transformCancelled());
    // Released last, because the transition may go on from here and the history has to be settled
    // by then.
    if (auto state = editor.appState()) state->transitRelease(vxTransitLabel());
}

// ---- observers ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXTransformModeViewController::notificationObserversForMainModel() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (!state) return {};
    // shared_from_this needs a controller already owned by a shared_ptr, so this cannot be called
    // from the constructor.
    auto self = std::static_pointer_cast<VXTransformModeViewController>(shared_from_this());
    // The handlers hold the controller weakly: an observer that is still registered does not keep
    // it alive, and a late notification does nothing.
    std::weak_ptr<VXTransformModeViewController> weak = self;
    const auto call = [weak](void (VXTransformModeViewController::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    // The settings live as long as the app state: they are named by the app state's lifetime.
    const std::shared_ptr<VXTransformSettings> transform(state, &state->transformSettings());
    // The history popover is watched on the model, size and angle changes on the transform
    // settings, and the transition and touch bar on the app state. A poster has to use the same
    // object to be heard.
    return {
        VXNotificationObserver::instanceWithTarget(self, call(&VXTransformModeViewController::popoverDidOpen),
                                                   kVXTopbarHistoryOpenNotification, editor.model()),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTransformModeViewController::popoverDidClose),
                                                   kVXTopbarHistoryCloseNotification, editor.model()),
        VXNotificationObserver::instanceWithTarget(self,
                                                   call(&VXTransformModeViewController::transformSettingsDidChange),
                                                   kVXTransformSettingsDidChangeNotification, transform),
        VXNotificationObserver::instanceWithTarget(
            self,
            [weak](const ns::Notification& n) {
                // Unlike the other handlers, this one needs the notification itself, because its
                // user info says whether to apply or cancel.
                if (auto s = weak.lock()) s->appTransitChangeCheck(n);
            },
            kVXTransitChangeCheckNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTransformModeViewController::touchBarApplyPressed),
                                                   kVXTouchBarTransformApplyNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTransformModeViewController::touchBarResetPressed),
                                                   kVXTouchBarTransformResetNotification, state),
    };
}
