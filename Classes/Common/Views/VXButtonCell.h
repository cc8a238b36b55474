#pragma once

#include <QRectF>

// Places a one-line title at a fixed height in the cell: 16 points tall, its top at half of
// the spare height less 4; left and width from the plain title rectangle below.
class VXButtonCell {
public:
    virtual ~VXButtonCell() = default;
    // The plain title rectangle: the bounds less a small inset at the sides.
    virtual QRectF platformTitleRectForBounds(const QRectF& bounds) const { return bounds.adjusted(2, 0, -2, 0); }
    QRectF titleRectForBounds(const QRectF& bounds) const {
        QRectF r = platformTitleRectForBounds(bounds);
        r.setTop((bounds.height() - 16) / 2 - 4);
        r.setHeight(16);
        return r;
    }
};
