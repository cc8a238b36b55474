/*
 * Helpers over Qt's widgets, animations, paths and images, called one by one in no set order. Work
 * that ends later reports through callbacks: a sheet through its finished signal, a property
 * animation through a delegate watching its state, a timed slide through a repeating timer. The
 * only state shared between calls is the transparency answer.
 */
#include "Classes/Common/VXPlatformAdditions.h"

#include <QDialog>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

namespace VXWindowAdditions {

void beginSheet(QWidget* window, QDialog* sheet, bool, std::function<void(int)> completionHandler) {
    if (!sheet) return;
    // Setting a parent without flags would clear the window flags and embed the dialog in the
    // window; passing them on with Qt::Sheet keeps it a window of its own.
    if (window && sheet->parentWidget() != window) sheet->setParent(window, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Connected before opening, because open() returns at once and the result arrives only through
    // this signal.
    if (completionHandler)
        QObject::connect(sheet, &QDialog::finished, sheet, [handler = std::move(completionHandler)](int r) { handler(r); });
    sheet->open();
}

}  // namespace VXWindowAdditions

// The animation is also the parent, so the delegate is deleted with it and the captured pointer
// doesn't outlive it.
VXAnimationDelegate::VXAnimationDelegate(QAbstractAnimation* animation) : QObject(animation) {
    connect(animation, &QAbstractAnimation::stateChanged, this,
            [this, animation](QAbstractAnimation::State now, QAbstractAnimation::State before) {
                // Resuming from a pause also enters Running, so only a change from Stopped counts
                // as a start.
                if (now == QAbstractAnimation::Running && before == QAbstractAnimation::Stopped && startHandler)
                    startHandler();
                // A forward run of 200 ms stopped at 120 reports false; a backward run is finished
                // at 0.
                if (now == QAbstractAnimation::Stopped && completionHandler) {
                    // Stopped at its end is finished; stopped anywhere else was cut short.
                    const bool atEnd = animation->direction() == QAbstractAnimation::Forward
                                           ? animation->currentTime() >= animation->totalDuration()
                                           : animation->currentTime() <= 0;
                    completionHandler(atEnd);
                }
            });
}

VXBasicAnimation::VXBasicAnimation(QObject* target, const QByteArray& keyPath)
    : QPropertyAnimation(target, keyPath), delegate_(new VXAnimationDelegate(this)) {}

// The animation comes back unstarted and without a parent, so the caller must start it and see to
// its deletion.
VXBasicAnimation* VXBasicAnimation::animationWithKeyPath(QObject* target, const QByteArray& keyPath,
                                                         std::function<void(bool)> completionHandler,
                                                         std::function<void()> startHandler) {
    auto* a = new VXBasicAnimation(target, keyPath);
    a->delegate_->completionHandler = std::move(completionHandler);
    a->delegate_->startHandler = std::move(startHandler);
    return a;
}

namespace VXBezierPathAdditions {

std::optional<QPainterPath> quartzPath(const QPainterPath& path) {
    if (path.elementCount() == 0) return std::nullopt;
    return path;
}

void removeLastPoint(QPainterPath& path) {
    const int n = path.elementCount();
    if (n < 2) {
        path = QPainterPath();
        return;
    }
    const QPainterPath::Element before = path.elementAt(n - 2);
    // The element count stays: (0,0), (10,0), (10,5) becomes (0,0), (10,0), (10,0), and a second
    // call changes nothing more.
    path.setElementPositionAt(n - 1, before.x, before.y);
}

}  // namespace VXBezierPathAdditions

namespace VXViewAdditions {

QImage imageRepresentation(QWidget* view) {
    if (!view) return {};
    const bool hidden = view->isHidden();
    const bool offscreen = view->testAttribute(Qt::WA_DontShowOnScreen);
    // The attribute must be set before show() and restored after hide(), or the view could flash
    // on screen.
    if (hidden) {
        view->setAttribute(Qt::WA_DontShowOnScreen, true);
        view->show();
    }
    QImage image = view->grab().toImage();
    if (hidden) {
        view->hide();
        view->setAttribute(Qt::WA_DontShowOnScreen, offscreen);
    }
    return image;
}

}  // namespace VXViewAdditions

namespace VXImageAdditions {

QImage imageWithCornerRadius(const QImage& image, double radius) {
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the corners outside the clip are never painted.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRoundedRect(QRectF(0, 0, image.width(), image.height()), radius, radius);
    p.setClipPath(clip);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(1.0);
    p.drawImage(QPointF(0, 0), image);
    return out;
}

}  // namespace VXImageAdditions

namespace VXScrollViewAdditions {

void scrollToBottom(QScrollArea* scrollView) {
    if (!scrollView) return;
    const QWidget* document = scrollView->widget();
    // A document 1000 high in a viewport of 300 scrolls to 700; one 200 high gives -100, raised to
    // 0.
    const int y = document ? std::max(0, document->height() - scrollView->viewport()->height()) : 0;
    scrollView->verticalScrollBar()->setValue(std::min(y, scrollView->verticalScrollBar()->maximum()));
}

}  // namespace VXScrollViewAdditions

namespace VXWorkspaceAdditions {

namespace {
// Shared by the whole process; setting it to nullopt makes the answer true again.
std::optional<bool> gReduceTransparencyAnswer;
}

bool reduceTransparency() { return gReduceTransparencyAnswer.value_or(true); }

void setReduceTransparencyAnswer(std::optional<bool> answer) { gReduceTransparencyAnswer = answer; }

}  // namespace VXWorkspaceAdditions

namespace VXAnimationAdditions {

std::shared_ptr<ns::Timer> animate(double duration, std::function<void(double)> step, std::function<void()> done) {
    // Here both callbacks run before the return and the result is null, so callers must check the
    // timer before invalidating it.
    if (duration <= 0) {
        if (step) step(1.0);
        if (done) done();
        return nullptr;
    }
    const double start = ns::now();
    return ns::Timer::scheduledTimer(1.0 / 60, true, [start, duration, step, done](ns::Timer& timer) {
        // The share comes from the clock, not from counted ticks, so late ticks don't stretch the
        // slide: with a duration of 0.5, a tick at 0.2 gives 0.4 and one at 0.52 is capped at 1.
        const double t = std::min(1.0, (ns::now() - start) / duration);
        if (step) step(t);
        if (t < 1.0) return;
        // The timer repeats, so it is stopped before done runs, which keeps done from being called
        // twice.
        timer.invalidate();
        if (done) done();
    });
}

}  // namespace VXAnimationAdditions
