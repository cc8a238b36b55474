/*
 * Puts a radial control over the visible picture and passes each change of its geometry to the app
 * state as a dictionary. The bar and the control are built on first request, so
 * configureWithDictionary can fill the control before show puts it on screen. show attaches the
 * control to the root view and hide detaches it, while its frame is set by a block queued on the
 * main queue. Callbacks and queued blocks hold the controller weakly, so it must be owned by a
 * shared_ptr.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXFocusBlurController/VXFocusBlurController.h"

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"

VXFocusBlurController::~VXFocusBlurController() {
    ns::RunLoop::main().cancelPerforms(this);
    // After hide() the control has no parent that would delete it. If a parent has already done
    // so, the QPointer reads null and the delete does nothing.
    delete radial_.data();
}

void VXFocusBlurController::configureWithImageView(VXImageView* imageView, QWidget* rootView, QWidget* toolbarContainer) {
    imageView_ = imageView;
    rootView_ = rootView;
    additionalToolbarContainer_ = toolbarContainer;
}

VXFocusBlurAdditionalToolbar& VXFocusBlurController::focusBlurAdditionalToolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_unique<VXFocusBlurAdditionalToolbar>();
        // shared_from_this needs an existing shared_ptr owner, which is why the bar cannot be
        // built in a constructor.
        toolbar_->setDelegate(shared_from_this());
    }
    return *toolbar_;
}

QWidget* VXFocusBlurController::focusBlurAdditionalToolbarView() { return focusBlurAdditionalToolbar().view(); }

VXRadialGradientControlView* VXFocusBlurController::radialGradientControlView() {
    if (!radial_) radial_ = new VXRadialGradientControlView;
    return radial_;
}

void VXFocusBlurController::configureWithDictionary(const ns::Dictionary* dictionary) {
    radialGradientControlView()->configureWithDictionary(dictionary);
}

ns::Dictionary VXFocusBlurController::focusAreaDictionary(double tilt, double inner, double outer, double aspect,
                                                          ns::Point origin, bool inverted) {
    return {
        {kVXFocusBlurUserInfoTiltKey, float(tilt)},
        {kVXFocusBlurUserInfoInnerRadiusKey, float(inner)},
        {kVXFocusBlurUserInfoOuterRadiusKey, float(outer)},
        {kVXFocusBlurUserInfoAspectRatioKey, float(aspect)},
        {kVXFocusBlurUserInfoRelativeOriginXKey, float(origin.x)},
        {kVXFocusBlurUserInfoRelativeOriginYKey, float(origin.y)},
        {kVXFocusBlurUserInfoInvertedKey, inverted},
    };
}

void VXFocusBlurController::show() {
    VXRadialGradientControlView* radial = radialGradientControlView();
    const std::weak_ptr<VXFocusBlurController> weak = weak_from_this();
    radial->setCallback([weak](double tilt, double inner, double outer, double aspect, ns::Point origin, bool inverted,
                               bool, bool) {
        auto self = weak.lock();
        if (!self) return;
        if (auto state = self->appState_.lock())
            state->focusAreaDidChange(focusAreaDictionary(tilt, inner, outer, aspect, origin, inverted));
    });
    // setParent hides a widget, so show() has to follow it. stackUnder works only between
    // siblings, hence the parent check.
    if (rootView_) {
        radial->setParent(rootView_);
        radial->show();
        // Below the bars' container, so that the bars stay above it.
        if (additionalToolbarContainer_ && additionalToolbarContainer_->parentWidget() == rootView_)
            radial->stackUnder(additionalToolbarContainer_);
    }
    updateRadialGradientViewFrame();
}

void VXFocusBlurController::hide() {
    if (radial_) {
        radial_->hide();
        // Detaching hands ownership back to the controller; the same control, with its settings,
        // is attached again by the next show().
        radial_->setParent(nullptr);
    }
}

void VXFocusBlurController::updateRadialGradientViewFrame() {
    const std::weak_ptr<VXFocusBlurController> weak = weak_from_this();
    ns::MainQueue::async([weak] {
        auto self = weak.lock();
        if (!self || !self->radial_ || !self->imageView_) return;
        // The visible picture in the image view (y up), placed in the control's superview.
        const ns::Rect f = self->imageView_->frameForImageVisiblePart();
        // Flips y to count from the top: in a view 600 high, a part at y 50 and 400 high starts at
        // 600 - 50 - 400 = 150.
        QRect r(int(f.origin.x), int(self->imageView_->height() - f.origin.y - f.size.height), int(f.size.width),
                int(f.size.height));
        // mapTo requires the control's parent to be an ancestor of the image view.
        if (QWidget* parent = self->radial_->parentWidget()) r.moveTopLeft(self->imageView_->mapTo(parent, r.topLeft()));
        self->radial_->setGeometry(r);
    });
}

void VXFocusBlurController::focusButtonDidClick(bool pushed) {
    if (pushed) show();
    else hide();
}

void VXFocusBlurController::applyButtonDidClick(bool) {
    auto state = appState_.lock();
    // The app state goes along as the notification's object, and is null once the state is gone.
    ns::NotificationCenter::defaultCenter().post(kVXFocusBlurEffectNeededHideNotification, state.get());
}
