#pragma once

#include <QCursor>
#include <cstdint>
#include <functional>
#include <optional>

#include "Classes/Common/Views/VXCanvasControlView.h"

// The on-canvas control of a linear gradient: a centre, a tilt and a half-height, drawn as three
// parallel lines with a grab handle on the centre. A drag across the canvas draws a new one; the
// centre moves it, the middle line turns it, the outer lines stretch it. View coordinates are
// y-up from the bottom-left corner. Main thread only.
class VXGradientControlView : public VXCanvasControlView {
public:
    enum State : uint64_t {
        StateBeginDrawing = 0,
        StateIdle = 1,
        StateMove = 2,
        StateRotate = 3,
        StateStretchUpper = 4,
        StateStretchLower = 5,
    };
    // tilt (radians), relativeHeight, relativeOrigin (fractions of the view), gradientMode, lowRes.
    using Callback = std::function<void(double, double, ns::Point, bool, bool)>;

    explicit VXGradientControlView(QWidget* parent = nullptr);
    ~VXGradientControlView() override;

    void reset();
    void resetExceptMode();
    void invert();
    void turnToDragState() { state_ = StateMove; }

    double tilt() const { return tilt_; }
    void setTilt(double tilt) { setTilt(tilt, false); }
    virtual void setTilt(double tilt, bool needUpdateRelativeOrigin);
    double relativeHeight() const { return relativeHeight_; }
    void setRelativeHeight(double h);
    ns::Point relativeOrigin() const { return relativeOrigin_; }
    void setRelativeOrigin(ns::Point p);
    uint64_t state() const { return state_; }
    void setState(uint64_t s) { state_ = s; }
    bool gradientMode() const { return gradientMode_; }
    void setGradientMode(bool m) { gradientMode_ = m; }
    bool waitForBeginning() const { return waitForBeginning_; }
    void setWaitForBeginning(bool w);
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    void sendCallbackForLowRes(bool lowRes);
    void sendCallback() { sendCallbackForLowRes(false); }
    ns::Point tiltedPoint(ns::Point p, bool backwards) const;

    std::optional<QCursor> cursorForStateAndEvent(VXControlEventKind kind, ns::Point pointer) override;
    void updateStateForPoint(ns::Point pointer) override;

protected:
    void commonInit() override;
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void leftMouseUp(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    ns::Point centre() const;
    double W() const { return width(); }
    double H() const { return height(); }
    void placeIfMissing();

    double tiltSin_ = 0, tiltCos_ = 1, invSin_ = 0, invCos_ = 1;
    ns::Point lastDragLocation_;
    double lastAngle_ = 0;
    ns::Point beginPoint_;
    bool gradientMode_ = false;
    bool waitForBeginning_ = false;
    double tilt_ = 0;
    double relativeHeight_ = 0;
    Callback callback_;
    uint64_t state_ = StateBeginDrawing;
    ns::Point relativeOrigin_{1.2, 1.2};
};
