/*
 * Paints a row of equal segments and turns a left click into a selection. Painting and hit testing
 * both take their geometry from segmentRect(), so what is drawn is what can be clicked. The
 * selection is an index that is either valid or -1. Setters store their value and ask for a
 * repaint; titles and font also renew the size hint.
 */
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

VXSSegmentedControl::VXSSegmentedControl(QWidget* parent) : QWidget(parent), font_(font()) {}

void VXSSegmentedControl::setSegmentTitles(const QStringList& titles) {
    titles_ = titles;
    // The selection is kept by index, not by title; it is dropped only when the new list is too
    // short for it.
    if (selected_ >= segmentCount()) selected_ = -1;
    updateGeometry();
    update();
}

void VXSSegmentedControl::setSelectedSegment(int index) {
    selected_ = index >= 0 && index < segmentCount() ? index : -1;
    update();
}

void VXSSegmentedControl::setTextColor(const QColor& c) { textColor_ = c; update(); }
void VXSSegmentedControl::setSelectedTextColor(const QColor& c) { selectedTextColor_ = c; update(); }
void VXSSegmentedControl::setTitlesFont(const QFont& f) { font_ = f; updateGeometry(); update(); }
void VXSSegmentedControl::setIsDrawBottomAndRightLine(bool on) { drawBottomAndRightLine_ = on; update(); }
void VXSSegmentedControl::setIsDrawRightLine(bool on) { drawRightLine_ = on; update(); }
void VXSSegmentedControl::setFillLinesAroundSelectedButton(bool on) { fillLinesAroundSelected_ = on; update(); }
void VXSSegmentedControl::setRightLineColor(const QColor& c) { rightLineColor_ = c; update(); }
void VXSSegmentedControl::setCornerRadius(double r) { cornerRadius_ = r; update(); }

void VXSSegmentedControl::setButtonDefaultColor(const QColor& defaultColor, const QColor& highlightedColor,
                                                const QColor& highlightedLineColor) {
    defaultColor_ = defaultColor;
    highlightedColor_ = highlightedColor;
    highlightedLineColor_ = highlightedLineColor;
    update();
}

QRectF VXSSegmentedControl::segmentRect(int index) const {
    if (index < 0 || index >= segmentCount()) return {};
    const double w = double(width()) / segmentCount();
    // Both edges are rounded rather than the width, so neighbours share an edge without gap or
    // overlap. Three segments in 100 pixels get edges 0, 33, 67 and 100, hence widths 33, 34 and
    // 33.
    return QRectF(std::round(index * w), 0, std::round((index + 1) * w) - std::round(index * w), height());
}

QSize VXSSegmentedControl::sizeHint() const {
    const QFontMetrics m(font_);
    int w = 0;
    for (const QString& t : titles_) w += m.horizontalAdvance(t) + 16;
    return QSize(std::max(w, 40), 22);
}

void VXSSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        p.setClipPath(clip);
    }
    p.setFont(font_);
    for (int i = 0; i < segmentCount(); ++i) {
        const QRectF r = segmentRect(i);
        const bool on = i == selected_;
        p.fillRect(r, on ? highlightedColor_ : defaultColor_);
        const bool line = drawRightLine_ && i + 1 < segmentCount();
        // Separators stand between segments only. A selected segment after the first may also get
        // a line on its left, and its own lines then use the highlighted line colour.
        if (line || (on && fillLinesAroundSelected_ && i > 0)) {
            p.setPen(QPen(on && fillLinesAroundSelected_ ? highlightedLineColor_ : rightLineColor_, 1));
            if (line) p.drawLine(QPointF(r.right() - 0.5, r.top()), QPointF(r.right() - 0.5, r.bottom()));
            if (on && fillLinesAroundSelected_ && i > 0) p.drawLine(QPointF(r.left() + 0.5, r.top()), QPointF(r.left() + 0.5, r.bottom()));
        }
        p.setPen(on ? selectedTextColor_ : textColor_);
        p.drawText(r, Qt::AlignCenter, titles_[i]);
    }
    // Drawn after the segments, whose fills would otherwise cover these lines.
    if (drawBottomAndRightLine_) {
        p.setPen(QPen(rightLineColor_, 1));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        p.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
    }
}

void VXSSegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // QRectF::contains() includes the edges, so a point on a shared edge goes to the lower index.
    for (int i = 0; i < segmentCount(); ++i)
        if (segmentRect(i).contains(event->position())) {
            if (i == selected_) return;
            selected_ = i;
            update();
            // The selection is stored first, so the action reads the new index from the control it
            // is given.
            if (action) action(*this);
            return;
        }
}
