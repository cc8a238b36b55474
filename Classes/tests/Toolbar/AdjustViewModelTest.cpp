// The body's view model over a filter model, and the processor's view model over an active layer.
#include "Toolbar/PanelFixture.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewModel.h"
#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

using namespace paneltest;

// Gives the view model an active layer that a test can exchange. The layer is public, so filters
// can be put into it before a view model looks at it.
struct ActiveLayerProcessor : StandInProcessor {
    std::shared_ptr<VXIPLayer> active = VXIPLayer::initWithDefaultSettings();
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    // The new layer is stored before the notification goes out, because observers ask
    // activeLayer() when they hear it. The notification carries this processor's identity, so
    // observers can listen to this one alone.
    void switchActive(std::shared_ptr<VXIPLayer> layer) {
        active = std::move(layer);
        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorActiveLayerDidChange, vxIdentity(this));
    }
};

// Listens to both view models and writes into one log, so a test can check which calls came, how
// many and in what order.
struct AdjustRecorder : VXAdjustViewModelObserving, VXImageProcessorViewModelObserving {
    std::vector<std::string> log;
    void adjustViewModelHasChanges(VXAdjustViewModel&) override { log.push_back("hasChanges"); }
    void adjustViewModelNeedsShowMenu(VXAdjustViewModel&) override { log.push_back("menu"); }
    void didChangeActiveLayer(VXImageProcessorViewModel&) override { log.push_back("activeLayer"); }
    void didChangeFiltersCount(VXImageProcessorViewModel&) override { log.push_back("filtersCount"); }
};

// A body wired as in the panel: view model over filter model over the panel's layer. The view
// model is attached first, so it is already listening when the filter model receives its document
// and layer.
struct Body {
    Panel panel;
    std::shared_ptr<VXFilterModel> filter = std::make_shared<VXFilterModel>();
    std::shared_ptr<VXAdjustViewModel> model = std::make_shared<VXAdjustViewModel>();
    std::shared_ptr<VXIPEffect> effect;
    Body() {
        // One parameter named Amount is enough for a test to change the layer's settings.
        effect = panel.addTestEffect({{"Parameters", ns::Array{ns::Dictionary{{"Identifier", "Amount"}}}}});
        model->setModel(filter);
        filter->setMainModel(panel.document);
        filter->setLayer(panel.layer);
    }
};

// The delete button depends on hover and an enabled filter, the reset button also on changes. The
// test switches these conditions one at a time.
TEST(AdjustViewModel, HoverShowsDeleteAndResetOnlyWithChangesOnAnEnabledFilter) {
    Body body;
    ASSERT_TRUE(body.model->enabled());
    body.model->setMouseOver(true);
    EXPECT_FALSE(body.model->removeButtonHidden());
    // Tied to the layer's own state rather than a fixed value, since whether a fresh effect counts
    // as changed is the layer's business.
    EXPECT_EQ(body.model->resetButtonHidden(), !body.panel.layer->hasChanges());

    auto recorder = std::make_shared<AdjustRecorder>();
    body.model->addObserver(recorder);
    ASSERT_TRUE(body.effect->parameters() && !body.effect->parameters()->empty());
    auto parameter = body.effect->parameters()->front();
    // One above the default is sure to differ from it, so the layer has to report changes.
    parameter->setValue(parameter->defaultValue() + 1);
    ASSERT_TRUE(body.panel.layer->hasChanges());
    // The layer's announcement of the change reaches the body through the filter model.
    pumpLikeTheApplication();
    EXPECT_FALSE(body.model->resetButtonHidden());
    // A single value change gives a single call, and nothing asks for the menu.
    EXPECT_EQ(recorder->log, std::vector<std::string>{"hasChanges"});

    // The changes are still there; leaving with the pointer alone hides both buttons.
    body.model->setMouseOver(false);
    EXPECT_TRUE(body.model->removeButtonHidden());
    EXPECT_TRUE(body.model->resetButtonHidden());

    // A disabled filter shows neither, pointer or not.
    body.panel.layer->setEnabled(false);
    body.model->setMouseOver(true);
    EXPECT_TRUE(body.model->removeButtonHidden());
    EXPECT_TRUE(body.model->resetButtonHidden());
}

