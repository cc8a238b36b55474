#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <functional>
#include <memory>
#include <optional>

namespace ns {
class Timer;
}
class QDialog;
class QScrollArea;
class QWidget;

// Small additions to the window system's classes that the rest of the application calls. Each
// stands alone and keeps no state beyond what it says.

namespace VXWindowAdditions {
// Shows the sheet over the window, modal to it, and hands its end to the completion (with the
// dialog's result). Sheets here have no animation, so both forms show at once.
void beginSheet(QWidget* window, QDialog* sheet, bool animated, std::function<void(int)> completionHandler);
}  // namespace VXWindowAdditions

// Calls its handlers when the animation starts and when it stops (finished or not).
class VXAnimationDelegate : public QObject {
    Q_OBJECT
public:
    explicit VXAnimationDelegate(QAbstractAnimation* animation);
    std::function<void(bool finished)> completionHandler;
    std::function<void()> startHandler;
};

// A property animation with a delegate it keeps alive.
class VXBasicAnimation : public QPropertyAnimation {
    Q_OBJECT
public:
    static VXBasicAnimation* animationWithKeyPath(QObject* target, const QByteArray& keyPath,
                                                  std::function<void(bool)> completionHandler,
                                                  std::function<void()> startHandler);
    VXAnimationDelegate* delegate() const { return delegate_; }

private:
    VXBasicAnimation(QObject* target, const QByteArray& keyPath);
    VXAnimationDelegate* delegate_;
};

namespace VXBezierPathAdditions {
// A copy of the path for drawing, or nothing for a path without elements.
std::optional<QPainterPath> quartzPath(const QPainterPath& path);
// Collapses the last segment onto the point before it; a path of fewer than two elements is
// emptied. Only the last element's point moves (a curve keeps its control points).
void removeLastPoint(QPainterPath& path);
}  // namespace VXBezierPathAdditions

namespace VXViewAdditions {
// A picture of the view at its size, drawn even when the view is hidden (and hidden again).
QImage imageRepresentation(QWidget* view);
}  // namespace VXViewAdditions

namespace VXImageAdditions {
// The image clipped to a rounded rectangle of that corner radius, smoothly.
QImage imageWithCornerRadius(const QImage& image, double radius);
}  // namespace VXImageAdditions

namespace VXScrollViewAdditions {
// Scrolls so the end of the document shows; to the top when the document is shorter.
void scrollToBottom(QScrollArea* scrollView);
}  // namespace VXScrollViewAdditions

namespace VXWorkspaceAdditions {
// Whether translucent, blurred backgrounds may be used. The window system here has no setting
// that asks to reduce transparency, so they may unless an answer was set.
bool reduceTransparency();
// Stands in for the window system's setting (tests); nothing restores the default answer.
void setReduceTransparencyAnswer(std::optional<bool> answer);
}  // namespace VXWorkspaceAdditions

namespace VXAnimationAdditions {
// A slide over `duration` seconds of the main run loop's clock: `step` gets the share gone by
// (0 to 1) on each frame, the last time 1, then `done` runs once. Invalidating the returned timer
// ends it where it is, without `done`. A duration of 0 runs the last step and `done` at once.
std::shared_ptr<ns::Timer> animate(double duration, std::function<void(double)> step, std::function<void()> done = {});
}  // namespace VXAnimationAdditions
