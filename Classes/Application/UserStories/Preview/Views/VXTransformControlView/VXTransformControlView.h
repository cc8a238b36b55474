#pragma once

#include <QColor>
#include <QPainterPath>
#include <functional>
#include <map>
#include <vector>

#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

class QInputEvent;

// The free-transform frame: a dashed rectangle with four corner and four side handles, dragged to
// move, turn and resize the transformed layer. Geometry is kept relative to the view so that it
// survives resizing; every drag step is reported through the event callback.
class VXTransformControlView : public VXSMouseEventTrackingView {
public:
    // Handle types, in hit-test and drawing order; 0 is the frame itself.
    enum ControlPoint : unsigned {
        None = 0, TopLeft = 1, Top = 2, TopRight = 3, Right = 4,
        BottomRight = 5, Bottom = 6, BottomLeft = 7, Left = 8,
    };
    using EventCallback = std::function<void(QInputEvent*)>;

    explicit VXTransformControlView(QWidget* parent = nullptr);
    ~VXTransformControlView() override;

    bool isLocked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    bool isDragging() const { return dragging_; }
    bool isRotating() const { return rotating_; }
    bool isCursorRectsDisabled() const { return cursorRectsDisabled_; }
    void setCursorRectsDisabled(bool disabled) { cursorRectsDisabled_ = disabled; }
    const std::vector<unsigned>& controlPoints() const;

    QColor lineColor() const { return lineColor_; }
    void setLineColor(const QColor& c);
    QColor controlPointColor() const { return controlPointColor_; }
    void setControlPointColor(const QColor& c);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);
    double controlPointRadius() const { return controlPointRadius_; }
    void setControlPointRadius(double r);
    double angle() const { return angle_; }
    void setAngle(double a);
    double aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(double r) { aspectRatio_ = r; }
    void setEventCallback(EventCallback cb) { eventCallback_ = std::move(cb); }
    unsigned dragPointType() const { return dragPointType_; }
    unsigned highlightedControlPoint() const { return highlightedControlPoint_; }
    void setHighlightedControlPoint(unsigned type);
    double dashPhase() const { return dashPhase_; }
    ns::Point center() const { return center_; }
    void setCenter(ns::Point c);
    ns::Size size() const { return size_; }
    void setSize(ns::Size s);

    // Frame coordinates (centre at 0, axes along the sides) to view coordinates.
    ns::AffineTransform getAffineTransformAtCenter(ns::Point relativeCenter, double angle) const;
    ns::AffineTransform getAfffineTransform() const { return getAffineTransformAtCenter(center_, angle_); }
    ns::AffineTransform getInvertedAffineTransform() const;

    static ns::Point controlPointForType(unsigned type);
    static unsigned oppositeType(unsigned type);
    ns::Point controlPointCenterForType(unsigned type) const;
    ns::Rect controlPointRectAtCenter(ns::Point p) const;
    static ns::Rect rectAtBottomLeftPoint(ns::Point a, ns::Point b);
    ns::Point absoluteCenter() const;
    ns::Point absoluteTopLeft() const;
    ns::Point absoluteBottomLeft() const;
    ns::Point absoluteBottomRight() const;

    // Fits the frame so that each handle type lands on its target (view coordinates). False, with
    // the geometry kept and the failure logged, when the fit is not a scale and rotation.
    bool adjustParametersForPoints(const std::map<unsigned, ns::Point>& targets);

    // The handle's glyph in frame coordinates.
    QPainterPath bezierPathForType(unsigned type) const;
    // The cursor rule for a pointer at p (view coordinates).
    void adjustCursorAtPoint(ns::Point p, bool coveredByAnotherView = false);
    void loopDrawing();

protected:
    void commonInit() override;
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void leftMouseUp(QMouseEvent* event) override;
    void mouseMoved(QMouseEvent* event) override;
    void mouseEntered(QEnterEvent* event) override;
    void mouseExited() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void adjustCursor();
    void applyCursor(const QCursor* cursor);
    double handleAngle(unsigned type) const;
    ns::Point frameToView(ns::Point p) const { return getAfffineTransform().transformPoint(p); }

    bool locked_ = false;
    bool dragging_ = false;
    bool rotating_ = false;
    bool cursorRectsDisabled_ = false;
    QColor lineColor_ = Qt::white;
    QColor controlPointColor_ = Qt::white;
    double lineWidth_ = 1;
    double controlPointRadius_ = 0;
    double angle_ = 0;
    double aspectRatio_ = 1;
    EventCallback eventCallback_;
    unsigned dragPointType_ = None;
    unsigned highlightedControlPoint_ = None;
    double dashPhase_ = 0;
    ns::Point center_{0.5, 0.5};
    ns::Size size_{0.4, 0.4};
    ns::Point startDragLocation_{};
    ns::Point dragPointStartLocation_{};
    ns::Point oppositePointStartLocation_{};
};
