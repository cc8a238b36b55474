/*
 * Converts the current value to a share of its range and fills that share of the width.
 */
#include "Platform/VXServices/Qt/VXBatchProgressIndicator.h"

#include <QPainter>
#include <algorithm>

double VXBatchProgressIndicator::fraction() const {
    // The negated test also catches NaN bounds, and it keeps a zero range out of the division.
    if (!(maxValue_ > minValue_)) return 0;
    return std::clamp((currentValue_ - minValue_) / (maxValue_ - minValue_), 0.0, 1.0);
}

void VXBatchProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width() * fraction(), height()), fillColor_);
}
