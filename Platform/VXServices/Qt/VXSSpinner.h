#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// The framework's busy spinner: a ring of ticks turning while it animates, hidden otherwise.
class VXSSpinner : public QWidget {
public:
    explicit VXSSpinner(QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool animating_ = false;
    double phase_ = 0;
    QPointer<QVariantAnimation> animation_;
};
