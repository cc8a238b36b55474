/*
 * Shows a rotatable frame with eight handles and lets the mouse move, resize or turn it. The frame
 * is held as a centre and size in fractions of the view and an angle in radians, so it follows the
 * view's size. A press decides what is dragged and records the start points, each drag event works
 * from those, and the release ends it. Changes go through setters that repaint on a real change,
 * and each paint schedules the next to keep the dashes moving. The event callback runs after a
 * drag step has been applied.
 */
#include "Classes/Application/UserStories/Preview/Views/VXTransformControlView/VXTransformControlView.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Categories/NSAffineTransform+Addition.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The marching-ants period, kept at single precision so the redraws fall on the same beats.
constexpr double kRedrawInterval = 0.05f;

// NaN counts as different from everything, itself included, so a setter given NaN stores it and
// repaints each time.
bool differs(double a, double b) { return a != b || std::isnan(a) || std::isnan(b); }

double length(ns::Point p) { return std::hypot(p.x, p.y); }

using VXBrushCursor::resizingCursor;
using VXBrushCursor::rotationCursor;

}  // namespace

VXTransformControlView::VXTransformControlView(QWidget* parent) : VXSMouseEventTrackingView(parent) {
    commonInit();
}

// The pending redraw holds a bare pointer to this view and must not run after it is gone.
VXTransformControlView::~VXTransformControlView() { ns::RunLoop::main().cancelPerforms(this); }

// Writes the fields directly and asks for one repaint at the end. The start is a centred frame of
// 0.4 of each view side, turned by 45 degrees.
void VXTransformControlView::commonInit() {
    lineColor_ = Qt::white;
    lineWidth_ = 1;
    center_ = {0.5, 0.5};
    size_ = {0.4, 0.4};
    angle_ = kPi / 4;
    highlightedControlPoint_ = None;
    aspectRatio_ = 1;
    setTrackingAreaOptions(TrackingMouseEnteredAndExited | TrackingMouseMoved);
    update();
}

// Clockwise from the top left, in the order of the type values 1 to 8. The order matters for hit
// tests: where handles of a small frame overlap, the first one in this list wins.
const std::vector<unsigned>& VXTransformControlView::controlPoints() const {
    static const std::vector<unsigned> points{TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left};
    return points;
}

void VXTransformControlView::setLineColor(const QColor& c) {
    if (c == lineColor_) return;
    lineColor_ = c;
    update();
}

void VXTransformControlView::setControlPointColor(const QColor& c) {
    if (c == controlPointColor_) return;
    controlPointColor_ = c;
    update();
}

void VXTransformControlView::setLineWidth(double w) {
    if (!differs(w, lineWidth_)) return;
    lineWidth_ = w;
    update();
}

void VXTransformControlView::setControlPointRadius(double r) {
    if (!differs(r, controlPointRadius_)) return;
    controlPointRadius_ = r;
    update();
}

void VXTransformControlView::setAngle(double a) {
    if (!differs(a, angle_)) return;
    angle_ = a;
    update();
}

// The equality check matters here: adjustCursorAtPoint calls this several times per pointer move.
void VXTransformControlView::setHighlightedControlPoint(unsigned type) {
    if (type == highlightedControlPoint_) return;
    highlightedControlPoint_ = type;
    update();
}

void VXTransformControlView::setCenter(ns::Point c) {
    if (!differs(c.x, center_.x) && !differs(c.y, center_.y)) return;
    center_ = c;
    update();
}

void VXTransformControlView::setSize(ns::Size s) {
    if (!differs(s.width, size_.width) && !differs(s.height, size_.height)) return;
    size_ = s;
    update();
}

// Maps frame coordinates, in points with the origin at the frame's centre, to view coordinates: a
// point is turned first and then moved. The size isn't part of it, so callers pass points already
// scaled by controlPointCenterForType. A centre of 0.5 in a view 800 wide moves the origin to x =
// 400.
ns::AffineTransform VXTransformControlView::getAffineTransformAtCenter(ns::Point relativeCenter, double a) const {
    ns::AffineTransform t;
    t.translateBy(relativeCenter.x * width(), relativeCenter.y * height());
    t.rotateByRadians(a);
    return t;
}

