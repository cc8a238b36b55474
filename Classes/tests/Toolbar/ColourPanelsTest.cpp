// The colour panels over the library's effects: split toning's swatches, two-colour toning's
// pairs, boxes and colour panel, the mixer header, the photo filter's toggle and the skin
// softener's pipettes.
#include "Toolbar/FilterListFixture.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXBWHeaderViewController/VXBWHeaderViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXBiColorToningViewController/VXBiColorToningViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXPhotoFilterViewController/VXPhotoFilterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSkinSoftenerEffectViewController/VXSkinSoftenerEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSplitToningEffectViewController/VXSplitToningEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXCorAdjustViewController/VXCorAdjustViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/GradientView.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXBiColorMenuItem.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/ColorPanel.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace {

using namespace paneltest;

// A processor with a canvas, under which a library effect sits in a filter of the active layer.
struct CanvasProcessor : ListProcessor {
    // The skin softener test relies on this size: its picks at x 10 to 50 lie on the canvas, while
    // x 200 equals the width and so falls just outside it.
    ns::Size canvasSize() const override { return {200, 100}; }
};

// Holds one effect panel with the whole chain it edits: processor, document, layer, effect and
// view. The members are public, so a test can drive the view and then read the same effect's
// parameters, or change a parameter and watch the view. View is the controller under test and
// needs setViewModel() and view().
template <class View>
struct ColourPanel {
    std::shared_ptr<CanvasProcessor> processor = std::make_shared<CanvasProcessor>();
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXIPLayer> layer = VXIPLayer::initWithDefaultSettings();
    std::shared_ptr<VXIPEffect> effect;
    std::shared_ptr<View> view = std::make_shared<View>();
    std::shared_ptr<VXAppStateService> state;

