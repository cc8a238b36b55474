/*
 * Draws brush cursors in code and makes the other cursors from bundled images, some of them turned
 * by an angle. brushCursorImage paints the rings and the sign in the middle, and
 * brushCursorWithDiameter wraps the result with a hot spot at its centre. The turned cursors go
 * through cursorWithImageName, the fixed rotation cursors through rotationCursorWithImageName.
 * When an image is missing or cannot be made, a standard arrow or cross cursor takes its place.
 */
#include "Classes/Common/Categories/NSCursor+BrushCursor.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <numbers>

#include "Classes/Common/Views/VXBundleImage.h"

namespace VXBrushCursor {

namespace {

constexpr int kAdjustCanvas = 400;

// The drawing is specified y-up (origin bottom-left); QImage rows run down.
QRectF upRect(double x, double y, double w, double h, double imageHeight) {
    // In an image 30 high, a bar 7 high standing at y 12 starts at row 11 (30 - 12 - 7).
    return QRectF(x, imageHeight - y - h, w, h);
}

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QImage blank(int w, int h) {
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

QImage brushCursorImage(double D, double S, uint64_t T) {
    if (!std::isfinite(D) || D < 1) D = 1;
    if (!std::isfinite(S)) S = 0;
    // Rounded up so that a fractional diameter fits: 20.5 gives an image 21 pixels wide.
    const int side = int(std::ceil(D));
    QImage image = blank(side, side);
    if (image.isNull()) return image;  // too large to draw
    const double H = side;
    {
        // The enclosing block ends this painter before the image is returned or drawn onto the
        // canvas.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 1, because the 1.5 wide pen reaches 0.75 beyond the outline and would be cut at
        // the image's edge.
        const QRectF outer = upRect(1, 1, D - 2, D - 2, H);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(rgba(1, 1, 1, 0.7), 1.5));
        p.drawEllipse(outer);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(1, 1, 1, 0.15));
        p.drawEllipse(outer);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(rgba(0, 0, 0, 0.7), 1.5));
        // The dark ring lies one pixel inside the white one, so one of the two stands out on light
        // and on dark pictures alike.
        p.drawEllipse(upRect(2, 2, D - 4, D - 4, H));
        if (D > 20) {
            const double c = std::floor(float(D) / 2.0f);
            const QColor white = rgba(1, 1, 1, 0.7), black = rgba(0, 0, 0, 0.7);
            // Without antialiasing the bars of the sign keep sharp pixel edges.
            p.setRenderHint(QPainter::Antialiasing, false);
            if (T == VXBrushCursorTypePaint) {
                // A white plus of 7 pixels with a black one of 5 inside it, which leaves a white
                // rim one pixel wide.
                p.fillRect(upRect(c - 1, c - 3, 3, 7, H), white);
                p.fillRect(upRect(c - 3, c - 1, 7, 3, H), white);
                p.fillRect(upRect(c, c - 2, 1, 5, H), black);
                p.fillRect(upRect(c - 2, c, 5, 1, H), black);
            } else if (T == VXBrushCursorTypeErase) {
                p.fillRect(upRect(c - 3, c - 1, 7, 3, H), white);
                p.fillRect(upRect(c - 2, c, 5, 1, H), black);
            } else if (T == VXBrushCursorTypeAdjust) {
                const QImage arrows = VXBundleImage::imageNamed("leftright_cursor");
                if (!arrows.isNull()) {
                    const double x = std::floor((D - arrows.width()) / 2), y = std::floor((D - arrows.height()) / 2);
                    p.drawImage(upRect(x, y, arrows.width(), arrows.height(), H).topLeft(), arrows);
                }
            }
            p.setRenderHint(QPainter::Antialiasing);
        }
        // The inner ring shows the softness: 0 keeps it at the full diameter, 100 halves it. With
        // D 100 and S 50, A is 75, B is 73 and E is 13.5, so the ring runs from 13.5 to 86.5
        // around the centre at 50.
        const double A = (1 - 0.005 * S) * D, B = A - 2;
        if (B > 0) {
            const double E = (D - A) / 2 + 1;
            p.setPen(QPen(rgba(0.9739, 0.3586, 0.0382, 0.5), 1.0));
            p.drawEllipse(upRect(E, E, B, B, H));
        }
    }
    if (T != VXBrushCursorTypeAdjust) return image;
    // A brush wider than the canvas is cut off at its edges.
    QImage canvas = blank(kAdjustCanvas, kAdjustCanvas);
    QPainter p(&canvas);
    // A brush 100 wide lands at 150; one 500 wide lands at -50 and loses 50 pixels on each side.
    const float o = std::round((float(kAdjustCanvas) - float(side)) / 2.0f);
    p.drawImage(QPointF(o, o), image);
    return canvas;
}

