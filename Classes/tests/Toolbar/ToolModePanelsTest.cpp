// The panels that place their filter on the canvas: vignette, sun rays, the graduated filters and
// dodge and burn, as the filter body makes them for the library's effects, and what their buttons
// start and what the canvas's answers write.
#include "Toolbar/FilterListFixture.h"

#include "Classes/Application/UserStories/Layers/VXLayerEffectsAmountViewController/VXLayerEffectsAmountViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXAdjustableGradientEffectViewController/VXAdjustableGradientEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXDodgeBurnViewController/VXDodgeBurnViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSunLightRaysEffectViewController/VXSunLightRaysEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXVignetteEffectViewController/VXVignetteEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewModel.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXCorAdjustViewController/VXCorAdjustViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXVelOutlineView.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Classes/Service/Services/VXActiveFilterModel.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {

using namespace paneltest;

// A filter of the active layer shown in a filter body, as the filter list shows it.
struct ToolFilter {
    // Must stay the first member: layer and state are initialised from it, and members are built
    // in the order they are declared.
    FilterList list;
    std::shared_ptr<VXIPLayer> layer = list.addFilter("Filter");
    std::shared_ptr<VXIPEffect> effect;
    std::shared_ptr<VXFilterModel> filter = std::make_shared<VXFilterModel>();
    std::shared_ptr<VXAdjustViewModel> model = std::make_shared<VXAdjustViewModel>();
    std::shared_ptr<VXCorAdjustViewController> body = std::make_shared<VXCorAdjustViewController>();
    std::shared_ptr<VXAppStateService> state = list.document->appState();

    explicit ToolFilter(const std::string& identifier, const std::string& layerIdentifier = {}) {
        if (!layerIdentifier.empty()) layer->setIdentifier(layerIdentifier);
        effect = VXIPEffect::initWithIdentifier(identifier);
        if (effect) {
            // The effect is filled in from its identifier before it joins the layer. If the
            // identifier yields no effect, the layer stays without one and `effect` is null, which
            // tests check first.
            VXIPEffectsProvider(ns::Dictionary{}).updateEffect(*effect, ns::Dictionary{{"Identifier", identifier}}, layer);
            layer->addEffect(effect);
        }
    }
    // The body's panel for the filter's first effect.
    template <class View>
    std::shared_ptr<View> show() {
        // The filter gets its document and layer before the body gets the model, and the rows are
        // read only after handleChangesWith and a drained loop. Forcing the hand mode means that a
        // later press on the panel's button starts from a settled mode. The result is null when
        // the body has no rows or its first row is not a View, so callers have to check it.
        model->setModel(filter);
        filter->setMainModel(list.document);
        filter->setLayer(layer);
        body->setViewModel(model);
        body->view()->resize(300, 400);
        body->view()->show();
        model->handleChangesWith(*filter);
        state->forceTransit(VXModeHand);
        ns::RunLoop::main().runUntilIdle();
        if (body->rowControllers().empty()) return nullptr;
        auto panel = std::dynamic_pointer_cast<View>(body->rowControllers().front());
        if (panel) panel->view();
        return panel;
    }
    bool reach(VXMode mode) {
        // A mode change may take several turns of the loop, so this waits up to ten seconds for
        // it. Use it after push(), which drains the loop once but does not promise that the new
        // mode has been reached.
        return ns::RunLoop::main().runUntil([&] { return state->currentMode() == mode; }, std::chrono::seconds(10));
    }
    static void push(VXAbstractButton* button) {
        button->click();
        ns::RunLoop::main().runUntilIdle();
    }
};

TEST(ToolModePanels, TheFilterBodyGivesEachToolEffectItsPanelWhoseButtonEntersAndLeavesItsMode) {
    struct Case {
        const char* identifier;
        VXMode mode;
        std::function<bool(const VXFilterSettingsProtocol*)> settingsKind;
    };
    // The graduated filters work without a settings object, so for them the current mode's
    // settings must be null, not merely of another type.
    const auto none = [](const VXFilterSettingsProtocol* s) { return s == nullptr; };
    const Case cases[] = {
        {"VEXAVignetteEffect", VXModeVingette, [](auto* s) { return dynamic_cast<const VXVignetteSettings*>(s) != nullptr; }},
        {"VEXASunLightRaysEffect", VXModeSunLightRays,
         [](auto* s) { return dynamic_cast<const VXSunLightRaysSettings*>(s) != nullptr; }},
        {"VEXAAdjustableGraduatedEffect", VXModeAdjGradient, none},
        {"VEXAToolGraduatedNaturalDensityEffect", VXModeAdjGradient, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        ToolFilter f(c.identifier);
        ASSERT_TRUE(f.effect);
        // Asking for the shared base class lets one loop cover all four effects, since the cast in
        // show() accepts any panel derived from it.
        auto panel = f.show<VXSegmentModeEffectViewController>();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->modeForEffect(), c.mode);
        ASSERT_TRUE(panel->operationButton());
        ASSERT_TRUE(panel->operationButton()->isEnabled());
        ToolFilter::push(panel->operationButton());
        ASSERT_TRUE(f.reach(c.mode));
        EXPECT_TRUE(panel->operationButton()->isPushed());
        const auto& settings = f.state->currentModeFilterSettings();
        EXPECT_TRUE(c.settingsKind(settings.get()));
        // The mode finds its filter in one of two ways. Vignette and sun rays carry the effect and
        // layer in their settings; the graduated filters have no settings, and their effect is
        // found in the active filter model.
        if (settings) {
            EXPECT_EQ(settings->effect(), f.effect);
            EXPECT_EQ(settings->layer(), f.layer);
        } else {
            EXPECT_EQ(f.state->activeFilterModel()->topBottomEffect(), f.effect);
        }
        ToolFilter::push(panel->operationButton());
        EXPECT_TRUE(f.reach(VXModeHand));
        EXPECT_FALSE(panel->operationButton()->isPushed());
    }
}

