/*
 * Draws a scroll bar as a bare rounded knob whose travel can be shortened by insets. The insets
 * are kept on the scroll area as a dynamic property rather than in the bar, so they may be set
 * before a scroller is installed and both bars read the same list. Painting finds the area through
 * the parent chain and fits the knob between the insets.
 */
#include "Platform/VXServices/Qt/VXSScroller.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kInsetsProperty = "vxScrollerInsets";
}

VXSScroller::VXSScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void VXSScroller::setScrollerWidth(double w) {
    scrollerWidth = w;
    updateGeometry();
}

QSize VXSScroller::sizeHint() const {
    const int w = int(std::ceil(scrollerWidth));
    return orientation() == Qt::Vertical ? QSize(w, 40) : QSize(40, w);
}

void VXSScroller::setScrollerInsets(QAbstractScrollArea* scrollView, const VXEdgeInsets& insets) {
    if (!scrollView) return;
    scrollView->setProperty(kInsetsProperty, QVariantList{insets.top, insets.left, insets.bottom, insets.right});
    if (scrollView->verticalScrollBar()) scrollView->verticalScrollBar()->update();
    if (scrollView->horizontalScrollBar()) scrollView->horizontalScrollBar()->update();
}

VXEdgeInsets VXSScroller::scrollerInsets(const QAbstractScrollArea* scrollView) {
    if (!scrollView) return {};
    // A property that was never set gives an empty list, which reads as zero insets.
    const QVariantList l = scrollView->property(kInsetsProperty).toList();
    if (l.size() != 4) return {};
    return {l[0].toDouble(), l[1].toDouble(), l[2].toDouble(), l[3].toDouble()};
}

void VXSScroller::paintEvent(QPaintEvent*) {
    // Nothing to scroll means no knob, and the division by the range below needs it above zero.
    if (maximum() <= minimum()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    VXEdgeInsets insets;
    // QAbstractScrollArea puts its bars inside a container widget, so the direct parent is not the
    // area; the nearest one up the chain counts.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            insets = scrollerInsets(area);
            break;
        }
    const bool vertical = orientation() == Qt::Vertical;
    const double length = (vertical ? height() - insets.top - insets.bottom : width() - insets.left - insets.right);
    if (length <= 0) return;
    const double total = double(maximum() - minimum() + pageStep());
    // With length 200, range 0 to 300 and page step 100, the knob is 50 long, and value 150 puts
    // it at 75.
    const double knob = std::max(12.0, length * pageStep() / total);
    const double pos = (length - knob) * double(value() - minimum()) / double(maximum() - minimum());
    const double thickness = std::min(knobSlotWidth, double(vertical ? width() : height()));
    const QRectF r = vertical ? QRectF((width() - thickness) / 2, insets.top + pos, thickness, knob)
                              : QRectF(insets.left + pos, (height() - thickness) / 2, knob, thickness);
    p.setPen(Qt::NoPen);
    p.setBrush(knobColor);
    p.drawRoundedRect(r, std::min(cornerRadius, thickness / 2), std::min(cornerRadius, thickness / 2));
}
