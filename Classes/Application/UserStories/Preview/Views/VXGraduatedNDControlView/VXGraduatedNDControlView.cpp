/*
 * Draws a gradient control whose centre can be set from a single shift value, on the middle of the
 * view's width. Hit testing and dragging come from the base class; shift and tilt feed the
 * inherited origin and angle, from which painting derives two outer lines and a middle line split
 * around a handle image. A second control here only changes its state when it gets a new parent.
 */
#include "Classes/Application/UserStories/Preview/Views/VXGraduatedNDControlView/VXGraduatedNDControlView.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "Classes/Common/Views/VXBundleImage.h"

namespace {
// The part of the handle image's width that the middle line may run into.
constexpr double kGapOverlap = 14;
}  // namespace

VXGraduatedNDControlView::VXGraduatedNDControlView(QWidget* parent) : VXGradientControlView(parent) {
    // The base constructor ran only its own commonInit. This call adds the settings below, and the
    // base part returns early if its events monitor exists.
    VXGraduatedNDControlView::commonInit();
}

void VXGraduatedNDControlView::commonInit() {
    VXGradientControlView::commonInit();
    angleOnlyAboveZero_ = true;
    invertAngleTitle_ = false;
    deltaAngleForShowing_ = 0;
}

void VXGraduatedNDControlView::setShift(double shift) {
    if (shift == shift_ && !std::isnan(shift)) return;
    shift_ = shift;
    updateRelativePoint();
}

// Shift counts down from the top while the origin is y-up: 0 is the top edge, 0.25 gives y = 0.75.
void VXGraduatedNDControlView::updateRelativePoint() { setRelativeOrigin({0.5, 1 - shift_}); }

void VXGraduatedNDControlView::setTilt(double tilt, bool needUpdateRelativeOrigin) {
    VXGradientControlView::setTilt(tilt, needUpdateRelativeOrigin);
    // The one-argument setTilt passes false, so turning by drag or invert keeps a centre that was
    // moved; true puts it back where the shift says.
    if (needUpdateRelativeOrigin) updateRelativePoint();
}

VXGraduatedNDControlView::LineStyle VXGraduatedNDControlView::outerLineStyle() {
    return {QColor::fromRgbF(0, 0, 0, 0.25f), QColor::fromRgbF(1, 1, 1, 1), 3, 1};
}

VXGraduatedNDControlView::LineStyle VXGraduatedNDControlView::middleLineStyle() {
    return {QColor::fromRgbF(0, 0, 0, 0.25f), QColor::fromRgbF(1, 1, 1, 0.42f), 3, 1};
}

const QImage& VXGraduatedNDControlView::centerControlImage() {
    // Loaded on first use; while the image is null, each call tries again.
    if (centerControlImage_.isNull()) centerControlImage_ = VXBundleImage::imageNamed("control_center");
    return centerControlImage_;
}

std::pair<VXGraduatedNDControlView::Segment, VXGraduatedNDControlView::Segment>
VXGraduatedNDControlView::middleLineSegments() {
    const ns::Point c = centre();
    const ns::Point a = tiltedPoint({-2 * W(), c.y}, false);
    const ns::Point b = tiltedPoint({3 * W(), c.y}, false);
    // Half the gap: an image 44 wide gives 15, so the line runs 7 points under each side of the
    // handle.
    const double g = (centerControlImage().width() - kGapOverlap) / 2;
    // atan of ±infinity is a quarter turn, so a horizontal line needs no special case.
    const double t = std::atan((c.x - a.x) / (c.y - a.y));
    // t lies between -π/2 and π/2, so its cosine is not negative and up is the higher edge of the
    // gap.
    const ns::Point d{g * std::sin(t), g * std::cos(t)};
    const ns::Point up{c.x + d.x, c.y + d.y};
    const ns::Point down{c.x - d.x, c.y - d.y};
    // Each far end must join the gap edge on its own side, or its segment would cross the handle.
    // On a level line at zero tilt, up is the right edge, and a, on the left, joins down.
    if (a.y > b.y) return {{a, up}, {down, b}};
    return {{a, down}, {up, b}};
}

// Two strokes on the same path: lineColor has to come second to lie on top of borderColor.
void VXGraduatedNDControlView::drawLine(QPainter& painter, ns::Point from, ns::Point to, const LineStyle& style) {
    auto toWidget = [this](ns::Point v) { return QPointF(v.x, H() - v.y); };
    painter.save();
    painter.setPen(QPen(style.borderColor, style.lineWidth));
    painter.drawLine(toWidget(from), toWidget(to));
    painter.setPen(QPen(style.lineColor, style.borderWidth));
    painter.drawLine(toWidget(from), toWidget(to));
    painter.restore();
}

void VXGraduatedNDControlView::paintEvent(QPaintEvent*) {
    if (W() <= 0 || H() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ns::Point c = centre();
    const double h = relativeHeight_ * H();
    for (double y : {c.y - h, c.y + h})
        drawLine(painter, tiltedPoint({-2 * W(), y}, false), tiltedPoint({3 * W(), y}, false), outerLineStyle());
    const auto [first, second] = middleLineSegments();
    drawLine(painter, first.first, first.second, middleLineStyle());
    drawLine(painter, second.first, second.second, middleLineStyle());
    // Drawn last, to cover the ends of the middle line that run under it. The image stays upright
    // at any tilt.
    const QImage& handle = centerControlImage();
    if (!handle.isNull()) {
        painter.save();
        painter.drawImage(QPointF(c.x - handle.width() / 2.0, H() - c.y - handle.height() / 2.0), handle);
        painter.restore();
    }
}

bool VXAdjustableGradientControlView::event(QEvent* event) {
    const bool handled = VXGradientControlView::event(event);
    // StateMove replaces StateBeginDrawing, so the next drag moves the gradient rather than
    // drawing a new one, and hovering can then pick other states.
    if (event->type() == QEvent::ParentChange) turnToDragState();
    return handled;
}
