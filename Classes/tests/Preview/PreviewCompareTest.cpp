/*
 * Exercises the before/after comparison, the zoom label and the pipette's sample on real widgets.
 * Compare state enters by notification or mode change, and the result is read from the compare
 * controller's mode, the processor's mask flag and the geometry of the two canvases. Fades are
 * moved to their end by hand, as Qt's animations do not follow the fixture's clock.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>

#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/tests/Preview/PreviewControllerFixture.h"

namespace {

struct PreviewCompare : PreviewControllerTest {
    // As in the application: the window is on screen when the merged picture comes, so the
    // canvas fits at once, while the compare canvas, hidden, still has a widget's first size.
    QWidget* showFittedCanvas() {
        QWidget* root = controller->view();
        root->resize(1200, 800);
        root->show();
        QApplication::processEvents();
        processor->canvas = {900, 600};
        // The flag must be set before the configuring call, whose picture it concerns; the window
        // is shown and laid out first so that there is a real size to fit to.
        document->appState()->shouldFitReconfiguredImageToScreen = true;
        controller->configureWithProcessor(processor);
        QApplication::processEvents();
        return root;
    }
};

ns::Notification flagged(bool flag) { return {kVXTopbarCompareNotification, nullptr, {{"flag", flag}}}; }

TEST_F(PreviewCompare, ScaleLabelShowsThePercentageAndFadesTwoSecondsAfterTheLastChange) {
    struct Case {
        double scale;
        const char* text;
    } cases[] = {{1, "Zoom: 100%"}, {0.3333, "Zoom: 33%"}, {0.125, "Zoom: 13%"}};
    // 0.125 is 12.5 %, shown as 13, and 0.3333 is shown as 33, so percentages are rounded, not
    // cut. The last case leaves the scale at 13 % for the label below.
    for (const Case& c : cases) {
        controller->imageView()->setImageScale(c.scale);
        EXPECT_EQ(controller->imageScaleForVisualizationLocalized(false), c.text) << c.scale;
    }
    QWidget* label = controller->scaleLabelBackground();
    controller->showImageScale(0);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(VXPreviewViewController::scaleLabelOpacity(label), 1);
    EXPECT_EQ(controller->scaleTextField()->text(), "Zoom: 13%");
    advance(1.5);
    controller->showImageScale(0);  // a further change moves the deadline
    // This is 3 s after the first call but 1.5 s after the second, so no fade yet. Another 0.6 s
    // makes 2.1 s, past the two seconds.
    advance(1.5);
    EXPECT_FALSE(controller->scaleLabelFade());
    advance(0.6);
    QPropertyAnimation* fade = controller->scaleLabelFade();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 1000);
    fade->setCurrentTime(fade->duration());  // checked by where it ends
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(VXPreviewViewController::scaleLabelOpacity(label), 0);
    // The last fade goes with the controller's view.
    const QPointer<QPropertyAnimation> last = fade;
    // QPointer turns null when its object is deleted, which shows that the animation does not
    // outlive the view it changes.
    controller.reset();
    EXPECT_FALSE(last);
}

TEST_F(PreviewCompare, SplitFollowsTheHandToolAndSetsTheMaskAsideWhileOn) {
    controller->configureCompareViewController();
    auto state = document->appState();
    state->setCompareEnabled(true);
    controller->validateCompareMode(VXModeHand);
    EXPECT_EQ(controller->compareViewController()->compareMode(), 1u);
    // The brush closes the split although the compare setting stays on, so the mode depends on
    // both the setting and the tool.
    controller->validateCompareMode(VXModeBrush);
    EXPECT_EQ(controller->compareViewController()->compareMode(), 0u);

    // The mask is switched on the working processor, so the fake must be installed before the
    // click.
    controller->installWorkingProcessor(processor);
    state->brushSettings().setShowMask(true);
    processor->mask = true;
    controller->compareDidClick(flagged(true));
    EXPECT_EQ(controller->compareViewController()->compareMode(), 1u);
    EXPECT_FALSE(processor->mask);
    controller->compareDidClick(flagged(false));
    EXPECT_EQ(controller->compareViewController()->compareMode(), 0u);
    EXPECT_TRUE(processor->mask);  // the mask comes back
}

TEST_F(PreviewCompare, QuickCompareLeavesTheSplitAndTheContainerAlone) {
    controller->configureCompareViewController();
    auto compare = controller->compareViewController();
    auto state = document->appState();
    state->setQuickCompareEnabled(true);
    compare->setCompareMode(1);
    // The fade may or may not be running; if it is, it jumps to its end so that the alpha read
    // below is the settled one.
    if (auto* f = compare->visibilityAnimation()) f->setCurrentTime(f->totalDuration());
    EXPECT_EQ(VXSCompareViewController::alphaValue(compare->compareViewContainer()), 0);
    controller->quickCompareDidClick({kVXTopbarQuickCompareNotification, nullptr, {{"flag", true}}});
    EXPECT_EQ(compare->compareMode(), 0u);

    // The compare picture goes to the main view's quick compare and, while split, to the compare view.
    auto image = std::make_shared<PreviewFakeImage>();
    controller->setComparePreviewImage(image);
    EXPECT_EQ(controller->originalPreviewImageForImageView(nullptr), image);
}

// Where a view draws the picture's corners and centre, in its own (y-up) space.
std::vector<ns::Point> pictureMapping(VXImageView* view, ns::Size picture) {
    // Two opposite corners and the centre fix scale and offset on both axes, so equal mappings
    // mean the same placement without comparing pixels.
    std::vector<ns::Point> out;
    for (ns::Point p : {ns::Point{0, 0}, ns::Point{picture.width, picture.height}, ns::Point{picture.width / 2, picture.height / 2}})
        out.push_back(view->transformPointFromCroppedImageCoordinateSystem(p));
    return out;
}

TEST_F(PreviewCompare, BeforeDrawsThePictureWhereAfterDoesWheneverItIsShown) {
    QWidget* root = showFittedCanvas();
    VXImageView* after = controller->imageView();
    VXImageView* before = controller->compareImageView();
    const ns::Size picture = processor->canvas;
    ASSERT_TRUE(after->isFit());
    ASSERT_GT(after->width(), 600);

    // ASSERT inside the lambda leaves just the lambda, so the later steps still run. Position and
    // size are compared as well as scale, since equal scales in unequal widgets could put the
    // picture elsewhere.
    auto expectSameGeometry = [&](const char* step) {
        ASSERT_FALSE(before->isHidden()) << step;
        EXPECT_EQ(before->mapTo(root, QPoint()), after->mapTo(root, QPoint())) << step;
        EXPECT_EQ(before->size(), after->size()) << step;
        EXPECT_DOUBLE_EQ(before->imageScale(), after->imageScale()) << step;
        const auto b = pictureMapping(before, picture), a = pictureMapping(after, picture);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(b[i].x, a[i].x, 1e-6) << step << " point " << i;
            EXPECT_NEAR(b[i].y, a[i].y, 1e-6) << step << " point " << i;
        }
    };
    controller->compareDidClick(flagged(true));
    expectSameGeometry("shown over a fitted canvas");
    after->zoomIn();
    expectSameGeometry("zoomed in while shown");
    controller->compareDidClick(flagged(false));
    // These changes reach the after canvas while the other is hidden; the next showing has to take
    // all of them over.
    after->zoomIn();
    after->panByDrag(40, -25);
    root->resize(1100, 760);
    QApplication::processEvents();
    controller->compareDidClick(flagged(true));
    expectSameGeometry("zoomed, moved and resized while hidden");
    after->fitToScreenAnimated(false);
    expectSameGeometry("fitted while shown");
}

TEST_F(PreviewCompare, AfterTheComparisonEndsAModalPanelOrAWindowHideLeavesOnlyTheAfterCanvasShown) {
    QWidget* root = showFittedCanvas();
    auto compare = controller->compareViewController();
    VXImageView* after = controller->imageView();
    VXImageView* before = controller->compareImageView();
    // Goes to the settled state, then lets Qt handle the layout and show events this causes.
    auto finishFade = [&] {
        if (auto* f = compare->visibilityAnimation()) f->setCurrentTime(f->totalDuration());
        QApplication::processEvents();
    };
    controller->compareDidClick(flagged(true));
    finishFade();
    controller->compareDidClick(flagged(false));
    finishFade();
    // Taken once the comparison has ended; the later steps must leave it as it is.
    const double scale = after->imageScale();
    auto expectOnlyAfter = [&](const char* step) {
        EXPECT_EQ(compare->compareMode(), 0u) << step;
        EXPECT_FALSE(before->isVisible()) << step;
        EXPECT_TRUE(compare->compareViewContainer()->isHidden()) << step;
        EXPECT_TRUE(after->isVisible()) << step;
        EXPECT_EQ(after->mapTo(root, QPoint()), QPoint()) << step;
        EXPECT_EQ(after->size(), root->size()) << step;
        EXPECT_DOUBLE_EQ(after->imageScale(), scale) << step;
        EXPECT_TRUE(after->isFit()) << step;
    };
    expectOnlyAfter("compare ended");
    {
        // The inner block destroys the dialog, and with it the modal state, before the "panel
        // closed" check.
        QDialog panel(root);
        panel.setWindowModality(Qt::WindowModal);
        panel.show();
        QApplication::processEvents();
        expectOnlyAfter("panel open");
    }
    QApplication::processEvents();
    expectOnlyAfter("panel closed");
    root->hide();
    QApplication::processEvents();
    root->show();
    QApplication::processEvents();
    expectOnlyAfter("window hidden and shown");
}

TEST_F(PreviewCompare, LensAnswersNothingForAnotherWindowOrOffThePicture) {
    int answers = 0;
    bool empty = false;
    controller->getLensImageForPoint({10, 10}, QSize(5, 5), [&](const QImage& image, const std::optional<QColor>& c) {
        ++answers;
        empty = image.isNull() && !c;
    });
    // A refusal is still an answer: one call, made before the method returns, with a null image
    // and no colour.
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(processor->copies.empty());  // no render for a window that is not key
}

TEST(PreviewLens, PatchIsFortyLargerAndAlignedWhenClipped) {
    const QSize s(5, 5);
    // The whole enlarged patch on the picture: drawn at (−21, −21).
    QImage whole(45, 45, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::blue);
    // Patch pixel (21, 21) counted from the bottom-left is lens pixel (0, 0) from the bottom-left.
    whole.setPixelColor(21, 45 - 1 - 21, Qt::red);
    const ns::Rect a(100, 100, 5, 5), b(80, 80, 45, 45);
    const QImage lens = VXPreviewViewController::lensImageFromPatch(whole, a, b, b, s);
    EXPECT_EQ(lens.size(), s);
    EXPECT_EQ(lens.pixelColor(0, 4), QColor(Qt::red));
    EXPECT_EQ(lens.pixelColor(1, 4), QColor(Qt::blue));

    // At the left edge the patch is clipped to the picture and drawn with a positive offset.
    const ns::Rect a2(-2, 100, 5, 5), b2(-22, 80, 45, 45), i2(0, 80, 23, 45);
    QImage clipped(23, 45, QImage::Format_ARGB32_Premultiplied);
    clipped.fill(Qt::green);
    const QImage edge = VXPreviewViewController::lensImageFromPatch(clipped, a2, b2, i2, s);
    EXPECT_EQ(edge.pixelColor(0, 2).alpha(), 0);  // left of the picture
    EXPECT_EQ(edge.pixelColor(1, 2).alpha(), 0);
    EXPECT_EQ(edge.pixelColor(2, 2), QColor(Qt::green));  // the pointer's pixel, at the centre
}

}  // namespace
