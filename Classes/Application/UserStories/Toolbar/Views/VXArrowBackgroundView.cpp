/*
 * Sets the arrow cursor at construction and again on each resize, when the stored area is also
 * brought back to the current bounds.
 */
#include "Classes/Application/UserStories/Toolbar/Views/VXArrowBackgroundView.h"

VXArrowBackgroundView::VXArrowBackgroundView(QWidget* parent) : VXSView(parent) {
    setCursor(Qt::ArrowCursor);
    updateTrackingAreas();
}

void VXArrowBackgroundView::updateTrackingAreas() {
    trackingArea_ = rect();
    setCursor(Qt::ArrowCursor);
}

void VXArrowBackgroundView::resizeEvent(QResizeEvent* event) {
    VXSView::resizeEvent(event);
    updateTrackingAreas();
}
