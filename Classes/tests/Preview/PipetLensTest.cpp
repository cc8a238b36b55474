/*
 * Checks the pipette lens with a small known sample: the text of the channel labels, the place of
 * the panel beside the mouse, the enlarged picture, and when the panel hides. The delegate answers
 * within the call, so the expectations can follow showLensAtPoint directly.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensViewController.h"

namespace {

struct SampleDelegate : VXPipetLensControllerDelegate {
    QImage answer;
    std::vector<QPointF> asked;
    void getLensImageForPoint(QPointF p, QSize size, ResultCallback result) override {
        asked.push_back(p);
        EXPECT_EQ(size, QSize(5, 5));
        result(answer, std::nullopt);
    }
};

QImage sample() {
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The one odd pixel is the centre, so a label or square taken from a neighbour would read
    // blue.
    image.setPixelColor(2, 2, QColor(255, 128, 0));
    return image;
}

TEST(PipetLens, ValuesAreCutNotRounded) {
    VXPipetLensViewController content;
    content.updateWithImage(sample(), 1.0, 0.999, 0.0);
    EXPECT_EQ(content.redLabel()->text(), "255");
    // 0.999 × 255 = 254.745, cut to 254; rounding would give 255.
    EXPECT_EQ(content.greenLabel()->text(), "254");
    EXPECT_EQ(content.blueLabel()->text(), "0");
}

TEST(PipetLens, FollowsTheMouseShowsTheCentreAndHidesOnNoSample) {
    auto lens = VXPipetLensController::make();
    auto delegate = std::make_shared<SampleDelegate>();
    delegate->answer = sample();
    lens->setDelegate(delegate);

    lens->showLensAtPoint({300, 400});
    QWidget* panel = lens->window();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry().left(), 305);
    EXPECT_EQ(panel->geometry().top() + panel->height(), 402);  // lower-left corner 2 below the mouse
    EXPECT_EQ(lens->lensViewController()->redLabel()->text(), "255");
    EXPECT_EQ(lens->lensViewController()->greenLabel()->text(), "128");

    // The sample is magnified as hard squares: 80 points for 5 pixels, 16 each.
    const QImage shot = lens->lensViewController()->imageView()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(40, 40)), QColor(255, 128, 0));
    // The centre pixel, index 2, covers 32 to 47 on both axes, so 31 still belongs to its
    // neighbour; smoothing would blur this edge.
    EXPECT_EQ(QColor(shot.pixel(32, 32)), QColor(255, 128, 0));
    EXPECT_EQ(QColor(shot.pixel(31, 31)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(2, 78)), QColor(Qt::blue));

    delegate->answer = QImage();
    lens->showLensAtPoint({310, 400});
    EXPECT_FALSE(panel->isVisible());
    // Hiding a panel that is already hidden must not stop the next valid sample from showing it.
    lens->hideLens();
    delegate->answer = sample();
    lens->showLensAtPoint({320, 400});
    EXPECT_TRUE(panel->isVisible());
    // One question per showLensAtPoint; hideLens adds none.
    EXPECT_EQ(delegate->asked.size(), 3u);
}

}  // namespace
