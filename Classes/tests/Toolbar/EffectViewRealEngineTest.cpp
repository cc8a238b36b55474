// The generic effect view over the engine's own processor, as the injector makes it: a drag of
// the exposure slider brightens the render as one history step, and undo takes it back.
#include "Toolbar/PanelFixture.h"

#include "support/TestData.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

using namespace paneltest;

TEST(EffectViewRealEngine, ExposureDragBrightensTheRenderAsOneStepAndUndoRestoresIt) {
    VX_REQUIRE_TESTDATA(file, "brackets-ghost-people/IMG_0960.JPG");
    // The shipped catalogue and interface constants.
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    auto document = std::make_shared<VXDocument>();
    auto processor = loadEngineDocument(*document, file.string());
    ASSERT_TRUE(processor);
    ASSERT_TRUE(processor->activeLayer());
    auto history = document->historyManager();
    ASSERT_TRUE(history);

    auto layer = processor->effectsProvider().makeAdjustmentLayerWithIdentifier("ExposureAdjustmentLayer", processor->activeLayer());
    ASSERT_TRUE(layer && layer->effects() && !layer->effects()->empty());
    processor->activeLayer()->addLayer(layer);
    ns::RunLoop::main().runUntilIdle();
    const double before = renderedMean(*processor);
    ASSERT_GT(before, 0);
    const auto stepsBefore = history->historyDictsArray().size();

    auto model = std::make_shared<VXEffectViewModel>(document);
    model->setEffect(layer->effects()->front());
    model->setLayer(layer);
    auto view = std::make_shared<VXEffectViewController>();
    view->setViewModel(model);
    // The rows made before the view existed are made again when it loads.
    view->view();
    std::shared_ptr<VXContinuousParamViewController> exposure;
    for (const auto& c : view->controllers())
        if (auto s = std::dynamic_pointer_cast<VXContinuousParamViewController>(c);
            s && s->parameter()->identifier() == std::string("Exposure"))
            exposure = s;
    ASSERT_TRUE(exposure);
    // A width at which the track position of +50 falls on a whole pixel.
    fitTrackWidth(view->view(), *exposure->sliderView());
    ASSERT_EQ(exposure->sliderView()->track()->width(), 213);
    dragSlider(*exposure->sliderView(), 750);
    EXPECT_DOUBLE_EQ(exposure->parameter()->value(), 50);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return history->historyDictsArray().size() > stepsBefore; },
                                             std::chrono::seconds(60)));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(history->historyDictsArray().size(), stepsBefore + 1);
    const double after = renderedMean(*processor);
    EXPECT_GT(after, before + 0.01);

    history->undo();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return exposure->parameter()->value() == 0; }, std::chrono::seconds(60)));
    EXPECT_DOUBLE_EQ(exposure->sliderView()->value(), 0);
    EXPECT_NEAR(renderedMean(*processor), before, 1e-6);

    view.reset();
    processor->cancelProcessingQueue();
    ns::RunLoop::main().runUntilIdle();
    ns::Bundle::setMainBundlePath({});
}

}  // namespace