    // The order matters: the document gets its processor and history first, the layer joins the
    // active layer before the effect is filled in, and the model has both its layer and its effect
    // before the view receives it. A view given a half-filled model would have no parameters to
    // bind to.
    explicit ColourPanel(const std::string& identifier) {
        document->setImageProcessor(processor);
        document->setHistoryManager(processor->history);
        processor->active->setParent(std::static_pointer_cast<VXParentLayerProtocol>(processor));
        processor->active->addLayer(layer);
        effect = VXIPEffect::initWithIdentifier(identifier);
        // The dictionary carries the identifier and no parameter values, so a test starts from the
        // values the effect itself brings. The split toning test counts on this for its starting
        // saturation of 0.
        VXIPEffectsProvider(ns::Dictionary{}).updateEffect(*effect, ns::Dictionary{{"Identifier", identifier}}, layer);
        layer->addEffect(effect);
        auto model = std::make_shared<VXEffectViewModel>(document);
        model->setLayer(layer);
        model->setEffect(effect);
        view->setViewModel(model);
        view->view()->show();
        state = document->appState();
        // Forces a known mode, because the pipette tests later wait for the return to the hand.
        // The loop is then drained so that work queued during set-up is done before the test's
        // first action.
        state->forceTransit(VXModeHand);
        ns::RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<VXIPParameter> p(const char* id) const { return parameterOf(effect, id); }
    // Mode changes may finish on a later turn of the main loop, so this runs the loop until the
    // mode arrives or ten seconds have passed. A mode that does not arrive gives false, and the
    // caller's assertion fails instead of hanging.
    bool reach(VXMode mode) {
        return ns::RunLoop::main().runUntil([&] { return state->currentMode() == mode; }, std::chrono::seconds(10));
    }
};

// Compares in HSV with a tolerance, since QColor rounds its components to integers. The hue counts
// for greys too: a QColor made from HSV keeps its hue at saturation 0, while one converted from an
// RGB grey reports -1. A grey swatch therefore matches when it was built from the same hue.
void expectColor(const QColor& actual, const QColor& expected) {
    EXPECT_NEAR(actual.hsvHueF(), expected.hsvHueF(), 1e-3);
    EXPECT_NEAR(actual.hsvSaturationF(), expected.hsvSaturationF(), 1e-3);
    EXPECT_NEAR(actual.valueF(), expected.valueF(), 1e-3);
}

TEST(SplitToningPanel, TheSwatchIsTheHueAtItsSaturationAndAHueDragRecoloursTheSaturationTrack) {
    ColourPanel<VXSplitToningEffectViewController> c("VEXASplitToningEffect");
    auto* hue = c.view->highlightsHueSlider();
    auto* sat = c.view->highlightsSatSlider();
    ASSERT_TRUE(hue && sat);
    // Saturation 0: a dark grey whatever the hue.
    hue->valueDidChangeBlock(120);
    EXPECT_DOUBLE_EQ(c.p("HighlightsHue")->value(), 120);
    expectColor(c.view->highlightsColorView()->backgroundColor(), QColor::fromHsvF(1.0f / 3, 0, 0.1f));
    // A drag is imitated in two parts: setValue() puts the slider's own value in place, and the
    // block is the callback that carries the value on to the parameter and the swatch.
    sat->setValue(50);
    sat->valueDidChangeBlock(50);
    EXPECT_DOUBLE_EQ(c.p("HighlightsSaturation")->value(), 50);
    // The swatch brightens with saturation. The three expected values fit 0.1 + 0.9 * s:
    // saturation 0 gives 0.1, 50 gives 0.1 + 0.45 = 0.55, and 100 gives 1. The hue is the slider's
    // degrees over 360, so 120 becomes 1/3.
    expectColor(c.view->highlightsColorView()->backgroundColor(), QColor::fromHsvF(1.0f / 3, 0.5f, 0.55f));
    hue->setValue(240);
    hue->valueDidChangeBlock(240);
    expectColor(c.view->highlightsColorView()->backgroundColor(), QColor::fromHsvF(2.0f / 3, 0.5f, 0.55f));
    // The shadows side is not touched by the highlights.
    expectColor(c.view->shadowsColorView()->backgroundColor(), QColor::fromHsvF(0, 0, 0.1f));
    // An undo from elsewhere refreshes the slider and its swatch.
    c.p("HighlightsSaturation")->setValue(100);
    // The parameter was set behind the panel's back, so the loop has to run before the slider is
    // read.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(sat->value(), 100);
    // The hue is still 240 from the last drag, which is 2/3, and full saturation brings the
    // brightness to 1.
    expectColor(c.view->highlightsColorView()->backgroundColor(), QColor::fromHsvF(2.0f / 3, 1, 1));
}

TEST(BiColorPanel, APairSetsPresetAndBothColoursOnAndThePanelColourLeavesAnOffColourOff) {
    ColourPanel<VXBiColorToningViewController> c("VEXABiColorEffect");
    ASSERT_TRUE(c.view->presetsMenu());
    constexpr int64_t kChosen = 4;
    // The menu works with tags and the parameter with ten times the tag, so tag 4 is stored as 40.
    // Reading goes the other way by integer division, as the 57 further down shows.
    c.view->presetChoosen(kChosen);
    EXPECT_DOUBLE_EQ(c.p("Preset")->value(), 40);
    // A pair switches its colours on with 1, whereas a box writes 10. Neither number alone stands
    // for "on", and the first click on the bottom box below turns this 1 into 0, so the box did
    // take 1 as checked.
    EXPECT_DOUBLE_EQ(c.p("TopColorEnabled")->value(), 1);
    EXPECT_DOUBLE_EQ(c.p("BottomColorEnabled")->value(), 1);
    expectColor(c.view->topColorButton()->backgroundColor(), QColor(0, 91, 163));
    expectColor(c.view->presetView()->bottomColor(), QColor(242, 196, 13));
    EXPECT_EQ(c.view->presetsMenu()->itemWithTag(kChosen)->state(), 1);
    // The boxes write 10 and 0.
    c.view->bottomColorCheckbox()->click();
    EXPECT_DOUBLE_EQ(c.p("BottomColorEnabled")->value(), 0);
    c.view->bottomColorCheckbox()->click();
    EXPECT_DOUBLE_EQ(c.p("BottomColorEnabled")->value(), 10);
    c.view->topColorCheckbox()->click();
    EXPECT_DOUBLE_EQ(c.p("TopColorEnabled")->value(), 0);
    // The shared panel, opened from the top swatch, sets its colour and "Custom".
    c.view->colorButtonPressed(true);
    auto& panel = ns::ColorPanel::sharedColorPanel();
    // The panel opens with the top colour of the pair although the top box was cleared just
    // before: switching a colour off leaves its hue, saturation and brightness in place.
    expectColor(panel.color(), QColor(0, 91, 163));
    panel.pickColor(QColor::fromHsvF(0.5f, 0.25f, 0.75f));
    // The parameters hold degrees and percentages: 0.5 * 360 = 180, 0.25 becomes 25 and 0.75
    // becomes 75. "LightnessTop" takes the HSV value, since the HSL lightness of this colour would
    // be about 65.6.
    EXPECT_NEAR(c.p("HueTop")->value(), 180, 0.01);
    EXPECT_NEAR(c.p("SaturationTop")->value(), 25, 0.01);
    EXPECT_NEAR(c.p("LightnessTop")->value(), 75, 0.01);
    EXPECT_DOUBLE_EQ(c.p("Preset")->value(), 0);
    EXPECT_DOUBLE_EQ(c.p("TopColorEnabled")->value(), 0);
    EXPECT_EQ(c.view->presetsMenu()->items().back()->state(), 1);  // "Custom" (separators carry tag 0 too)
    // Reopened for the bottom colour, the panel serves only that one.
    c.view->colorButtonPressed(false);
    panel.pickColor(QColor::fromHsvF(0.0f, 1.0f, 1.0f));
    // The second pick has hue 0. A top hue still at 180 proves that reopening the panel moved its
    // target to the bottom colour and did not add a second one.
    EXPECT_NEAR(c.p("HueTop")->value(), 180, 0.01);
    EXPECT_NEAR(c.p("SaturationBottom")->value(), 100, 0.01);
    // The colour panel is shared by the whole process and outlives this test's view, so its action
    // is detached before the view goes away.
    panel.setAction(nullptr);
    // A "Preset" between tens checks its integer tenth; one without a pair checks nothing.
    constexpr int64_t kBetweenTens = 57;
    c.p("Preset")->setValue(kBetweenTens);
    ns::RunLoop::main().runUntilIdle();
    // 57 / 10 is 5 in integer arithmetic, so the row with tag 5 is expected to carry the mark.
    EXPECT_EQ(c.view->presetsMenu()->itemWithTag(kBetweenTens / 10)->state(), 1);
    c.p("Preset")->setValue(990);
    ns::RunLoop::main().runUntilIdle();
    // 990 / 10 gives 99, a tag that belongs to no pair. The loop also covers the "Custom" row,
    // which must not be taken as the fallback.
    for (const auto& item : c.view->presetsMenu()->items()) EXPECT_EQ(item->state(), 0);
}

TEST(BiColorPanel, TheCustomRowHidesItsGradientAndAViewWithoutColoursIsGrey) {
    VXBiColorMenuItem custom("Custom", 0, std::nullopt, std::nullopt, nullptr);
    // isHidden() alone is true for a child widget that has not been shown yet. The explicit
    // show/hide attribute is set once show() or hide() has been called, so the two together tell a
    // deliberate hide from a widget that is merely not on screen.
    const auto hiddenByTheRow = [](QWidget* w) { return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden(); };
    EXPECT_TRUE(hiddenByTheRow(custom.gradientView()));
    VXBiColorMenuItem pair("", 2, QColor(84, 25, 0), QColor(238, 202, 91), nullptr);
    EXPECT_FALSE(hiddenByTheRow(pair.gradientView()));
    EXPECT_EQ(pair.gradientView()->topColor(), QColor(84, 25, 0));
    GradientView empty;
    empty.resize(10, 10);
    // grab() paints the widget without putting it on screen. The centre pixel is read to stay
    // clear of the edges.
    const QImage picture = empty.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor(Qt::gray));
}

