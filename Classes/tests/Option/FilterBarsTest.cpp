// The bars of the filter modes over a real document: dodge and burn, the gradient and radial
// masks, and the vignette, sun rays and top-and-bottom tuning bars, each made by the slot's
// factory as the application makes it.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "Classes/Application/UserStories/Option/Controllers/VXDodgeBurnOptionSegment/VXDodgeBurnOptionSegment.h"
#include "Classes/Application/UserStories/Option/Controllers/VXFilterModeControllers/VXFilterModeControllers.h"
#include "Classes/Application/UserStories/Option/Controllers/VXGradientModeController/VXGradientModeController.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Classes/Service/Services/VXActiveFilterModel.h"
#include "Classes/Service/Services/VXTopBottomViewModel.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "Option/OptionFixture.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

using optiontest::RecordingHistory;

// The documents' command dispatcher in these tests: it only records the marks.
struct MarkRecorder : VXUIReactionProtocol {
    // Static because the registry's factory makes a new recorder on each call; the marks outlive
    // the instance, and tests read them without having one. SetUp must therefore empty the list.
    static inline std::vector<int64_t> marks;
    bool reactionMark(int64_t mark) override {
        marks.push_back(mark);
        return true;
    }
};

// A drag over a fine-tune label by dx points.
void drag(QWidget* label, int dx) {
    // Sends one move per point, from x = 5 to 5 + dx. For dx = -20 the step is -1 and x runs from
    // 4 down to -15, which is 20 moves; the loop ends before -16. Single points matter because the
    // labels are expected to change their value by one unit for each.
    const int y = label->height() / 2;
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, y));
    const int step = dx > 0 ? 1 : -1;
    for (int x = 5 + step; x != 5 + dx + step; x += step) {
        // A move event names no button as its cause but lists the left one as held, which makes it
        // a drag. Sent directly, it reaches the label even when x lies outside it, as in long
        // drags to the left.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), label->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &move);
    }
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5 + dx, y));
}

class FilterBars : public ::testing::Test {
protected:
    // The recorder is registered before the document and the bars are created, so they find it
    // when they ask the registry for a dispatcher.
    void SetUp() override {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        // Swapped in for the documents' own dispatcher for the test's life.
        VXClassRegistry::registerClass("VXUIReaction", [] { return std::make_shared<MarkRecorder>(); });
        MarkRecorder::marks.clear();
        document = std::make_shared<VXDocument>();
        state = document->appState();
        window.resize(1400, 60);
        window.show();
    }
    // The order matters: the bar's share goes first, then the run loop is drained while the
    // document still exists, then queued processing is cancelled before the document is released.
    // The second drain handles what that release posted, and the recorder stays registered until
    // all this is over.
    void TearDown() override {
        container.reset();
        ns::RunLoop::main().runUntilIdle();
        // Null in tests that did not call loadProcessor().
        if (processor) processor->cancelProcessingQueue();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
        VXClassRegistry::unregisterClass("VXUIReaction");
    }
    // Puts the state into the mode, has the factory build the bar and shows its view in the test
    // window. The result is null when the factory made another type, so callers assert on it. The
    // container member keeps the latest bar; a second call replaces it, and the earlier bar lives
    // on only through the caller's pointer.
    template <class Bar>
    std::shared_ptr<Bar> makeBar(VXMode mode) {
        state->forceTransit(mode);
        container = VXOptionControllersFactory().optionControllerForMode(mode, document);
        auto bar = std::dynamic_pointer_cast<Bar>(container);
        if (!bar) return nullptr;
        // Qt hides a widget when its parent changes, so show() has to come after this.
        container->contentView()->setParent(&window);
        container->contentView()->setGeometry(0, 0, 1400, 40);
        container->contentView()->show();
        return bar;
    }
    // Has to run before makeBar() in tests about layers, so that the bar finds the processor, the
    // recording history and the edited layer when it is created.
    void loadProcessor() {
        processor = optiontest::loadFlatProcessor(dir);
        ASSERT_TRUE(processor);
        document->setImageProcessor(processor);
        document->setHistoryManager(history);
        layer = processor->createLayerAtIndex(1);
        ASSERT_TRUE(layer);
        processor->setEditedLayer(layer);
    }

    // Declared first and therefore destroyed last, after the processor that was loaded with the
    // temporary folder.
    vxtest::ScopedUserFolders folders;
    QTemporaryDir dir;
    QWidget window;
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXAppStateService> state;
    std::shared_ptr<VXContainerProtocol> container;
    std::shared_ptr<VXImageProcessorProtocol> processor;
    std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
    std::shared_ptr<VXIPLayer> layer;
};

