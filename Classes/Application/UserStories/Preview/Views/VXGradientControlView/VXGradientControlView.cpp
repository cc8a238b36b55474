/*
 * Keeps a linear gradient as a tilt, a half-height and a centre, the last two as fractions of the
 * view, and lets the mouse and notifications edit them. Pointer movement picks state_ by hit
 * testing, mouse down records the reference for that state, and each drag step turns the pointer's
 * travel into new geometry. Drags report through the callback as low resolution; mouse up and the
 * notifications send the full one. Painting and hit testing share tiltedPoint, which turns points
 * about the centre between the view and a frame where the three lines are level.
 */
#include "Classes/Application/UserStories/Preview/Views/VXGradientControlView/VXGradientControlView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <numbers>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBundleImage.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGrab = 15.0;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Null when the key is missing or its value is not a number, and the observers then ignore the
// notification.
const ns::Value* number(const ns::Notification& n, const char* key) {
    const ns::Value* v = ns::find(n.userInfo, key);
    return v && v->isNumber() ? v : nullptr;
}

}  // namespace

// A virtual call from a constructor runs this class's commonInit, so a subclass has to call its
// own from its own constructor.
VXGradientControlView::VXGradientControlView(QWidget* parent) : VXCanvasControlView(parent) { commonInit(); }

VXGradientControlView::~VXGradientControlView() { stopObserving(); }

void VXGradientControlView::commonInit() {
    // A subclass constructor may run this again; with the events monitor already present, the
    // observers are not registered twice.
    if (hasEventsMonitor()) return;
    reset();
    auto& center = ns::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(kVXChangeGradientSize, nullptr, [this](const ns::Notification& n) {
        const ns::Value* step = number(n, "step");
        if (!step) return;
        placeIfMissing();
        const double h = H() == 0 ? 1.0 : H();
        // The step is in view points: 10 in a view 200 high adds 0.05. The half-height stops at
        // zero here, whereas a stretch past zero flips the gradient.
        relativeHeight_ = std::max(0.0, relativeHeight_ + step->doubleValue() / h);
        update();
        sendCallback();
    }));
    observations_.push_back(center.addObserver(kVXChangeGradientRotate, nullptr, [this](const ns::Notification& n) {
        const ns::Value* step = number(n, "step");
        if (!step) return;
        placeIfMissing();
        setTilt(tilt_ + step->doubleValue());
        update();
        sendCallback();
    }));
    observations_.push_back(center.addObserver(kVXGradientMoveMask, nullptr, [this](const ns::Notification& n) {
        const ns::Value* v = ns::find(n.userInfo, "moveMask");
        const auto d = v ? v->objectAs<ns::Point>() : nullptr;
        if (!d) return;
        placeIfMissing();
        const double w = W() > 0 ? W() : 1.0, h = H() > 0 ? H() : 1.0;
        // The offset is subtracted: with the centre at 0.5 in a view 400 wide, d->x = 40 moves it
        // to 0.4. Clamping keeps the centre in the view and apart from the unplaced value.
        relativeOrigin_ = {clamp01(relativeOrigin_.x - d->x / w), clamp01(relativeOrigin_.y - d->y / h)};
        update();
        sendCallback();
    }));
    userInteractionEnabled_ = true;
    startEventsMonitor();
}

// Gives a gradient not yet drawn a centre in the middle, so that a notification has something to
// act on. A centre clamped to exactly 1 still counts as placed.
void VXGradientControlView::placeIfMissing() {
    if (relativeOrigin_.x > 1 && relativeOrigin_.y > 1) relativeOrigin_ = {0.5, 0.5};
}

void VXGradientControlView::reset() {
    resetExceptMode();
    gradientMode_ = false;
}

