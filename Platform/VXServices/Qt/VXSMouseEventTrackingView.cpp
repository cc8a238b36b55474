#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

#include <QCursor>

VXSMouseEventTrackingView::VXSMouseEventTrackingView(QWidget* parent) : QWidget(parent) {}

void VXSMouseEventTrackingView::setTrackingAreaOptions(unsigned options) {
    trackingAreaOptions_ = options;
    setMouseTracking(options & TrackingMouseMoved);
}

ns::Point VXSMouseEventTrackingView::mouseLocation() const { return convertFromWidget(mapFromGlobal(QCursor::pos())); }

void VXSMouseEventTrackingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    leftDown_ = true;
    leftMouseDown(event);
}

void VXSMouseEventTrackingView::mouseMoveEvent(QMouseEvent* event) {
    if (leftDown_ && (event->buttons() & Qt::LeftButton))
        leftMouseDragged(event);
    else if (trackingAreaOptions_ & TrackingMouseMoved)
        mouseMoved(event);
}

void VXSMouseEventTrackingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftDown_) return QWidget::mouseReleaseEvent(event);
    leftDown_ = false;
    leftMouseUp(event);
}

void VXSMouseEventTrackingView::enterEvent(QEnterEvent* event) {
    if (!(trackingAreaOptions_ & TrackingMouseEnteredAndExited)) return;
    mouseEntered(event);
    if (auto d = delegate()) d->mouseEventTrackingViewMouseEntered(this);
}

void VXSMouseEventTrackingView::leaveEvent(QEvent*) {
    if (!(trackingAreaOptions_ & TrackingMouseEnteredAndExited)) return;
    mouseExited();
    if (auto d = delegate()) d->mouseEventTrackingViewMouseExited(this);
}