// Takes a view point into the frame's upright coordinates, where being inside is a plain rectangle
// test. A turn plus a move can be inverted whatever the size of the frame.
ns::AffineTransform VXTransformControlView::getInvertedAffineTransform() const {
    ns::AffineTransform t = getAfffineTransform();
    t.invert();
    return t;
}

// Places on a unit square centred at the origin, y up. A type that is no handle gives the centre.
ns::Point VXTransformControlView::controlPointForType(unsigned type) {
    switch (type) {
        case TopLeft: return {-0.5, 0.5};
        case Top: return {0, 0.5};
        case TopRight: return {0.5, 0.5};
        case Right: return {0.5, 0};
        case BottomRight: return {0.5, -0.5};
        case Bottom: return {0, -0.5};
        case BottomLeft: return {-0.5, -0.5};
        case Left: return {-0.5, 0};
        default: return {0, 0};
    }
}

unsigned VXTransformControlView::oppositeType(unsigned type) {
    if (type < TopLeft || type > Left) return None;
    // Half a turn round the eight types numbered from 1: TopLeft 1 gives 4 % 8 + 1 = 5,
    // BottomRight, and Left 8 gives 11 % 8 + 1 = 4, Right.
    return (type + 3) % 8 + 1;
}

// In frame coordinates, before the turn: a width of 0.4 in a view 800 wide puts TopRight at x =
// 160. A negative width or height is allowed and puts the handle on the other side, TopRight at x
// = -160.
ns::Point VXTransformControlView::controlPointCenterForType(unsigned type) const {
    const ns::Point u = controlPointForType(type);
    return {u.x * size_.width * width(), u.y * size_.height * height()};
}

ns::Rect VXTransformControlView::controlPointRectAtCenter(ns::Point p) const {
    const double r = controlPointRadius_;
    return {p.x - r, p.y - r, 2 * r, 2 * r};
}