void VXGradientControlView::resetExceptMode() {
    state_ = StateBeginDrawing;
    VXGradientControlView::setTilt(0, false);
    // Lies outside the 0 to 1 range on purpose and means that no gradient is placed.
    // placeIfMissing, leftMouseUp and paintEvent test for it, so a new value must stay above 1.1.
    relativeOrigin_ = {1.2, 1.2};
    relativeHeight_ = 0;
    update();
}

void VXGradientControlView::invert() { setTilt(tilt_ + kPi); }

// Caches sine and cosine for both directions of tiltedPoint, so tilt_ must not be written
// elsewhere. fmod keeps the sign, so tilt_ lies between -2π and 2π: 3π becomes π, but -π/2 stays
// negative.
void VXGradientControlView::setTilt(double t, bool) {
    tilt_ = std::fmod(t, 2 * kPi);
    tiltSin_ = std::sin(t);
    tiltCos_ = std::cos(t);
    invSin_ = std::sin(2 * kPi - t);
    invCos_ = std::cos(2 * kPi - t);
    update();
}

void VXGradientControlView::setRelativeHeight(double h) {
    if (h == relativeHeight_) return;
    relativeHeight_ = h;
    update();
}

void VXGradientControlView::setRelativeOrigin(ns::Point p) {
    if (p.x == relativeOrigin_.x && p.y == relativeOrigin_.y) return;
    relativeOrigin_ = p;
    update();
}

void VXGradientControlView::setWaitForBeginning(bool w) {
    waitForBeginning_ = w;
    update();
}

void VXGradientControlView::sendCallbackForLowRes(bool lowRes) {
    if (callback_) callback_(tilt_, relativeHeight_, relativeOrigin_, gradientMode_, lowRes);
}

ns::Point VXGradientControlView::centre() const { return {relativeOrigin_.x * W(), relativeOrigin_.y * H()}; }

// A positive tilt turns clockwise in y-up coordinates. At a tilt of π/2, a point 10 above the
// centre lands 10 to its right; backwards brings it up again.
ns::Point VXGradientControlView::tiltedPoint(ns::Point p, bool backwards) const {
    const ns::Point C = centre();
    const double dx = p.x - C.x, dy = p.y - C.y;
    const double s = backwards ? invSin_ : tiltSin_, c = backwards ? invCos_ : tiltCos_;
    return {C.x + c * dx + s * dy, C.y - s * dx + c * dy};
}

// No value means that the window is not key and no cursor is chosen.
std::optional<QCursor> VXGradientControlView::cursorForStateAndEvent(VXControlEventKind kind, ns::Point P) {
    if (!isWindowKey()) return std::nullopt;
    setCursorRectsDisabled(kind == VXControlEventKind::LeftMouseUp);
    if (!(P.x >= 0 && P.x < W() && P.y >= 0 && P.y < H())) return QCursor(Qt::ArrowCursor);
    const bool pressing = kind == VXControlEventKind::LeftMouseDown || kind == VXControlEventKind::LeftMouseDragged;
    const bool resting = kind == VXControlEventKind::LeftMouseUp || kind == VXControlEventKind::MouseMoved;
    switch (state_) {
        case StateBeginDrawing:
            return QCursor(pressing ? Qt::ClosedHandCursor : Qt::ArrowCursor);
        case StateRotate: {
            const ns::Point C = centre();
            // The arguments are x, then y, so the angle is zero straight above the centre and
            // grows clockwise, matching the sense of tilt_.
            const double a = std::atan2(P.x - C.x, P.y - C.y);
            const double R = 0.0;  // views do not turn here
            return VXBrushCursor::rotationCursor(2 * kPi - (-R * kPi / 180 + a) + kPi / 4);
        }
        case StateMove:
        case StateStretchUpper:
        case StateStretchLower:
            return pressing ? QCursor(Qt::ClosedHandCursor) : resting ? QCursor(Qt::OpenHandCursor) : QCursor(Qt::ArrowCursor);
        default:
            return QCursor(Qt::ArrowCursor);
    }
}

