/*
 * Shows and edits a radial gradient as two concentric, tilted ellipses over the canvas. Hovering
 * picks a state from what lies under the pointer, and a following press and drag act on that
 * state. The shape is kept relative to the view: the origin as fractions of width and height, the
 * x radii as fractions of minSide(), and one aspect ratio giving both y radii. Drags report each
 * change through the callback as low resolution, and releasing the button reports once more.
 * Notifications carrying steps edit the same values and end in finishCommand.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>
#include <numbers>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/VXBuildVariant.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBundleImage.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Half the width of the band around an outline or axis that counts as a hit. For outlines it is
// measured in normalisedRadius units, so with an aspect ratio of 2 the band reaches 10 pixels at
// the top and bottom.
constexpr double kOutline = 5.0;
// Side of the square hit area of a handle, so a hit lies within 5.5 pixels of its centre on either
// axis.
constexpr double kHandle = 11.0;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The lower edges count as inside and the upper ones do not, so two touching rectangles never both
// claim a point.
bool inRect(const ns::Rect& r, ns::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

}  // namespace

VXRadialGradientControlView::VXRadialGradientControlView(QWidget* parent) : VXCanvasControlView(parent) {
    commonInit();
}

// The command handlers capture this as a raw pointer, so they must be gone before the view is.
VXRadialGradientControlView::~VXRadialGradientControlView() { stopObserving(); }

void VXRadialGradientControlView::commonInit() {
    // Once the monitor runs, a repeated call must not reset the shape or register the command
    // handlers a second time, which would apply each step twice.
    if (hasEventsMonitor()) return;
    reset();
    observeCommands();
    userInteractionEnabled_ = true;
    startEventsMonitor();
}

void VXRadialGradientControlView::reset() {
    setTilt(0);
    relativeOrigin_ = {0.5, 0.5};
    // Widened from float, so that a 0.2 read through floatValue in configureWithDictionary gives
    // exactly this value.
    relativeInnerRadiusX_ = double(0.2f);
    aspectRatio_ = 1;
    relativeOuterRadiusX_ = double(0.4f);
    setInverted(false);
    gradientMode_ = false;
}

// Null restores the defaults. Otherwise the dictionary is merged: a key that is missing or not a
// number leaves the current value as it is.
void VXRadialGradientControlView::configureWithDictionary(const ns::Dictionary* d) {
    if (!d) {
        reset();
        return;
    }
    auto read = [&](const char* key) -> std::optional<double> {
        const ns::Value* v = ns::find(*d, key);
        if (!v || !v->isNumber()) return std::nullopt;
        return double(v->floatValue());
    };
    if (auto v = read(kVXFocusBlurUserInfoTiltKey)) setTilt(*v);
    if (auto v = read(kVXFocusBlurUserInfoRelativeOriginXKey)) relativeOrigin_.x = *v;
    if (auto v = read(kVXFocusBlurUserInfoRelativeOriginYKey)) relativeOrigin_.y = *v;
    if (auto v = read(kVXFocusBlurUserInfoInnerRadiusKey)) relativeInnerRadiusX_ = *v;
    if (auto v = read(kVXFocusBlurUserInfoAspectRatioKey)) aspectRatio_ = *v;
    if (auto v = read(kVXFocusBlurUserInfoOuterRadiusKey)) relativeOuterRadiusX_ = *v;
    // The number is truncated before the test, so 1 and -1 invert while 0.5 does not.
    if (auto v = read(kVXFocusBlurUserInfoInvertedKey)) setInverted(int(*v) != 0);
}

// Setting the present value again reports nothing, and neither does a change made while the
// control still waits for its first shape.
void VXRadialGradientControlView::setInverted(bool inverted, bool silent) {
    if (inverted == inverted_) return;
    inverted_ = inverted;
    if (!silent && !waitForBeginning_) sendCallback();
}

// Keeps the tilt strictly between minus and plus one full turn. The sign survives fmod: -7 becomes
// about -0.717, not 5.566.
void VXRadialGradientControlView::setTilt(double t) { tilt_ = std::fmod(t, 2 * kPi); }

void VXRadialGradientControlView::sendCallbackForLowRes(bool lowRes) {
    if (callback_)
        callback_(tilt_, relativeInnerRadiusX_, relativeOuterRadiusX_, aspectRatio_, relativeOrigin_, inverted_,
                  gradientMode_, lowRes);
}

// --- Geometry -------------------------------------------------------------------------------

ns::AffineTransform VXRadialGradientControlView::transform() const {
    ns::AffineTransform t;
    const ns::Point C = centre();
    // A point is first rotated by the tilt and then moved to the centre, which makes this the
    // inverse of convertPointToControlCoordinates.
    t.translateBy(C.x, C.y);
    t.rotateByRadians(tilt_);
    return t;
}

// Moves the centre to the origin and undoes the tilt, so hit tests and drags can treat the
// ellipses as upright. With the centre at (100, 100) and a tilt of a quarter turn, (100, 150)
// becomes (50, 0), a point on the control's x axis.
ns::Point VXRadialGradientControlView::convertPointToControlCoordinates(ns::Point p) const {
    const ns::Point C = centre();
    const double dx = p.x - C.x, dy = p.y - C.y, c = std::cos(-tilt_), s = std::sin(-tilt_);
    return {c * dx - s * dy, s * dx + c * dy};
}

// The arguments of atan2 are swapped, yet the result grows counterclockwise in the y-up view: 0 to
// the left of the centre, -π to the right, -π/2 above. Rotation uses only the difference of two
// such angles, so the zero direction does not matter.
double VXRadialGradientControlView::angleOfPoint(ns::Point p) const {
    const ns::Point C = centre();
    return -(std::atan2(p.x - C.x, p.y - C.y) + kPi / 2);
}

// Weights x by the aspect ratio so that the cursor's direction follows the stretched shape. At a
// ratio of 1 it equals angleOfPoint, give or take a whole turn.
double VXRadialGradientControlView::angleOfCursor(ns::Point p) const {
    const ns::Point c = convertPointToControlCoordinates(p);
    return tilt_ - (std::atan2(aspectRatio_ * c.x, c.y) + kPi / 2);
}

double VXRadialGradientControlView::distanceBetweenPoint(ns::Point a, ns::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// In control coordinates, so centred on the origin and untilted. The ratio is y radius over x
// radius: an x radius of 50 with ratio 0.5 gives a box 100 wide and 50 high.
ns::Rect VXRadialGradientControlView::innerBorderRect() const {
    const double r = innerRadiusX();
    return ns::Rect(-r, -aspectRatio_ * r, 2 * r, 2 * aspectRatio_ * r);
}

ns::Rect VXRadialGradientControlView::outerBorderRect() const {
    const double r = outerRadiusX();
    return ns::Rect(-r, -aspectRatio_ * r, 2 * r, 2 * aspectRatio_ * r);
}

ns::Rect VXRadialGradientControlView::controlPointRectForPoint(ns::Point p) {
    return ns::Rect(p.x - kHandle / 2, p.y - kHandle / 2, kHandle, kHandle);
}

// The x radius of the ellipse of the current ratio that passes through the point, directly
// comparable with innerRadiusX() and outerRadiusX(). With ratio 2, (0, 100) gives 50. A zero ratio
// drops the y term instead of dividing by it.
double VXRadialGradientControlView::normalisedRadius(ns::Point c) const {
    const double y = aspectRatio_ != 0 ? c.y / aspectRatio_ : 0.0;
    return std::sqrt(c.x * c.x + y * y);
}

// --- Cursor and hover -----------------------------------------------------------------------

std::optional<QCursor> VXRadialGradientControlView::cursorForStateAndEvent(VXControlEventKind kind, ns::Point P) {
    using namespace VXBrushCursor;
    if (!isWindowKey()) return std::nullopt;
    setCursorRectsDisabled(kind == VXControlEventKind::LeftMouseUp);
    if (!(P.x >= 0 && P.x < width() && P.y >= 0 && P.y < height())) return QCursor(Qt::ArrowCursor);
    const bool pressing = kind == VXControlEventKind::LeftMouseDown || kind == VXControlEventKind::LeftMouseDragged;
    const bool resting = kind == VXControlEventKind::LeftMouseUp || kind == VXControlEventKind::MouseMoved;
    switch (state_) {
        case StateMove:
            return pressing ? QCursor(Qt::ClosedHandCursor) : resting ? QCursor(Qt::OpenHandCursor) : QCursor(Qt::ArrowCursor);
        case StateRotate: return rotationCursor(angleOfCursor(P) + 3 * kPi / 4);
        case StateInnerOutline:
        case StateOuterOutline: return resizingCursor(angleOfCursor(P));
        case StateCreate: return cursorWithImageName("img_cursor", 0);
        default:
            // A range test, so it depends on the handle states being declared in one run between
            // these two.
            if (state_ >= StateInnerTop && state_ <= StateOuterRight) return rescalingCursor(angleOfCursor(P));
            return QCursor(Qt::ArrowCursor);
    }
}

// Chooses the state that the next press and drag will act on; the mouse handlers do no hit testing
// themselves. Calling this during a drag could switch the drag to another part.
void VXRadialGradientControlView::updateStateForPoint(ns::Point P) {
#if VX_PHOTO_EXTENSION
    // Moves seen while another window has the keyboard (the host's) are not this control's.
    if (!isWindowKey()) return;
#endif
    if (!userInteractionEnabled_ || cursorDisabled_) return;
    state_ = StateNone;
    const bool in = P.x >= 0 && P.x < width() && P.y >= 0 && P.y < height();
    // Outside its bounds the control hides. Qt sends no mouse events to a hidden widget, so it
    // reappears only if this method is called from elsewhere.
    setVisible(in);
    if (in) {
        const ns::Point c = convertPointToControlCoordinates(P);
        const double d = normalisedRadius(c), ri = innerRadiusX(), ro = outerRadiusX(), a = aspectRatio_;
        // Handles first: they lie on the outlines.
        const std::pair<ns::Point, State> handles[] = {
            {{-ri, 0}, StateInnerLeft},     {{ri, 0}, StateInnerRight},     {{0, a * ri}, StateInnerTop},
            {{0, -a * ri}, StateInnerBottom}, {{-ro, 0}, StateOuterLeft},  {{ro, 0}, StateOuterRight},
            {{0, a * ro}, StateOuterTop},   {{0, -a * ro}, StateOuterBottom}};
        // Before the first shape exists there is nothing to hit, so the whole view starts a new
        // one.
        if (waitForBeginning_) {
            state_ = StateCreate;
        } else {
            bool hit = false;
            // The first match wins, so where inner and outer handles overlap on a narrow ring the
            // inner one is taken.
            for (const auto& [point, s] : handles)
                if (!hit && inRect(controlPointRectForPoint(point), c)) {
                    state_ = s;
                    hit = true;
                }
            if (!hit) {
                // The order settles overlaps. With radii 10 and 16, a distance of 13 lies in both
                // bands and goes to the inner outline. With an inner radius of 3, even the exact
                // centre falls in that band and resizes instead of moving. What remains rotates
                // near an axis or outside the outer ellipse, and moves inside it.
                if (std::fabs(ri - d) < kOutline)
                    state_ = StateInnerOutline;
                else if (std::fabs(ro - d) < kOutline)
                    state_ = StateOuterOutline;
                else if (inRect(controlPointRectForPoint(centerControlPoint()), c))
                    state_ = StateMove;
                else if (std::fabs(c.x) < kOutline || std::fabs(c.y) < kOutline)
                    state_ = StateRotate;
                else if (d > ro)
                    state_ = StateRotate;
                else if (d < ro)
                    state_ = StateMove;
            }
        }
    }
    applyCursor(VXControlEventKind::MouseMoved, P);
}

// --- Mouse ----------------------------------------------------------------------------------

void VXRadialGradientControlView::leftMouseDown(QMouseEvent* e) {
    if (!userInteractionEnabled_) return;
    const ns::Point P = convertFromWidget(e->position());
    // The fallback of 3 keeps the divisions below defined when the view has no size.
    const double m = minSide() > 0 ? minSide() : 3.0;
    if (state_ == StateCreate) {
        // Seeds a tiny shape of 3 and 6 pixels under the pointer; their ratio of 2 is what the
        // following drag preserves.
        relativeInnerRadiusX_ = 3 / m;
        relativeOuterRadiusX_ = 6 / m;
        relativeOrigin_ = {P.x / std::max(1, width()), P.y / std::max(1, height())};
    } else if (state_ == StateRotate) {
        lastAngle_ = angleOfPoint(P);
    } else if (state_ == StateMove) {
        lastDragLocation_ = P;
    }
    applyCursor(VXControlEventKind::LeftMouseDown, P);
}

void VXRadialGradientControlView::leftMouseDragged(QMouseEvent* e) {
    if (!userInteractionEnabled_) return;
    ns::Point P = convertFromWidget(e->position());
    applyCursor(VXControlEventKind::LeftMouseDragged, P);
    const double W = std::max(1, width()), H = std::max(1, height());
    const double m = minSide() > 0 ? minSide() : 3.0;
    // Shape handles never follow the pointer past the view's edge.
    const ns::Point Pc{std::clamp(P.x, 0.0, double(width())), std::clamp(P.y, 0.0, double(height()))};
    const ns::Point c = convertPointToControlCoordinates(Pc);
    const double d = normalisedRadius(c);
    // Taken before any radius changes, so that dragging the inner radius scales the outer one
    // along with it: 30 and 60 become 40 and 80.
    const double ratio = relativeInnerRadiusX_ != 0 ? relativeOuterRadiusX_ / relativeInnerRadiusX_ : 2.0;
    switch (state_) {
        case StateMove: {
            const ns::Point o{relativeOrigin_.x - (lastDragLocation_.x - P.x) / W, relativeOrigin_.y - (lastDragLocation_.y - P.y) / H};
            const ns::Point oc{clamp01(o.x), clamp01(o.y)};
            // Hands back the part of the movement that the clamp cut off. In a view 100 wide with
            // the origin at 0.9, a drag from x 90 to 120 stops at 1.0 and records 100, so the
            // centre moves again only once the pointer returns below 100.
            P = {P.x - (o.x - oc.x) * W, P.y - (o.y - oc.y) * H};
            relativeOrigin_ = oc;
            break;
        }
        case StateRotate: {
            const double a = angleOfPoint(P);
            // When the pointer crosses the seam of atan2 the difference is off by a whole turn,
            // which leaves the direction unchanged.
            setTilt(tilt_ + (a - lastAngle_));
            lastAngle_ = a;
            break;
        }
        case StateInnerTop:
        case StateInnerBottom:
            // Top and bottom handles change only the shared ratio, so both ellipses change height.
            // The inner y radius stops at 3 pixels: with an x radius of 30 the ratio goes no lower
            // than 0.1 here.
            if (innerRadiusX() > 0) aspectRatio_ = std::max(3.0, std::fabs(c.y)) / innerRadiusX();
            break;
        case StateOuterTop:
        case StateOuterBottom:
            if (outerRadiusX() > 0) aspectRatio_ = std::max(9.0, std::fabs(c.y)) / outerRadiusX();
            break;
        case StateInnerLeft:
        case StateInnerRight:
        case StateOuterLeft:
        case StateOuterRight: {
            // Side handles keep the inner y radius, so the ratio must be recomputed from it. With
            // minSide() 300, radii 30 and 60 and ratio 1, pulling an outer handle to 90 gives
            // radii 45 and 90 and a ratio of about 0.667, and the inner y radius is still 30.
            const double y = relativeInnerRadiusX_ * aspectRatio_;
            const bool outer = state_ == StateOuterLeft || state_ == StateOuterRight;
            relativeInnerRadiusX_ = std::max(3.0, outer ? std::fabs(c.x) / ratio : std::fabs(c.x)) / m;
            // The outer radius stays at least 6 pixels beyond the inner one, which matters at
            // small sizes: 3 with a ratio of 2 gives 9, not 6.
            relativeOuterRadiusX_ = std::max(relativeInnerRadiusX_ + 6 / m, relativeInnerRadiusX_ * ratio);
            aspectRatio_ = y / relativeInnerRadiusX_;
            break;
        }
        case StateInnerOutline:
            // Both inner radii must stay above 3 pixels; a drag below that is ignored, not
            // clamped. With ratio 0.5, a distance of 6 would give a y radius of exactly 3 and is
            // refused.
            if (std::min(d, aspectRatio_ * d) > 3) {
                relativeInnerRadiusX_ = d / m;
                relativeOuterRadiusX_ = std::max(relativeInnerRadiusX_ + 6 / m, relativeInnerRadiusX_ * ratio);
            }
            break;
        case StateOuterOutline:
            // The inner ellipse and the ratio stay as they are, and the gap of at least 6 pixels
            // is kept here too.
            relativeOuterRadiusX_ =
                std::max({d / m, relativeInnerRadiusX_ + 6 / m, aspectRatio_ * (relativeInnerRadiusX_ + 6 / m)});
            break;
        case StateCreate:
            // The first drag only changes the state; from the next one on, the seeded shape grows
            // as if its inner outline were being pulled.
            state_ = StateInnerOutline;
            break;
        default:
            break;
    }
    // Stored after the switch because a move may have corrected P.
    lastDragLocation_ = P;
    update();
    sendCallbackForLowRes(true);
}

void VXRadialGradientControlView::leftMouseUp(QMouseEvent* e) {
    if (!userInteractionEnabled_) return;
    // The state is still StateCreate only if the press was never dragged, and such a plain click
    // is not reported.
    if (state_ != StateCreate) sendCallback();
    applyCursor(VXControlEventKind::LeftMouseUp, convertFromWidget(e->position()));
}

// --- Commands -------------------------------------------------------------------------------

void VXRadialGradientControlView::finishCommand() {
    update();
    sendCallback();
}

void VXRadialGradientControlView::observeCommands() {
    auto& center = ns::NotificationCenter::defaultCenter();
    // A missing or non-numeric step yields nothing, and each handler then leaves the shape
    // untouched.
    auto step = [](const ns::Notification& n) -> std::optional<double> {
        const ns::Value* v = ns::find(n.userInfo, "step");
        if (!v || !v->isNumber()) return std::nullopt;
        return v->doubleValue();
    };
    auto m1 = [this] { return minSide() > 0 ? minSide() : 3.0; };
    // Does not check the lower limit itself; callers must make sure the new inner radius stays
    // above 3 pixels. Radii 30 and 60 with a step of 5 become 35 and 70.
    auto resizeInner = [this, m1](double s) {
        const double m = m1();
        const double ratio = relativeInnerRadiusX_ > 0 ? relativeOuterRadiusX_ / relativeInnerRadiusX_ : 2.0;
        relativeInnerRadiusX_ += s / m;
        relativeOuterRadiusX_ = std::max(relativeInnerRadiusX_ + 6 / m, relativeInnerRadiusX_ * ratio);
    };
    // The helpers are captured by copy because the handlers outlive this method's locals. A step
    // that would bring the inner radius to 3 pixels or less is dropped whole, without a callback.
    observations_.push_back(center.addObserver(kVXChangeRadialGradientSize, nullptr, [=, this](const ns::Notification& n) {
        const auto s = step(n);
        if (!s || !(relativeInnerRadiusX_ * m1() + *s > 3)) return;
        resizeInner(*s);
        finishCommand();
    }));
    observations_.push_back(center.addObserver(kVXChangeRadialGradientFeather, nullptr, [=, this](const ns::Notification& n) {
        const auto s = step(n);
        const double m = m1();
        // The ring must stay wider than 6 pixels: with radii 30 and 60, a step of -24 is refused
        // and -23 is taken.
        if (!s || !(relativeOuterRadiusX_ * m + *s > relativeInnerRadiusX_ * m + 6)) return;
        relativeOuterRadiusX_ += *s / m;
        finishCommand();
    }));
    observations_.push_back(center.addObserver(kVXChangeRadialGradientRotate, nullptr, [=, this](const ns::Notification& n) {
        const auto s = step(n);
        if (!s) return;
        // The step is in radians, and a positive one turns the shape clockwise on screen.
        setTilt(tilt_ - *s);
        finishCommand();
    }));
    observations_.push_back(center.addObserver(kVXChangeRadialGradientHeight, nullptr, [=, this](const ns::Notification& n) {
        const auto s = step(n);
        const double ri = relativeInnerRadiusX_ * m1(), m = minSide();
        if (!s || ri == 0) return;
        // The step counts pixels of the inner y radius: 3 on an inner x radius of 30 adds 0.1 to
        // the ratio, which adds 6 pixels to an outer one of 60.
        const double a = aspectRatio_ + *s / ri;
        // Uses minSide() without the fallback, so in a view without size the test fails and the
        // step is ignored.
        if (!(relativeInnerRadiusX_ * m * a > 3 && relativeOuterRadiusX_ * m * a > 9)) return;
        aspectRatio_ = a;
        finishCommand();
    }));
    observations_.push_back(center.addObserver(kVXChangeRadialGradientWidth, nullptr, [=, this](const ns::Notification& n) {
        const auto s = step(n);
        if (!s || !(relativeInnerRadiusX_ * m1() + *s > 3)) return;
        const double y = relativeInnerRadiusX_ * aspectRatio_;  // the inner y radius stays
        resizeInner(*s);
        aspectRatio_ = y / relativeInnerRadiusX_;
        finishCommand();
    }));
    observations_.push_back(center.addObserver(kVXRadialGradientMoveMask, nullptr, [this](const ns::Notification& n) {
        const ns::Value* v = ns::find(n.userInfo, "moveMask");
        const auto d = v ? v->objectAs<ns::Point>() : nullptr;
        if (!d) return;
        const double W = std::max(1, width()), H = std::max(1, height());
        // The movement is subtracted: a positive x moves the centre left. At an edge the origin is
        // clamped, and the callback is still sent.
        relativeOrigin_ = {clamp01(relativeOrigin_.x - d->x / W), clamp01(relativeOrigin_.y - d->y / H)};
        finishCommand();
    }));
}

// --- Drawing --------------------------------------------------------------------------------

void VXRadialGradientControlView::paintEvent(QPaintEvent*) {
    if (waitForBeginning_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Control coordinates to widget pixels (y-up view, then Qt's rows downward).
    QTransform toView;
    const ns::Point C = centre();
    toView.translate(C.x, C.y);
    toView.rotateRadians(tilt_);
    const QTransform flip(1, 0, 0, -1, 0, height());
    // Qt applies the left factor first: rotate and move in y-up coordinates, then mirror the rows.
    // Nothing scales, so pen widths remain pixels.
    p.setTransform(toView * flip);
    auto oval = [&](const ns::Rect& r, double inset, const QColor& colour, double width) {
        p.setPen(QPen(colour, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(r.minX() + inset, r.minY() + inset, r.size.width - 2 * inset, r.size.height - 2 * inset));
    };
    oval(innerBorderRect(), 0, QColor::fromRgbF(1, 1, 1, 0.42f), 1);
    oval(innerBorderRect(), 1, QColor::fromRgbF(0, 0, 0, 0.25f), 1);
    oval(outerBorderRect(), 0, QColor::fromRgbF(1, 1, 1, 1), 1);
    // A 2 pixel pen inset by 1.5 covers 0.5 to 2.5 pixels inside the edge, so the shadow begins
    // where the white line ends.
    oval(outerBorderRect(), 1.5, QColor::fromRgbF(0, 0, 0, 0.25f), 2);
    // The handle images are drawn untransformed so that they stay upright at any tilt; only their
    // positions go through transform() and the flip.
    p.resetTransform();
    if (!controlPointImage_) controlPointImage_ = VXBundleImage::imageNamed("control_sm");
    if (!centerControlPointImage_) centerControlPointImage_ = VXBundleImage::imageNamed("control_center");
    const ns::AffineTransform t = transform();
    auto handle = [&](const QImage& image, ns::Point c) {
        if (image.isNull()) return;
        const ns::Point v = t.transformPoint(c);
        p.drawImage(QPointF(v.x - image.width() / 2.0, height() - v.y - image.height() / 2.0), image);
    };
    // Only the outer handles are drawn, although updateStateForPoint also accepts hits on the four
    // inner ones.
    for (ns::Point c : {outerTopControlPoint(), outerBottomControlPoint(), outerLeftControlPoint(), outerRightControlPoint()})
        handle(*controlPointImage_, c);
    handle(*centerControlPointImage_, centerControlPoint());
}
