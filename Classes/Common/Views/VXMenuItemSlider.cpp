/*
 * Draws a menu row with a title, a value and a horizontal slider, and turns pointer positions on
 * the row into values. Painting and tracking take the bar from the same helper, so the knob is
 * drawn where the pointer picks that value. A tracked position becomes a rounded value, which is
 * stored and then handed to the change callback.
 */
#include "Classes/Common/Views/VXMenuItemSlider.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
QRectF trackOf(const VXSuperMenuItemSettings& s, const QRectF& row) {
    return QRectF(row.left() + s.leftMargin, row.top() + 30, row.width() - s.leftMargin - s.rightMargin, 4);
}
}  // namespace

VXMenuItemSlider::VXMenuItemSlider(QString title) : VXAppStyleMenuItem(std::move(title), {}, {}) {}

QString VXMenuItemSlider::displayedValue() const {
    return numberFormatter_ ? numberFormatter_(sliderValue_) : QString::number(sliderValue_);
}

void VXMenuItemSlider::validate() {
    if (updateCallback_) updateCallback_(*this);
}

std::optional<QCursor> VXMenuItemSlider::sliderDidChange(double value) {
    // Stored before the callback runs, so a callback that reads the item back sees the new value.
    sliderValue_ = value;
    return changeCallback_ ? changeCallback_(value) : std::nullopt;
}

double VXMenuItemSlider::valueAtPosition(double x, const QRectF& row) const {
    const QRectF track = trackOf(*settings(), row);
    const double f = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    // On a track 300 wide with the range 0 to 100, a position 100 past the left end gives 33.3 and
    // so 33. Positions beyond either end give that end's value.
    return std::round(double(sliderParam_.min) + f * double(sliderParam_.max - sliderParam_.min));
}

void VXMenuItemSlider::paintControlRow(QPainter& p, const QRectF& row) const {
    const auto& s = *settings();
    QColor text = s.offStateColor;
    if (!isEnabled()) text.setAlphaF(float(text.alphaF() * s.disabledStateAlpha));
    p.setFont(s.font);
    p.setPen(text);
    const QRectF label(row.left() + s.leftMargin, row.top() + 2, row.width() - s.leftMargin - s.rightMargin, 24);
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, sliderTitle());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignRight, displayedValue());
    const QRectF track = trackOf(s, row);
    const double span = double(sliderParam_.max - sliderParam_.min);
    // The setter takes values outside the range, so the fraction is clamped to keep the knob on
    // the track; an empty range puts it at the left end.
    const double f = span > 0 ? std::clamp((sliderValue_ - double(sliderParam_.min)) / span, 0.0, 1.0) : 0.0;
    p.setPen(Qt::NoPen);
    p.setBrush(s.separatorColor);
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(s.onStateColor);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * f, track.height()), 2, 2);
    p.drawEllipse(QPointF(track.left() + track.width() * f, track.center().y()), 6, 6);
}

void VXMenuItemSlider::trackControlRow(QWidget* view, const QPointF& position, const QRectF& row) {
    const auto cursor = sliderDidChange(valueAtPosition(position.x(), row));
    if (view && cursor) view->setCursor(*cursor);
}
