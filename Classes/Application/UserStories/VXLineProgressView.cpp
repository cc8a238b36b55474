/*
 * Paints a rounded bar filled to the current fraction and slides a flare image across a child
 * track widget sized to that filled part. A change of progress resizes the track, takes the flare
 * away and queues its return, so on a plain bar the flare shows only after progress has stood
 * still for two seconds, unless it is forced. A plain bar loops one endless position animation,
 * while a continual bar plays single passes that animationDidStop chains. Stopping a continual bar
 * raises shouldBeStopped_ and starts a fade; the flag is read when the running pass ends or when
 * progress is started again.
 */
#include "Classes/Application/UserStories/VXLineProgressView.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <cmath>

#include "Classes/Common/VXPlatformAdditions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"

namespace {

constexpr double kPassSeconds = 2.0;
constexpr double kCornerRadius = 2.0;

QString timeKey(const char* format) {
    return QString::asprintf(format, ns::Date::now().timeIntervalSinceReferenceDate());
}

QImage flareImage(const QString& name) {
    const std::string path =
        ns::Bundle::mainBundle().pathForResource(name.toStdString(), "png", "Images");
    if (path.empty()) return {};
    return QImage(QString::fromStdString(path));
}

}  // namespace

VXLineProgressView::VXLineProgressView(QWidget* parent) : QWidget(parent) {
    hangBackgroundView();
    hangAnimationKey_.clear();
}

VXLineProgressView::~VXLineProgressView() {
    if (pendingStart_) ns::RunLoop::main().cancelPerform(pendingStart_);
}

// On a continual bar the argument is ignored and progress_ is pinned to 1.0, with no repaint and
// no restart of the flare. Otherwise an unchanged value returns early, which matters because going
// on would hide a flare that is already running and make it wait two more seconds.
void VXLineProgressView::setProgress(double progress) {
    if (continual_) {
        progress_ = 1.0;
        return;
    }
    if (progress == progress_) return;
    progress_ = progress;
    updateHangAnimationLayerAfterDelay(kPassSeconds);
    update();
}

QColor VXLineProgressView::color() {
    if (!color_.isValid()) color_ = QColor::fromString(QStringLiteral("#fdb841"));
    return color_;
}

void VXLineProgressView::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QColor VXLineProgressView::backgroundColor() {
    if (!backgroundColor_.isValid()) backgroundColor_ = Qt::black;
    return backgroundColor_;
}

QLabel* VXLineProgressView::hangAnimationLayer() {
    if (!hangAnimationLayer_) {
        // Kept in its track and hidden while no pass runs.
        hangAnimationLayer_ = new QLabel(hangBackgroundView());
        hangAnimationLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The image name is read only while the label is being made, so setHangImageName has to
        // come before the first call of this method.
        const QImage image = flareImage(hangImageName_);
        if (!image.isNull()) hangAnimationLayer_->setPixmap(QPixmap::fromImage(image));
        hangAnimationLayer_->setGeometry(0, 0, image.width(), image.height());
        hangAnimationLayer_->setVisible(false);
    }
    return hangAnimationLayer_;
}

QWidget* VXLineProgressView::hangBackgroundView() {
    if (!hangBackgroundView_) {
        hangBackgroundView_ = new QWidget(this);
        hangBackgroundView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        hangBackgroundView_->setGeometry(0, 0, 0, 0);
        hangBackgroundView_->setStyleSheet(QStringLiteral("border-radius: 5px;"));
    }
    return hangBackgroundView_;
}

void VXLineProgressView::forceHangAnimation() { updateHangAnimationLayerAfterDelay(0.0); }

// Fits the track to the filled part, then starts the flare at once or after the delay. With a
// width of 200 and progress 0.25 the track becomes 50 wide; NaN counts as 0 because clamp would
// let it through to lround. stopHangAnimation runs before anything is queued, so no more than one
// start is pending.
void VXLineProgressView::updateHangAnimationLayerAfterDelay(double seconds) {
    const double fraction = std::isnan(progress_) ? 0.0 : std::clamp(progress_, 0.0, 1.0);
    hangBackgroundView()->setGeometry(0, 0, int(std::lround(width() * fraction)), height());
    stopHangAnimation();
    if (seconds != 0.0 || !ns::isMainThread()) {
        QPointer<VXLineProgressView> self(this);
        pendingStart_ = ns::RunLoop::main().perform(
            [self] {
                if (!self) return;
                // The handle is spent once the block runs, so it is cleared before the start;
                // otherwise a later stop would cancel an entry that is gone.
                self->pendingStart_ = 0;
                self->startHangAnimation();
            },
            seconds, {ns::DefaultRunLoopMode}, this);
    } else {
        startHangAnimation();
    }
}

void VXLineProgressView::retireHangAnimation() {
    if (!hangAnimation_) return;
    // A removed pass must not chain the next one.
    if (auto* basic = qobject_cast<VXBasicAnimation*>(hangAnimation_.data()))
        basic->delegate()->completionHandler = nullptr;
    hangAnimation_->stop();
    // deleteLater rather than delete, because this can be reached from the animation's own
    // completion handler through animationDidStop and startHangAnimation.
    hangAnimation_->deleteLater();
    hangAnimation_ = nullptr;
}

