/*
 * Shows or collapses one content view by animating the container's fixed height together with the
 * content's opacity. setVisible records the wanted state and transition moves towards it, with
 * relayout applying the height at each step. Two values are kept for both constant and alpha: the
 * target, set at once, and the one on screen, which follows. The bottom constraint stays installed
 * while a hide runs, and hideCompleted then swaps it for the collapsing one.
 */
#include "Classes/Common/Views/VXCollapsedContainer.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>

VXCollapsedContainer::VXCollapsedContainer(QWidget* parent) : QWidget(parent) {}

void VXCollapsedContainer::addContentView(QWidget* view, double separatorHeight) {
    if (!view) return;
    separatorHeight_ = separatorHeight;
    contentView_ = view;
    view->setParent(this);
    // The content takes up whatever visibility was set before it arrived. If hidden, the bottom
    // constraint keeps its constant but is not installed, so the height is 0.
    bottom_ = {separatorHeight, visible_};
    collapsing_ = {0, !visible_};
    shownConstant_ = bottom_.constant;
    showAlpha(visible_ ? 1 : 0);
    view->show();
    relayout();
}

void VXCollapsedContainer::setVisible(bool visible, bool animated) {
    if (visible == visible_) return;
    visible_ = visible;
    transition(animated);
}

void VXCollapsedContainer::showAlpha(double alpha) {
    contentAlpha_ = alpha;
    setContentOpacity(alpha);
}

// Qt draws no graphics effect inside another one (the histogram's clipping buttons fade by
// their own), so the content carries its fading effect only while it is not fully opaque.
void VXCollapsedContainer::setContentOpacity(double alpha) {
    if (!contentView_) return;
    if (alpha >= 1) {
        // The widget owns its effect and deletes it here, so the pointer must be cleared with it.
        if (opacity_) contentView_->setGraphicsEffect(nullptr);  // deletes it
        opacity_ = nullptr;
        return;
    }
    if (!opacity_) {
        opacity_ = new QGraphicsOpacityEffect(contentView_);
        contentView_->setGraphicsEffect(opacity_);
    }
    opacity_->setOpacity(alpha);
}

void VXCollapsedContainer::transition(bool animated) {
    if (!contentView_) return;
    const bool showing = visible_;
    if (showing) {
        collapsing_.installed = false;
        bottom_.installed = true;
    }
    // The on-screen values are read before anything changes, so reversing a running animation
    // continues from where it stands. No effect means the content is fully opaque.
    const double from = shownConstant_;
    const double fromAlpha = opacity_ ? opacity_->opacity() : 1.0;
    // Hiding drives the constant to minus the content's height, which makes the sum 0. With
    // content 120 high and a separator of 8, the height starts at 128; halfway the constant is -56
    // and the height 64.
    bottom_.constant = showing ? separatorHeight_ : -contentHeight();
    // A hide without animation leaves the alpha alone, since the zero height already conceals the
    // content.
    const double toAlpha = showing ? 1.0 : (animated ? 0.0 : contentAlpha_);
    contentAlpha_ = toAlpha;  // the model value is set at once; the screen follows
    // A transition still running hands over to this one; a hide's completion runs now and sees
    // the new alpha.
    if (animation_) {
        QPointer<QVariantAnimation> old = animation_;
        const bool oldHides = animationHides_;
        // animation_ is cleared before stop(), so should stopping emit finished, the handler sees
        // that the animation is no longer current and leaves the completion to the code below.
        animation_ = nullptr;
        old->stop();
        old->deleteLater();
        if (oldHides) hideCompleted(true);
    }
    if (!animated) {
        shownConstant_ = bottom_.constant;
        showAlpha(toAlpha);
        relayout();
        if (!showing) hideCompleted(false);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const double to = bottom_.constant;
    // The lambda copies the start and end values, so they stay fixed for this run even if the
    // members change.
    QObject::connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
        const double t = v.toDouble();
        shownConstant_ = from + (to - from) * t;
        setContentOpacity(fromAlpha + (toAlpha - fromAlpha) * t);
        relayout();
    });
    QPointer<VXCollapsedContainer> weak(this);
    QObject::connect(animation, &QAbstractAnimation::finished, this, [weak, showing, animation] {
        animation->deleteLater();
        if (!weak) return;
        if (weak->animation_ != animation) return;
        weak->animation_ = nullptr;
        if (!showing) weak->hideCompleted(true);
    });
    animation_ = animation;
    animationHides_ = !showing;
    animation->start();
}

void VXCollapsedContainer::hideCompleted(bool animated) {
    // A show that started in the meantime keeps the bottom constraint.
    if (animated && contentAlpha_ != 0) return;
    bottom_.installed = false;
    collapsing_.installed = true;
    relayout();
}

double VXCollapsedContainer::contentHeight() const {
    if (!contentView_) return 0;
    // A panel of fixed height is that high whatever its layout would ask.
    if (contentView_->minimumHeight() == contentView_->maximumHeight() && contentView_->maximumHeight() > 0)
        return contentView_->maximumHeight();
    // A widget without a layout usually has a size hint of -1, in which case its current height is
    // used.
    const int h = contentView_->sizeHint().height();
    return h > 0 ? h : contentView_->height();
}

QSize VXCollapsedContainer::sizeHint() const {
    double h = 0;
    // Clamped at 0 because the constant can outweigh the content's height, for instance if the
    // content shrinks during a hide.
    if (contentView_ && bottom_.installed) h = std::max(0.0, contentHeight() + shownConstant_);
    const int w = contentView_ ? contentView_->sizeHint().width() : 0;
    return QSize(std::max(0, w), int(std::lround(h)));
}

// The content keeps its full height while the container shrinks around it, so it is clipped from
// the bottom rather than squeezed. updateGeometry tells the parent's layout, which moves the views
// below.
void VXCollapsedContainer::relayout() {
    const int h = sizeHint().height();
    setFixedHeight(h);
    if (contentView_) contentView_->setGeometry(0, 0, width(), int(std::lround(contentHeight())));
    updateGeometry();
}

void VXCollapsedContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (contentView_) contentView_->setGeometry(0, 0, width(), int(std::lround(contentHeight())));
}
