// The filter model over a processor stand-in with an active layer and an edited layer: what it
// relays of the engine's notifications, and its remove and duplicate commands.
#include "Toolbar/FilterListFixture.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderViewModel.h"
#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

using namespace paneltest;

// The kind of update is chosen by the notification's user info: the painting-started key leads to
// "update", its absence to "schedule". In the three cases "visibility" follows as the second
// entry.
TEST(FilterModel, AMaskChangeWithPaintingStartedAsksForAnImmediateUpdateAnyOtherForAScheduledOne) {
    FilterList list;
    auto layer = list.addFilter("Filter");
    auto mask = layer->mask();
    ASSERT_TRUE(mask);
    list.bind(layer);
    // A void pointer carries no type, so the cast fixes which address is posted: that of the
    // protocol part, which can differ from the address of the whole object. A sender is matched by
    // address, so the post has to use this same one.
    const void* sender = static_cast<const VXLayerMaskProtocol*>(mask.get());
    struct Case {
        ns::Dictionary info;
        std::vector<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{{{{kVXLayerMaskPaintingStarted, true}}, {"update", "visibility"}},
                                           {{}, {"schedule", "visibility"}},
                                           {{{"other", true}}, {"schedule", "visibility"}}}) {
        // Cleared in each round, so the comparison sees only what this one post caused. The third
        // case has a non-empty dictionary without the painting key, which shows that the key
        // decides and not the mere presence of info.
        list.recorder->log.clear();
        ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification, sender, c.info);
        EXPECT_EQ(list.recorder->log, c.expected);
    }
}

TEST(FilterModel, RelaysTheLayerAndTheEditedLayerAndAnswersFromThem) {
    FilterList list;
    auto layer = list.addFilter("Filter");
    list.bind(layer);
    EXPECT_TRUE(list.model->layerExists());
    EXPECT_EQ(list.model->filterName(), "Filter");
    EXPECT_FALSE(list.model->isSelected());

    list.model->updateEditedLayer();
    EXPECT_EQ(list.processor->edited, layer);
    EXPECT_TRUE(list.model->isSelected());
    EXPECT_TRUE(list.model->isControlActivated());
    // Nothing in this test clears the log, so these three entries, in this order, must be the
    // whole record up to here.
    EXPECT_EQ(list.recorder->log, (std::vector<std::string>{"visibility", "border", "changes"}));
    // The same call works as a toggle: with the layer already edited, it clears the edited layer
    // instead of setting it again.
    list.model->updateEditedLayer();
    EXPECT_EQ(list.processor->edited, nullptr);

    // A model without a layer answers no to everything.
    VXFilterModel empty;
    // The second model gets the document but no layer, so its answers come from the missing layer
    // and not from a missing document.
    empty.setMainModel(list.document);
    EXPECT_FALSE(empty.layerExists());
    EXPECT_FALSE(empty.isSelected());
    EXPECT_FALSE(empty.isControlActivated());
}

// The order matters here: the start notification has to go out while the layer is still among the
// sublayers. Once removeFilter returns, the layer is gone and nothing is edited, but the mode
// itself may change only later, on the run loop.
TEST(FilterModel, RemovingTheEditedFilterStartsTheMoveToHandFirstAndItRunsToItsEnd) {
    FilterList list;
    auto layer = list.addFilter("Filter");
    list.bind(layer);
    list.processor->edited = layer;
    auto state = list.document->appState();
    ASSERT_TRUE(state);
    bool presentAtStart = false;
    bool started = false;
    // Registered for this document's state object only. The lambda writes to the two flags by
    // reference; the handle is declared after them and so is destroyed before them.
    auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitStartNotification, vxIdentity(state.get()), [&](const ns::Notification&) {
            started = true;
            const auto subs = list.processor->active->subLayers();
            presentAtStart = std::find(subs.begin(), subs.end(), layer) != subs.end();
        });
    list.model->removeFilter();
    EXPECT_TRUE(started);
    EXPECT_TRUE(presentAtStart);
    EXPECT_EQ(list.processor->edited, nullptr);
    EXPECT_TRUE(list.processor->active->subLayers().empty());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return state->currentMode() == VXModeHand; }, std::chrono::seconds(10)));
}

