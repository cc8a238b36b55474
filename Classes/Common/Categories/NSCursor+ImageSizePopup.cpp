/*
 * Draws the width and height label and merges it with a cursor picture into one larger cursor. The
 * composing function returns the cursor as it is for sides without a label; otherwise it asks for
 * the label image, works out a canvas with room for the label on either side, and paints both.
 * Sizes and hot spot are in image pixels, one per point.
 */
#include "Classes/Common/Categories/NSCursor+ImageSizePopup.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace VXImageSizePopup {

namespace {

// Bits of the side mask. Edges can be combined: top and right together are 12, which puts the
// label at the bottom left.
enum : uint64_t { kRotate = 2, kTop = 4, kRight = 8, kBottom = 16, kLeft = 32, kInside = 64 };

QFont labelFont() {
    QFont font = VXSystemFaces::fontWithName("SF UI Text Regular", 11);
    // The label is drawn in points at one pixel per point.
    font.setPixelSize(11);
    // The pixel size replaces the point size set by the font lookup, so the text does not grow
    // with the screen's resolution.
    return font;
}

}  // namespace

QImage popupWithSize(ns::Size size) {
    QImage background = VXBundleImage::imageNamed("cropSizePopup");
    if (background.isNull()) {
        background = QImage(124, 22, QImage::Format_ARGB32_Premultiplied);
        background.fill(QColor(30, 30, 30, 215));
    }
    QImage label(background.size(), QImage::Format_ARGB32_Premultiplied);
    label.fill(Qt::transparent);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString w = QString::fromStdString(VXSLocalization::localizedStringForKey("W:"));
    const QString h = QString::fromStdString(VXSLocalization::localizedStringForKey("H:"));
    // Rounded to whole numbers; infinity or NaN is shown as 0.
    const QString wv = QString::asprintf(" %.0f", std::isfinite(size.width) ? size.width : 0.0);
    const QString hv = QString::asprintf(" %.0f", std::isfinite(size.height) ? size.height : 0.0);
    const double H = label.height(), textHeight = metrics.height();
    // Baseline of the y-up drawing: the text box's bottom edge.
    const double y = std::floor((H - textHeight) / 2) + 3;
    // Distance of the text box from the top row. With a height of 22 and text 13 high, y is
    // floor(4.5) + 3 = 7 and top is 2.
    const double top = H - y - textHeight;
    QPainter p(&label);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawImage(QRectF(0, 0, label.width(), label.height()), background);
    p.setFont(font);
    const QColor keyColour(0x9f, 0x9f, 0x9f), valueColour(0xff, 0xff, 0xff);
    auto draw = [&](double x, const QString& text, const QColor& colour) {
        p.setPen(colour);
        p.drawText(QPointF(x, top + metrics.ascent()), text);
        return x + metrics.horizontalAdvance(text);
    };
    // The inner call returns the x where the key ends, so the value follows it directly.
    draw(draw(16, w, keyColour), wv, valueColour);
    draw(draw(std::floor(label.width() / 2.0 + 8), h, keyColour), hv, valueColour);
    return label;
}

QCursor cursorByAddingSizePopupWithSize(const QCursor& cursor, ns::Size size, uint64_t t) {
    if (t == 0 || t == kRotate || t == kInside) return cursor;
    const QImage label = popupWithSize(size);
    // A cursor without a pixmap gives a null image of size 0, and the canvas is then sized by the
    // label alone.
    const QImage image = cursor.pixmap().toImage();
    const double pw = label.width(), ph = label.height(), cw = image.width(), ch = image.height();
    const double Sx = 2 * pw + cw, Sy = 2 * ph + ch;
    // Placement is worked out y-up (origin bottom-left) and flipped for the image rows.
    double ly = (t & kTop) ? 0 : (t & kBottom) ? std::floor((Sy + ch) / 2) : std::floor((Sy - ph) / 2);
    // For a 124 wide label and a 32 wide cursor Sx is 280: x is 0 for the right edge, 156 for the
    // left (ending exactly at 280) and 78, centred, for neither.
    double lx = (t & kRight) ? 0 : (t & kLeft) ? std::floor((Sx + cw) / 2) : std::floor((Sx - pw) / 2);
    const double cx = std::floor((Sx - cw) / 2), cy = std::floor((Sy - ch) / 2);
    QImage out(int(Sx), int(Sy), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(QPointF(lx, Sy - ly - ph), label);
        if (!image.isNull()) p.drawImage(QPointF(cx, Sy - cy - ch), image);
    }
    // The picture is centred on the canvas, so the hot spot is its middle wherever the given
    // cursor had its own.
    return QCursor(QPixmap::fromImage(out), int(std::floor(Sx / 2)), int(std::floor(Sy / 2)));
}

}  // namespace VXImageSizePopup
