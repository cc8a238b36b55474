// The white-balance panel over the shipped catalogue's effect: presets, hand-made values and the
// pipette's pick, with a processor stand-in that measures the picked colour.
#include "Toolbar/FilterListFixture.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXColorTemperatureEffectViewController/VXColorTemperatureEffectViewController.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace {

using namespace paneltest;

// Measures every pick as 3200 K with a tint of 12 on a 6500 K picture, unless it has no image.
struct PickingProcessor : ListProcessor {
    // When false, the two measuring calls below withhold their answer in different ways:
    // getTemperature returns without writing its outputs, and whiteBalancePositionForTemperature
    // gives nullopt.
    bool hasImage = true;
    // Inside means 0 to 399 across and 0 to 299 down; the tests pick at 400 and at 399, 299 to
    // stand on both sides of that edge.
    ns::Size canvasSize() const override { return {400, 300}; }
    void getTemperature(float* temperature, float* tint, float, float, float) override {
        if (!hasImage) return;
        *temperature = 3200;
        *tint = 12;
    }
    // Two straight scales meet at 6500 K, which is slider position 0: 45 K for one step below it
    // and 185 K for one step above. So 2000 K gives -100, 3200 K gives -3300 / 45 = -73.33 and
    // 25000 K gives 100.
    std::optional<double> whiteBalancePositionForTemperature(double kelvin) override {
        if (!hasImage) return std::nullopt;
        return kelvin < 6500 ? -(6500 - kelvin) / 45 : (kelvin - 6500) / 185;
    }
};

struct WhiteBalancePanel {
    std::shared_ptr<PickingProcessor> processor = std::make_shared<PickingProcessor>();
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXIPLayer> layer;
    std::shared_ptr<VXIPEffect> effect;
    std::shared_ptr<VXColorTemperatureEffectViewController> view = std::make_shared<VXColorTemperatureEffectViewController>();
    std::shared_ptr<VXAppStateService> state;

