/*
 * Paints a panel in layers from back to front: the plain colour, or the tiled pattern when no
 * valid colour is set, then the selection frame, then the placed image with its gradient. Most
 * setters here store a value and request a repaint, and paintEvent reads the stored state afresh.
 * imageRect is the single source of the image's placement, which the gradient shares. A left press
 * with the Meta modifier is turned into a context menu event rather than handled as a press.
 */
#include "Classes/Common/Views/VXBackgroundView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Classes/Common/Views/VXBundleImage.h"

VXBackgroundView::VXBackgroundView(QWidget* parent) : QWidget(parent) {}

void VXBackgroundView::setBackgroundColor(const QColor& c) {
    backgroundColor_ = c;
    update();
}

void VXBackgroundView::setPatternImageName(const QString& name) {
    if (name == patternImageName_) return;
    patternImageName_ = name;
    update();
}

void VXBackgroundView::setBackgroundImage(const QImage& image) {
    if (image == backgroundImage_) return;
    backgroundImage_ = image;
    update();
}

// The signal goes out after the new mode is stored, so a slot reading contentMode() sees it. The
// mode affects imageRect alone, so without an image there is nothing to repaint.
void VXBackgroundView::setContentMode(int mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    emit contentModeChanged(mode);
    if (!backgroundImage_.isNull()) update();
}

// Fit takes the smaller of the two ratios and Fill the larger; Stretch keeps the bounds as they
// are. For a 100x100 image in a 200x100 view the ratios are 2 and 1: Fit draws 100x100 at (50, 0),
// Fill draws 200x200 at (0, -50), so the excess is cut off evenly above and below.
QRectF VXBackgroundView::imageRect() const {
    if (backgroundImage_.isNull()) return {};
    const QSizeF bounds(size());
    const QSizeF image(backgroundImage_.size());
    QSizeF drawn = bounds;
    if (contentMode_ == Fit || contentMode_ == Fill) {
        double wr = bounds.width() / image.width();
        const double hr = bounds.height() / image.height();
        if (std::isnan(wr)) wr = hr;
        const double scale = contentMode_ == Fit ? std::min(wr, hr) : std::max(wr, hr);
        drawn = QSizeF(image.width() * scale, image.height() * scale);
    }
    // Rounding the origin keeps the image on whole logical coordinates; the drawn size is not
    // rounded.
    const double x = std::round((bounds.width() - drawn.width()) / 2);
    const double y = std::round((bounds.height() - drawn.height()) / 2);
    return QRectF(QPointF(x, y), drawn);
}

void VXBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect();
    if (!backgroundColor_.isValid() && !patternImageName_.isEmpty()) {
        p.save();
        const QImage pattern = VXBundleImage::imageNamed(patternImageName_);
        if (!pattern.isNull()) {
            const QBrush brush(pattern);
            // Both branches tile from the view's origin. This one first renders the tiles into an
            // image of the full view size and draws it as one picture; the other fills just the
            // dirty area straight from the brush.
            if (drawPatternToImage_) {
                QImage tiled(size(), QImage::Format_ARGB32_Premultiplied);
                tiled.fill(Qt::transparent);
                QPainter(&tiled).fillRect(tiled.rect(), brush);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.drawImage(rect(), tiled);
            } else {
                p.fillRect(dirty, brush);
            }
        }
        p.restore();
    }
    if (backgroundColor_.isValid()) p.fillRect(dirty, backgroundColor_);
    if (drawsSelectionFrame_) {
        p.save();
        p.setPen(QPen(QColor(201, 174, 110), 1));
        // A one-unit pen is centred on its path, so the half-unit inset puts the line wholly
        // inside the view: at width 100 the path runs from 0.5 to 99.5. The image is drawn later
        // and covers the frame where they overlap.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.restore();
    }
    // The name is looked up at paint time and only while no image is held. The loaded image is
    // then kept, so later paints and imageRect use it without another lookup.
    if (backgroundImage_.isNull() && !backgroundImageName_.isEmpty())
        backgroundImage_ = VXBundleImage::imageNamed(backgroundImageName_);
    if (backgroundImage_.isNull()) return;
    const QRectF target = imageRect();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, backgroundImage_);
    if (applyGradient_) {
        // At 90 degrees: from the bottom edge up.
        QLinearGradient g(target.bottomLeft(), target.topLeft());
        // The alpha is 0.65 * 255 = 165.75, rounded to 166 at the image's bottom and falling to 0
        // at its top. The ramp spans the target, not the view: in the Fill example above the
        // view's bottom edge lies a quarter of the way up, where the alpha is about 124.
        g.setColorAt(0, QColor(0, 0, 0, int(std::lround(0.65 * 255))));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(target, g);
    }
}

void VXBackgroundView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void VXBackgroundView::mousePressEvent(QMouseEvent* event) {
    // The design's Control key is Qt's Meta (Qt's Control is the Command key).
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier)) {
        // sendEvent delivers synchronously and does not take ownership, so the event can live on
        // the stack. The return keeps the base class from also seeing the press.
        QContextMenuEvent context(QContextMenuEvent::Mouse, event->position().toPoint(),
                                  event->globalPosition().toPoint(), event->modifiers());
        QCoreApplication::sendEvent(this, &context);
        return;
    }
    QWidget::mousePressEvent(event);
}
