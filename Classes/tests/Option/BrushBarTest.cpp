// The brush bar over a real document: values shown, popovers and fine-tune labels setting the
// brush, draw and erase, and Reset bringing back the mask the edited layer had at entry (on the
// engine's own processor).
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXDrawingModeController.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"
#include "Option/OptionFixture.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPMask.h"

namespace {

using optiontest::RecordingHistory;

// Drives the brush bar over a real document in both directions: a change to the brush settings
// must show on the bar, and a gesture on the bar must reach the settings. SetUp opens the document
// in brush mode and shows a window, but each test makes the bar itself, because what the bar finds
// on creation (mask, draw state, overlay) is part of what is checked. Tests that work on masks
// call loadProcessor before makeBar, so that a layer is already being edited when the bar appears.
// A separate fixture at the end checks how an autohide view fades, under a clock moved by hand.
class BrushBar : public optiontest::OptionBarTest<VXDrawingModeController> {
protected:
    void SetUp() override {
        openDocument(VXModeBrush);
        showWindow(1200);
    }
    VXBrushSettings& settings() { return state->brushSettings(); }
    void makeBar() { OptionBarTest::makeBar("VXDrawingModeController", 1200); }
    // The engine's processor on a small picture, with an adjustment layer being edited.
    void loadProcessor() {
        ASSERT_TRUE(dir.isValid());
        processor = optiontest::loadFlatProcessor(dir, 64, 48);
        ASSERT_TRUE(processor);
        document->setImageProcessor(processor);
        // The test's own history takes the place of the document's, so the step names it collects
        // can be compared afterwards.
        document->setHistoryManager(history);
        layer = processor->createLayerAtIndex(1);
        ASSERT_TRUE(layer);
        processor->setEditedLayer(layer);
        ASSERT_EQ(processor->editedLayer(), layer);
    }
    // The layer's mask values, read back from the library.
    std::vector<float> maskValues() {
        // A layer without a mask, or a mask without a buffer, gives an empty vector. The values
        // are returned as a copy, so a result taken earlier stays as it was when the layer is
        // painted again.
        auto mask = layer->getMask();
        if (!mask || !mask->buffer()) return {};
        return *mask->buffer();
    }
    void paint(double value) { layer->createMaskAndFillWith(value, true); }
    // Asks for the mask and drops it: the read serves as the way to wait for mask work queued
    // before it.
    void waitForQueue() { (void)layer->getMask(); }

    std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
    std::shared_ptr<VXIPLayer> layer;
};

TEST_F(BrushBar, ValueButtonsShowRoundedDiameterSoftnessAndOpacity) {
    makeBar();
    EXPECT_EQ(bar->btnSize()->text(), "100");
    EXPECT_EQ(bar->btnSoftness()->text(), "100%");
    EXPECT_EQ(bar->btnOpacity()->text(), "100%");
    // The button shows the diameter, twice the radius: 37.5 gives 75. Softness and opacity are
    // rounded to whole percents only for display, 12.5 up to 13 and 49.4 down to 49.
    settings().setBrushRadius(37.5);
    settings().setSoftness(12.5);
    settings().setOpacity(49.4);
    EXPECT_EQ(bar->btnSize()->text(), "75");
    EXPECT_EQ(bar->btnSoftness()->text(), "13%");
    EXPECT_EQ(bar->btnOpacity()->text(), "49%");
    // The icon follows: pictures for both looks of the button.
    EXPECT_EQ(bar->brushButton()->image(), settings().brushImagePushed(false));
    EXPECT_EQ(bar->brushButton()->alternateImage(), settings().brushImagePushed(true));
}

TEST_F(BrushBar, TheSizePopoverWorksInDiametersAndStoresWholeRadii) {
    makeBar();
    QTest::mouseClick(bar->btnSize(), Qt::LeftButton);
    auto* popover = bar->sizeSliderPopoverController();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->sliderView());
    EXPECT_EQ(popover->sliderView()->minValue(), 10);
    EXPECT_EQ(popover->sliderView()->maxValue(), 400);
    EXPECT_EQ(popover->sliderView()->defaultValue(), 100);
    EXPECT_EQ(popover->sliderView()->value(), 100);
    // Odd diameters show the rounding: 101 halves to 50.5 and is stored as 51, while 99 halves to
    // 49.5 and is stored as 50. Calling the slider's change method directly stands in for a drag.
    popover->sliderView()->sliderDidChangeValue(101);
    EXPECT_EQ(settings().brushRadius(), 51);
    popover->sliderView()->sliderDidChangeValue(99);
    EXPECT_EQ(settings().brushRadius(), 50);
    // A change from elsewhere moves the open slider without coming back as a change.
    settings().setBrushRadius(80);
    EXPECT_EQ(popover->sliderView()->value(), 160);
    EXPECT_EQ(settings().brushRadius(), 80);
    // Hiding the window is what closes the popover. The bar then lets go of the controller, so the
    // raw pointer taken above must not be used after this line.
    popover->sliderView()->window()->hide();
    EXPECT_FALSE(bar->sizeSliderPopoverController());
}

