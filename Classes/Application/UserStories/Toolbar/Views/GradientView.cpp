/*
 * Paints in two steps, the border colour over the whole widget and then the rounded gradient over
 * the inset area, so the border colour also fills the corners outside the curve. The colour
 * setters redraw at once; border and radius are only stored and show at the next paint.
 */
#include "Classes/Application/UserStories/Toolbar/Views/GradientView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

void GradientView::setTopColor(const QColor& color) {
    if (color == topColor_) return;
    topColor_ = color;
    update();
}

void GradientView::setBottomColor(const QColor& color) {
    if (color == bottomColor_) return;
    bottomColor_ = color;
    update();
}

void GradientView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // Without a valid border colour the margin and corners are left unpainted.
    if (borderColor_.isValid()) painter.fillRect(area, borderColor_);
    const QRectF inner = area.adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    QPainterPath rounded;
    rounded.addRoundedRect(inner, cornerRadius_, cornerRadius_);
    QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
    gradient.setColorAt(0, topColor_.isValid() ? topColor_ : QColor(Qt::gray));
    gradient.setColorAt(1, bottomColor_.isValid() ? bottomColor_ : QColor(Qt::gray));
    painter.fillPath(rounded, gradient);
}
