#pragma once

#include <vexa/core/Geometry.h>

namespace vexa {

// The framework's rectangles have their origin at the bottom left of the canvas, the library's at
// the top left. Only the height of the reference size matters.
inline RectF rectRoiFromCGRect(const _Rect<double>& r, const _Size<double>& size) {
    return {float(r.x), float(size.height - r.y - r.height), float(r.width), float(r.height)};
}

inline _Rect<double> cgRectFromRectROI(const RectF& r, const SizeF& size) {
    return {double(r.x), double(size.height - r.y - r.height), double(r.width), double(r.height)};
}

}  // namespace vexa