TEST_F(BrushBar, APopoverStillOpenGoesWithItsBar) {
    makeBar();
    QTest::mouseClick(bar->btnSize(), Qt::LeftButton);
    ASSERT_TRUE(bar->sizeSliderPopoverController());
    // A QPointer turns null when its widget is deleted, so the check after the bar is gone can
    // accept either outcome, a deleted popover or one that is only hidden.
    QPointer<QWidget> popover = bar->sizeSliderPopoverController()->sliderView()->window();
    ASSERT_TRUE(popover && popover->isVisible());
    bar.reset();
    EXPECT_TRUE(!popover || !popover->isVisible());
    // Closing along with the bar must not write a slider value: the radius is still the 50 it
    // started with.
    EXPECT_EQ(settings().brushRadius(), 50);
}

TEST_F(BrushBar, SoftnessAndOpacityPopoversSetTheirValues) {
    makeBar();
    QTest::mouseClick(bar->btnSoftness(), Qt::LeftButton);
    ASSERT_TRUE(bar->softnessSliderPopoverController());
    bar->softnessSliderPopoverController()->sliderView()->sliderDidChangeValue(35);
    EXPECT_EQ(settings().softness(), 35);
    // The softness popover is closed before the opacity one is opened, so only one is up at a
    // time.
    bar->softnessSliderPopoverController()->sliderView()->window()->hide();
    QTest::mouseClick(bar->btnOpacity(), Qt::LeftButton);
    ASSERT_TRUE(bar->opacitySliderPopoverController());
    EXPECT_EQ(bar->opacitySliderPopoverController()->sliderView()->maxValue(), 100);
    bar->opacitySliderPopoverController()->sliderView()->sliderDidChangeValue(60);
    EXPECT_EQ(settings().opacity(), 60);
    EXPECT_EQ(bar->btnOpacity()->text(), "60%");
    bar->opacitySliderPopoverController()->sliderView()->window()->hide();
    EXPECT_FALSE(bar->opacitySliderPopoverController());
}

// The drag runs from x = 5 to x = 8, a delta of 3. Added to the radius it gives 50 + 3 = 53 and a
// shown diameter of 106; added to the diameter it would have shown 103.
TEST_F(BrushBar, FineTuneLabelsAddTheirDeltaToTheRadiusNotTheDiameter) {
    makeBar();
    auto* label = bar->sizeLabel();
    const int y = label->height() / 2;
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, y));
    for (int x = 6; x <= 8; ++x) {
        // Each move names no button as its cause but carries the left button as held, which is how
        // Qt reports a move during a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), label->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &move);
    }
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(8, y));
    EXPECT_EQ(settings().brushRadius(), 53);
    EXPECT_EQ(bar->btnSize()->text(), "106");
    // The handlers are called directly with the delta a drag would give: softness goes from 100 to
    // 93, and opacity would go to -50.
    bar->softnessLabel()->fineTuneHandler()(-7);
    bar->opacityLabel()->fineTuneHandler()(-150);
    EXPECT_EQ(settings().softness(), 93);
    EXPECT_EQ(settings().opacity(), 0);  // held to the range by the settings
}

