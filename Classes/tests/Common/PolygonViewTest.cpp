#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "Classes/Common/Views/VXPolygonView.h"

namespace {

struct Receiver : VXObject, VXPolygonViewDelegate {
    std::vector<QPainterPath> paths;
    void polygonViewPoligonPath(VXPolygonView*, const QPainterPath& path) override { paths.push_back(path); }
};
struct NotADelegate : VXObject {};

std::vector<QPointF> corners(const QPainterPath& path) {
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i));
    return out;
}

class PolygonView : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 300);
        view = new VXPolygonView(receiver, &window);
        view->setGeometry(0, 0, 300, 300);
        other = new QWidget(&window);
        other->setGeometry(250, 250, 50, 50);
        other->raise();
        window.show();
    }
    void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
    // A move straight to the view (QTest's moves go through the shared pointer position).
    void move(QWidget* w, QPoint at) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &e);
    }
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    QWidget window;
    VXPolygonView* view = nullptr;
    QWidget* other = nullptr;
};

TEST_F(PolygonView, SnapsNearTheFirstCornerAndClosesThere) {
    click(view, {50, 50});
    EXPECT_TRUE(view->isDrawing());
    EXPECT_EQ(view->pathLineWidth(), 3);
    move(view, {150, 60});
    click(view, {150, 60});
    move(view, {100, 150});
    click(view, {100, 150});
    move(view, {56, 44});  // within 7 points of the first corner
    EXPECT_TRUE(view->highlightedFirstPoint());
    ASSERT_TRUE(view->path());
    EXPECT_EQ(QPointF(view->path()->elementAt(view->path()->elementCount() - 1)), QPointF(50, 50));
    move(view, {58, 44});
    EXPECT_FALSE(view->highlightedFirstPoint());
    move(view, {56, 44});
    click(view, {56, 44});  // closes; adds no corner

    ASSERT_EQ(receiver->paths.size(), 1u);
    const auto c = corners(receiver->paths[0]);
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0], QPointF(50, 50));
    EXPECT_EQ(c[1], QPointF(150, 60));
    EXPECT_EQ(c[2], QPointF(100, 150));
    EXPECT_EQ(c.back(), QPointF(50, 50));
    EXPECT_FALSE(view->path());
    EXPECT_FALSE(view->isDrawing());
    EXPECT_FALSE(view->highlightedFirstPoint());
}

TEST_F(PolygonView, AClickThenADoubleClickEndsOnTwoEqualCorners) {
    click(view, {20, 20});
    move(view, {120, 30});
    click(view, {120, 30});
    move(view, {80, 120});
    // A double click: the first click, then the second as the window system reports it.
    click(view, {80, 120});
    QTest::mouseDClick(view, Qt::LeftButton, {}, {80, 120});
    ASSERT_EQ(receiver->paths.size(), 1u);
    const auto c = corners(receiver->paths[0]);
    // 20,20; 120,30; the rubber band pinned at 80,120; the first click's corner 80,120; and the
    // closing line back to the start.
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[2], QPointF(80, 120));
    EXPECT_EQ(c[3], QPointF(80, 120));

    // Where the second press also arrives as a press before the double click, the same corners.
    click(view, {20, 20});
    move(view, {120, 30});
    click(view, {120, 30});
    move(view, {80, 120});
    click(view, {80, 120});
    QTest::mousePress(view, Qt::LeftButton, {}, {80, 120});
    QTest::mouseDClick(view, Qt::LeftButton, {}, {80, 120});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {80, 120});
    ASSERT_EQ(receiver->paths.size(), 2u);
    EXPECT_EQ(corners(receiver->paths[1]), c);
}

TEST_F(PolygonView, ClicksAnywhereAddCornersKeysAndScrollsAbandon) {
    click(view, {10, 10});
    click(other, {10, 10});  // another view of the application: a corner, taken before that view
    ASSERT_TRUE(view->path());
    EXPECT_EQ(QPointF(view->path()->elementAt(view->path()->elementCount() - 1)), QPointF(260, 260));
    QTest::keyClick(other, Qt::Key_A);
    EXPECT_FALSE(view->path());
    EXPECT_FALSE(view->isDrawing());

    click(view, {10, 10});
    QWheelEvent wheel(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_FALSE(view->path());
    EXPECT_FALSE(view->isDrawing());
    EXPECT_TRUE(receiver->paths.empty());

    // Losing the focus to another application drops the polygon; the monitors stay, so the
    // next click anywhere starts a new one.
    click(view, {10, 10});
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(view->path());
    EXPECT_TRUE(view->isDrawing());
    click(other, {5, 5});
    ASSERT_TRUE(view->corners());
    EXPECT_EQ(view->corners()->front(), QPointF(255, 255));
}

TEST_F(PolygonView, ADelegateWithoutTheInterfaceGetsNothing) {
    auto plain = std::make_shared<NotADelegate>();
    VXPolygonView lone(plain);
    lone.resize(100, 100);
    lone.show();
    QTest::mouseClick(&lone, Qt::LeftButton, {}, {10, 10});
    QTest::mouseClick(&lone, Qt::LeftButton, {}, {60, 10});
    QTest::mouseClick(&lone, Qt::LeftButton, {}, {12, 12});
    EXPECT_FALSE(lone.path());
    EXPECT_FALSE(lone.isDrawing());
    lone.clear();
    lone.close();
}

}  // namespace
