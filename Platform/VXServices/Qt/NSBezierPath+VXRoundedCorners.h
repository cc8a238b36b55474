#pragma once

#include <QPainterPath>
#include <QRectF>

class QWidget;

// Rounded rectangles with a chosen set of rounded corners. The corner bits name corners in the
// view's own coordinates: bit 0 (minX, minY), bit 1 (maxX, minY), bit 2 (minX, maxY), bit 3
// (maxX, maxY). A flipped view has minY at the top, an unflipped one at the bottom.
namespace VXRoundedCorners {

enum : unsigned { MinXMinY = 1u, MaxXMinY = 2u, MinXMaxY = 4u, MaxXMaxY = 8u, All = 15u };

// The path in drawing coordinates (y down), as a flipped view sees its bounds.
QPainterPath bezierPathWithRect(const QRectF& rect, double cornerRadius, unsigned roundedCorners);
// The same for a view that is not flipped: its corner bits counted from the bottom.
QPainterPath bezierPathWithRectUnflipped(const QRectF& rect, double cornerRadius, unsigned roundedCorners);
// Masks the view to that shape (the view's flippedness as given).
void roundedCorners(QWidget* view, unsigned roundedCorners, double cornerRadius, bool flipped);

}  // namespace VXRoundedCorners
