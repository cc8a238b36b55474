/*
 * Collects the corners of a polygon from mouse presses, paints it as a dashed outline and passes
 * the closed path to a weakly held delegate. The first press reaches the view as an ordinary mouse
 * event and installs an application-wide filter; later presses come through that filter, which
 * swallows them. While drawing, the last corner is a floating one that follows the pointer, and a
 * press leaves it in place and appends the next. Pointer moves are not filtered, so they count
 * only where the view itself receives them.
 */
#include "Classes/Common/Views/VXPolygonView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"

// The event monitors of a polygon being drawn: the application's clicks, releases, keys and
// scrolls (swallowed), and its loss of the focus, which stands for a click in another
// application (the window system reports no events of other applications).
class VXPolygonView::Monitors : public QObject {
public:
    explicit Monitors(VXPolygonView* view) : view_(view) {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && view_) view_->clear();
        });
    }
    ~Monitors() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt shows the application's filter a press twice, first for the window object and then
        // for the widget under the pointer. Taking only the widget's event keeps one press from
        // adding two corners.
        if (!view_ || !watched->isWidgetType()) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return false;
                const QPointF at = view_->mapFromGlobal(e->globalPosition());
                view_->mouseDownAt(at, event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
                return true;
            }
            case QEvent::MouseButtonRelease:
                return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            case QEvent::KeyPress:
            case QEvent::Wheel: {
                QPointer<VXPolygonView> view = view_;
                view->clearMonitors();  // deletes this filter later, not now
                if (view) view->clear();
                return true;
            }
            default:
                return false;
        }
    }

private:
    QPointer<VXPolygonView> view_;
};

VXPolygonView::VXPolygonView(std::weak_ptr<VXObject> delegate, QWidget* parent)
    : QWidget(parent), delegate_(std::move(delegate)) {
    setMouseTracking(true);  // the tracking area: moves, always active
    setCursor(VXBrushCursor::polygonalCursor());
}

VXPolygonView::~VXPolygonView() { clearMonitors(); }

QPainterPath VXPolygonView::pathWithCorners(const std::vector<QPointF>& corners, bool closed) {
    QPainterPath path;
    if (corners.empty()) return path;
    path.moveTo(corners.front());
    // A painter path drops a line to the point it is at; corners may repeat, so each line goes
    // somewhere else first and is then moved onto its corner.
    for (std::size_t i = 1; i < corners.size(); ++i) {
        // For the corners (5, 5) and (5, 5) the line first goes to (6, 6) and its end is then set
        // back to (5, 5), so the path keeps one element for each corner.
        path.lineTo(path.currentPosition() + QPointF(1, 1));
        path.setElementPositionAt(path.elementCount() - 1, corners[i].x(), corners[i].y());
    }
    if (closed) path.closeSubpath();
    return path;
}

std::optional<QPainterPath> VXPolygonView::path() const {
    if (!corners_) return std::nullopt;
    return pathWithCorners(*corners_, false);
}

// Leaving the parent also hides the view but does not delete it; the former parent no longer
// destroys it, so another owner must.
void VXPolygonView::close() { setParent(nullptr); }

void VXPolygonView::clear() {
    corners_.reset();
    update();
}

// Ends the filtering at once but leaves the deletion to the event loop, because the call can come
// from inside the filter's own eventFilter. The filter has no parent, so this is also what
// releases it when the view is destroyed.
void VXPolygonView::clearMonitors() {
    if (monitors_) {
        qApp->removeEventFilter(monitors_);
        monitors_->deleteLater();
        monitors_ = nullptr;
    }
    highlightedFirstPoint_ = false;
}

void VXPolygonView::addMonitors() {
    // A filter can still be installed here, since losing the focus drops only the corners.
    // Removing it first keeps a single filter, so that a press is not handled twice.
    clearMonitors();
    monitors_ = new Monitors(this);
}

