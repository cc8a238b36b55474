#include "Classes/Common/Views/VXBackgroundGradientView.h"

#include <QLinearGradient>
#include <QPainter>

VXBackgroundGradientView::VXBackgroundGradientView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXBackgroundGradientView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(rect());
    const double w = r.width(), h = r.height(), cx = r.center().x(), cy = r.center().y();
    const QColor dark(0, 0, 0, int(0.25 * 255 + 0.5)), clear(0, 0, 0, 0);
    // Each fades out a fifth of the size past the centre; the design measures y upwards, so
    // its top edge (y + h) is the top of this y-down drawing.
    const QLineF lines[] = {
        {QPointF(r.left(), cy), QPointF(cx + 0.2 * w, cy)},
        {QPointF(r.left() + w, cy), QPointF(cx - 0.2 * w, cy)},
        {QPointF(cx, r.top()), QPointF(cx, cy + 0.2 * h)},
        {QPointF(cx, r.top() + h), QPointF(cx, cy - 0.2 * h)},
    };
    for (const QLineF& l : lines) {
        QLinearGradient g(l.p1(), l.p2());
        g.setColorAt(0, dark);
        g.setColorAt(1, clear);
        p.fillRect(r, g);
    }
}

void VXBackgroundGradientView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}