// Draw state 0 is draw and 1 is erase, and the two buttons show it as a pair with one pushed at a
// time. Clicking the pushed draw button therefore switches to erase, while clicking the pushed
// erase button changes nothing.
TEST_F(BrushBar, DrawAndEraseButtonsFollowAndSetTheDrawState) {
    makeBar();
    EXPECT_TRUE(bar->drawButton()->isPushed());
    EXPECT_FALSE(bar->eraseButton()->isPushed());
    QTest::mouseClick(bar->drawButton(), Qt::LeftButton);  // the pushed draw button released
    EXPECT_EQ(settings().drawState(), 1);
    EXPECT_FALSE(bar->drawButton()->isPushed());
    EXPECT_TRUE(bar->eraseButton()->isPushed());
    QTest::mouseClick(bar->eraseButton(), Qt::LeftButton);  // erase again stays erase
    EXPECT_EQ(settings().drawState(), 1);
    EXPECT_TRUE(bar->eraseButton()->isPushed());
    QTest::mouseClick(bar->drawButton(), Qt::LeftButton);
    EXPECT_EQ(settings().drawState(), 0);
    EXPECT_TRUE(bar->drawButton()->isPushed());
    EXPECT_FALSE(bar->eraseButton()->isPushed());
    // Option held swaps them, and back on release.
    settings().setAltPressed(true);
    EXPECT_TRUE(bar->eraseButton()->isPushed());
    settings().setAltPressed(false);
    EXPECT_TRUE(bar->drawButton()->isPushed());
    // Here the setting drives the button; the opposite direction, a click that changes the
    // setting, has its own test below.
    settings().setShowMask(true);
    EXPECT_TRUE(bar->showMaskButton()->isPushed());
    settings().setShowMask(false);
    EXPECT_FALSE(bar->showMaskButton()->isPushed());
}

TEST_F(BrushBar, TheShowMaskButtonPerformsTheMaskShowCommand) {
    loadProcessor();
    makeBar();
    ASSERT_FALSE(settings().showMask());
    QTest::mouseClick(bar->showMaskButton(), Qt::LeftButton);
    EXPECT_TRUE(settings().showMask());
    EXPECT_TRUE(bar->showMaskButton()->isPushed());
    QTest::mouseClick(bar->showMaskButton(), Qt::LeftButton);
    EXPECT_FALSE(settings().showMask());
}

TEST_F(BrushBar, AnEraseStateAndTheOverlayAtEntryAreShownPushed) {
    // Both settings are changed before the bar exists, so no change notice can reach it. It has to
    // read the current state while it is being built.
    settings().setDrawState(1);
    settings().setShowMask(true);
    makeBar();
    EXPECT_TRUE(bar->eraseButton()->isPushed());
    EXPECT_TRUE(bar->showMaskButton()->isPushed());
}

