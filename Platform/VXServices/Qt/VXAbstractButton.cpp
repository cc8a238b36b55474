/*
 * Draws a button either as a flat title with an optional icon or as a switch followed by its
 * title. The setters and the enter and leave events only store state and ask for a repaint;
 * paintEvent then reads all of it. The size hint and the painting share the track constants, so a
 * change to the switch's layout has to keep both in step.
 */
#include "Platform/VXServices/Qt/VXAbstractButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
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
// Separate from Qt's own down and checked states: a click does not change it here, so the owner
// has to set it.
void VXAbstractButton::setPushed(bool pushed) {
    pushed_ = pushed;
    update();
}

namespace {

constexpr double kTrackWidth = 28, kTrackHeight = 16, kTrackGap = 6;

}  // namespace

void VXAbstractButton::setSwitchLook(bool on) {
    switchLook_ = on;
    // The switch widens the size hint, so the layout has to ask for it again; a repaint alone
    // would leave the title short of room.
    updateGeometry();
    update();
}

QRectF VXAbstractButton::switchTrack() const {
    if (!switchLook_) return {};
    // Starts one pixel in from the left and is centred vertically.
    return QRectF(1, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

QColor VXAbstractButton::currentFontColor() const {
    // The hover colour is invalid until set, and then the normal colour also serves under the
    // pointer.
    return mouseOver_ && mouseOverFontColor_.isValid() ? mouseOverFontColor_ : fontColor_;
}

QSize VXAbstractButton::intrinsicContentSize() const {
    const QFontMetricsF fm(font());
    // The title starts at 1 + 28 + 6 = 35, and the extra of 36 leaves one pixel to its right.
    const double extra = switchLook_ ? kTrackWidth + kTrackGap + 2 : 0;
    const double height = std::max(fm.height(), switchLook_ ? kTrackHeight + 2 : 0.0);
    // Rounded up, since cutting off a fraction could clip the last glyph.
    return QSize(int(std::ceil(fm.horizontalAdvance(text()) + extra)), int(std::ceil(height)));
}

void VXAbstractButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = currentFontColor();
    if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.5f);
    if (switchLook_) {
        // The track filled and the knob at its right end while on; an outline with the knob at
        // its left while off.
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = switchTrack();
        const double radius = track.height() / 2;
        // Opaque, so the state reads on a light background as on the dark one.
        QColor fill = pushed_ ? QColor(48, 136, 240) : QColor(104, 104, 110);
        if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5f);
        p.setPen(QPen(pushed_ ? fill : QColor(150, 150, 156, isEnabled() ? 255 : 128), 1));
        p.setBrush(fill);
        // Inset by half the pen width, so the one-pixel outline stays inside the track.
        p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // A 16-high track gives a knob of 12 with a margin of 2: its left edge is at 3 while off
        // and at 29 - 2 - 12 = 15 while on.
        const double knob = track.height() - 4;
        const double x = pushed_ ? track.right() - 2 - knob : track.left() + 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isEnabled() ? 255 : 128));
        p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
        p.setPen(c);
        p.setFont(font());
        // The title takes the space right of the track, always left-aligned; the alignment set on
        // the button and its icon count only without the switch look.
        const QRectF title = QRectF(rect()).adjusted(track.right() + kTrackGap, 0, 0, 0).translated(textOffset_);
        p.drawText(title, int(Qt::AlignLeft | Qt::AlignVCenter), text());
        return;
    }
    // Filled first, so the faint highlight lies beneath the icon and title. isDown covers a press
    // in progress, pushed_ the state set by hand.
    if (pushed_ || isDown()) p.fillRect(rect(), QColor(255, 255, 255, 30));
    if (!icon().isNull()) icon().paint(&p, rect());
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