void VXLineProgressView::stopHangAnimation() {
    retireHangAnimation();
    if (opacityAnimation_) {
        opacityAnimation_->stop();
        opacityAnimation_->deleteLater();
    }
    if (hangAnimationLayer_) hangAnimationLayer_->hide();
    if (pendingStart_) {
        ns::RunLoop::main().cancelPerform(pendingStart_);
        pendingStart_ = 0;
    }
}

void VXLineProgressView::startHangAnimation() {
    retireHangAnimation();
    QLabel* flare = hangAnimationLayer();
    QWidget* track = hangBackgroundView();
    flare->show();

    // The flare's centre runs from fully left of the track to fully right of it.
    const int w = flare->width();
    const int h = flare->height();
    const QRect bounds = track->rect();
    const double y = bounds.y() + bounds.height() / 2.0;
    // pos is the label's top-left corner, so a start at -w puts the flare just outside the left
    // edge. A 40 by 10 flare on a 100 by 20 track runs from (-40, 5) to (100, 5).
    const QPoint from(-w, int(std::lround(y - h / 2.0)));
    const QPoint to(bounds.x() + bounds.width(), from.y());

    QPropertyAnimation* animation = nullptr;
    // A continual bar needs to know when a pass ends, to decide in animationDidStop whether
    // another follows, so its animation has one loop and a handler. A plain bar has nothing to
    // decide and loops until it is stopped.
    if (continual_) {
        QPointer<VXLineProgressView> self(this);
        animation = VXBasicAnimation::animationWithKeyPath(
            flare, "pos",
            [self](bool finished) {
                if (self) self->animationDidStop(finished);
            },
            nullptr);
        animation->setLoopCount(1);
    } else {
        animation = new QPropertyAnimation(flare, "pos");
        animation->setLoopCount(-1);
    }
    animation->setParent(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(kPassSeconds * 1000));
    hangAnimationKey_ = timeKey("%f");
    hangAnimation_ = animation;
    animation->start();
    animateOpacityIfNeeded();
}

void VXLineProgressView::animateOpacityIfNeeded() {
    if (!animateOpacity_) return;
    QLabel* flare = hangAnimationLayer();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(flare->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(flare);
        flare->setGraphicsEffect(effect);
    }
    auto* animation = new QPropertyAnimation(effect, "opacity", this);
    // One second up and one back down, for ever.
    animation->setStartValue(0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setEndValue(0.0);
    animation->setDuration(2000);
    animation->setLoopCount(-1);
    hangAnimationOpacityKey_ = timeKey("opacity_%f");
    opacityAnimation_ = animation;
    animation->start();
}

// An interrupted pass is ignored, so only one that ran to its end can chain the next. A set
// shouldBeStopped_ is used up here: the chain ends, and the next startProgress finds it clear and
// forces a new pass.
void VXLineProgressView::animationDidStop(bool finished) {
    if (!finished) return;
    cancelFade();
    setVisible(true);
    if (shouldBeStopped_) {
        shouldBeStopped_ = false;
        return;
    }
    startHangAnimation();
}

// A plain bar is only shown, as its flare comes from setProgress. On a continual bar that is on
// its way out, clearing the flag and dropping the fade is enough, because the pass still running
// will chain on by itself.
void VXLineProgressView::startProgress() {
    if (!continual_) {
        setVisible(true);
    } else if (shouldBeStopped_) {
        shouldBeStopped_ = false;
        cancelFade();
        setVisible(true);
    } else {
        forceHangAnimation();
    }
}

void VXLineProgressView::stopProgress() {
    if (!continual_) {
        stopHangAnimation();
        setVisible(false);
        return;
    }
    shouldBeStopped_ = true;
    fadeOut();
}

void VXLineProgressView::fadeOut() {
    cancelFade();
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(int(kPassSeconds * 1000));
    QPointer<VXLineProgressView> self(this);
    connect(fade, &QPropertyAnimation::finished, this, [self] {
        if (!self) return;
        self->setVisible(false);
        self->setGraphicsEffect(nullptr);
    });
    fadeAnimation_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void VXLineProgressView::cancelFade() {
    if (fadeAnimation_) {
        // The finished handler hides the widget, so it is disconnected before the stop; a
        // cancelled fade must not hide the bar. Removing the effect below brings back full
        // opacity.
        fadeAnimation_->disconnect(this);
        fadeAnimation_->stop();
    }
    if (graphicsEffect()) setGraphicsEffect(nullptr);
}

void VXLineProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bounds = rect();
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(bounds, kCornerRadius, kCornerRadius);
    // The fraction is limited only for drawing; progress_ keeps the raw value, so 1.5 paints a
    // full bar while progress() still returns 1.5.
    const double fraction = std::isnan(progress_) ? 0.0 : std::clamp(progress_, 0.0, 1.0);
    if (fraction <= 0.0) return;
    painter.setBrush(color());
    painter.drawRoundedRect(QRectF(bounds.x(), bounds.y(), bounds.width() * fraction, bounds.height()),
                            kCornerRadius, kCornerRadius);
}

void VXLineProgressView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size() == event->oldSize()) return;
    QWidget* track = hangBackgroundView();
    const QSize size = track->size();
    track->move(int(std::lround((width() - size.width()) / 2.0)), int(std::lround((height() - size.height()) / 2.0)));
}
