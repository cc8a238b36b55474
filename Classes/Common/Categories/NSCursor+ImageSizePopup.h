#pragma once

#include <QCursor>
#include <QImage>
#include <cstdint>

#include "Platform/Foundation/Geometry.h"

// The crop-size label that rides with the cursor while a crop side is dragged.
namespace VXImageSizePopup {
// "W: <width>  H: <height>" on the bundle image "cropSizePopup" (a plain dark plate when it is
// missing).
QImage popupWithSize(ns::Size size);
// The cursor with the label on the side opposite the dragged edge (side bits of the crop
// sides); sides 0, 2 and 64 (none, turning, inside) return the cursor itself.
QCursor cursorByAddingSizePopupWithSize(const QCursor& cursor, ns::Size size, uint64_t side);
}  // namespace VXImageSizePopup
