/*
 * Fills the option-bar slot of a window with the bar of the current mode and fades it in and out
 * as the mode changes. Notifications from the application state drive it: hide fades the slot out
 * and then detaches the old bar, show asks the factory for a new one and fades it in. Both retain
 * the running transition, if there is one, until their fade ends. Fades may overlap, and then only
 * the newest sets the opacity.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QWidget>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/NSView+VXConstraints.h"
#include "Classes/Common/Views/VXBlurView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"

VX_REGISTER_CLASS(VXOptionSegmentViewController)
VX_REGISTER_CLASS(VXCorOptionSegmentViewController)

namespace {

// Detaches the view without deleting it. A view with no parent is left alone, so show and the end
// of a hide may both remove the same bar.
void removeFromSuperview(QWidget* view) {
    if (!view || !view->parentWidget()) return;
    view->hide();
    view->setParent(nullptr);
}

}  // namespace

VXOptionSegmentViewController::VXOptionSegmentViewController() : VXViewController("VXOptionSegmentViewController") {}

std::shared_ptr<VXAppStateService> VXOptionSegmentViewController::appState() const {
    return VXOptionBarControls::appStateOf(mainModel());
}

void VXOptionSegmentViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXOptionSegmentViewController");
    setView(root);
    factory_ = std::make_unique<VXOptionControllersFactory>();
    VXViewConstraints::addSubview(root, blurView(), 0);
    // Set up before setAlpha, which writes to it. The slot starts fully transparent and stays so
    // until show fades it in.
    opacity_ = new QGraphicsOpacityEffect(root);
    root->setGraphicsEffect(opacity_);
    setAlpha(0.0);
}

// Made on first use and kept; it has no parent until loadView adds it to the root view.
VXBlurView* VXOptionSegmentViewController::blurView() {
    if (!blurView_) {
        auto* blur = new VXBlurView;
        blur->setObjectName("blurView");
        blur->setBlurEnabled(false);
        blur->setBackgroundColor(backgroundColor());
        blur->setBorderColor(borderColor());
        blurView_ = blur;
    }
    return blurView_;
}

// The value is also kept in alpha_, even before the effect exists, so that the next fade can start
// from it.
void VXOptionSegmentViewController::setAlpha(double alpha) {
    alpha_ = alpha;
    if (opacity_) opacity_->setOpacity(alpha);
}

// Starts from the present alpha, so a fade can take over from another: if a fade-out has reached
// 0.4 when show comes, the new fade runs from 0.4 to 1. Replacing fadeConstraint_ silences the
// older fade, whose completion still runs.
void VXOptionSegmentViewController::fadeTo(double alpha, std::function<void()> completion) {
    view();
    auto constraint = std::make_shared<VXLayoutConstraint>(alpha_);
    fadeConstraint_ = constraint;
    std::weak_ptr<VXViewController> weakSelf = weak_from_this();
    // The block is stored in the constraint itself, so a strong pointer here would be a cycle that
    // never frees it.
    std::weak_ptr<VXLayoutConstraint> weakConstraint = constraint;
    constraint->onChange = [weakSelf, weakConstraint] {
        auto self = std::static_pointer_cast<VXOptionSegmentViewController>(weakSelf.lock());
        auto c = weakConstraint.lock();
        if (self && c && self->fadeConstraint_ == c) self->setAlpha(c->constant());
    };
    // Counted before the start, so the completion's decrement is always matched, even if it runs
    // at once.
    ++runningFades_;
    // The group holds the constraint weakly; the completion keeps it until the fade ends.
    VXConstraintAnimationGroup::run(
        {{constraint, alpha}},
        [weakSelf, constraint, completion = std::move(completion)] {
            if (auto self = std::static_pointer_cast<VXOptionSegmentViewController>(weakSelf.lock())) --self->runningFades_;
            if (completion) completion();
        },
        fadeDuration_);
}

void VXOptionSegmentViewController::hide() {
    if (!currentContainer_) return;
    auto state = appState();
    // The flag goes into the completion so that a release follows only if the retain took effect.
    const bool held = state && state->transitRetainIfRunning(vxTransitLabel());
    std::weak_ptr<VXAppStateService> weakState = state;
    // Remembers the bar being hidden, because show may have put another into currentContainer_ by
    // the time the fade ends.
    std::weak_ptr<VXContainerProtocol> weakBar = currentContainer_;
    fadeTo(0.0, [weakBar, weakState, held] {
        if (auto bar = weakBar.lock()) removeFromSuperview(bar->contentView());
        VXAppStateService::transitReleaseIfHeld(weakState, held, vxTransitLabel());
    });
}

void VXOptionSegmentViewController::show() {
    auto state = appState();
    if (!state) return;
    const VXMode target = state->toMode();
    // The pipette works on the canvas alone; the slot stays as the fade-out left it.
    if (target == VXModePipette) return;
    // The old bar may still be in place if its fade-out has not finished, so it is detached here
    // before the new one goes in.
    if (currentContainer_) removeFromSuperview(currentContainer_->contentView());
    // Empty for a mode without a bar; a later hide then returns at once. A repeated show for the
    // same mode also makes a new bar.
    currentContainer_ = factory_ ? factory_->optionControllerForMode(target, mainModel()) : nullptr;
    if (!currentContainer_) return;
    QWidget* content = currentContainer_->contentView();
    if (!content) return;
    const bool held = state && state->transitRetainIfRunning(vxTransitLabel());
    VXViewConstraints::addSubview(view(), content, 0);
    content->raise();
    content->show();
    // Held weakly so that a running fade does not keep the application state alive.
    std::weak_ptr<VXAppStateService> weakState = state;
    fadeTo(1.0, [weakState, held] { VXAppStateService::transitReleaseIfHeld(weakState, held, vxTransitLabel()); });
}

// The observers are tied to this document's application state as sender; without a state there are
// none.
std::vector<std::shared_ptr<VXNotificationObserver>> VXOptionSegmentViewController::notificationObserversForMainModel() {
    auto state = appState();
    if (!state) return {};
    auto self = std::static_pointer_cast<VXOptionSegmentViewController>(shared_from_this());
    std::weak_ptr<VXOptionSegmentViewController> weak = self;
    // Turns a member function into a notification block that holds the controller weakly and
    // ignores the notification itself.
    const auto call = [weak](void (VXOptionSegmentViewController::*handler)()) {
        return [weak, handler](const ns::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        };
    };
    return {
        VXNotificationObserver::instanceWithTarget(self, call(&VXOptionSegmentViewController::hide),
                                                   kVXTransitHideSubbarNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXOptionSegmentViewController::show),
                                                   kVXTransitPostEnterNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXOptionSegmentViewController::show),
                                                   kVXForceShowSubbar, state),
    };
}
