/*
 * Exercises canvas controls with synthetic mouse input and direct calls, inside an ordinary widget
 * window that need not be in front. The views are children of the fixture's window, sized to its
 * 400 by 300, and the tests read back their cursor, visibility or drawn pixels. Where being the
 * key window matters, an override on the view decides it instead of the desktop.
 */
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"
#include "Classes/Application/UserStories/Preview/Views/VXGradientControlView/VXGradientControlView.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/Foundation/Bundle.h"

namespace {

struct ExtensionCanvas : ::testing::Test {
    QWidget window;
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        window.resize(400, 300);
    }
    // The bundle path is process-wide, so it is reset for the tests that follow.
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
};

}  // namespace

// Another window (the host's) may be in front: a handle's cursor is set at once.
TEST_F(ExtensionCanvas, GradientHandleSetsTheCursorAtOnce) {
    auto* view = VXSMouseEventTrackingView::make<VXGradientControlView>(&window);
    view->setGeometry(0, 0, 400, 300);
    view->setWindowKeyOverride(true);
    window.show();
    view->setState(VXGradientControlView::StateMove);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    // cursor() alone would also return a cursor inherited from the parent; the attribute shows
    // that the view set its own.
    EXPECT_TRUE(view->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 150));
}

TEST_F(ExtensionCanvas, RadialControlIgnoresMovesWhileItsWindowIsNotKey) {
    auto* view = VXSMouseEventTrackingView::make<VXRadialGradientControlView>(&window);
    view->setGeometry(0, 0, 400, 300);
    window.show();
    view->setVisible(false);
    view->setWindowKeyOverride(false);
    view->updateStateForPoint({200, 150});
    EXPECT_FALSE(view->isVisible());
    view->setWindowKeyOverride(true);
    // Same point as before: only the key state differs, so it decides whether the control appears.
    view->updateStateForPoint({200, 150});
    EXPECT_TRUE(view->isVisible());
}

// The clone source is drawn in the canvas, and no second-cursor helper is started.
TEST_F(ExtensionCanvas, CloneSourceIsDrawnWhereItComesFrom) {
    auto* view = VXSMouseEventTrackingView::make<VXCloneAndStampView>(&window);
    view->setGeometry(0, 0, 400, 300);
    window.show();
    const QImage image = VXBundleImage::imageNamed("clon_cursor");
    ASSERT_FALSE(image.isNull());
    const double w = image.width(), h = image.height();
    view->setWorkingRegion(ns::Rect(0, 0, 300, 200));
    view->setMode(1);
    view->setClonePoint({100, 80});
    view->setStampPoint({150, 120});
    EXPECT_EQ(view->cloneSourceImageRect(), ns::Rect(std::round(100 - w / 2), std::round(80 - h / 2), w, h));

    view->setMode(2);
    // The clone point lies (100 - 150, 80 - 120) = (-50, -40) from the stamp point, and mode 2
    // applies that offset to the current position.
    view->setCurrentPosition({170, 130});  // the source is at (120, 90)
    EXPECT_EQ(view->cloneSourceImageRect(), ns::Rect(std::round(120 - w / 2), std::round(90 - h / 2), w, h));
    // x = 330 is past the region's right edge at 300, so the optional rectangle is empty.
    view->setCurrentPosition({380, 130});  // at (330, 90): outside the working region
    EXPECT_FALSE(view->cloneSourceImageRect());
    view->setCurrentPosition({170, 130});
    view->setOptionPressed(true);
    EXPECT_FALSE(view->cloneSourceImageRect());
    view->setOptionPressed(false);

    // Drawn in the view's own picture, and nowhere else.
    const QImage drawn = view->grab().toImage();
    const ns::Rect r = *view->cloneSourceImageRect();
    // The rectangle counts y from the bottom of the 300 high view, the image from its top, so the
    // upper edge maxY becomes row 300 - maxY.
    const QPoint topLeft(int(r.minX()), int(300 - r.maxY()));
    int opaque = 0, matched = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++opaque;
                if (qAlpha(drawn.pixel(topLeft + QPoint(x, y))) > 0) ++matched;
            }
    // With no opaque pixel the comparison below would hold as 0 == 0.
    ASSERT_GT(opaque, 0);
    EXPECT_EQ(matched, opaque);
    EXPECT_EQ(qAlpha(drawn.pixel(350, 20)), 0);
    EXPECT_FALSE(view->hasShadowpin());
}
