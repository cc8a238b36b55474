/*
 * Paints a ring of twelve ticks and moves the brightest one a step every twelfth of a second while
 * started. The animation is made on the first start and then kept; its value sets phase_, from
 * which paintEvent works out how faded each tick is.
 */
#include "Platform/VXServices/Qt/VXSSpinner.h"

#include <QPainter>
#include <cmath>

VXSSpinner::VXSSpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void VXSSpinner::startAnimation() {
    animating_ = true;
    show();
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        animation_->setStartValue(0.0);
        animation_->setEndValue(12.0);
        animation_->setDuration(1000);
        animation_->setLoopCount(-1);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            phase_ = std::floor(v.toDouble());
            update();
        });
    }
    animation_->start();
}

void VXSSpinner::stopAnimation() {
    animating_ = false;
    if (animation_) animation_->stop();
    hide();
}

void VXSSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = std::min(width(), height()) / 2.0;
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        // Steps behind the lead tick: in phase 3, tick 3 has age 0 and alpha 255, while tick 4 has
        // age 11 and alpha 57.
        const int age = (int(phase_) - i + 12) % 12;
        p.setPen(QPen(QColor(255, 255, 255, 255 - age * 18), std::max(1.5, r / 6), Qt::SolidLine, Qt::RoundCap));
        const double a = i * M_PI / 6;
        p.drawLine(QPointF(std::sin(a) * r * 0.45, -std::cos(a) * r * 0.45), QPointF(std::sin(a) * r * 0.9, -std::cos(a) * r * 0.9));
    }
}