// ---- dodge and burn ----

class DodgeBurnBar : public FilterBars {
protected:
    // The settings go into the state before the bar is made, so that bar and test work on the same
    // object and a change on either side can be checked on the other.
    void SetUp() override {
        FilterBars::SetUp();
        state->setCurrentModeFilterSettings(settings);
        bar = makeBar<VXDodgeBurnOptionSegment>(VXModeDodgeBurn);
        ASSERT_TRUE(bar);
    }
    std::shared_ptr<VXDodgeBurnSettings> settings = std::make_shared<VXDodgeBurnSettings>();
    std::shared_ptr<VXDodgeBurnOptionSegment> bar;
};

TEST_F(DodgeBurnBar, StateButtonsFollowTheSettingsAndEraseHasNoStrength) {
    EXPECT_TRUE(bar->dodgeButton()->isPushed());
    QTest::mouseClick(bar->eraseButton(), Qt::LeftButton);
    EXPECT_EQ(settings->state(), VXDodgeBurnSettings::kErase);
    // Erasing has no strength of its own: the button is disabled and reads 100%. The stored
    // strength is untouched, as the return to burn shows 50% again further down.
    EXPECT_FALSE(bar->strengthButton()->isEnabled());
    EXPECT_EQ(bar->strengthButton()->text(), "100%");
    // Checks all three buttons at once: exactly the erase button may be pushed.
    for (VXButton* b : {bar->dodgeButton(), bar->burnButton(), bar->eraseButton()})
        EXPECT_EQ(b->isPushed(), b == bar->eraseButton()) << b->objectName().toStdString();
    QTest::mouseClick(bar->burnButton(), Qt::LeftButton);
    EXPECT_EQ(settings->state(), VXDodgeBurnSettings::kBurn);
    EXPECT_TRUE(bar->strengthButton()->isEnabled());
    EXPECT_TRUE(bar->burnButton()->isPushed());
    EXPECT_FALSE(bar->eraseButton()->isPushed());
    EXPECT_EQ(bar->strengthButton()->text(), "50%");
}

TEST_F(DodgeBurnBar, TitlesShowTheDiameterAndRoundedPercentages) {
    // The radius is stored, the diameter shown: a title of 100 means a radius of 50.
    EXPECT_EQ(bar->sizeButton()->text(), "100");
    // Titles round to the nearest whole percent, so 37.6 reads 38% and 12.4 reads 12%.
    settings->setSoftness(37.6);
    EXPECT_EQ(bar->softnessButton()->text(), "38%");
    settings->setStrength(12.4);
    EXPECT_EQ(bar->strengthButton()->text(), "12%");
    // The size popover slides the radius while the button shows the diameter.
    QTest::mouseClick(bar->sizeButton(), Qt::LeftButton);
    auto* popover = bar->sizeSliderPopoverController();
    ASSERT_TRUE(popover && popover->sliderView());
    // These limits are radii, so the button can read from 10 to 400.
    EXPECT_EQ(popover->sliderView()->minValue(), 5);
    EXPECT_EQ(popover->sliderView()->maxValue(), 200);
    EXPECT_EQ(popover->sliderView()->defaultValue(), 35);
    EXPECT_TRUE(popover->cursorUpdateBlock());
    // Calls the slider's change handler directly, as a user's slide would: radius 120 goes into
    // the settings and the title becomes 240.
    popover->sliderView()->sliderDidChangeValue(120);
    EXPECT_EQ(settings->brushRadius(), 120);
    EXPECT_EQ(bar->sizeButton()->text(), "240");
    // Hiding the popover's window ends it, and the bar must then let go of the controller, so the
    // accessor returns null.
    popover->sliderView()->window()->hide();
    EXPECT_FALSE(bar->sizeSliderPopoverController());
    // Strength slides without touching the cursor.
    QTest::mouseClick(bar->strengthButton(), Qt::LeftButton);
    ASSERT_TRUE(bar->strengthSliderPopoverController());
    EXPECT_FALSE(bar->strengthSliderPopoverController()->cursorUpdateBlock());
}

