/*
 * Moves a card's scale and colour towards its hover state and paints the panel from them. setHover
 * starts an animation whose ticks write scale_ and color_ and ask for a repaint, while paintEvent
 * only reads the two. Just the painted panel grows; the child widgets keep their geometry.
 */
#include "Classes/Application/UserStories/UserLevelView/VXUserLevelCardView.h"

#include <QPainter>
#include <QPainterPath>

#include "Classes/Application/UserStories/UserLevelView/VXCATextLabel.h"

VXUserLevelCardView::VXUserLevelCardView(QWidget* parent) : QWidget(parent) {}

void VXUserLevelCardView::setHover(bool hover) {
    hover_ = hover;
    // Two running animations would both write scale_ and color_. The stopped one deletes itself
    // through DeleteWhenStopped, and the QPointer then reads null, so a finished run is not
    // touched here.
    if (animation_) animation_->stop();
    // The start values are copied because the ticks overwrite the fields. The targets depend on
    // hover_, which must be set before this. Leaving at scale 1.015 gives 1.0075 at t = 0.5.
    const double fromScale = scale_, toScale = targetScale();
    const QColor fromColor = color_, toColor = targetColor();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
        const double t = v.toDouble();
        scale_ = fromScale + (toScale - fromScale) * t;
        color_ = QColor::fromRgbF(fromColor.redF() + (toColor.redF() - fromColor.redF()) * t,
                                  fromColor.greenF() + (toColor.greenF() - fromColor.greenF()) * t,
                                  fromColor.blueF() + (toColor.blueF() - fromColor.blueF()) * t);
        update();
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // The button inside follows at once, as its own animation would end in the same 0.1 s.
    for (auto* button : findChildren<VXCATextLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->objectName() == QLatin1String("button"))
            button->setBackgroundColor(hover ? kButtonHoverColor : kButtonColor);
}

void VXUserLevelCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Grown around the centre; the card leaves itself room for it.
    const double inset = r.width() * (1.03 - 1.0) / 2.0;
    // At a width of 220 the inset is 3.3 and the resting panel 213.4 wide; at scale 1.03 it
    // becomes about 219.8.
    const QRectF base = r.adjusted(inset, inset, -inset, -inset);
    const QPointF c = base.center();
    const QRectF grown(c.x() - base.width() * scale_ / 2, c.y() - base.height() * scale_ / 2, base.width() * scale_,
                       base.height() * scale_);
    QPainterPath path;
    path.addRoundedRect(grown, 8, 8);
    painter.fillPath(path, color_);
}