void VXGradientControlView::updateStateForPoint(ns::Point P) {
    if (!userInteractionEnabled_) return;
    const bool in = P.x >= 0 && P.x < W() && P.y >= 0 && P.y < H();
    setVisible(in);
    // Hovering does not leave StateBeginDrawing; a mouse up after drawing or an outside call does.
    if (state_ != StateBeginDrawing) {
        if (waitForBeginning_) {
            state_ = StateBeginDrawing;
        } else {
            const ns::Point Q = tiltedPoint(P, true), C = centre();
            const double h = relativeHeight_ * H(), dy = Q.y - C.y;
            // The middle line is tested first and wins where the 15-point zones overlap. At a
            // relative height of 0.02 or less the outer lines may be out of reach behind it, so
            // the middle line then stretches instead of turning.
            if (std::fabs(dy) < kGrab)
                state_ = std::fabs(Q.x - C.x) < kGrab ? StateMove : relativeHeight_ > 0.02 ? StateRotate : StateStretchUpper;
            else if (std::fabs(dy - h) < kGrab)
                state_ = StateStretchUpper;
            else if (std::fabs(dy + h) < kGrab)
                state_ = StateStretchLower;
            else
                state_ = StateIdle;
        }
    }
    applyCursor(VXControlEventKind::MouseMoved, P);
}

// Does no hit test: state_ must already fit the pointer, and only the reference that state needs
// is stored.
void VXGradientControlView::leftMouseDown(QMouseEvent* e) {
    if (!userInteractionEnabled_) return;
    const ns::Point P = convertFromWidget(e->position());
    beginPoint_ = P;
    if (state_ == StateMove || state_ == StateStretchUpper || state_ == StateStretchLower) lastDragLocation_ = P;
    if (state_ == StateRotate) {
        const ns::Point C = centre();
        lastAngle_ = std::atan2(P.x - C.x, P.y - C.y);
    }
    applyCursor(VXControlEventKind::LeftMouseDown, P);
}

void VXGradientControlView::leftMouseDragged(QMouseEvent* e) {
    if (!userInteractionEnabled_ || state_ == StateIdle) return;
    const ns::Point P = convertFromWidget(e->position());
    const double w = W() > 0 ? W() : 1.0, h = H() > 0 ? H() : 1.0;
    switch (state_) {
        case StateBeginDrawing: {
            // The outer lines pass through both ends of the drag. From (100,100) to (100,200) in a
            // 400 by 400 view, the centre is (100,150), the half-height 50 points and the tilt π.
            const ns::Point B = beginPoint_;
            setTilt(std::atan2(P.x - B.x, P.y - B.y) + kPi);
            relativeOrigin_ = {(B.x + P.x) / 2 / w, (B.y + P.y) / 2 / h};
            relativeHeight_ = std::hypot(P.x - B.x, P.y - B.y) / h * 0.5;
            break;
        }
        // With the centre at 0.9 in a view 400 wide, 80 points to the right would give 1.1. It
        // stops at 1, and the pointer must come back 40 points before the centre follows.
        case StateMove: {
            const ns::Point o{relativeOrigin_.x - (lastDragLocation_.x - P.x) / w,
                              relativeOrigin_.y - (lastDragLocation_.y - P.y) / h};
            const ns::Point oc{clamp01(o.x), clamp01(o.y)};
            // What the clamp cut off must be made good before the centre moves again.
            lastDragLocation_ = {P.x - (o.x - oc.x) * w, P.y - (o.y - oc.y) * h};
            relativeOrigin_ = oc;
            break;
        }
        case StateRotate: {
            const ns::Point C = centre();
            const double a = std::atan2(P.x - C.x, P.y - C.y);
            // Where atan2 jumps between π and -π, the difference is off by a full turn, which
            // leaves the lines where they are.
            setTilt(tilt_ + (a - lastAngle_));
            lastAngle_ = a;
            break;
        }
        case StateStretchUpper:
        case StateStretchLower: {
            // In the level frame half of the pointer's travel goes to the centre and half to the
            // half-height, so the opposite line stays put. With the centre at 200 and a
            // half-height of 50, pulling the upper line from 250 to 270 gives 210 and 60; the
            // lower line stays at 150.
            const ns::Point Q = tiltedPoint(P, true), C = centre();
            const double hh = relativeHeight_ * H();
            double e2, newY;
            if (state_ == StateStretchUpper) {
                e2 = Q.y - (C.y + hh);
                newY = C.y + e2 / 2;
            } else {
                e2 = (C.y - hh) - Q.y;
                newY = C.y - e2 / 2;
            }
            const ns::Point N = tiltedPoint({C.x, newY}, false);
            const ns::Point Nc{double(std::clamp(float(N.x), 0.0f, float(W()))), double(std::clamp(float(N.y), 0.0f, float(H())))};
            // Both conversions turn about the old centre, so relativeOrigin_ may be written only
            // after them.
            const double Y = tiltedPoint(Nc, true).y;
            relativeHeight_ += (e2 - 2 * (Y - newY)) / h * 0.5;
            if (relativeHeight_ < 0) {
                // The dragged line crossed the other one: the gradient turns round.
                relativeHeight_ = -relativeHeight_;
                // The half turn also swaps upper and lower, so state_ still names the line under
                // the pointer.
                setTilt(tilt_ + kPi);
            }
            relativeOrigin_ = {Nc.x / w, Nc.y / h};
            break;
        }
        default:
            return;
    }
    update();
    sendCallbackForLowRes(true);
    applyCursor(VXControlEventKind::LeftMouseDragged, P);
}