TEST_F(BrushBar, LabelsShowTheNormalCursorWhileAnyPopoverIsOpen) {
    makeBar();
    // A bitmap cursor is one made from a picture, here the labels' own fine-tune cursor. It gives
    // way to the plain arrow on all three labels, not only on the one whose popover is open.
    for (VXFineTuneTextField* l : {bar->sizeLabel(), bar->softnessLabel(), bar->opacityLabel()})
        EXPECT_EQ(l->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseClick(bar->btnOpacity(), Qt::LeftButton);
    ASSERT_TRUE(bar->opacitySliderPopoverController());
    for (VXFineTuneTextField* l : {bar->sizeLabel(), bar->softnessLabel(), bar->opacityLabel()})
        EXPECT_EQ(l->cursor().shape(), Qt::ArrowCursor);
    bar->opacitySliderPopoverController()->sliderView()->window()->hide();
    for (VXFineTuneTextField* l : {bar->sizeLabel(), bar->softnessLabel(), bar->opacityLabel()})
        EXPECT_EQ(l->cursor().shape(), Qt::BitmapCursor);
    // Any pop-up of the application counts.
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, nullptr);
    EXPECT_EQ(bar->sizeLabel()->cursor().shape(), Qt::ArrowCursor);
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
    EXPECT_EQ(bar->sizeLabel()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(BrushBar, ResetBringsBackTheMaskAtEntryWithOneStep) {
    loadProcessor();
    // Painted before the bar is made, so that 0.25 is the mask at entry. The fill of 1.0 after
    // makeBar is the change that Reset has to undo.
    paint(0.25);
    const auto atEntry = maskValues();
    ASSERT_FALSE(atEntry.empty());
    makeBar();
    paint(1.0);
    ASSERT_NE(maskValues(), atEntry);
    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    EXPECT_EQ(maskValues(), atEntry);
    // The whole list is compared, so this also shows that the fills made by the test add no steps
    // of their own.
    EXPECT_EQ(history->steps, (std::vector<std::string>{layer->name() + ": Brush Reset"}));
    // The document's Reset command reaches the bar through its notice.
    paint(0.5);
    // The sender must be this document's state. This second Reset goes back to the same mask as
    // the first, so using the entry mask once does not use it up.
    ns::NotificationCenter::defaultCenter().post(kVXResetToInitialMaskNotification, vxIdentity(state.get()));
    EXPECT_EQ(maskValues(), atEntry);
    EXPECT_EQ(history->steps.size(), 2u);
}

TEST_F(BrushBar, ALayerWithoutAMaskAtEntryHasNoneAfterReset) {
    loadProcessor();
    makeBar();
    // With no mask on the layer there is nothing to keep, and Reset must then remove the mask
    // painted later instead of filling it with some value.
    EXPECT_FALSE(bar->initialMask());
    paint(1.0);
    ASSERT_TRUE(layer->hasMask());
    bar->onReset(bar->resetButton());
    // Lets the queued removal finish before the layer is asked whether it has a mask.
    waitForQueue();
    EXPECT_FALSE(layer->hasMask());
    EXPECT_TRUE(maskValues().empty());
}

TEST_F(BrushBar, ANewEditedLayerRenewsTheMaskToGoBackTo) {
    loadProcessor();
    makeBar();
    auto second = processor->createLayerAtIndex(2);
    ASSERT_TRUE(second);
    // The order matters: 0.75 is filled in before the layer becomes the edited one, and 0.0 after.
    // Getting 0.75 back shows that the mask was taken at the switch, since the layer edited when
    // the bar was made had none.
    second->createMaskAndFillWith(0.75, true);
    processor->setEditedLayer(second);
    ASSERT_TRUE(bar->initialMask());
    second->createMaskAndFillWith(0.0, true);
    bar->resetToInitialMask();
    auto back = second->getMask();
    ASSERT_TRUE(back && back->buffer() && !back->buffer()->empty());
    // 0.75 is exact in a float, so it can be compared without a tolerance.
    EXPECT_EQ((*back->buffer())[0], 0.75f);
}

TEST_F(BrushBar, DoneEndsTheMaskEditing) {
    loadProcessor();
    makeBar();
    // Done is the brush-apply command, which the rules allow in the brush mode.
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(processor->editedLayer());
}

// An autohide view needing 60 points: it fades over the first 3 points of shortfall.
class Autohide : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 40);
        window.show();
        auto* content = new QWidget(&view);
        content->setFixedSize(60, 20);
        content->show();
        auto* row = new QHBoxLayout(&view);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(content);
        view.setWidthToHide(1000);  // held to what the content needs
        view.show();
    }
    // Delivers the pending layout events, then moves the clock 40 times by 0.01, 0.4 seconds in
    // all. The loop runs after each move so that timers that have come due can carry a fade to its
    // end before the alpha is read.
    double alphaAtWidth(int width) {
        view.resize(width, 20);
        QApplication::sendPostedEvents();
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.01);
            ns::RunLoop::main().runUntilIdle();
        }
        return view.alphaValue();
    }
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(10.0);
    // Declared after the clock and before the widgets: members are built in this order, so the
    // manual clock is already in force when the view is made, and it is put away only after the
    // window is gone.
    ns::ScopedClock scoped{clock};
    QWidget window;  // a child view is not held to its layout's minimum size
    // The window owns the view as its Qt parent and deletes it, so the fixture keeps only a
    // reference.
    VXAutohideView& view = *new VXAutohideView(&window);
};

TEST_F(Autohide, FadesOverTheFirstThreePointsOfShortfall) {
    EXPECT_EQ(view.widthToHide(), 60);
    // Alpha is what remains of the 3 points: at 58 the view is 2 short, leaving 1/3, at 59 it is 1
    // short, leaving 2/3, and from 57 down nothing is left.
    EXPECT_NEAR(alphaAtWidth(58), 1.0 / 3, 1e-9);
    EXPECT_EQ(alphaAtWidth(57), 0.0);
    EXPECT_EQ(alphaAtWidth(40), 0.0);
    // Resized directly and not through alphaAtWidth, so the clock does not move; full alpha here
    // means that no fade was run.
    view.resize(60, 20);  // room again: opaque at once
    EXPECT_EQ(view.alphaValue(), 1.0);
    EXPECT_EQ(alphaAtWidth(80), 1.0);
    EXPECT_NEAR(alphaAtWidth(59), 2.0 / 3, 1e-9);
}

}  // namespace
