/*
 * Builds a rectangle path clockwise from the top left, rounding the corners whose bits are set,
 * and can cut a widget to that shape. The unflipped variant only swaps the corner bits and reuses
 * the same path code.
 */
#include "Platform/VXServices/Qt/NSBezierPath+VXRoundedCorners.h"

#include <QBitmap>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace VXRoundedCorners {

QPainterPath bezierPathWithRect(const QRectF& r, double radius, unsigned mask) {
    QPainterPath path;
    // At most half the shorter side, so two arcs on one side cannot overlap: 100x40 with radius 30
    // gets 20.
    const double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    const auto rr = [&](unsigned bit) { return (mask & bit) ? rad : 0.0; };
    const double tl = rr(MinXMinY), tr = rr(MaxXMinY), bl = rr(MinXMaxY), br = rr(MaxXMaxY);
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt measures angles counter-clockwise from three o'clock, so a sweep of -90 runs clockwise,
    // and each arc starts where the line before it ended.
    if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath bezierPathWithRectUnflipped(const QRectF& rect, double radius, unsigned mask) {
    // Swaps the minY pair of bits with the maxY pair: 1 (minX, minY) becomes 4 (minX, maxY), while
    // 5, both left corners, stays 5.
    const unsigned flipped = ((mask >> 2) & 3u) | ((mask & 3u) << 2);
    return bezierPathWithRect(rect, radius, flipped);
}

void roundedCorners(QWidget* view, unsigned mask, double radius, bool flipped) {
    if (!view || view->size().isEmpty()) return;
    const QRectF r(view->rect());
    const QPainterPath path = flipped ? bezierPathWithRect(r, radius, mask) : bezierPathWithRectUnflipped(r, radius, mask);
    QBitmap bits(view->size());
    bits.fill(Qt::color0);
    QPainter p(&bits);
    p.fillPath(path, Qt::color1);
    p.end();
    // The mask keeps the size it was made at, so this has to be called again after the view is
    // resized.
    view->setMask(bits);
}

}  // namespace VXRoundedCorners
