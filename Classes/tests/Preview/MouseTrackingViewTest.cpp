/*
 * Sends hand-made mouse events to a VXSMouseEventTrackingView subclass and compares the handlers
 * that ran, in order, with the points they saw. All four mouse handlers go through one recorder,
 * so calls and points grow together, except that the init entry has no point.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

namespace {

class RecordingView : public VXSMouseEventTrackingView {
public:
    std::vector<std::string> calls;
    std::vector<ns::Point> points;

protected:
    // The "init" entry shows that make() runs this hook on the finished object: a virtual call
    // from the base constructor could not reach this override.
    void commonInit() override { calls.push_back("init"); }
    void leftMouseDown(QMouseEvent* e) override { record("down", e); }
    void leftMouseDragged(QMouseEvent* e) override { record("drag", e); }
    void leftMouseUp(QMouseEvent* e) override { record("up", e); }
    void mouseMoved(QMouseEvent* e) override { record("moved", e); }

private:
    void record(const char* what, QMouseEvent* e) {
        calls.push_back(what);
        points.push_back(convertFromWidget(e->position()));
    }
};

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    // `button` is the one that changed and `held` the state after the event, so a move passes
    // NoButton first and a release no longer lists its button.
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(MouseTrackingView, LeftButtonPressDragAndRelease) {
    std::unique_ptr<RecordingView> v(VXSMouseEventTrackingView::make<RecordingView>());
    v->resize(100, 50);
    send(v.get(), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);  // not tracked yet
    send(v.get(), QEvent::MouseButtonPress, {10, 40}, Qt::LeftButton, Qt::LeftButton);
    send(v.get(), QEvent::MouseMove, {20, 30}, Qt::NoButton, Qt::LeftButton);
    send(v.get(), QEvent::MouseButtonRelease, {20, 30}, Qt::LeftButton, Qt::NoButton);
    // The right button must add no entry to either list.
    send(v.get(), QEvent::MouseButtonPress, {1, 1}, Qt::RightButton, Qt::RightButton);
    send(v.get(), QEvent::MouseButtonRelease, {1, 1}, Qt::RightButton, Qt::NoButton);
    v->setTrackingAreaOptions(VXSMouseEventTrackingView::TrackingMouseMoved);
    send(v.get(), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(v->calls, (std::vector<std::string>{"init", "down", "drag", "up", "moved"}));
    ASSERT_EQ(v->points.size(), 4u);
    // In a view 50 high, widget y 40 becomes 50 − 40 = 10, and y 30 becomes 20.
    EXPECT_EQ(v->points[0], (ns::Point{10, 10}));  // y counts up from the bottom edge
    EXPECT_EQ(v->points[1], (ns::Point{20, 20}));
    EXPECT_TRUE(v->hasMouseTracking());
}

}  // namespace