QPointF VXPolygonView::firstPoint() const {
    if (!corners_ || corners_->empty()) return {};
    return corners_->front();
}

QRectF VXPolygonView::firstPointArea() const {
    const QPointF p = firstPoint();
    // A first corner at (100, 50) gives the square from (93, 43) to (107, 57), used for snapping,
    // for closing and for the highlight circle.
    return QRectF(p.x() - kSnapHalfSide, p.y() - kSnapHalfSide, 2 * kSnapHalfSide, 2 * kSnapHalfSide);
}

// Sets the highlight flag anew for each position and returns the first corner itself when the
// point is near it, so that the floating corner snaps exactly onto the start.
QPointF VXPolygonView::validateRangeFirstPoint(const QPointF& point) {
    highlightedFirstPoint_ = false;
    if (firstPointArea().contains(point)) {
        highlightedFirstPoint_ = true;
        return firstPoint();
    }
    return point;
}

void VXPolygonView::highlightFirstPointInContext(QPainter& painter) const {
    painter.save();
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(firstPointArea());
    painter.restore();
}

void VXPolygonView::mouseDownAt(const QPointF& location, int clickCount) {
    if (!corners_) {
        addMonitors();
        corners_.emplace();
        lineWidth_ = kNewPathLineWidth;
        // The first press stores its location twice, here and at the end of the method: this copy
        // is the fixed start, the other is the floating corner that moves update.
        corners_->push_back(location);
        samePlacePresses_ = 0;
        // A location no press can have, so the count of presses at the same place starts at 1
        // below.
        lastPressLocation_ = QPointF(-1e300, -1e300);
    } else if (clickCount == 2 || firstPointArea().contains(location)) {
        // Where the window system delivers the second press of a double click as a press too,
        // that press added a corner the double click itself stands for.
        if (clickCount == 2 && samePlacePresses_ >= 2 && location == lastPressLocation_ && corners_->size() > 2)
            corners_->pop_back();
        // The filter goes before the delegate is called, so that clicks and keys work normally in
        // whatever the delegate does. The corners stay until it returns.
        clearMonitors();
        const QPainterPath closed = pathWithCorners(*corners_, true);
        if (auto delegate = delegate_.lock())
            if (auto* receiver = dynamic_cast<VXPolygonViewDelegate*>(delegate.get()))
                receiver->polygonViewPoligonPath(this, closed);
        clear();
        return;
    }
    corners_->push_back(location);
    samePlacePresses_ = location == lastPressLocation_ ? samePlacePresses_ + 1 : 1;
    lastPressLocation_ = location;
    update();
}

void VXPolygonView::mouseMovedTo(const QPointF& location) {
    if (!corners_) return;
    const QPointF p = validateRangeFirstPoint(location);
    if (corners_->size() > 1) {
        corners_->back() = p;
        update();
    }
}

void VXPolygonView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return QWidget::mousePressEvent(event);
    mouseDownAt(event->position(), 1);
}

void VXPolygonView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    mouseDownAt(event->position(), 2);
}

void VXPolygonView::mouseMoveEvent(QMouseEvent* event) { mouseMovedTo(event->position()); }

void VXPolygonView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!corners_) return;
    const QPainterPath path = pathWithCorners(*corners_, false);
    QPainter p(this);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Dash lengths here count in pen widths.
    QPen outer(Qt::black, 2);
    outer.setDashPattern({8 / 2.0, 4 / 2.0});
    outer.setDashOffset(0);
    p.strokePath(path, outer);
    // Painted over the wider black line, so black shows at its edges. Dividing by the pen width
    // gives dashes and gaps of 6 units each, against 8 and 4 for the black.
    QPen inner(Qt::white, 1.5);
    inner.setDashPattern({6 / 1.5, 6 / 1.5});
    inner.setDashOffset(-1 / 1.5);
    p.strokePath(path, inner);
    if (highlightedFirstPoint_) highlightFirstPointInContext(p);
    p.restore();
}
