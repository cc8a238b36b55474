#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "Classes/Application/UserStories/VXProgressBarProtocol.h"

#include <QLabel>
#include <QPropertyAnimation>
class QGraphicsOpacityEffect;

// The thin bar of the progress sheets: a rounded track filled from the left, with a flare that
// travels along the filled part while work goes on. Continual bars run single flare passes
// chained one after another until they are stopped.
class VXLineProgressView : public QWidget, public VXProgressBarProtocol {
    Q_OBJECT
public:
    explicit VXLineProgressView(QWidget* parent = nullptr);
    ~VXLineProgressView() override;

    double progress() const override { return progress_; }
    void setProgress(double progress) override;
    void startProgress() override;
    void stopProgress() override;

    QColor color();
    void setColor(const QColor& color);
    QColor backgroundColor();
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    QString hangImageName() const { return hangImageName_; }
    void setHangImageName(const QString& name) { hangImageName_ = name; }
    bool continual() const { return continual_; }
    void setContinual(bool continual) { continual_ = continual; }
    bool animateOpacity() const { return animateOpacity_; }
    void setAnimateOpacity(bool animate) { animateOpacity_ = animate; }
    bool shouldBeStopped() const { return shouldBeStopped_; }
    void setShouldBeStopped(bool stop) { shouldBeStopped_ = stop; }

    // The flare and its track, made on first use.
    QLabel* hangAnimationLayer();
    QWidget* hangBackgroundView();
    QString hangAnimationKey() const { return hangAnimationKey_; }
    QString hangAnimationOpacityKey() const { return hangAnimationOpacityKey_; }
    // The running position animation, if any.
    QPropertyAnimation* hangAnimation() const { return hangAnimation_; }

    void forceHangAnimation();
    void updateHangAnimationLayerAfterDelay(double seconds);
    void startHangAnimation();
    void stopHangAnimation();
    void animateOpacityIfNeeded();
    void animationDidStop(bool finished);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retireHangAnimation();
    void fadeOut();
    void cancelFade();

    double progress_ = 0.0;
    QColor color_;
    QColor backgroundColor_;
    bool continual_ = false;
    bool animateOpacity_ = false;
    bool shouldBeStopped_ = false;
    QString hangImageName_ = QStringLiteral("pregress_flare");
    QLabel* hangAnimationLayer_ = nullptr;
    QWidget* hangBackgroundView_ = nullptr;
    QString hangAnimationKey_;
    QString hangAnimationOpacityKey_;
    QPointer<QPropertyAnimation> hangAnimation_;
    QPointer<QPropertyAnimation> opacityAnimation_;
    QPointer<QPropertyAnimation> fadeAnimation_;
    uint64_t pendingStart_ = 0;
};
