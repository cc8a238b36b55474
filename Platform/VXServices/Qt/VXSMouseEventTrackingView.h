#pragma once

#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "Platform/Foundation/Geometry.h"

class VXSMouseEventTrackingView;

class VXSMouseEventTrackingViewDelegate {
public:
    virtual ~VXSMouseEventTrackingViewDelegate() = default;
    virtual void mouseEventTrackingViewMouseEntered(VXSMouseEventTrackingView*) {}
    virtual void mouseEventTrackingViewMouseExited(VXSMouseEventTrackingView*) {}
    // Forwarded by views that hand their presses and drags on (such as a split line).
    virtual void mouseDownTrackingView(QMouseEvent*, VXSMouseEventTrackingView*) {}
    virtual void mouseDraggedTrackingView(QMouseEvent*, VXSMouseEventTrackingView*) {}
};

// A view that turns the left button's press, drag and release into leftMouseDown, -Dragged and
// -Up, and keeps a tracking area over its whole bounds for entering, leaving and moving.
class VXSMouseEventTrackingView : public QWidget {
public:
    enum TrackingAreaOption : unsigned {
        TrackingMouseEnteredAndExited = 0x01,
        TrackingMouseMoved = 0x02,
        TrackingCursorUpdate = 0x04,
    };

    // Made with make(), which runs commonInit() once the object is complete.
    template <typename T, typename... Args>
    static T* make(Args&&... args) {
        T* view = new T(std::forward<Args>(args)...);
        static_cast<VXSMouseEventTrackingView*>(view)->commonInit();
        return view;
    }

    explicit VXSMouseEventTrackingView(QWidget* parent = nullptr);

    unsigned trackingAreaOptions() const { return trackingAreaOptions_; }
    void setTrackingAreaOptions(unsigned options);
    // The pointer in this view's coordinates, y growing upwards from the bottom edge.
    ns::Point mouseLocation() const;
    // Converts a widget position (y down) into this view's coordinates.
    ns::Point convertFromWidget(QPointF p) const { return {p.x(), height() - p.y()}; }

    std::shared_ptr<VXSMouseEventTrackingViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VXSMouseEventTrackingViewDelegate>& d) { delegate_ = d; }

protected:
    virtual void commonInit() {}
    virtual void leftMouseDown(QMouseEvent*) {}
    virtual void leftMouseDragged(QMouseEvent*) {}
    virtual void leftMouseUp(QMouseEvent*) {}
    virtual void mouseMoved(QMouseEvent*) {}
    virtual void mouseEntered(QEnterEvent*) {}
    virtual void mouseExited() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    unsigned trackingAreaOptions_ = TrackingMouseEnteredAndExited;
    bool leftDown_ = false;
    std::weak_ptr<VXSMouseEventTrackingViewDelegate> delegate_;
};
