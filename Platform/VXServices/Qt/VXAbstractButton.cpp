#include "Platform/VXServices/Qt/VXAbstractButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

VXAbstractButton::VXAbstractButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(QFont("DejaVu Sans", 12));
    setAttribute(Qt::WA_Hover);
}

void VXAbstractButton::setTextOffset(const QPointF& offset) {
    textOffset_ = offset;
    update();
}
void VXAbstractButton::setFontColor(const QColor& c) {
    fontColor_ = c;
    update();
}
void VXAbstractButton::setMouseOverFontColor(const QColor& c) {
    mouseOverFontColor_ = c;
    update();
}
void VXAbstractButton::setAlignment(Qt::Alignment a) {
    alignment_ = a;
    update();
}
void VXAbstractButton::setPushed(bool pushed) {
    pushed_ = pushed;
    update();
}

QColor VXAbstractButton::currentFontColor() const {
    return mouseOver_ && mouseOverFontColor_.isValid() ? mouseOverFontColor_ : fontColor_;
}

QSize VXAbstractButton::intrinsicContentSize() const {
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))), int(std::ceil(fm.height())));
}

void VXAbstractButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (pushed_ || isDown()) p.fillRect(rect(), QColor(255, 255, 255, 30));
    if (!icon().isNull()) icon().paint(&p, rect());
    QColor c = currentFontColor();
    if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.5f);
    p.setPen(c);
    p.setFont(font());
    p.drawText(QRectF(rect()).translated(textOffset_), int(alignment_ | Qt::AlignVCenter), text());
}

void VXAbstractButton::enterEvent(QEnterEvent* e) {
    mouseOver_ = true;
    update();
    QAbstractButton::enterEvent(e);
}
void VXAbstractButton::leaveEvent(QEvent* e) {
    mouseOver_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}