struct HeightRecorder : VXBWHeaderViewControllerProtocol {
    int calls = 0;
    void mbHeaderHeightDidChangeWithItem(VXBWHeaderViewController&) override { ++calls; }
};

TEST(MixerHeader, TheAdvancedButtonFoldsTheTabsAndTheFilterBodyFollows) {
    // Declared before the header, which is given its plain address, so it is destroyed after the
    // header.
    HeightRecorder recorder;
    auto header = std::make_shared<VXBWHeaderViewController>();
    header->setDelegate(&recorder);
    // Called for its effect: the view has to be built before its button can be clicked.
    header->view();
    EXPECT_DOUBLE_EQ(header->preferredContentSize().height(), 202);
    header->advancedButton()->click();
    // Folding takes away 202 - 45 = 157, the same difference the filter body must show at the end
    // of this test.
    EXPECT_DOUBLE_EQ(header->preferredContentSize().height(), 45);
    EXPECT_EQ(header->view()->height(), 45);
    EXPECT_EQ(recorder.calls, 1);
    header->advancedButton()->click();
    EXPECT_DOUBLE_EQ(header->preferredContentSize().height(), 202);

    // In a filter body, as the mixer's row.
    Panel panel;
    ASSERT_TRUE(panel.addEffect("VEXABWChannelsEffect", ns::Dictionary{}));
    auto filter = std::make_shared<VXFilterModel>();
    auto model = std::make_shared<VXAdjustViewModel>();
    model->setModel(filter);
    filter->setMainModel(panel.document);
    filter->setLayer(panel.layer);
    auto body = std::make_shared<VXCorAdjustViewController>();
    body->setViewModel(model);
    body->view()->resize(300, 300);
    // The body makes its rows in response to this call, and they are read straight away without
    // running the loop. The filter must already have its document and layer by now.
    model->handleChangesWith(*filter);
    ASSERT_EQ(body->rowControllers().size(), 1u);
    auto mixer = std::dynamic_pointer_cast<VXBWHeaderViewController>(body->rowControllers()[0]);
    ASSERT_TRUE(mixer);
    mixer->view();
    // The open height is measured, not written down, because the body may add height of its own
    // around the row. What is fixed is the change of 157.
    const double open = body->preferredContentSize().height();
    mixer->advancedButton()->click();
    EXPECT_DOUBLE_EQ(body->preferredContentSize().height(), open - 157);
}