TEST_F(DodgeBurnBar, FineTuneLabelsStepTheValuesUnlessAPopoverIsOpen) {
    // Close to the upper limit on purpose: 195 + 10 would be 205, but the radius stops at 200 and
    // the title at 400.
    settings->setBrushRadius(195);
    drag(bar->sizeLabel(), 10);
    EXPECT_EQ(settings->brushRadius(), 200);
    EXPECT_EQ(bar->sizeButton()->text(), "400");
    // One point is one percent, so 20 points to the left take the strength from 50 to 30.
    drag(bar->strengthLabel(), -20);
    EXPECT_EQ(settings->strength(), 30);

    // Only the notification is posted, with no popover opened; it is enough to make the labels
    // ignore drags. Softness stays at 100 and the radius at 200 until the closing notification,
    // after which five points give 95.
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, nullptr);
    drag(bar->softnessLabel(), -5);
    drag(bar->sizeLabel(), -5);
    EXPECT_EQ(settings->softness(), 100);
    EXPECT_EQ(settings->brushRadius(), 200);
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
    drag(bar->softnessLabel(), -5);
    EXPECT_EQ(settings->softness(), 95);
}

TEST_F(DodgeBurnBar, DoneSendsOnlyTheEscapeCommand) {
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    // Comparing the whole list also shows that no second command was sent. The tool state must be
    // left as it was.
    EXPECT_EQ(MarkRecorder::marks, (std::vector<int64_t>{193}));
    EXPECT_EQ(settings->state(), VXDodgeBurnSettings::kDodge);
}

// ---- gradient and radial masks ----

TEST_F(FilterBars, LeavingTheGradientModeAppliesOnceToTheEditedLayer) {
    loadProcessor();
    auto bar = makeBar<VXGradientModeController>(VXModeGradient);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->layer(), layer);
    EXPECT_EQ(bar->delegate(), state);
    // Applying records one step, disables the button and drops the layer. Without a layer, a later
    // escape from the mode has nothing to apply, which keeps the step from being recorded twice.
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->applyButton()->isEnabled());
    EXPECT_EQ(history->steps, (std::vector<std::string>{"Gradient Mask: Apply"}));
    EXPECT_FALSE(bar->layer());
    // Another pre-escape finds nothing more to apply.
    bar->appTransitPreEscape();
    EXPECT_EQ(history->steps.size(), 1u);
    EXPECT_EQ(state->transitCount(), 0);
}

TEST_F(FilterBars, ANewEditedLayerTakesTheGradientIntoTheOldOneFirst) {
    loadProcessor();
    auto bar = makeBar<VXRadialGradientModeController>(VXModeRadial);
    ASSERT_TRUE(bar);
    auto second = processor->createLayerAtIndex(2);
    ASSERT_TRUE(second);
    // Changing the edited layer is enough to trigger the apply: the pending gradient is recorded
    // as a step first, and only then does the bar move to the new layer.
    processor->setEditedLayer(second);
    EXPECT_EQ(history->steps, (std::vector<std::string>{"Radial Mask: Apply"}));
    EXPECT_EQ(bar->layer(), second);
}

TEST_F(FilterBars, ResetBringsBackTheMaskAtEntryAndAfterAnApplyOnlyClears) {
    loadProcessor();
    // Must exist before the bar is made, because the bar remembers the mask it finds at entry and
    // reset returns to that one.
    layer->createMaskAndFillWith(0.25, true);
    auto bar = makeBar<VXGradientModeController>(VXModeGradient);
    ASSERT_TRUE(bar && bar->mask());
    // Stands for a change made during the mode. The masks are filled evenly, so looking at the
    // first value is enough to tell 0.25, 0.5 and 0.75 apart.
    layer->createMaskAndFillWith(0.75, true);
    // Listens only for notifications sent by this state object.
    apptest::Heard heard(vxIdentity(state.get()), {kVXRadialGradientMaskClearNotification});
    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    auto restored = layer->getMask();
    ASSERT_TRUE(restored && restored->buffer() && !restored->buffer()->empty());
    EXPECT_FLOAT_EQ(restored->buffer()->front(), 0.25f);
    EXPECT_EQ(heard[kVXRadialGradientMaskClearNotification], 1);

    // After an apply the remembered mask no longer counts: reset still sends the clear
    // notification, making two, but leaves the 0.5 mask alone.
    bar->apply();
    layer->createMaskAndFillWith(0.5, true);
    bar->onReset();
    EXPECT_EQ(heard[kVXRadialGradientMaskClearNotification], 2);
    EXPECT_FLOAT_EQ(layer->getMask()->buffer()->front(), 0.5f);
}

TEST_F(FilterBars, WithoutAnEditedLayerLeavingRegistersNothing) {
    loadProcessor();
    // Set before the bar is created, so it starts without a layer and its escape must not add an
    // empty step to the history.
    processor->setEditedLayer(nullptr);
    auto bar = makeBar<VXGradientModeController>(VXModeGradient);
    ASSERT_TRUE(bar);
    bar->appTransitPreEscape();
    EXPECT_TRUE(history->steps.empty());
}