TEST(ToolModePanels, TheSunRaysAndGradientBodiesAreTheirRowsPlusTheButtonRow) {
    // The second number is the height the panel adds to the sum of its rows. If the rows came to
    // 200, the sun rays body would be 229 high and the gradient body 256.
    const std::pair<const char*, double> cases[] = {{"VEXASunLightRaysEffect", 29}, {"VEXAAdjustableGraduatedEffect", 56}};
    for (const auto& [identifier, extra] : cases) {
        SCOPED_TRACE(identifier);
        ToolFilter f(identifier);
        auto panel = f.show<VXSegmentModeEffectViewController>();
        ASSERT_TRUE(panel && panel->outlineView());
        double rows = 0;
        for (const auto& row : panel->controllers())
            if (row) rows += row->preferredContentSize().height();
        // Without this, a panel with no rows would meet the height checks below with a sum of
        // zero.
        ASSERT_GT(rows, 0);
        EXPECT_DOUBLE_EQ(panel->preferredContentSize().height(), rows + extra);
        EXPECT_EQ(panel->outlineView()->height(), int(rows));
        EXPECT_EQ(panel->view()->height(), int(rows + extra));
        // The button sits under the rows, inside the body.
        const QRect button = panel->operationButton()->geometry().translated(panel->operationButton()->parentWidget()->pos());
        // The button's geometry is relative to its parent, so it was moved by the parent's
        // position before being compared with heights measured in the body.
        EXPECT_GE(button.top(), int(rows));
        EXPECT_LE(button.bottom(), int(rows + extra));
    }
}

TEST(VignettePanel, ItsControlsSitInTheirContainersAndAClickOnTheCanvasPlacesTheCentreOnce) {
    ToolFilter f("VEXAVignetteEffect");
    auto panel = f.show<VXVignetteEffectViewController>();
    ASSERT_TRUE(panel);
    EXPECT_DOUBLE_EQ(panel->preferredContentSize().height(), 218);
    for (const char* id : {"DarkMode", "Amount", "Vignette Size", "Roundness", "Feather", "Inner Light", "CropMode"})
        EXPECT_TRUE(panel->paramViewControllerForIdentifier(id)) << id;
    EXPECT_FALSE(panel->cropModeContainer()->findChildren<QWidget*>().isEmpty());

    // Another vignette's centre does not move this one.
    ToolFilter other("VEXAVignetteEffect");
    auto otherSettings = std::make_shared<VXVignetteSettings>();
    otherSettings->setEffect(other.effect);
    otherSettings->setOffset({0.9, 0.9});
    ns::RunLoop::main().runUntilIdle();
    // The value is compared with the parameter's own default, as nothing has moved this vignette
    // yet. Both filters use the same effect identifier, so the panel has to tell them apart by the
    // effect object.
    EXPECT_DOUBLE_EQ(parameterOf(f.effect, "Offset X")->value(), parameterOf(f.effect, "Offset X")->defaultValue());

    ToolFilter::push(panel->operationButton());
    ASSERT_TRUE(f.reach(VXModeVingette));
    auto* settings = f.state->vignetteSettings();
    ASSERT_TRUE(settings);
    // Counted after the mode is entered, so that the difference below covers the placing of the
    // centre alone.
    const std::size_t before = f.list.steps();
    // X is written as given, but Y changes sign: 0.4 becomes -0.4. Both values together make a
    // single history step, and setting the offset also ends the mode, with no second press of the
    // button.
    settings->setOffset({0.25, 0.4});
    ns::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(parameterOf(f.effect, "Offset X")->value(), 0.25);
    EXPECT_DOUBLE_EQ(parameterOf(f.effect, "Offset Y")->value(), -0.4);
    const auto& steps = f.list.processor->history->historyDictsArray();
    ASSERT_EQ(steps.size(), before + 1);
    EXPECT_EQ(ns::find(steps.back(), "actionName")->stringValue(), VXVignetteEffectViewController::kCenterAdjustedActionName);
    EXPECT_TRUE(f.reach(VXModeHand));
    EXPECT_FALSE(panel->operationButton()->isPushed());
}