    WhiteBalancePanel() {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        document->setImageProcessor(processor);
        document->setHistoryManager(processor->history);
        processor->active->setParent(std::static_pointer_cast<VXParentLayerProtocol>(processor));
        VXIPEffectsProvider provider;
        layer = provider.makeAdjustmentLayerWithIdentifier("WhiteBalanceAdjustmentLayer", processor->active);
        processor->active->addLayer(layer);
        effect = layer->effects()->front();
        auto model = std::make_shared<VXEffectViewModel>(document);
        model->setLayer(layer);
        model->setEffect(effect);
        view->setViewModel(model);
        view->view();
        state = document->appState();
        state->forceTransit(VXModeHand);
        // The pass that added the filter ends, and with it the folding of its step.
        ns::RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<VXIPParameter> temperature() const { return parameterOf(effect, "Temperature"); }
    std::shared_ptr<VXIPParameter> tint() const { return parameterOf(effect, "Tint"); }
    std::size_t steps() const { return processor->history->historyDictsArray().size(); }
    // The name of the newest step. An empty history or a step without an actionName gives an empty
    // string, so a comparison fails with a readable message and no null is dereferenced.
    std::string lastStep() const {
        const auto all = processor->history->historyDictsArray();
        const ns::Value* name = all.empty() ? nullptr : ns::find(all.back(), "actionName");
        return name ? name->stringValue() : std::string();
    }
    // A name that isn't in the catalogue gives the number of presets, one past the last index, and
    // choose() hands that on as it is, so the names the tests use have to exist.
    std::size_t presetIndex(const std::string& name) const {
        for (std::size_t i = 0; i < effect->presets().size(); ++i)
            if (effect->presets()[i]->name == name) return i;
        return effect->presets().size();
    }
    QString title() const { return view->collectionButton()->text(); }
    int checkedItems() {
        int n = 0;
        for (const auto& item : view->collectionMenu()->items()) n += item->state() == 1;
        return n;
    }
    void choose(const std::string& name) {
        view->collectionSelected(presetIndex(name));
        ns::RunLoop::main().runUntilIdle();
    }
    bool reach(VXMode mode) {
        return ns::RunLoop::main().runUntil([&] { return state->currentMode() == mode; }, std::chrono::seconds(10));
    }
    // The colour is set before the spot, so code that reacts to the new spot finds the matching
    // colour in place. Without a pipette ASSERT_TRUE leaves just this helper; the test that called
    // it runs on.
    void pick(ns::Point at) {
        auto* pipette = state->pipetSettings();
        ASSERT_TRUE(pipette);
        pipette->setHotSpotColor(QColor(180, 140, 100));
        pipette->setHotSpot(at);
        ns::RunLoop::main().runUntilIdle();
    }
};

TEST(WhiteBalancePanel, PresetsSetTheValuesUnderOneNamedStepAndHandValuesShowCustom) {
    WhiteBalancePanel p;
    ASSERT_TRUE(p.temperature() && p.tint());
    ASSERT_GE(p.effect->presets().size(), 3u);
    EXPECT_EQ(p.title(), QString("As Shot"));
    const auto before = p.steps();
    p.choose("Tungsten");
    EXPECT_EQ(p.steps(), before + 1);
    EXPECT_EQ(p.lastStep(), "White Balance: Tungsten");
    EXPECT_NEAR(p.temperature()->value(), -81.111, 1e-9);
    EXPECT_EQ(p.title(), QString("Tungsten"));
    EXPECT_EQ(p.checkedItems(), 1);
    // The same preset again: no named step.
    p.choose("Tungsten");
    EXPECT_EQ(p.steps(), before + 1);
    // A hand-made value: "Custom", nothing checked.
    p.view->temperatureSlider()->valueDidChangeBlock(25);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(p.temperature()->value(), 25);
    EXPECT_EQ(p.title(), QString("Custom"));
    EXPECT_EQ(p.checkedItems(), 0);
    EXPECT_EQ(p.effect->selectedPresetId(), std::optional<std::string>("Custom"));
    // The first preset stands for the defaults: it resets both, whatever its own values.
    p.tint()->setValue(30);
    ns::RunLoop::main().runUntilIdle();
    p.choose("As Shot");
    EXPECT_EQ(p.temperature()->value(), p.temperature()->defaultValue());
    EXPECT_EQ(p.tint()->value(), p.tint()->defaultValue());
    EXPECT_EQ(p.title(), QString("As Shot"));
    EXPECT_EQ(p.lastStep(), "White Balance: As Shot");
}

TEST(WhiteBalancePanel, APickOutsideTheCanvasKeepsThePipetteAndOneInsideSetsBothAndEndsIt) {
    WhiteBalancePanel p;
    p.view->operationButton()->click();
    ASSERT_TRUE(p.reach(VXModePipette));
    p.pick({400, 10});  // the width itself lies outside
    EXPECT_EQ(p.temperature()->value(), 0);
    EXPECT_EQ(p.state->currentMode(), VXModePipette);
    // The last pixel inside the 400 by 300 canvas. The pipette is still the one opened by the
    // click above, since the refused pick did not end it.
    p.pick({399, 299});
    // 3200 K through the picture's own reading of the slider, not the kelvin scale of the sliders.
    EXPECT_NEAR(p.temperature()->value(), -(6500.0 - 3200) / 45, 1e-9);
    EXPECT_DOUBLE_EQ(p.tint()->value(), 12);
    EXPECT_EQ(p.title(), QString("Custom"));
    EXPECT_TRUE(p.reach(VXModeHand));
}

TEST(WhiteBalancePanel, APickWithoutAnImageLayerToSampleIsRefused) {
    WhiteBalancePanel p;
    p.processor->hasImage = false;
    p.view->operationButton()->click();
    ASSERT_TRUE(p.reach(VXModePipette));
    p.pick({10, 10});
    EXPECT_EQ(p.temperature()->value(), 0);
    EXPECT_EQ(p.tint()->value(), 0);
    EXPECT_EQ(p.state->currentMode(), VXModePipette);
}

TEST(WhiteBalancePanel, ColourLocationsPlaceTheDefaultColourAndClampADefaultIndexAtTheLastColour) {
    const std::vector<QColor> five(5, QColor(Qt::white));
    // The default value's place in the range is (0 + 100) / 200 = 0.5, which is also where index 2
    // of five colours falls, so the spacing comes out even, in steps of 0.25.
    const auto even = VXColorTemperatureEffectViewController::colorLocations(0, -100, 100, five, 2, nullptr);
    ASSERT_EQ(even.size(), 5u);
    const double expected[] = {0, 0.25, 0.5, 0.75, 1};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(even[i], expected[i], 1e-6);
    // The value 50 would sit at 150 / 200 = 0.75, but index 4 is the last colour and has to end at
    // 1. No gap follows it, so a spacing worked out from the gaps after the default would divide
    // by zero; the finite check below guards against that.
    const auto last = VXColorTemperatureEffectViewController::colorLocations(50, -100, 100, five, 4, nullptr);
    ASSERT_EQ(last.size(), 5u);
    for (double v : last) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(last.back(), 1, 1e-6);
    // With a mapper the colours spread by value: linear here, so the same places.
    const auto mapped = VXColorTemperatureEffectViewController::colorLocations(
        0, -100, 100, five, 2, [](bool, double v) { return v; });
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(mapped[i], expected[i], 1e-6);
}

}  // namespace