TEST_F(FilterBars, TheInvertButtonIsNeverLeftDisabledOrPushed) {
    auto bar = makeBar<VXRadialGradientModeController>(VXModeRadial);
    ASSERT_TRUE(bar && bar->invertButton());
    apptest::Heard heard(vxIdentity(state.get()), {kVXRadialGradientToolDidInvertNotification});
    // Pushed by hand, so that the checks at the end show the click releasing the button.
    bar->invertButton()->setPushed(true);
    QTest::mouseClick(bar->invertButton(), Qt::LeftButton);
    EXPECT_EQ(heard[kVXRadialGradientToolDidInvertNotification], 1);
    // Without a delegate there is nobody to invert for, so the count stays at 1, but the button
    // must still come back enabled and released.
    bar->setDelegate(nullptr);
    bar->invertButton()->setPushed(true);
    QTest::mouseClick(bar->invertButton(), Qt::LeftButton);
    EXPECT_EQ(heard[kVXRadialGradientToolDidInvertNotification], 1);
    EXPECT_TRUE(bar->invertButton()->isEnabled());
    EXPECT_FALSE(bar->invertButton()->isPushed());
}

// ---- titled and tuning bars ----

TEST_F(FilterBars, VignetteAndSunRaysShareTheTitledLayout) {
    auto vignette = makeBar<VXVignetteModeController>(VXModeVingette);
    ASSERT_TRUE(vignette && vignette->titleTextField() && vignette->doneButton());
    EXPECT_EQ(vignette->titleTextField()->text(), "VIGNETTE");
    QTest::mouseClick(vignette->doneButton(), Qt::LeftButton);
    EXPECT_EQ(MarkRecorder::marks, (std::vector<int64_t>{193}));
    // This replaces the container; the vignette bar stays alive through the local pointer, which
    // the last comparison needs.
    auto rays = makeBar<VXSunLightRaysModeController>(VXModeSunLightRays);
    ASSERT_TRUE(rays && rays->titleTextField());
    EXPECT_EQ(rays->titleTextField()->text(), "SUNRAYS");
    EXPECT_EQ(rays->nibName(), vignette->nibName());
}

TEST_F(FilterBars, TheTuningBarShowsAndStepsTheGradient) {
    auto effect = VXIPEffect::initWithIdentifier("VEXAAdjustableGraduatedEffect");
    ASSERT_TRUE(effect);
    // The bars take their model from this effect, so it must be in place before the first one is
    // made.
    state->activeFilterModel()->setTopBottomEffect(effect);
    // Both modes must give the same class of bar with a model and the same title. The container
    // then holds the bar of the last mode, which the rest of the test uses.
    for (VXMode mode : {VXModeAdjGradient, VXModeBiColor}) {
        auto bar = makeBar<VXTopBottomTuningModeViewController>(mode);
        ASSERT_TRUE(bar && bar->topBottomViewModel()) << mode;
        EXPECT_EQ(bar->titleLabel()->text(), "TOP & BOTTOM TUNING");
    }
    auto bar = std::dynamic_pointer_cast<VXTopBottomTuningModeViewController>(container);
    auto model = bar->topBottomViewModel();
    model->setRotation(-12.4);
    EXPECT_EQ(bar->rotationButton()->text(), QString("-12°"));
    // The limit applies to drags here too: 190 + 15 would be 205, but the blend stops at 200.
    model->setBlend(190);
    drag(bar->blendLabel(), 15);
    EXPECT_EQ(model->blend(), 200);
    EXPECT_EQ(bar->blendButton()->text(), "200");

    // An open slider follows a change made elsewhere, without answering it.
    QTest::mouseClick(bar->horizontalShiftButton(), Qt::LeftButton);
    auto* popover = bar->horizontalShiftSliderPopoverController();
    ASSERT_TRUE(popover && popover->sliderView());
    EXPECT_EQ(popover->sliderView()->maxValue(), 100);
    // Model to view: the open slider and the title both take the 70. The call to the slider below
    // tests the other direction, where 20 reaches the model.
    model->setHorizontalShift(70);
    EXPECT_EQ(popover->sliderView()->value(), 70);
    EXPECT_EQ(bar->horizontalShiftButton()->text(), "70");
    popover->sliderView()->sliderDidChangeValue(20);
    EXPECT_EQ(model->horizontalShift(), 20);
}

}  // namespace