// A dodge-and-burn filter as it is kept: its first sub-layer (the overlay, whose amount the
// slider shows) holds the painted layer last.
struct DodgeBurnFilter : ToolFilter {
    std::shared_ptr<VXIPLayer> overlay = VXIPLayer::initWithDefaultSettings();
    std::shared_ptr<VXDodgeBurnViewController> panel;
    explicit DodgeBurnFilter(bool withSubLayers = true) : ToolFilter("VEXADodgeBurnEffect", "DodgeBurnAdjustmentLayer") {
        // The sub-layers have to be in place before show(), because the panel looks for its layer
        // in the filter's layer as it is then. Without them the overlay object still exists but is
        // not attached to anything. Two layers are added to the overlay so that the last one,
        // which is painted, differs from the first.
        if (withSubLayers) {
            overlay->setIdentifier("DodgeBurnOverlayLayer");
            overlay->setAmount(0.6);
            overlay->addLayer(VXIPLayer::initWithDefaultSettings());
            overlay->addLayer(VXIPLayer::initWithDefaultSettings());
            layer->addLayer(overlay);
        }
        panel = show<VXDodgeBurnViewController>();
    }
};

TEST(DodgeBurnPanel, OneSettingsObjectPaintsUnderTheFirstSubLayerAcrossEntriesAndUndoKeepsTheBrush) {
    DodgeBurnFilter f;
    ASSERT_TRUE(f.panel);
    ASSERT_TRUE(f.effect);
    EXPECT_EQ(f.panel->dodgeBurnLayer(), f.overlay);
    ASSERT_TRUE(f.panel->amountViewController());
    EXPECT_DOUBLE_EQ(f.panel->amountViewController()->slider()->value(), 60);
    // The slider works in percent and the layer in fractions: an amount of 0.6 shows as 60, and 25
    // is written back as 0.25. The block is called directly, as the slider would call it on a
    // change.
    f.panel->amountViewController()->slider()->valueDidChangeBlock(25);
    EXPECT_DOUBLE_EQ(f.overlay->amount(), 0.25);

    VXAbstractButton* button = f.panel->operationButton();
    ASSERT_TRUE(button && button->isEnabled());
    ToolFilter::push(button);
    ASSERT_TRUE(f.reach(VXModeDodgeBurn));
    // Held by value, so the object outlives the mode and can be compared after the next entry. Its
    // layer() is the overlay, while the brush paints into the overlay's last sub-layer.
    const auto first = f.state->currentModeFilterSettings();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), f.panel->settings().get());
    EXPECT_EQ(first->layer(), f.overlay);
    EXPECT_EQ(first->effect(), f.effect);
    EXPECT_EQ(f.state->dodgeBurnSettings()->dodgeBurnLayer(), f.overlay->subLayers().back());
    f.state->dodgeBurnSettings()->setState(VXDodgeBurnSettings::kBurn);

    // An undo keeps the brush on even with the filter outside the active layer.
    f.list.processor->active = std::make_shared<DevelopingLayer>();
    ns::NotificationCenter::defaultCenter().post(VXHistoryCurrentLevelDidChangeNotification,
                                                 vxIdentity(f.list.processor->history.get()));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(f.state->currentMode(), VXModeDodgeBurn);

    ToolFilter::push(button);
    ASSERT_TRUE(f.reach(VXModeHand));
    ToolFilter::push(button);
    ASSERT_TRUE(f.reach(VXModeDodgeBurn));
    // Leaving and entering again must reuse the same settings object; that is how the burn state
    // set above survives.
    EXPECT_EQ(f.state->currentModeFilterSettings(), first);
    EXPECT_EQ(f.state->dodgeBurnSettings()->state(), VXDodgeBurnSettings::kBurn);
}

TEST(DodgeBurnPanel, APressDuringATransitionIsUndoneAndWithoutSubLayersTheButtonIsOff) {
    {
        DodgeBurnFilter f;
        ASSERT_TRUE(f.panel);
        // With a transition already under way the press cannot start another one: the button
        // springs back, no settings are installed and the mode stays as it was.
        f.state->forceTransit(VXModeTransit);
        ToolFilter::push(f.panel->operationButton());
        EXPECT_FALSE(f.panel->operationButton()->isPushed());
        EXPECT_EQ(f.state->currentModeFilterSettings(), nullptr);
        EXPECT_EQ(f.state->currentMode(), VXModeTransit);
    }
    {
        DodgeBurnFilter f(false);
        ASSERT_TRUE(f.panel);
        EXPECT_EQ(f.panel->dodgeBurnLayer(), nullptr);
        ASSERT_TRUE(f.panel->amountViewController());
        // The amount row is still built when there is no overlay, but with a null layer, so code
        // using the row has to allow for that.
        EXPECT_EQ(f.panel->amountViewController()->layer(), nullptr);
        EXPECT_FALSE(f.panel->operationButton()->isEnabled());
    }
}

}  // namespace