TEST(AdjustViewModel, TheBlendButtonShowsOnlyAfterAModeOtherThanNormal) {
    Body body;
    // Brings the body up to date with the filter model directly, so the first two checks describe
    // a layer whose mode nobody has touched: no button and no name.
    body.model->handleChangesWith(*body.filter);
    EXPECT_FALSE(body.model->showBlendMode());
    EXPECT_FALSE(body.model->blendName());
    auto other = std::make_shared<VXBlendMode>("Multiply", "Multiply");
    // The layer's announcement of the new mode reaches the body through the filter model.
    body.panel.layer->setBlendMode(other);
    pumpLikeTheApplication();
    EXPECT_TRUE(body.model->showBlendMode());
    EXPECT_EQ(body.model->blendName(), std::optional<std::string>(other->name()));
}

// The model has no filter model at all, and the pointer is over it. Hovering must not be enough to
// bring up the buttons, and the queries have to cope with the missing model.
TEST(AdjustViewModel, WithoutAFilterTheBodyIsDisabledAndShowsNoButtons) {
    auto model = std::make_shared<VXAdjustViewModel>();
    model->setMouseOver(true);
    EXPECT_FALSE(model->enabled());
    EXPECT_TRUE(model->removeButtonHidden());
    EXPECT_TRUE(model->resetButtonHidden());
    EXPECT_FALSE(model->showBlendMode());
}

// Counts only filters that are not hidden, and tells observers apart by what changed: the layer,
// the count, or neither.
TEST(ImageProcessorViewModel, CountsTheShownFiltersAndFollowsTheActiveLayer) {
    auto processor = std::make_shared<ActiveLayerProcessor>();
    std::vector<std::shared_ptr<VXIPLayer>> filters;
    for (int i = 0; i < 3; ++i) {
        auto filter = VXIPLayer::initWithDefaultSettings();
        // Hides the middle one of three, so the visible list must skip index 1 and still keep the
        // order of 0 and 2.
        filter->setHidden(i == 1);
        processor->active->addLayer(filter);
        filters.push_back(filter);
    }
    // Made after the filters are in place, so the count of 2 comes from the first look at the
    // layer and not from an announcement.
    auto model = std::make_shared<VXImageProcessorViewModel>(processor);
    auto recorder = std::make_shared<AdjustRecorder>();
    model->addObserver(recorder);
    EXPECT_EQ(model->activeLayer(), processor->active);
    EXPECT_EQ(model->filtersCount(), 2u);
    EXPECT_EQ(model->visibleLayers(), (std::vector<std::shared_ptr<VXIPLayer>>{filters[0], filters[2]}));

    // The same layer again tells nothing; another with the same shown filters tells only the change.
    model->setActiveLayer(processor->active);
    EXPECT_TRUE(recorder->log.empty());
    // A different layer with the same two visible filters: the visible list comes out equal, so
    // the log may gain activeLayer but not filtersCount.
    auto other = VXIPLayer::initWithDefaultSettings();
    other->addLayer(filters[0]);
    other->addLayer(filters[2]);
    processor->switchActive(other);
    EXPECT_EQ(model->activeLayer(), other);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"activeLayer"});

    // A filter added to the active layer is counted as the layer announces it.
    other->addLayer(VXIPLayer::initWithDefaultSettings());
    pumpLikeTheApplication();
    // Two filters were taken over and one new, visible one was added, 2 + 1 = 3. The pump before
    // this lets the layer's announcement arrive.
    EXPECT_EQ(model->filtersCount(), 3u);

    // No processor: nothing active, nothing counted.
    VXImageProcessorViewModel empty;
    EXPECT_FALSE(empty.activeLayer());
    EXPECT_EQ(empty.filtersCount(), 0u);
}

}  // namespace
