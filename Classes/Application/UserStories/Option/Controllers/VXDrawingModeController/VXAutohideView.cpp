/*
 * Recomputes a bar part's opacity whenever it is resized, asked to lay out again or given a new
 * threshold. Those three paths meet in layoutDidPass, which either shows the part at once or
 * animates a constraint whose changing value setAlpha hands to an opacity effect.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXAutohideView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Main/Controllers/VXLayoutConstraint.h"

VXAutohideView::VXAutohideView(QWidget* parent) : QWidget(parent) {}

VXAutohideView::~VXAutohideView() {
    if (fade_) fade_->onChange = nullptr;
}

double VXAutohideView::widthToHide() const { return std::min(widthToHide_, double(sizeHint().width())); }

void VXAutohideView::setWidthToHide(double width) {
    widthToHide_ = width;
    layoutDidPass();
}

// With 100 needed, a width of 98.5 gives (3 - 1.5) / 3 = 0.5, and 97 or less gives 0.
double VXAutohideView::alphaForWidth(double width, double needed) {
    if (needed <= width) return 1.0;
    return std::clamp((kFadeWidth - std::fabs(width - needed)) / kFadeWidth, 0.0, 1.0);
}

void VXAutohideView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutDidPass();
}

bool VXAutohideView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) layoutDidPass();
    return handled;
}

void VXAutohideView::layoutDidPass() {
    const double needed = widthToHide();
    const double target = alphaForWidth(width(), needed);
    if (needed <= width()) {
        // Detached first, since the animation's completion block also holds the constraint and
        // could otherwise keep it changing the alpha.
        if (fade_) fade_->onChange = nullptr;
        fade_.reset();
        target_ = 1.0;
        setAlpha(1.0);
        return;
    }
    // A pass that asks for the alpha already being approached must not restart the fade.
    if (target == target_ && fade_) return;
    target_ = target;
    fade_ = std::make_shared<VXLayoutConstraint>(alpha_);
    QPointer<VXAutohideView> self(this);
    // Weak, because a constraint whose own block held it strongly would never be freed.
    std::weak_ptr<VXLayoutConstraint> weak = fade_;
    fade_->onChange = [self, weak] {
        auto c = weak.lock();
        if (self && c) self->setAlpha(c->constant());
    };
    VXConstraintAnimationGroup::run({{fade_, target}}, [fade = fade_] { (void)fade; });
}

void VXAutohideView::setAlpha(double alpha) {
    alpha_ = alpha;
    // Opaque, the view goes without an effect: effects inside the bar slot's own fade would nest.
    if (alpha >= 1.0) {
        if (opacity_) setGraphicsEffect(nullptr);
        return;
    }
    if (!opacity_) {
        opacity_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(opacity_);
    }
    opacity_->setOpacity(alpha);
}
