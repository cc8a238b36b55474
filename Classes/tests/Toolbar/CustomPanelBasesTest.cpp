// The bases of the hand-made effect panels: controls placed by parameter identifier, and the
// operation button that enters and leaves a filter-tool mode for the panel's effect.
#include "Toolbar/FilterListFixture.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {

using namespace paneltest;

// A panel of a mode of the test's choice: 1005 stands in for the adjustable gradient, 1001 for
// the vignette.
class ModePanel : public VXSegmentModeEffectViewController {
public:
    // Read afresh on each call of modeForEffect, so a test can choose the mode after construction.
    // The fixture sets it before the panel gets its view model or builds its view.
    VXMode mode = VXModeVingette;
    VXMode modeForEffect() const override { return mode; }
    // Returns a new object on each call, of the vignette kind whatever the mode is. The gradient
    // case still expects no current settings after the push.
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override {
        return std::make_shared<VXVignetteSettings>();
    }
    QSizeF preferredContentSize() const override { return {0, 40}; }

protected:
    // The operation button exists only once this has run, so the view must be built before
    // operationButton() is dereferenced.
    void loadView() override {
        auto* root = new QWidget;
        makeOperationButton(root);
        setView(root);
    }
};

// Members are initialised in the order they are declared: list has to stay first because layer and
// state are taken from it.
struct ModeFixture {
    FilterList list;
    std::shared_ptr<VXIPLayer> layer = list.addFilter("Filter");
    std::shared_ptr<VXIPEffect> effect;
    std::shared_ptr<ModePanel> panel = std::make_shared<ModePanel>();
    std::shared_ptr<VXAppStateService> state = list.document->appState();

    explicit ModeFixture(VXMode mode) {
        effect = vxtest::makePanelTestEffect();
        VXIPEffectsProvider(ns::Dictionary{}).updateEffect(*effect, ns::Dictionary{{"Identifier", std::string("VXPanelTestEffect")}}, layer);
        layer->addEffect(effect);
        panel->mode = mode;
        auto model = std::make_shared<VXEffectViewModel>(list.document);
        model->setLayer(layer);
        model->setEffect(effect);
        panel->setViewModel(model);
        // Called for its effect, not its result: building the view makes the button that button()
        // dereferences without a check.
        panel->view();
        // Starting in the hand mode means a later reach(mode) can succeed only if the push really
        // changed the mode.
        state->forceTransit(VXModeHand);
    }
    VXAbstractButton& button() { return *panel->operationButton(); }
    // Runs the main loop until the mode is current, for ten seconds at most. It returns at once if
    // the mode already holds, so it cannot prove that a mode was kept.
    bool reach(VXMode mode) {
        return ns::RunLoop::main().runUntil([&] { return state->currentMode() == mode; }, std::chrono::seconds(10));
    }
    // Work the click queues on the main loop runs before this returns. Tests that expect a new
    // mode still wait for it with reach().
    void push() {
        button().click();
        ns::RunLoop::main().runUntilIdle();
    }
};

// Each half has its own fixture, so nothing set by the gradient push can satisfy the vignette
// checks. The two outcomes exclude each other: an effect on the filter model without settings, or
// settings without that effect.
TEST(SegmentModePanel, TheGradientModesSetTheTopBottomEffectAndTheOthersInstallNewSettings) {
    {
        ModeFixture f(VXModeAdjGradient);
        f.push();
        ASSERT_TRUE(f.reach(VXModeAdjGradient));
        EXPECT_EQ(f.state->activeFilterModel()->topBottomEffect(), f.effect);
        EXPECT_EQ(f.state->currentModeFilterSettings(), nullptr);
        EXPECT_TRUE(f.button().isPushed());
    }
    {
        ModeFixture f(VXModeVingette);
        f.push();
        ASSERT_TRUE(f.reach(VXModeVingette));
        auto* settings = f.state->vignetteSettings();
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->effect(), f.effect);
        EXPECT_EQ(settings->layer(), f.layer);
        EXPECT_EQ(f.state->activeFilterModel()->topBottomEffect(), nullptr);
        EXPECT_TRUE(f.button().isPushed());
        // A second push leaves the mode through the escape command.
        f.push();
        EXPECT_TRUE(f.reach(VXModeHand));
        EXPECT_FALSE(f.button().isPushed());
    }
}

TEST(SegmentModePanel, AClickDuringATransitionIsUndone) {
    ModeFixture f(VXModeVingette);
    // Puts the state in the middle of a transition by hand, so the click finds neither the hand
    // mode nor the panel's own.
    f.state->forceTransit(VXModeTransit);
    f.push();
    EXPECT_FALSE(f.button().isPushed());
    EXPECT_EQ(f.state->currentModeFilterSettings(), nullptr);
    EXPECT_EQ(f.state->currentMode(), VXModeTransit);
}