TEST(PhotoFilterPanel, TheToggleWrites10And0AndShowsAnyPositiveValueOn) {
    ColourPanel<VXPhotoFilterViewController> c("VEXAPhotoFilterEffect");
    auto* toggle = c.view->preserveLuminocityButton();
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(c.view->paramViewControllerForIdentifier("Amount"));
    ASSERT_TRUE(c.view->paramViewControllerForIdentifier("Hue"));
    // Set explicitly so that the clicks start from "off" whatever value the effect comes with.
    c.p("PreserveLuminosity")->setValue(0);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(toggle->isPushed());
    toggle->click();
    EXPECT_DOUBLE_EQ(c.p("PreserveLuminosity")->value(), 10);
    toggle->click();
    EXPECT_DOUBLE_EQ(c.p("PreserveLuminosity")->value(), 0);
    // 3 is a value that the toggle does not write itself, so a comparison with 10 would show it as
    // off.
    c.p("PreserveLuminosity")->setValue(3);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(toggle->isPushed());
}

TEST(SkinSoftenerPanel, PipettesAppendIncludedAndExcludedColoursAndASkinPickEmptiesThem) {
    ColourPanel<VXSkinSoftenerEffectViewController> c("VEXASkinSoftenerEffect");
    // Plays one complete pick: press the button, wait for the pipette mode, then hand over a
    // colour and a point. The settings are fetched after the mode is reached, and the colour is
    // set before the point so that it is in place when the point arrives. A failed assertion
    // leaves the lambda only, and the test body continues.
    const auto pick = [&](VXAbstractButton* button, ns::Point at, QColor colour) {
        button->click();
        ASSERT_TRUE(c.reach(VXModePipette));
        auto* pipette = c.state->pipetSettings();
        ASSERT_TRUE(pipette);
        pipette->setHotSpotColor(colour);
        pipette->setHotSpot(at);
        ns::RunLoop::main().runUntilIdle();
    };
    // Returns a copy, and an empty array when the parameter holds no data or something other than
    // an array, so callers can check the size without testing for null.
    const auto colours = [&] {
        const auto& data = c.p("Additional colors")->optionalData();
        return data && data->asArray() ? *data->asArray() : ns::Array{};
    };
    pick(c.view->includedColorsPipette(), {10, 10}, QColor(255, 0, 0));
    EXPECT_EQ(c.view->pipetteActionType(), 1u);
    // The next pick must wait for the hand: its button click is a toggle, and a click on a button
    // that is still pushed would release it.
    ASSERT_TRUE(c.reach(VXModeHand));
    pick(c.view->includedColorsPipette(), {20, 10}, QColor(0, 255, 0));
    ASSERT_TRUE(c.reach(VXModeHand));
    pick(c.view->excludedColorsPipette(), {30, 10}, QColor(0, 0, 255));
    ASSERT_TRUE(c.reach(VXModeHand));
    const ns::Array list = colours();
    // The list is flat: each pick appends a name and then a dictionary of its colour. Three picks
    // give 3 * 2 = 6 entries, with names at 0, 2 and 4 and the last colour at 5, its components
    // running to 255.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].stringValue(), "included_color");
    EXPECT_EQ(list[2].stringValue(), "included_color");
    EXPECT_EQ(list[4].stringValue(), "excluded_color");
    EXPECT_EQ(*list[5].asDictionary(), (ns::Dictionary{{"R", 0.0}, {"G", 0.0}, {"B", 255.0}}));
    EXPECT_EQ(c.p("Additional colors")->optionalDataType(), uint64_t(VXParameterOptionalDataNumberDictionaries));
    // Outside the canvas: nothing added, the pipette stays pushed.
    pick(c.view->excludedColorsPipette(), {200, 10}, QColor(9, 9, 9));
    EXPECT_EQ(colours().size(), 6u);
    EXPECT_EQ(c.state->currentMode(), VXModePipette);
    EXPECT_TRUE(c.view->excludedColorsPipette()->isPushed());
    // The rejected pick did not end the mode, so a second click on the pushed button is needed to
    // leave it before the skin pick starts.
    c.view->excludedColorsPipette()->click();
    ASSERT_TRUE(c.reach(VXModeHand));
    // The skin colour replaces the three parameters and empties the list.
    pick(c.view->operationButton(), {50, 50}, QColor(200, 150, 100));
    EXPECT_DOUBLE_EQ(c.p("Skin color R")->value(), 200);
    EXPECT_DOUBLE_EQ(c.p("Skin color G")->value(), 150);
    EXPECT_DOUBLE_EQ(c.p("Skin color B")->value(), 100);
    EXPECT_TRUE(colours().empty());
    EXPECT_TRUE(c.reach(VXModeHand));
}

TEST(SkinSoftenerPanel, AnotherFiltersPipetteReleasesAllThreeButtons) {
    ColourPanel<VXSkinSoftenerEffectViewController> c("VEXASkinSoftenerEffect");
    c.view->includedColorsPipette()->click();
    ASSERT_TRUE(c.reach(VXModePipette));
    EXPECT_TRUE(c.view->includedColorsPipette()->isPushed());
    auto settings = std::make_shared<VXPipetSettings>();
    settings->setEffect(VXIPEffect::initWithIdentifier("VEXAWhiteBalanceEffect"));
    // The settings go in before the transition. The mode is the pipette both before and after, so
    // the effect named in the settings is what tells this panel that the pipette now belongs to
    // another filter.
    c.state->setCurrentModeFilterSettings(settings);
    c.state->transitStartWithRelease(VXModePipette);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(c.view->includedColorsPipette()->isPushed());
    EXPECT_FALSE(c.view->operationButton()->isPushed());
    EXPECT_FALSE(c.view->excludedColorsPipette()->isPushed());
}

}  // namespace
