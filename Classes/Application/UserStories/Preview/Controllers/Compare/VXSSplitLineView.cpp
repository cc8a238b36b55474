/*
 * Paints the split line and hands left presses and drags to the delegate, if there is one, which
 * does the actual moving.
 */
#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSSplitLineView.h"

#include <QPainter>
#include <cmath>

VXSSplitLineView::VXSSplitLineView(QWidget* parent) : VXSMouseEventTrackingView(parent) { commonInit(); }

void VXSSplitLineView::commonInit() {
    setTrackingAreaOptions(TrackingCursorUpdate);
    setCursor(Qt::SplitHCursor);
}

void VXSSplitLineView::setLineWidth(double width) {
    lineWidth_ = width;
    update();
}

void VXSSplitLineView::leftMouseDown(QMouseEvent* event) {
    if (auto d = delegate()) d->mouseDownTrackingView(event, this);
}

void VXSSplitLineView::leftMouseDragged(QMouseEvent* event) {
    if (auto d = delegate()) d->mouseDraggedTrackingView(event, this);
}

void VXSSplitLineView::paintEvent(QPaintEvent*) {
    QRectF r = rect();
    if (lineWidth_ > 0) {
        // Centres the line in a wider view: 11 wide with a line of 3 gives 4 to 7. setX moves only
        // the left edge, so the width is set after it.
        r.setX(std::floor((width() - lineWidth_) * 0.5));
        r.setWidth(lineWidth_);
    }
    QPainter painter(this);
    painter.fillRect(r, Qt::black);
    painter.fillRect(r.adjusted(1, 0, -1, 0), QColor::fromRgbF(0.9922f, 0.7216f, 0.2549f, 1.0f));
}