// Takes two opposite corners in either order, so a mirrored frame with a negative size still gives
// a rectangle of positive size.
ns::Rect VXTransformControlView::rectAtBottomLeftPoint(ns::Point a, ns::Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

ns::Point VXTransformControlView::absoluteCenter() const { return frameToView({0, 0}); }
ns::Point VXTransformControlView::absoluteTopLeft() const { return frameToView(controlPointCenterForType(TopLeft)); }
ns::Point VXTransformControlView::absoluteBottomLeft() const {
    return frameToView(controlPointCenterForType(BottomLeft));
}
ns::Point VXTransformControlView::absoluteBottomRight() const {
    return frameToView(controlPointCenterForType(BottomRight));
}

// Fits the frame to handle positions given in view points. The affine map from the unit square to
// the targets holds all of it: its translation is the centre, its scale the size and its rotation
// the angle. On failure the frame is left untouched and the result is false.
bool VXTransformControlView::adjustParametersForPoints(const std::map<unsigned, ns::Point>& targets) {
    std::vector<ns::Point> from;
    std::vector<ns::Point> to;
    for (const auto& [type, target] : targets) {
        from.push_back(controlPointForType(type));
        to.push_back(target);
    }
    // Fewer than three pairs leave the solver at identity, which would collapse the frame.
    ns::Size scale;
    double rotation = 0;
    ns::AffineTransformStruct s;
    // An affine map has six unknowns and each pair gives two equations, hence three pairs. The
    // view's sides are divisors below and must be positive.
    bool solved = from.size() >= 3 && width() > 0 && height() > 0;
    if (solved) {
        const ns::AffineTransform fit = NSAffineTransformAddition::affineTransformForTransformPoints(from, to);
        s = fit.transformStruct();
        solved = NSAffineTransformAddition::obtainScale(fit, &scale, &rotation) && std::isfinite(s.tX) &&
                 std::isfinite(s.tY) && std::isfinite(rotation);
    }
    if (!solved) {
        VXSLOG("Could not adjust parameters.");
        return false;
    }
    // Points go back to fractions: in a view 800 wide, tX = 400 gives a centre of 0.5 and a scale
    // of 320 a width of 0.4.
    setCenter({s.tX / width(), s.tY / height()});
    setSize({scale.width / width(), scale.height / height()});
    setAngle(rotation);
    return true;
}

// Handles are tested first, as they straddle the frame's edge. A press elsewhere in the view moves
// the frame if it is inside and turns it if it is outside.
void VXTransformControlView::leftMouseDown(QMouseEvent* event) {
    const ns::Point p = convertFromWidget(event->position());
    startDragLocation_ = p;
    const ns::AffineTransform t = getAfffineTransform();
    dragPointType_ = None;
    dragging_ = false;
    rotating_ = false;
    for (unsigned type : controlPoints()) {
        const ns::Point handle = t.transformPoint(controlPointCenterForType(type));
        if (controlPointRectAtCenter(handle).containsPoint(p)) {
            dragPointType_ = type;
            dragging_ = true;
            // The handle's centre is kept, not the press point: the drag adds the pointer's travel
            // to it, so grabbing a handle off centre doesn't make the frame jump.
            dragPointStartLocation_ = handle;
            // The opposite handle is the fixed point of the resize; it is stored in view
            // coordinates because the centre and size change during the drag.
            oppositePointStartLocation_ = t.transformPoint(controlPointCenterForType(oppositeType(type)));
            break;
        }
    }
    if (!dragging_ && ns::Rect(0, 0, width(), height()).containsPoint(p)) {
        dragging_ = true;
        // With no handle hit, this field holds the frame's centre, which both moving and turning
        // start from.
        dragPointStartLocation_ = t.transformPoint({0, 0});
        const ns::Rect inside =
            rectAtBottomLeftPoint(controlPointCenterForType(BottomLeft), controlPointCenterForType(TopRight));
        rotating_ = !inside.containsPoint(getInvertedAffineTransform().transformPoint(p));
    }
    if (dragging_) adjustCursor();
}

void VXTransformControlView::leftMouseDragged(QMouseEvent* event) {
    if (!dragging_) return;
    const ns::Point p = convertFromWidget(event->position());
    const ns::Point s = startDragLocation_;
    const ns::Point d = dragPointStartLocation_;
    const ns::Point o = oppositePointStartLocation_;
    const double w = width();
    const double h = height();
    // A ratio of 0 stands for a square, which also keeps the division by a below defined.
    const double a = aspectRatio_ == 0 ? 1 : aspectRatio_;
    if (w <= 0 || h <= 0) return;

    if (dragPointType_ == None && !rotating_) {
        // Start centre plus total travel: from x = 400, a pointer travel of 80 in a view 800 wide
        // gives 0.6.
        setCenter({(d.x + p.x - s.x) / w, (d.y + p.y - s.y) / h});
    } else if (dragPointType_ == None) {
        // Turns by the angle between the last and the present pointer direction, seen from the
        // centre. Their cross product over the product of their lengths is the sine: from (100, 0)
        // to (80, 60) it is 0.6, a turn of about 0.64 radians counterclockwise.
        const ns::Point u{s.x - d.x, s.y - d.y};
        const ns::Point v{p.x - d.x, p.y - d.y};
        const double denominator = length(u) * length(v);
        // At the frame's centre the turn is undefined; rounding may also carry the sine past 1.
        if (denominator > 0 && std::isfinite(denominator)) {
            const double sine = std::clamp((u.x * v.y - u.y * v.x) / denominator, -1.0, 1.0);
            setAngle(angle_ + std::asin(sine));
            // Moving the start along makes each event add a small step of its own; arcsine can't
            // tell turns beyond 90 degrees apart, so a total from the press point would go wrong.
            startDragLocation_ = p;
        } else if (length(v) > 0) {
            startDragLocation_ = p;
        }
    } else {
        const unsigned type = dragPointType_;
        // The direction in which the handle may travel, in frame coordinates: the diagonal of
        // ratio a for corners, the upright or level axis for edges. It is then turned into view
        // coordinates and brought to length 1 for the projection.
        ns::Point g{0, 0};
        if (type == TopLeft || type == BottomRight) g = {-a, 1};
        else if (type == TopRight || type == BottomLeft) g = {a, 1};
        else if (type == Top || type == Bottom) g = {0, 1};
        else g = {a, 0};
        const double c = std::cos(angle_);
        const double sn = std::sin(angle_);
        g = {c * g.x - sn * g.y, sn * g.x + c * g.y};
        if (const double len = length(g); len > 0) g = {g.x / len, g.y / len};
        const bool corner = type == TopLeft || type == TopRight || type == BottomRight || type == BottomLeft;
        // A zero direction means free travel. Edge handles keep theirs even when unlocked, so
        // sideways pointer movement doesn't affect them.
        if (!locked_ && corner) g = {0, 0};

        const ns::Point travel{p.x - s.x, p.y - s.y};
        ns::Point hn{d.x + travel.x, d.y + travel.y};
        if (g.x != 0 || g.y != 0) {
            // Projects the travel onto the allowed direction: with g = (1, 0), a travel of (30,
            // 40) moves the handle by (30, 0).
            const double along = travel.x * g.x + travel.y * g.y;
            hn = {d.x + along * g.x, d.y + along * g.y};
        }
        // The centre is midway between the fixed handle and the moved one. In the frame's
        // coordinates around it the moved handle lies at half the size, hence the factor 2 below:
        // q.x = 160 in a view 800 wide gives a width of 0.4.
        const ns::Point newCenter{(o.x + hn.x) / 2 / w, (o.y + hn.y) / 2 / h};
        ns::AffineTransform inverse = getAffineTransformAtCenter(newCenter, angle_);
        inverse.invert();
        const ns::Point q = inverse.transformPoint(hn);
        ns::Size size = size_;
        // The minus signs belong to the left and bottom handles, whose coordinates are negative in
        // an unmirrored frame. A handle dragged past its opposite makes the size negative, which
        // mirrors the frame.
        switch (type) {
            case TopLeft: size = {-2 * q.x / w, 2 * q.y / h}; break;
            case TopRight: size = {2 * q.x / w, 2 * q.y / h}; break;
            case BottomRight: size = {2 * q.x / w, -2 * q.y / h}; break;
            case BottomLeft: size = {-2 * q.x / w, -2 * q.y / h}; break;
            case Top:
            case Bottom:
                size.height = (type == Top ? 2 : -2) * q.y / h;
                // The ratio applies to points, not fractions: with a = 1.5, a height of 0.4 of 600
                // is 240 points, so the width is 360 points, or 0.45 of 800. The width changes
                // evenly on both sides, as the centre stays on the frame's axis.
                if (locked_) size.width = a * size.height * h / w;
                break;
            default:
                size.width = (type == Right ? 2 : -2) * q.x / w;
                if (locked_) size.height = size.width * w / (a * h);
                break;
        }
        setCenter(newCenter);
        setSize(size);
    }
    adjustCursor();
    // Called last, so the receiver reads the centre, size and angle of this step.
    if (eventCallback_) eventCallback_(event);
}

void VXTransformControlView::leftMouseUp(QMouseEvent*) {
    if (!dragging_) return;
    dragging_ = false;
    adjustCursor();
}

void VXTransformControlView::mouseMoved(QMouseEvent* event) {
    QWidget* top = QApplication::widgetAt(event->globalPosition().toPoint());
    // The view counts as covered when the topmost widget at the pointer is neither this view nor
    // one inside it; no widget at all doesn't count as cover.
    adjustCursorAtPoint(convertFromWidget(event->position()), top && top != this && !isAncestorOf(top));
}

void VXTransformControlView::mouseEntered(QEnterEvent*) { adjustCursor(); }
void VXTransformControlView::mouseExited() { adjustCursor(); }

void VXTransformControlView::showEvent(QShowEvent* event) {
    VXSMouseEventTrackingView::showEvent(event);
    adjustCursor();
    update();
}

void VXTransformControlView::hideEvent(QHideEvent* event) {
    VXSMouseEventTrackingView::hideEvent(event);
    adjustCursor();
}

// Passes a smart zoom gesture to the callback and ends its handling here, with or without a
// callback; other events go to the base class.
bool VXTransformControlView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture &&
        static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::SmartZoomNativeGesture) {
        if (eventCallback_) eventCallback_(static_cast<QInputEvent*>(event));
        return true;
    }
    return VXSMouseEventTrackingView::event(event);
}

