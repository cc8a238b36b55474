#pragma once

#include <QCursor>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

class VXApplicationEventMonitor;

// What a canvas control's cursor depends on besides its state.
enum class VXControlEventKind { LeftMouseDown, LeftMouseDragged, LeftMouseUp, MouseMoved, Other };

// A control drawn over the canvas that picks its cursor from the part under the pointer. It
// follows the pointer anywhere in the application while no button is held, and holds its
// window's cursor rectangles while a drag shows its own cursor. Main thread only.
class VXCanvasControlView : public VXSMouseEventTrackingView {
public:
    explicit VXCanvasControlView(QWidget* parent = nullptr);
    // Gives the window's cursor rectangles back.
    ~VXCanvasControlView() override;

    bool userInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }

    bool isCursorRectsDisabled() const { return cursorRectsDisabled_; }
    void setCursorRectsDisabled(bool disabled);
    // Nothing while the window is not key.
    virtual std::optional<QCursor> cursorForStateAndEvent(VXControlEventKind kind, ns::Point pointer) = 0;
    // The hover test at a pointer in view coordinates (the monitor passes the mouse's).
    virtual void updateStateForPoint(ns::Point pointer) = 0;
    void updateStateForEvent();

    // Whether the window counts as key (tests may stand in for the window system).
    bool isWindowKey() const;
    void setWindowKeyOverride(std::optional<bool> key) { keyOverride_ = key; }

protected:
    // Wheel turns over the control go no further.
    void wheelEvent(QWheelEvent* event) override;
    void applyCursor(VXControlEventKind kind, ns::Point pointer);
    bool hasEventsMonitor() const { return monitor_ != nullptr; }
    // Moves anywhere with no button held (moves, not drags) update the hover state.
    void startEventsMonitor();
    // Called first by a subclass's destructor: nothing calls back into it any more.
    void stopObserving();

    bool userInteractionEnabled_ = false;
    std::vector<ns::Observation> observations_;

private:
    bool cursorRectsDisabled_ = false;
    std::unique_ptr<VXApplicationEventMonitor> monitor_;
    std::optional<bool> keyOverride_;
};
