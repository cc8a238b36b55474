#pragma once

#include <QCursor>

// Cursors of the canvas tools.
namespace VXBrushCursor {
// From the bundle image "poly_lasso_cursor", hot spot (15, 15); the cross when it is missing.
QCursor polygonalCursor();
}  // namespace VXBrushCursor
