/*
 * Lets the user drag one handle over the picture and reports its place as fractions of the image
 * rectangle. An application-wide event filter follows the pointer while no button is held and
 * keeps state_ up to date; press and drag rely on that state and do no hit test of their own. A
 * drag moves the origin, repaints and reports at low resolution, and the release reports the final
 * value. imageBounds must be set before a drag can have an effect.
 */
#include "Classes/Application/UserStories/Preview/Views/VXSunLightRaysControlView/VXSunLightRaysControlView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "Classes/Common/Categories/NSCursor+CursorManager.h"
#include "Classes/Common/Views/VXBundleImage.h"

namespace {

// The test is strict, so the handle reacts inside a 30 x 30 square around the sun, edges excluded.
constexpr double kHitHalfSide = 15;
// The sun may lie up to half the image beyond each edge.
constexpr double kMinRelative = -0.5;
constexpr double kMaxRelative = 1.5;

// Filters the events of the whole application, so it also sees moves that go to other widgets, and
// returns false to let each event travel on. The view is held by QPointer, which turns null if the
// view is destroyed first.
class MouseMovedMonitor final : public QObject {
public:
    explicit MouseMovedMonitor(VXSunLightRaysControlView* view) : view_(view) { qApp->installEventFilter(this); }
    ~MouseMovedMonitor() override {
        // The application object may already be gone when the monitor is destroyed at exit.
        if (qApp) qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && view_ && view_->isVisible()) {
            auto* m = static_cast<QMouseEvent*>(event);
            // Moves with a button held are left out: a hover test during a drag could set Away and
            // break the drag off.
            if (m->buttons() == Qt::NoButton) view_->updateStateForEvent(m->globalPosition());
        }
        return false;
    }

private:
    QPointer<VXSunLightRaysControlView> view_;
};

}  // namespace

VXSunLightRaysControlView::VXSunLightRaysControlView(QWidget* parent) : VXSMouseEventTrackingView(parent) {
    commonInit();
}

VXSunLightRaysControlView::~VXSunLightRaysControlView() = default;

void VXSunLightRaysControlView::commonInit() {
    // A second call must neither reset the handle nor install a second filter.
    if (eventMonitor_) return;
    reset();
    eventMonitor_ = std::make_unique<MouseMovedMonitor>(this);
}

void VXSunLightRaysControlView::reset() {
    state_ = Away;
    relativeOrigin_ = {1.2, 1.2};
}

void VXSunLightRaysControlView::setRelativeOrigin(ns::Point origin) {
    relativeOrigin_ = origin;
    update();
}

// With an image at (100, 50) of size 400 x 200, the initial (1.2, 1.2) gives (580, 290), a fifth
// of the image beyond its right and top edges.
ns::Point VXSunLightRaysControlView::originFromRelativeOrigin() const {
    return {imageBounds_.origin.x + relativeOrigin_.x * imageBounds_.size.width,
            imageBounds_.origin.y + relativeOrigin_.y * imageBounds_.size.height};
}

void VXSunLightRaysControlView::sendCallbackForLowRes(bool lowRes) {
    if (callback_) callback_(relativeOrigin_, lowRes);
}

void VXSunLightRaysControlView::updateStateForEvent(QPointF global) {
    const ns::Point p = convertFromWidget(mapFromGlobal(global));
    const ns::Point s = originFromRelativeOrigin();
    state_ = (std::abs(p.x - s.x) < kHitHalfSide && std::abs(p.y - s.y) < kHitHalfSide) ? OnHandle : Away;
    applyCursor(EventKind::Moved, p);
}

void VXSunLightRaysControlView::leftMouseDown(QMouseEvent* event) {
    const ns::Point p = convertFromWidget(event->position());
    // The start point is needed just for a drag that begins on the handle; leftMouseDragged
    // ignores the others.
    if (state_ == OnHandle) lastDragLocation_ = p;
    applyCursor(EventKind::Down, p);
}

void VXSunLightRaysControlView::leftMouseDragged(QMouseEvent* event) {
    if (state_ != OnHandle) return;
    const ns::Point p = convertFromWidget(event->position());
    const double w = imageBounds_.size.width;
    const double h = imageBounds_.size.height;
    if (w <= 0 || h <= 0) return;  // no image to be relative to
    const ns::Point moved{relativeOrigin_.x - (lastDragLocation_.x - p.x) / w,
                          relativeOrigin_.y - (lastDragLocation_.y - p.y) / h};
    // With w = 400 and the sun at 1.4, a move of 80 to the right gives 1.6, clamped to 1.5; the
    // drag point is then set 40 short of the pointer, so the next 40 points back leave the sun at
    // 1.5.
    const ns::Point clamped{std::clamp(moved.x, kMinRelative, kMaxRelative),
                            std::clamp(moved.y, kMinRelative, kMaxRelative)};
    // The overshoot past the limit is absorbed, so the pointer has to come back before the sun does.
    lastDragLocation_ = {p.x - (moved.x - clamped.x) * w, p.y - (moved.y - clamped.y) * h};
    setRelativeOrigin(clamped);
    sendCallbackForLowRes(true);
    applyCursor(EventKind::Dragged, p);
}

void VXSunLightRaysControlView::leftMouseUp(QMouseEvent* event) {
    state_ = OnHandle;
    sendCallbackForLowRes(false);
    applyCursor(EventKind::Up, convertFromWidget(event->position()));
}

// Leaves the cursor alone in an inactive window. On the handle the hand is closed while pressed or
// dragged and open otherwise; outside the view it is the arrow even if the handle lies there, as
// the sun may be beyond the edges.
void VXSunLightRaysControlView::applyCursor(EventKind kind, ns::Point p) {
    if (!isActiveWindow()) return;
    setCursorRectsDisabled(kind == EventKind::Up);
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < width() && p.y < height();
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (inside && state_ == OnHandle) {
        shape = (kind == EventKind::Down || kind == EventKind::Dragged) ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    }
    if (kind == EventKind::Moved) VXCursorManager::vxSetForView(QCursor(shape), this);
    else setCursor(shape);
}

void VXSunLightRaysControlView::paintEvent(QPaintEvent*) {
    // Loaded at the first paint and kept; a failed load is tried again at the next paint.
    if (handleImage_.isNull()) handleImage_ = VXBundleImage::imageNamed("control_center");
    if (handleImage_.isNull()) return;
    const ns::Point s = originFromRelativeOrigin();
    // Both edges are floored to whole units so that the picture isn't drawn at a fractional
    // offset.
    const double left = std::floor(s.x - handleImage_.width() / 2.0);
    const double bottom = std::floor(static_cast<float>(s.y - handleImage_.height() / 2.0));
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // View coordinates count up from the bottom edge; the painter's count down.
    painter.drawImage(QPointF(left, height() - bottom - handleImage_.height()), handleImage_);
}
