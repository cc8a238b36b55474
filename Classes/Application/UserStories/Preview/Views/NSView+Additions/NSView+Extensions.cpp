/*
 * Bridges view coordinates that run upwards from the bottom edge and Qt's, which run downwards
 * from the top, and paints backgrounds and borders on plain widgets. Conversions between views go
 * through global coordinates. The background lives in the widget's palette, and the border is a
 * child overlay found again by its object name, so no separate state is kept.
 */
#include "Classes/Application/UserStories/Preview/Views/NSView+Additions/NSView+Extensions.h"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "Classes/Common/Views/NSView+VXConstraints.h"

namespace {

constexpr const char* kBorderName = "VXViewBorder";

// Draws the border above the view's content and follows its size.
class BorderOverlay final : public QWidget {
public:
    BorderOverlay(QWidget* view, QColor color) : QWidget(view), color_(color) {
        setObjectName(kBorderName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The overlay watches its own parent to learn of resizes; being a child, it is also
        // deleted along with that parent.
        view->installEventFilter(this);
        setGeometry(view->rect());
        raise();
        show();
    }
    void setColor(QColor c) {
        color_ = c;
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Never swallows the event, so the view still handles its own resize.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(color_, 1));
        // Insetting by half a unit keeps the 1-wide line inside the widget: at a width of 100 it
        // is centred on 0.5 and 99.5.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor color_;
};

}  // namespace

namespace VXViewExtensions {

ns::Point mouseLocation(const QWidget* view) {
    if (!view) return {};
    const QPoint local = view->mapFromGlobal(QCursor::pos());
    return {double(local.x()), double(view->height() - local.y())};
}

ns::Point convertPointFromView(const QWidget* view, ns::Point p, const QWidget* from) {
    if (!view || !from || view == from) return p;
    // Flips y before leaving the source view: in a view 200 high, y 30 becomes 170 from the top.
    // The result is flipped back with the height of the target view.
    const QPointF global = from->mapToGlobal(QPointF(p.x, from->height() - p.y));
    const QPointF local = view->mapFromGlobal(global);
    return {local.x(), view->height() - local.y()};
}

ns::Rect convertRectFromView(const QWidget* view, const ns::Rect& r, const QWidget* from) {
    const ns::Point a = convertPointFromView(view, r.origin, from);
    const ns::Point b = convertPointFromView(view, {r.origin.x + r.size.width, r.origin.y + r.size.height}, from);
    // Rebuilt from two converted opposite corners, whose order may change, so the size never comes
    // out negative.
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

void setColor(QWidget* view, const std::optional<QColor>& color) {
    if (!view) return;
    if (!color) {
        // The palette keeps the old colour, but color() reports none because it checks this flag
        // first.
        view->setAutoFillBackground(false);
        return;
    }
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, *color);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

std::optional<QColor> color(const QWidget* view) {
    if (!view || !view->autoFillBackground()) return std::nullopt;
    return view->palette().color(QPalette::Window);
}

void setBorderWithColor(QWidget* view, const std::optional<QColor>& color) {
    if (!view) return;
    // Only direct children are searched, so a border on a nested view is not mistaken for this
    // one's.
    auto* border = view->findChild<BorderOverlay*>(kBorderName, Qt::FindDirectChildrenOnly);
    if (!color) {
        delete border;
        return;
    }
    if (border) border->setColor(*color);
    else new BorderOverlay(view, *color);
}

void setDebugBorder(QWidget*) {}

void addSuperviewSizedConstraints(QWidget* view) { VXViewConstraints::addSuperviewSizedConstraints(view); }

}  // namespace VXViewExtensions
