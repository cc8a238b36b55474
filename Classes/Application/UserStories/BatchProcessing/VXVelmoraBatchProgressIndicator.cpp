/*
 * Paints a pill-shaped bar in two layers: the whole track in progressColor_, then the filled part,
 * whose width is the bounds' width times fraction(), in fillColor().
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProgressIndicator.h"

#include <QPainter>
#include <QPainterPath>

VXVelmoraBatchProgressIndicator::VXVelmoraBatchProgressIndicator(QWidget* parent) : VXBatchProgressIndicator(parent) {
    setObjectName("progressIndicator");
    setFillColor(QColor("#FDB841"));
}

void VXVelmoraBatchProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double radius = bounds.height() / 2;
    p.save();
    QPainterPath track;
    track.addRoundedRect(bounds, radius, radius);
    // The clip rounds the track and keeps a still narrow fill from poking out past the track's
    // rounded left end.
    p.setClipPath(track);
    p.fillRect(bounds, progressColor_);
    QPainterPath done;
    done.addRoundedRect(QRectF(bounds.x(), bounds.y(), bounds.width() * fraction(), bounds.height()), radius, radius);
    p.fillPath(done, fillColor());
    p.restore();
}
