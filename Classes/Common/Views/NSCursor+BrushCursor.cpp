/*
 * Loads the bundle picture anew on each call and makes a cursor of it, with a stock shape as
 * fallback.
 */
#include "Classes/Common/Views/NSCursor+BrushCursor.h"

#include <QPixmap>

#include "Classes/Common/Views/VXBundleImage.h"

namespace VXBrushCursor {

QCursor polygonalCursor() {
    const QImage image = VXBundleImage::imageNamed("poly_lasso_cursor");
    if (image.isNull()) return QCursor(Qt::CrossCursor);
    return QCursor(QPixmap::fromImage(image), 15, 15);
}

}  // namespace VXBrushCursor
