/*
 * Checks the before and after comparison: where the split line may go, what the modes show, the
 * pixels of a split picture and the toolbar that chooses the style. The controller's view is 1200
 * wide, so line positions are offsets from its centre at 600, while the split factor is a share of
 * the allowed range. Changes of mode fade, so a test calls finishFade after setCompareMode before
 * it reads alpha values or hidden states.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QParallelAnimationGroup>
#include <QWidget>
#include <memory>

#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXCompareAdditionalToolbar.h"
#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSSplitLineView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXAppStateService.h"

namespace {

QWidget* filled(QColor c) {
    auto* w = new QWidget;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // A plain child widget paints its palette's window colour only with this switched on, and the
    // pixel test depends on that fill.
    w->setAutoFillBackground(true);
    return w;
}

class CompareView : public ::testing::Test {
protected:
    void SetUp() override {
        controller = std::make_shared<VXSCompareViewController>();
        controller->setAppState(state);
        controller->view()->resize(1200, 700);
    }
    // Fades are checked by where they end, not how long they take.
    void finishFade() {
        // Jumping to the end time applies the final values without waiting. With no animation
        // there is nothing to finish.
        if (auto* fade = controller->visibilityAnimation()) fade->setCurrentTime(fade->totalDuration());
    }
    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<VXSCompareViewController> controller;
};

TEST_F(CompareView, RangeKeepsTheLineInsideThePictureAndDragsMapToFactors) {
    controller->setMainViewContentFrame({100, 0, 1000, 700});
    // The range is a start and a length: the frame runs from 100 to 1100, and 153 + 897 ends at
    // 1050, 50 short of its right edge.
    EXPECT_EQ(controller->positionRange(), (VXSCompareViewController::Range{153, 897}));
    controller->updateSplitLinePositionConstraintAnimated(false);
    EXPECT_EQ(controller->splitLineCenterConstant(), 1);  // floor(0.5 × 897) + 153 − 600

    controller->updateScaleFactorWithSplitLinePosition(-500);
    // The drag is clamped: -500 would put the line at x = 100, but the lowest place is 150, and
    // (150 - 153) / 897 is -3 / 897.
    EXPECT_DOUBLE_EQ(controller->splitFactor(), -3.0 / 897);  // one line width left of the range
    controller->updateScaleFactorWithSplitLinePosition(5000);
    EXPECT_DOUBLE_EQ(controller->splitFactor(), 1);
    controller->resetSplitFactor();
    EXPECT_EQ(controller->splitLineCenterConstant(), 1);
}

TEST_F(CompareView, QuickCompareLeavesTheContainerAndCaptionsFollowTheirFlag) {
    state->setQuickCompareEnabled(true);
    controller->setBeforeAfterLabelsVisible(false);
    controller->setCompareMode(1);
    finishFade();
    EXPECT_EQ(VXSCompareViewController::alphaValue(controller->splitLineView()), 1);
    EXPECT_FALSE(controller->splitLineView()->isHidden());
    EXPECT_EQ(VXSCompareViewController::alphaValue(controller->compareViewContainer()), 0);
    EXPECT_TRUE(controller->beforeAfterLabelsContainer()->isHidden());
    EXPECT_TRUE(controller->toolbarBackground()->isHidden());

    controller->setCompareMode(0);
    finishFade();
    EXPECT_TRUE(controller->splitLineView()->isHidden());
    EXPECT_EQ(VXSCompareViewController::alphaValue(controller->splitLineView()), 0);
}

TEST_F(CompareView, SplitShowsTheBeforePictureLeftOfTheOrangeLine) {
    controller->setMainView(filled(Qt::red));
    controller->setCompareView(filled(Qt::blue));
    controller->setMainViewContentFrame({0, 0, 1200, 700});
    // With the same margins the full-width frame gives a start of 53 and a length of 1097, and
    // floor(548.5) + 53 is 601.
    controller->updateSplitLinePositionConstraintAnimated(false);  // centred on x 601
    controller->setCompareMode(1);
    finishFade();
    EXPECT_EQ(VXSCompareViewController::alphaValue(controller->compareViewContainer()), 1);
    EXPECT_FALSE(controller->beforeAfterLabelsContainer()->isHidden());
    const QImage shot = controller->view()->grab().toImage();
    const int row = 400;  // below the captions
    EXPECT_EQ(QColor(shot.pixel(300, row)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(900, row)), QColor(Qt::red));
    // Column 599 is the dark edge just left of the orange, which begins at 600.
    EXPECT_EQ(QColor(shot.pixel(599, row)), QColor(Qt::black));
    const QColor line(shot.pixel(600, row));
    EXPECT_EQ(line.red(), 253);
    EXPECT_EQ(line.green(), 184);
    EXPECT_EQ(line.blue(), 65);
}

struct StyleRecorder : VXCompareAdditionalToolbarDelegate {
    int curtain = 0, vertical = 0;
    // The flag itself is added, so a call with false leaves the count as it was and only
    // activations are counted.
    void curtainModeDidClick(bool on) override { curtain += on; }
    void verticalModeDidClick(bool on) override { vertical += on; }
};

TEST(CompareToolbar, ExactlyOneStyleIsActive) {
    VXCompareAdditionalToolbar toolbar;
    auto recorder = std::make_shared<StyleRecorder>();
    toolbar.setDelegate(recorder);
    toolbar.viewWillAppear();  // nothing pushed yet: the curtain is chosen
    EXPECT_TRUE(toolbar.curtainButton()->isPushed());
    EXPECT_EQ(recorder->curtain, 1);
    toolbar.verticalModeButton()->click();
    EXPECT_FALSE(toolbar.curtainButton()->isPushed());
    EXPECT_TRUE(toolbar.curtainButton()->isEnabled());
    // The active style's button is disabled, so another click cannot switch it off, and the other
    // one is enabled again. That keeps one style chosen.
    EXPECT_FALSE(toolbar.verticalModeButton()->isEnabled());
    EXPECT_EQ(recorder->vertical, 1);
}

}  // namespace