TEST(FilterModel, ADuplicateLandsRightAfterItsSourceWithItsParametersAndANamedStep) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    VXIPEffectsProvider provider;
    FilterList list;
    auto first = provider.makeAdjustmentLayerWithIdentifier("ExposureAdjustmentLayer", list.processor->active);
    ASSERT_TRUE(first && first->effects() && !first->effects()->empty());
    first->setName("Exposure");
    list.processor->active->addLayer(first);
    // A second filter after the source tells the two possible places apart: right after the source
    // is index 1, the end of the list would be index 2.
    auto second = list.addFilter("Second");
    auto exposure = parameterOf(first->effects()->front(), "Exposure");
    ASSERT_TRUE(exposure);
    exposure->setValue(37);
    list.bind(first);
    list.model->setEffectsProvider(&provider);
    // Work still pending from the set-up runs out first, so that it is not counted among the steps
    // of the duplication.
    ns::RunLoop::main().runUntilIdle();
    const auto stepsBefore = list.steps();

    auto copy = list.model->duplicateFilter();
    ASSERT_TRUE(copy);
    const auto subs = list.processor->active->subLayers();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0], first);
    EXPECT_EQ(subs[1], copy);
    EXPECT_EQ(subs[2], second);
    ASSERT_TRUE(copy->effects() && !copy->effects()->empty());
    EXPECT_DOUBLE_EQ(parameterOf(copy->effects()->front(), "Exposure")->value(), 37);
    // One step, the insertion's own folded into it.
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(list.steps(), stepsBefore + 1);
    EXPECT_EQ(list.processor->history->historyDictsArray().back().at("actionName").stringValue(), "Exposure: Duplicated");
    ns::Bundle::setMainBundlePath({});
}

// In these nine cases the brush button shows for a hovered or selected filter that is enabled and
// is neither the develop nor the dodge-burn one. The enable button needs only hover or selection
// and a filter that is not the develop one. So a hovered, disabled filter gives brush hidden,
// enable shown.
TEST(AdjustListHeaderViewModel, BrushAndEnableButtonsByHoverSelectionEnabledDevelopAndDodgeBurn) {
    struct Case {
        bool hover, selected, enabled, develop, dodgeBurn;
        bool brushHidden, enableHidden;
    };
    const Case cases[] = {
        // hover selected enabled develop dodge-burn | brush hidden, enable hidden
        {false, false, true, false, false, true, true},  {true, false, true, false, false, false, false},
        {false, true, true, false, false, false, false}, {true, false, false, false, false, true, false},
        {true, false, true, true, false, true, true},    {false, false, true, true, false, true, true},
        {true, false, true, false, true, true, false},   {false, true, true, false, true, true, false},
        {false, false, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hover " << c.hover << " selected " << c.selected << " enabled " << c.enabled
                                        << " develop " << c.develop << " dodge-burn " << c.dodgeBurn);
        FilterList list;
        auto layer = list.addFilter("Filter");
        if (c.dodgeBurn) layer->setIdentifier("DodgeBurnAdjustmentLayer");
        layer->setEnabled(c.enabled);
        if (c.develop) list.processor->active->develop = layer;
        if (c.selected) list.processor->edited = layer;
        auto header = std::make_shared<VXAdjustListHeaderViewModel>();
        header->setModel(list.model);
        list.bind(layer);
        header->setMouseOver(c.hover);
        header->validateHighlight();
        // The expected value is the hidden flag: canEnterBrushMode returns true where the brush
        // button is hidden, the reverse of how it reads.
        EXPECT_EQ(header->canEnterBrushMode(), c.brushHidden);
        EXPECT_EQ(header->enableButtonHidden(), c.enableHidden);
        EXPECT_EQ(header->passesTouchesThrough(), !c.develop);
    }
}

TEST(AdjustListHeaderViewModel, TheMaskPreviewShowsOnlyForAPaintedMaskAndTheMenuFlagFollowsTheMenu) {
    FilterList list;
    auto layer = list.addFilter("Filter");
    auto header = std::make_shared<VXAdjustListHeaderViewModel>();
    header->setModel(list.model);
    list.bind(layer);
    EXPECT_FALSE(header->showingMask());
    EXPECT_EQ(header->filterName(), "Filter");

    header->showMenuAction();
    EXPECT_TRUE(header->nameButtonPushed());
    header->filterMenuDidClose();
    EXPECT_FALSE(header->nameButtonPushed());

    // In a mask mode the brush button toggles the edited layer instead of opening the tool menu.
    list.document->appState()->forceTransit(VXModeBrush);
    // No run loop turn lies between the forced mode and the click, so the new mode has to count at
    // once. The first click sets the edited layer, the second clears it.
    header->clickOnBrushMenuAction();
    EXPECT_EQ(list.processor->edited, layer);
    header->clickOnBrushMenuAction();
    EXPECT_EQ(list.processor->edited, nullptr);
}

}  // namespace