// For changes that bring no usable pointer position, such as showing the view or ending a drag:
// the pointer is asked for its present place.
void VXTransformControlView::adjustCursor() {
    QWidget* top = QApplication::widgetAt(QCursor::pos());
    adjustCursorAtPoint(mouseLocation(), top && top != this && !isAncestorOf(top));
}

// The direction from the centre to the handle as seen on screen, from the frame's real
// proportions: TopRight of a 400 x 100 frame lies at about 14 degrees, plus the frame's own turn.
double VXTransformControlView::handleAngle(unsigned type) const {
    const ns::Point handle = controlPointCenterForType(type);
    return angle_ + std::atan2(handle.y, handle.x);
}

void VXTransformControlView::adjustCursorAtPoint(ns::Point p, bool coveredByAnotherView) {
    if (!isVisible() || !ns::Rect(0, 0, width(), height()).containsPoint(p) || coveredByAnotherView) {
        applyCursor(nullptr);
        return;
    }
    const ns::Point c = absoluteCenter();
    QCursor cursor;
    // During a drag the cursor follows what the press chose, not what is under the pointer, so it
    // doesn't flicker when the pointer runs ahead of the handle.
    if (dragging_) {
        if (rotating_) cursor = rotationCursor(std::atan2(p.y - c.y, p.x - c.x) - kPi / 4);
        else if (dragPointType_ != None) cursor = resizingCursor(handleAngle(dragPointType_));
        else cursor = QCursor(Qt::ClosedHandCursor);
    } else {
        const ns::AffineTransform t = getAfffineTransform();
        bool onHandle = false;
        for (unsigned type : controlPoints()) {
            if (controlPointRectAtCenter(t.transformPoint(controlPointCenterForType(type))).containsPoint(p)) {
                cursor = resizingCursor(handleAngle(type));
                setHighlightedControlPoint(type);
                onHandle = true;
                break;
            }
            // Each miss clears the highlight, so none is left once all eight handles have been
            // passed without a hit.
            setHighlightedControlPoint(None);
        }
        if (!onHandle) {
            const ns::Rect inside =
                rectAtBottomLeftPoint(controlPointCenterForType(BottomLeft), controlPointCenterForType(TopRight));
            cursor = inside.containsPoint(getInvertedAffineTransform().transformPoint(p))
                         ? QCursor(Qt::OpenHandCursor)
                         : rotationCursor(std::atan2(p.y - c.y, p.x - c.x) - kPi / 4);
        }
    }
    applyCursor(&cursor);
}