TEST(SegmentModePanel, AnotherModeReleasesTheButtonAndCropAlsoDisablesIt) {
    struct Case {
        VXMode next;
        bool enabled;
    };
    for (const Case& c : {Case{VXModeBrush, true}, Case{VXModeCrop, false}}) {
        SCOPED_TRACE(c.next);
        ModeFixture f(VXModeVingette);
        f.push();
        // The panel's mode must be reached first; otherwise the released button and absent
        // settings checked below would hold without any release.
        ASSERT_TRUE(f.reach(VXModeVingette));
        f.state->transitStartWithRelease(c.next);
        ASSERT_TRUE(f.reach(c.next));
        EXPECT_FALSE(f.button().isPushed());
        EXPECT_EQ(f.button().isEnabled(), c.enabled);
        EXPECT_EQ(f.state->currentModeFilterSettings(), nullptr);
    }
}

TEST(SegmentModePanel, AnUndoEndsTheModeOnlyWhenTheLayerLeavesTheActiveLayer) {
    for (bool leaves : {false, true}) {
        SCOPED_TRACE(leaves);
        ModeFixture f(VXModeVingette);
        f.push();
        ASSERT_TRUE(f.reach(VXModeVingette));
        // The new active layer does not contain the panel's layer. The notification below is
        // posted in both runs, so this replacement is the only difference between them.
        if (leaves) f.list.processor->active = std::make_shared<DevelopingLayer>();
        ns::NotificationCenter::defaultCenter().post(VXHistoryCurrentLevelDidChangeNotification,
                                                     vxIdentity(f.list.processor->history.get()));
        ns::RunLoop::main().runUntilIdle();
        // Staying is checked directly after the loop has drained, since reach(VXModeVingette)
        // would succeed immediately.
        if (leaves)
            EXPECT_TRUE(f.reach(VXModeHand));
        else
            EXPECT_EQ(f.state->currentMode(), VXModeVingette);
    }
}

TEST(CustomPanel, TwoEffectsSharingAnIdentifierGiveTheLastOnesParameterAndAContainerIsFilledOnce) {
    ModeFixture f(VXModeVingette);
    auto second = vxtest::makePanelTestEffect();
    VXIPEffectsProvider(ns::Dictionary{}).updateEffect(*second, ns::Dictionary{{"Identifier", std::string("VXPanelTestEffect")}}, f.layer);
    f.layer->addEffect(second);
    auto model = std::make_shared<VXEffectViewModel>(f.list.document);
    model->setLayer(f.layer);
    model->setEffect(f.effect);
    // The panel's first model was set when the layer held one effect. This one comes after the
    // second joined, and although it names the first effect, the lookup below yields the second's
    // parameter.
    f.panel->setViewModel(model);
    ASSERT_TRUE(second->parameters() && !second->parameters()->empty());
    const auto& first = second->parameters()->front();
    const std::string id = *first->identifier();
    EXPECT_EQ(f.panel->paramForIdentifier(id), first);
    VXContainer container;
    f.panel->configureContainer(&container, id);
    f.panel->configureContainer(&container, id);
    const auto placed = f.panel->paramViewControllerForIdentifier(id);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->parameter(), first);
    // Counts direct children only, so widgets nested inside the placed control do not matter; a
    // second placement would make this 2.
    EXPECT_EQ(container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    // An identifier naming no parameter leaves its container empty.
    VXContainer empty;
    f.panel->configureContainer(&empty, "NoSuchParameter");
    EXPECT_TRUE(empty.findChildren<QWidget*>().isEmpty());
}

// Only the processor's edited layer changes here, and the panel follows it: the insets go from 1
// to 2 for its own layer and back to 1 for another.
TEST(CustomPanel, TheEditedLayerWidensTheSelectionInsets) {
    ModeFixture f(VXModeVingette);
    EXPECT_EQ(f.panel->selectionLeadingInset(), 1);
    f.list.processor->setEditedLayer(f.layer);
    EXPECT_TRUE(f.panel->selected());
    EXPECT_EQ(f.panel->selectionLeadingInset(), 2);
    EXPECT_EQ(f.panel->selectionTrailingInset(), 2);
    f.list.processor->setEditedLayer(f.list.addFilter("Other"));
    EXPECT_FALSE(f.panel->selected());
    EXPECT_EQ(f.panel->selectionTrailingInset(), 1);
}

}  // namespace
