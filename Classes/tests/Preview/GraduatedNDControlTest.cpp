#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <memory>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Views/VXGraduatedNDControlView/VXGraduatedNDControlView.h"
#include "Platform/Foundation/Bundle.h"

namespace {

class GraduatedND : public ::testing::Test {
protected:
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        view = std::make_unique<VXGraduatedNDControlView>();
        view->resize(400, 300);
        view->setRelativeOrigin({0.5, 0.5});
        view->setRelativeHeight(0.2);
    }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
    std::unique_ptr<VXGraduatedNDControlView> view;
};

TEST_F(GraduatedND, MiddleLineGapIsTheHandleWidthLessFourteenAtEveryTilt) {
    const int handle = view->centerControlImage().width();
    // An image that failed to load would have width 0 and make the expected gap negative, so the
    // test stops here.
    ASSERT_GT(handle, 14);
    for (double tilt : {0.0, 0.4, std::numbers::pi / 2, std::numbers::pi, 2.5, -1.0}) {
        view->setTilt(tilt);
        const auto [first, second] = view->middleLineSegments();
        const ns::Point g0 = first.second, g1 = second.first;
        EXPECT_NEAR(std::hypot(g1.x - g0.x, g1.y - g0.y), handle - 14, 1e-9) << tilt;
        EXPECT_NEAR((g0.x + g1.x) / 2, 200, 1e-9) << tilt;  // centred on the handle
        EXPECT_NEAR((g0.y + g1.y) / 2, 150, 1e-9) << tilt;
        // Both pieces run along the line, away from the gap.
        const double along = (first.first.x - g0.x) * (g1.x - g0.x) + (first.first.y - g0.y) * (g1.y - g0.y);
        // A negative dot product means the piece leaves its end of the gap in the direction away
        // from the other end.
        EXPECT_LT(along, 0) << tilt;
    }
}

TEST_F(GraduatedND, ShiftPlacesTheCentreFromTheTopAndDrawingGoesOnWhileWaiting) {
    view->setShift(0.25);
    EXPECT_EQ(view->relativeOrigin(), (ns::Point{0.5, 0.75}));
    view->setRelativeOrigin({0.5, 0.5});
    view->setTilt(0);
    view->setWaitForBeginning(true);
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(128, 128, 128));
    // Only the children flag is passed, so no window background covers the grey, and a pixel still
    // at 128 was not painted.
    view->render(&shot, {}, {}, QWidget::DrawChildren);
    // The outer lines lie 60 points above and below the centre: rows 90 and 210.
    EXPECT_GT(qRed(shot.pixel(50, 90)), 128);
    EXPECT_GT(qRed(shot.pixel(50, 210)), 128);
    EXPECT_LT(qRed(shot.pixel(50, 88)), 128);  // the dark border beside the light line
    EXPECT_EQ(qRed(shot.pixel(50, 120)), 128);
}

TEST(AdjustableGradient, EntersTheMoveStateWhenPlacedInAView) {
    QWidget parent;
    auto* control = new VXAdjustableGradientControlView;
    EXPECT_NE(control->state(), uint64_t(VXGradientControlView::StateMove));
    // From here on the parent owns the control and deletes it.
    control->setParent(&parent);
    EXPECT_EQ(control->state(), uint64_t(VXGradientControlView::StateMove));
}

}  // namespace