void VXGradientControlView::leftMouseUp(QMouseEvent* e) {
    if (!userInteractionEnabled_) return;
    // The draw's tilt puts the lower line at the release point, so that line is now the one held.
    // A click without a drag leaves the origin at 1.2 and the state unchanged.
    if (state_ == StateBeginDrawing && relativeOrigin_.x <= 1) state_ = StateStretchLower;
    if (state_ != StateBeginDrawing) sendCallback();
    applyCursor(VXControlEventKind::LeftMouseUp, convertFromWidget(e->position()));
}

bool VXGradientControlView::event(QEvent* e) {
    // Gestures stop here.
    if (e->type() == QEvent::NativeGesture) return true;
    return VXSMouseEventTrackingView::event(e);
}

void VXGradientControlView::paintEvent(QPaintEvent*) {
    if (waitForBeginning_ || relativeOrigin_.x > 1.1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is y-up.
    auto toWidget = [&](ns::Point v) { return QPointF(v.x, H() - v.y); };
    const ns::Point C = centre();
    const double h = relativeHeight_ * H();
    for (double y : {C.y, C.y + h, C.y - h}) {
        auto line = [&](double dy, const QColor& colour) {
            p.setPen(QPen(colour, 1.0));
            // The ends lie at least two widths from a centre inside the view, so they stay out of
            // sight at any tilt unless the view is over twice as high as wide.
            p.drawLine(toWidget(tiltedPoint({-2 * W(), y + dy}, false)), toWidget(tiltedPoint({3 * W(), y + dy}, false)));
        };
        line(0, Qt::white);
        // Faint dark lines one point to either side keep the white one visible on a bright
        // picture.
        line(-1, QColor(0, 0, 0, 51));
        line(1, QColor(0, 0, 0, 51));
    }
    const QImage thumb = VXBundleImage::imageNamed("move_thumb");
    if (!thumb.isNull()) {
        const double x = std::floor(C.x - thumb.width() / 2.0);
        const double y = std::floor(float(C.y - thumb.height() / 2.0));
        // y is the image's lower edge in y-up coordinates, while Qt wants the upper edge measured
        // from the top.
        p.drawImage(QPointF(x, H() - y - thumb.height()), thumb);
    }
}
