/*
 * Shows a raster picture and patches it in place. An empty region passed to updateWithImage
 * replaces the whole picture and drops the backing; another region is painted into the backing,
 * cgLayer_. The backing is built lazily from contentImage_, by a patch or by drawInContext,
 * whichever needs it first. currentImage_ caches the result for currentImage and is cleared by
 * each patch.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewLayer.h"

#include <QGuiApplication>

#include "Platform/VXServices/VXSLogger.h"

namespace {
std::function<bool()>& heldProvider() {
    static std::function<bool()> provider = [] { return QGuiApplication::mouseButtons() != Qt::NoButton; };
    return provider;
}
}  // namespace

// An empty function restores the default, because calling an empty std::function throws. The
// provider is shared by all layers.
void VXPreviewLayer::setMouseButtonsHeldProvider(std::function<bool()> provider) {
    heldProvider() = provider ? std::move(provider) : [] { return QGuiApplication::mouseButtons() != Qt::NoButton; };
}

VXPreviewLayer::VXPreviewLayer() { setMagnificationFilterNearest(true); }

void VXPreviewLayer::setBounds(const ns::Rect& b) {
    // Compared before the base call, after which bounds() would already hold the new value.
    const bool resized = b != bounds();
    ns::Layer::setBounds(b);
    if (resized) setNeedsDisplay();
}

void VXPreviewLayer::updateWithImage(const std::shared_ptr<VXCanvasImage>& image, const ns::Rect& r) {
    if (r == ns::Rect()) {
        cgLayer_ = QImage();
        contentImage_ = image;
        if (heldProvider()()) {
            // A drag is under way: show the picture at once, skip the redraw.
            setContents(image ? image->CGImage() : QImage());
        } else {
            setNeedsDisplay();
            display();
        }
        currentImage_ = image;
        return;
    }
    currentImage_.reset();
    // The backing can still be null here: a whole image shown during a drag leaves it unbuilt.
    if (cgLayer_.isNull() && contentImage_) createCGLayerWithCGImage(contentImage_->CGImage());
    if (cgLayer_.isNull()) {
        VXSLOG("cgLayer should be not NIL");
        return;
    }
    // The region counts from the bottom of the picture; the backing's rows from the top.
    const QRectF target(r.origin.x, cgLayer_.height() - r.origin.y - r.size.height, r.size.width, r.size.height);
    {
        QPainter p(&cgLayer_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Clearing first keeps old pixels from showing through transparent parts of the new image;
        // a null image just erases the region.
        p.fillRect(target, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (image) p.drawImage(target, image->CGImage());
    }
    const ns::Rect b = bounds();
    ns::Rect dirty;
    if (cgLayer_.width() == b.size.width && cgLayer_.height() == b.size.height)
        dirty = r.offsetBy(b.origin.x, b.origin.y);
    else {
        const double sx = b.size.width / cgLayer_.width(), sy = b.size.height / cgLayer_.height();
        dirty = ns::Rect(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy);
    }
    setNeedsDisplayInRect(dirty);
    display();
}

void VXPreviewLayer::createCGLayerWithCGImage(const QImage& image) {
    if (image.isNull()) return;
    QImage layer(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        VXSLOG("can't create CGLayer");
        return;
    }
    layer.fill(Qt::transparent);
    // The temporary painter ends with this statement, before the picture is stored.
    QPainter(&layer).drawImage(QRect(QPoint(0, 0), image.size()), image);
    cgLayer_ = layer;
}

void VXPreviewLayer::drawInContext(QPainter& painter) {
    if (cgLayer_.isNull() && contentImage_) createCGLayerWithCGImage(contentImage_->CGImage());
    if (cgLayer_.isNull()) return;
    const ns::Rect b = bounds();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Flips the y axis within the bounds, so row 0 of the backing lands at y = origin.y + height.
    painter.translate(b.origin.x, b.origin.y + b.size.height);
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, b.size.width, b.size.height), cgLayer_);
    painter.restore();
}

std::shared_ptr<VXCanvasImage> VXPreviewLayer::currentImage() {
    if (!currentImage_ && !cgLayer_.isNull()) currentImage_ = VXCanvasImage::withRaster(cgLayer_.copy());
    return currentImage_;
}
