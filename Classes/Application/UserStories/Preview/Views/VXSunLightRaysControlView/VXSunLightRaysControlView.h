#pragma once

#include <QImage>
#include <functional>
#include <memory>

#include "Platform/Foundation/Geometry.h"
#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

class QObject;

// The on-canvas handle of the sun-rays effect: one circle marking the sun, placed as fractions of
// the visible image's rectangle so that it keeps its spot on the picture through zoom and resize.
class VXSunLightRaysControlView : public VXSMouseEventTrackingView {
public:
    // relativeOrigin, lowRes (true while dragging, false for the final value).
    using Callback = std::function<void(ns::Point, bool)>;

    enum State : unsigned { Away = 0, OnHandle = 1 };

    explicit VXSunLightRaysControlView(QWidget* parent = nullptr);
    ~VXSunLightRaysControlView() override;

    void reset();

    ns::Point relativeOrigin() const { return relativeOrigin_; }
    void setRelativeOrigin(ns::Point origin);
    ns::Rect imageBounds() const { return imageBounds_; }
    void setImageBounds(ns::Rect bounds) { imageBounds_ = bounds; }
    unsigned state() const { return state_; }

    void setCallback(Callback callback) { callback_ = std::move(callback); }
    void sendCallbackForLowRes(bool lowRes);
    void sendCallback() { sendCallbackForLowRes(false); }

    bool isCursorRectsDisabled() const { return cursorRectsDisabled_; }
    void setCursorRectsDisabled(bool disabled) { cursorRectsDisabled_ = disabled; }

    // The sun in view coordinates.
    ns::Point originFromRelativeOrigin() const;
    // The hover test that the mouse-moved monitor runs; `global` is the pointer on screen.
    void updateStateForEvent(QPointF global);

protected:
    void commonInit() override;
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void leftMouseUp(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class EventKind { Down, Dragged, Up, Moved };
    void applyCursor(EventKind kind, ns::Point p);

    bool cursorRectsDisabled_ = false;
    Callback callback_;
    std::unique_ptr<QObject> eventMonitor_;
    unsigned state_ = Away;
    ns::Point relativeOrigin_{1.2, 1.2};
    ns::Point lastDragLocation_{};
    ns::Rect imageBounds_{};
    QImage handleImage_;
};
