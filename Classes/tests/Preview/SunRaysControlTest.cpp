#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Preview/Views/VXSunLightRaysControlView/VXSunLightRaysControlView.h"
#include "Platform/Foundation/Bundle.h"

namespace {

struct Sent {
    ns::Point origin;
    bool lowRes;
};

// View coordinates count up from the bottom; widget ones down.
QPointF widgetPoint(const QWidget& w, ns::Point p) { return {p.x, w.height() - p.y}; }

void mouse(QWidget& w, QEvent::Type type, ns::Point at, Qt::MouseButtons held) {
    const QPointF local = widgetPoint(w, at);
    QMouseEvent e(type, local, w.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

class SunRaysControl : public ::testing::Test {
protected:
    void SetUp() override {
        view.reset(VXSMouseEventTrackingView::make<VXSunLightRaysControlView>());
        view->resize(400, 300);
        view->setImageBounds({{100, 50}, {200, 100}});
        view->setRelativeOrigin({0.5, 0.5});  // the sun at (200, 100)
        view->setCallback([this](ns::Point p, bool lowRes) { sent.push_back({p, lowRes}); });
    }
    void hover(ns::Point p) { view->updateStateForEvent(view->mapToGlobal(widgetPoint(*view, p))); }
    void press(ns::Point p) { mouse(*view, QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void drag(ns::Point p) { mouse(*view, QEvent::MouseMove, p, Qt::LeftButton); }
    void release(ns::Point p) { mouse(*view, QEvent::MouseButtonRelease, p, Qt::NoButton); }

    std::unique_ptr<VXSunLightRaysControlView> view;
    std::vector<Sent> sent;
};

TEST_F(SunRaysControl, DragFarOutStopsHalfTheImageBeyondTheEdgeAndAbsorbsTheOvershoot) {
    hover({205, 95});
    ASSERT_EQ(view->state(), 1u);
    press({205, 95});
    drag({1205, -905});  // far beyond the right and bottom limits
    EXPECT_EQ(view->relativeOrigin(), (ns::Point{1.5, -0.5}));
    drag({1105, -805});  // still beyond the limit: no movement back yet
    EXPECT_EQ(view->relativeOrigin(), (ns::Point{1.5, -0.5}));
    // The limit in x lies at pointer x 205 + 200 = 405; 20 points left of it moves 0.1 back.
    drag({385, 0});
    EXPECT_NEAR(view->relativeOrigin().x, 1.4, 1e-12);
    EXPECT_NEAR(view->relativeOrigin().y, -0.45, 1e-12);
    release({385, 0});
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.front().lowRes);
    EXPECT_FALSE(sent.back().lowRes);
    EXPECT_EQ(sent.back().origin, view->relativeOrigin());
}

TEST_F(SunRaysControl, PressAwayFromTheSunMovesNothingButStillSendsTheFinalValue) {
    hover({216, 100});  // 16 points off in x
    EXPECT_EQ(view->state(), 0u);
    press({216, 100});
    drag({300, 140});
    release({300, 140});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].lowRes);
    EXPECT_EQ(sent[0].origin, (ns::Point{0.5, 0.5}));
    // After the release the state is 1 until the pointer moves: a new drag moves by its travel.
    EXPECT_EQ(view->state(), 1u);
    press({300, 140});
    drag({320, 150});
    EXPECT_NEAR(view->relativeOrigin().x, 0.6, 1e-12);
    EXPECT_NEAR(view->relativeOrigin().y, 0.6, 1e-12);
}

TEST_F(SunRaysControl, DrawsTheHandleCentredOnTheSun) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    const QImage shot = view->grab().toImage();
    ns::Bundle::setMainBundlePath({});
    // The handle's centre dot is white and lies at view (200, 100), widget row 200.
    EXPECT_EQ(qRed(shot.pixel(200, 200)), 255);
    EXPECT_EQ(qAlpha(shot.pixel(200, 200)), 255);
    EXPECT_NE(shot.pixel(200, 200), shot.pixel(10, 10));
}

}  // namespace
