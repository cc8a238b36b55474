/*
 * Lays a coloured VXSView beneath everything else in the window this widget is shown in, and keeps
 * it at the window's size through an event filter.
 */
#include "VXSharedClasses/VXAExtensionPopoverBackgroundView.h"

#include <QEvent>

#include "Platform/VXServices/Qt/VXSView.h"

VXAExtensionPopoverBackgroundView::VXAExtensionPopoverBackgroundView(QWidget* parent) : QWidget(parent) {}

void VXAExtensionPopoverBackgroundView::showEvent(QShowEvent* event) {
    // Blur and colour have to be set before this showing, since they are read once per window.
    if (window() != window_) viewDidMoveToWindow();
    QWidget::showEvent(event);
}

void VXAExtensionPopoverBackgroundView::viewDidMoveToWindow() {
    QWidget* frame = window();
    window_ = frame;
    if (blurred_ || !backgroundColor_.isValid() || !frame || frame == this) return;
    // A repeated call for the same window must not stack a second view.
    if (background_ && background_->parentWidget() == frame) return;
    auto* view = new VXSView(frame);
    view->setBackgroundColor(backgroundColor_);
    view->setGeometry(frame->rect());
    view->lower();
    view->show();
    background_ = view;
    frame->installEventFilter(this);  // width and height follow the frame
}

bool VXAExtensionPopoverBackgroundView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == window_ && background_)
        background_->setGeometry(window_->rect());
    return QWidget::eventFilter(watched, event);
}