// Null gives the cursor up, and the widget shows its parent's again. The rects flag is set for as
// long as this view holds a cursor of its own.
void VXTransformControlView::applyCursor(const QCursor* cursor) {
    if (!cursor) {
        setCursorRectsDisabled(false);
        unsetCursor();
        return;
    }
    setCursorRectsDisabled(true);
    setCursor(*cursor);
}

void VXTransformControlView::loopDrawing() {
    // Setters cause paints too, and each paint comes through here; cancelling first leaves one
    // pending redraw instead of a growing number.
    ns::RunLoop::main().cancelPerforms(this);
    ns::RunLoop::main().perform([this] { update(); }, kRedrawInterval, {ns::RunLoopCommonModes}, this);
}

// Builds the handle's mark in frame coordinates, y up: an angle for a corner, a bar 32 long for an
// edge.
QPainterPath VXTransformControlView::bezierPathForType(unsigned type) const {
    const ns::Point pos = controlPointCenterForType(type);
    unsigned glyph = type;
    const bool mirroredX = size_.width < 0;
    const bool mirroredY = size_.height < 0;
    // With exactly one side negative, a handle sits at its mirror image's place and takes that
    // one's shape: with a negative width, TopLeft (1) is drawn at the right and uses glyph 3,
    // TopRight.
    if (mirroredX != mirroredY) {
        static const unsigned swapX[] = {0, 3, 2, 1, 8, 7, 6, 5, 4};
        static const unsigned swapY[] = {0, 7, 6, 5, 4, 3, 2, 1, 8};
        if (type <= Left) glyph = mirroredX ? swapX[type] : swapY[type];
    }
    const double lw = lineWidth_;
    static const ns::Point outward[] = {{0, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};
    // Shifts the mark outwards by one line width, away from the dashed outline.
    const ns::Point o = glyph <= Left ? outward[glyph] : ns::Point{0, 0};
    const QPointF g(pos.x + o.x * lw, pos.y + o.y * lw);
    QPainterPath path;
    auto stroke = [&](QPointF from, QPointF to) {
        path.moveTo(g + from);
        path.lineTo(g + to);
    };
    switch (glyph) {
        // Both arms run lw past the corner, half the width of the pen paintEvent draws them with,
        // so they meet without a notch: with lw = 1 they go from (17, 0) to (-1, 0) and from (0,
        // 1) to (0, -17).
        case TopLeft: stroke({17, 0}, {-lw, 0}); stroke({0, lw}, {0, -17}); break;
        case TopRight: stroke({-17, 0}, {lw, 0}); stroke({0, lw}, {0, -17}); break;
        case BottomRight: stroke({0, 17}, {0, lw}); stroke({lw, 0}, {-17, 0}); break;
        case BottomLeft: stroke({0, 17}, {0, -lw}); stroke({-lw, 0}, {17, 0}); break;
        case Top: stroke({-16, 0}, {16, 0}); break;
        case Right: stroke({0, 16}, {0, -16}); break;
        case Bottom: stroke({16, 0}, {-16, 0}); break;
        case Left: stroke({0, -16}, {0, 16}); break;
        default: break;
    }
    return path;
}

void VXTransformControlView::paintEvent(QPaintEvent*) {
    if (!isVisible()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ns::AffineTransformStruct m = getAfffineTransform().transformStruct();
    // Frame to view (y up), then view to the painter's y-down coordinates.
    const QTransform frame(m.m11, m.m12, m.m21, m.m22, m.tX, m.tY);
    const QTransform flip(1, 0, 0, -1, 0, height());
    painter.setTransform(frame * flip);

    // The outline is centred on the origin, so a mirrored frame has the same one; the absolute
    // value keeps the rectangle valid.
    const double w = std::abs(size_.width * width());
    const double h = std::abs(size_.height * height());
    // Stands in for a line width of 0 or less, which can't be divided by. With a width of 2 the
    // pattern is 2.5 units, still 5 points.
    const double lw = lineWidth_ > 0 ? lineWidth_ : 1;
    QPen line(lineColor_, lineWidth_);
    // Dash lengths are in units of the pen width.
    line.setDashPattern({5 / lw, 5 / lw});
    line.setDashOffset(dashPhase_ / lw);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(-w / 2, -h / 2, w, h).adjusted(1, 1, -1, -1));

    painter.setPen(QPen(controlPointColor_, 2 * lineWidth_));
    for (unsigned type : controlPoints()) painter.drawPath(bezierPathForType(type));

    // Advances one point per paint, about 20 a second from the timer; repaints during a drag push
    // the dashes on as well.
    dashPhase_ += 1;
    // Painting keeps itself going from here. A hidden view isn't painted, so the chain ends, and
    // the update in showEvent starts it again.
    loopDrawing();
}
