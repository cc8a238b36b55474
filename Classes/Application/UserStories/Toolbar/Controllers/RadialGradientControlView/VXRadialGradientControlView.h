/*
 * Keeps the shape of a radial gradient as fractions of the view and converts them to view lengths
 * on demand, so a resize changes no stored value. The radii scale with the shorter side, while the
 * origin scales with width and height separately. The handle points are given in control
 * coordinates, with the centre at zero and the tilt left out. The current state is kept between
 * mouse events, and the result leaves through one callback with a low-resolution flag.
 */
#pragma once

#include <QCursor>
#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>

#include "Classes/Common/Views/VXCanvasControlView.h"
#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Value.h"

// The on-canvas control of a radial gradient: two concentric ellipses of one aspect ratio,
// turned about their centre. Created by a drag from a point, moved by its inside, turned from
// outside, reshaped by handles on the axes and resized by the outlines. View coordinates are
// y-up. Main thread only.
class VXRadialGradientControlView : public VXCanvasControlView {
public:
    // From 3 to 12 the values alternate: odd ones belong to the inner ellipse, even ones to the
    // outer. The state is stored and passed as a plain int32_t, so the compiler does not check
    // that a value is one of these.
    enum State : int32_t {
        StateNone = 0,
        StateMove = 1,
        StateRotate = 2,
        StateInnerTop = 3,
        StateOuterTop = 4,
        StateInnerBottom = 5,
        StateOuterBottom = 6,
        StateInnerLeft = 7,
        StateOuterLeft = 8,
        StateInnerRight = 9,
        StateOuterRight = 10,
        StateInnerOutline = 11,
        StateOuterOutline = 12,
        StateCreate = 13,
    };
    // tilt, relativeInnerRadiusX, relativeOuterRadiusX, aspectRatio, relativeOrigin, inverted,
    // gradientMode, lowRes.
    using Callback = std::function<void(double, double, double, double, ns::Point, bool, bool, bool)>;

    explicit VXRadialGradientControlView(QWidget* parent = nullptr);
    ~VXRadialGradientControlView() override;

    void reset();
    // Null: reset. Otherwise the focus-blur keys, each read as a single-precision number.
    void configureWithDictionary(const ns::Dictionary* dictionary);

    bool inverted() const { return inverted_; }
    void setInverted(bool inverted) { setInverted(inverted, false); }
    void setInverted(bool inverted, bool silent);
    double tilt() const { return tilt_; }
    void setTilt(double tilt);
    ns::Point relativeOrigin() const { return relativeOrigin_; }
    // Stores the value and nothing else: no clamping, no repaint and no callback. The same holds
    // for the radius, aspect ratio, state and mode setters written inline below, so a caller that
    // needs a redraw or a report has to ask for it.
    void setRelativeOrigin(ns::Point p) { relativeOrigin_ = p; }
    double relativeInnerRadiusX() const { return relativeInnerRadiusX_; }
    void setRelativeInnerRadiusX(double r) { relativeInnerRadiusX_ = r; }
    double relativeOuterRadiusX() const { return relativeOuterRadiusX_; }
    void setRelativeOuterRadiusX(double r) { relativeOuterRadiusX_ = r; }
    double aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(double a) { aspectRatio_ = a; }
    int32_t state() const { return state_; }
    void setState(int32_t s) { state_ = s; }
    bool gradientMode() const { return gradientMode_; }
    void setGradientMode(bool m) { gradientMode_ = m; }
    bool waitForBeginning() const { return waitForBeginning_; }
    void setWaitForBeginning(bool w) { waitForBeginning_ = w; }
    bool cursorDisabled() const { return cursorDisabled_; }
    void setCursorDisabled(bool d) { cursorDisabled_ = d; }
    // Replaces any earlier callback; until the first call it is empty. The first four arguments
    // are all doubles and the last three all bools, so a handler that mixes up their order still
    // compiles.
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    void sendCallbackForLowRes(bool lowRes);
    void sendCallback() { sendCallbackForLowRes(false); }

    // Unit of both relative radii. In a view of 800 by 600 it is 600, so a relative radius of 0.25
    // becomes 150. A view with a zero side gives radii of zero.
    double minSide() const { return std::min(double(width()), double(height())); }
    double innerRadiusX() const { return relativeInnerRadiusX_ * minSide(); }
    double outerRadiusX() const { return relativeOuterRadiusX_ * minSide(); }
    ns::AffineTransform transform() const;
    ns::Point convertPointToControlCoordinates(ns::Point p) const;
    double angleOfPoint(ns::Point p) const;
    double angleOfCursor(ns::Point p) const;
    static double distanceBetweenPoint(ns::Point a, ns::Point b);
    ns::Rect innerBorderRect() const;
    ns::Rect outerBorderRect() const;
    static ns::Rect controlPointRectForPoint(ns::Point p);
    // The vertical radius is derived from the horizontal one, not stored. With an outer radius of
    // 150 and an aspect ratio of 0.5 the top handle is at (0, 75) and the bottom one at (0, -75),
    // as y points up.
    ns::Point outerTopControlPoint() const { return {0, aspectRatio_ * outerRadiusX()}; }
    ns::Point outerBottomControlPoint() const { return {0, -aspectRatio_ * outerRadiusX()}; }
    ns::Point outerLeftControlPoint() const { return {-outerRadiusX(), 0}; }
    ns::Point outerRightControlPoint() const { return {outerRadiusX(), 0}; }
    ns::Point centerControlPoint() const { return {0, 0}; }

    std::optional<QCursor> cursorForStateAndEvent(VXControlEventKind kind, ns::Point pointer) override;
    void updateStateForPoint(ns::Point pointer) override;

protected:
    void commonInit() override;
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void leftMouseUp(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Centre in view coordinates. In a view of 800 by 600 the default origin (0.5, 0.5) gives
    // (400, 300).
    ns::Point centre() const { return {relativeOrigin_.x * width(), relativeOrigin_.y * height()}; }
    double normalisedRadius(ns::Point c) const;
    void observeCommands();
    void finishCommand();

    bool inverted_ = false;
    bool cursorDisabled_ = false;
    bool gradientMode_ = false;
    bool waitForBeginning_ = false;
    int32_t state_ = StateNone;
    double relativeInnerRadiusX_ = 0;
    double relativeOuterRadiusX_ = 0;
    // Vertical radius divided by horizontal radius; 1 makes both ellipses circles.
    double aspectRatio_ = 1;
    double tilt_ = 0;
    Callback callback_;
    double lastAngle_ = 0;
    std::optional<QImage> controlPointImage_;
    std::optional<QImage> centerControlPointImage_;
    ns::Point relativeOrigin_{0.5, 0.5};
    ns::Point lastDragLocation_;
};
