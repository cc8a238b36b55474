/*
 * Repaints the whole grid on each paint event. Each family of lines starts from the middle of the
 * view, steps back past the near edge and then walks across, so a line passes through the centre
 * whatever the widget's size. Both families hand their lines to one drawing method, which works in
 * y-up coordinates and turns them into widget positions last.
 */
#include "Classes/Application/UserStories/Preview/Views/VXGridView/VXGridView.h"

#include <QPainter>

VXGridView::VXGridView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXGridView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawGrid(painter);
}

void VXGridView::drawGrid(QPainter& painter) {
    drawHorisontalByStep(painter, kStep);
    drawVerticalByStep(painter, kStep);
}

void VXGridView::drawHorisontalByStep(QPainter& painter, double step) {
    const double minY = 0, maxY = height();
    // With a height of 100 the start is 50, stepping back gives 10 and then -30, and lines follow
    // at -30, 10, 50 and 90.
    double y = maxY / 2;
    while (y > minY) y -= step;
    for (; y < maxY; y += step) drawLineFromPoint(painter, {0, y}, {double(width()), y}, {0, -1});
}

void VXGridView::drawVerticalByStep(QPainter& painter, double step) {
    const double minX = 0, maxX = width();
    double x = maxX / 2;
    while (x > minX) x -= step;
    for (; x < maxX; x += step) drawLineFromPoint(painter, {x, 0}, {x, double(height())}, {1, 0});
}

void VXGridView::drawLineFromPoint(QPainter& painter, ns::Point p, ns::Point q, ns::Point offset) {
    painter.save();
    // View coordinates count up from the bottom edge; a 1-point line sits on the pixel row above y.
    auto toWidget = [this](ns::Point v) { return QPointF(v.x + 0.5, height() - v.y - 0.5); };
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.42f), 1));
    painter.drawLine(toWidget(p), toWidget(q));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25f), 1));
    painter.drawLine(toWidget({p.x + offset.x, p.y + offset.y}), toWidget({q.x + offset.x, q.y + offset.y}));
    painter.restore();
}