QCursor brushCursorWithDiameter(double diameter, double softness, uint64_t cursorType) {
    const QImage image = brushCursorImage(diameter, softness, cursorType);
    if (image.isNull()) return QCursor(Qt::CrossCursor);
    // Repeats the limits of brushCursorImage, so the hot spot belongs to the diameter actually
    // drawn: 25 gives 13. With the arrows it is always 200, the middle of the canvas.
    const double D = cursorType == VXBrushCursorTypeAdjust ? kAdjustCanvas
                                                           : (std::isfinite(diameter) && diameter >= 1 ? diameter : 1);
    const int hot = int(std::round(float(D) / 2.0f));
    return QCursor(QPixmap::fromImage(image), hot, hot);
}

QCursor brushCursorWithDiameter(double diameter, double softness, bool erase, bool showsAdjustArrows) {
    // The arrows win over erasing when both are asked for.
    const uint64_t type = showsAdjustArrows ? VXBrushCursorTypeAdjust : erase ? VXBrushCursorTypeErase : VXBrushCursorTypePaint;
    return brushCursorWithDiameter(diameter, softness, type);
}

QCursor cursorWithImageName(const QString& name, double radians) {
    const QImage source = VXBundleImage::imageNamed(name);
    if (source.isNull()) return QCursor(Qt::ArrowCursor);
    const double w = source.width(), h = source.height();
    // The canvas keeps the source's size, so corners that turn beyond it are cut off.
    QImage image = blank(source.width(), source.height());
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.translate(w / 2, h / 2);
        // Counter-clockwise on screen: Qt's rows run down, so the turn is negated.
        p.rotate(-radians * 180.0 / std::numbers::pi);
        p.drawImage(QRectF(-w / 2, -h / 2, w, h), source);
    }
    return QCursor(QPixmap::fromImage(image), int(w / 2), int(h / 2));
}

QCursor leftRightCursor(double angle) { return cursorWithImageName("leftright_cursor", angle); }
QCursor rotationCursor(double angle) { return cursorWithImageName("gr_rotate_icon", angle); }
// The quarter turn taken off means that the image appears unturned at an angle of pi/2; the
// rescaling cursor below, with its quarter turn added, does so at -pi/2.
QCursor resizingCursor(double angle) { return cursorWithImageName("cursor-resize-n", angle - std::numbers::pi / 2); }
QCursor rescalingCursor(double angle) { return cursorWithImageName("cursor-rescale", angle + std::numbers::pi / 2); }

QCursor rotationCursorWithImageName(const QString& name) {
    const QImage image = VXBundleImage::imageNamed(name);
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() / 2);
}

QCursor rotationTopCursor() { return rotationCursorWithImageName("cursor-rotate-top"); }
QCursor rotationRightTopCursor() { return rotationCursorWithImageName("cursor-rotate-top-right"); }
QCursor rotationLeftTopCursor() { return rotationCursorWithImageName("cursor-rotate-top-left"); }
QCursor rotationLeftCursor() { return rotationCursorWithImageName("cursor-rotate-left"); }
QCursor rotationLeftBottomCursor() { return rotationCursorWithImageName("cursor-rotate-bottom-left"); }
QCursor rotationBottomCursor() { return rotationCursorWithImageName("cursor-rotate-bottom"); }
QCursor rotationRightBottomCursor() { return rotationCursorWithImageName("cursor-rotate-bottom-right"); }
QCursor rotationRightCursor() { return rotationCursorWithImageName("cursor-rotate-right"); }

QCursor polygonalCursor() {
    const QImage image = VXBundleImage::imageNamed("poly_lasso_cursor");
    if (image.isNull()) return QCursor(Qt::CrossCursor);
    // The hot spot is a fixed point of this image, not its computed centre, so it has to be
    // checked whenever the image changes.
    return QCursor(QPixmap::fromImage(image), 15, 15);
}

}  // namespace VXBrushCursor
