#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/VXClasses/VXObject.h"

class VXPolygonView;

class VXPolygonViewDelegate {
public:
    virtual ~VXPolygonViewDelegate() = default;
    // The closed polygon; the view forgets it afterwards.
    virtual void polygonViewPoligonPath(VXPolygonView* view, const QPainterPath& path) = 0;
};

// Lets the user click the corners of a closed polygon (a polygonal lasso) over the canvas. A
// click near the first corner (or a double click) closes it and hands it to the delegate.
// While a polygon is drawn every click in the application adds a corner, and a key or a scroll
// abandons it; when the application loses the focus (a click in another application) the
// polygon drawn so far is dropped. Main thread.
class VXPolygonView : public QWidget {
public:
    static constexpr double kSnapHalfSide = 7;
    static constexpr double kNewPathLineWidth = 3;

    // No frame; the delegate is held weakly and need not adopt the delegate interface.
    explicit VXPolygonView(std::weak_ptr<VXObject> delegate, QWidget* parent = nullptr);
    ~VXPolygonView() override;

    std::shared_ptr<VXObject> delegate() const { return delegate_.lock(); }
    // The polygon being drawn (its corners as lines); nothing while idle.
    std::optional<QPainterPath> path() const;
    const std::optional<std::vector<QPointF>>& corners() const { return corners_; }
    static QPainterPath pathWithCorners(const std::vector<QPointF>& corners, bool closed);
    double pathLineWidth() const { return lineWidth_; }
    bool highlightedFirstPoint() const { return highlightedFirstPoint_; }
    bool isDrawing() const { return monitors_ != nullptr; }

    // Removes the view from its superview (hides QWidget::close on purpose).
    void close();
    void clear();
    void clearMonitors();
    void addMonitors();
    QPointF firstPoint() const;
    QRectF firstPointArea() const;
    QPointF validateRangeFirstPoint(const QPointF& point);
    void highlightFirstPointInContext(QPainter& painter) const;

    // Locations in view coordinates; a click count of 2 is a double click.
    void mouseDownAt(const QPointF& location, int clickCount);
    void mouseMovedTo(const QPointF& location);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Monitors;
    std::weak_ptr<VXObject> delegate_;
    std::optional<std::vector<QPointF>> corners_;
    double lineWidth_ = 0;
    QPointF lastPressLocation_;
    int samePlacePresses_ = 0;
    bool highlightedFirstPoint_ = false;
    Monitors* monitors_ = nullptr;
};
