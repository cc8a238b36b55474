// The filters placed on the canvas, in the real application, headless, on the sample bracket: a
// vignette, sun-rays and graduated filter added to the merged image show their own bodies in the
// filter list, whose buttons bring up their option bars; the vignette's centre set on the canvas
// is one undo step and ends its mode.
#include "Classes/Application/UserStories/Option/Controllers/VXFilterModeControllers/VXFilterModeControllers.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "support/ApplicationScenario.h"

namespace {

using optiontest::Step;

// The operation button of the visible filter body of that class.
VXAbstractButton* operationButtonOf(const char* panelClass) {
    // Every filter body names its button the same, so the search climbs from the button through
    // its parents until one carries the wanted class name. The result is null while no such body
    // is there, which the steps below use as their waiting condition.
    return optiontest::findWidget<VXAbstractButton>([panelClass](VXAbstractButton* b) {
        if (b->objectName() != "operationButton") return false;
        for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
            if (w->objectName() == panelClass) return true;
        return false;
    });
}

// Returns the first parameter with that identifier among the layer's effects. A missing layer,
// effect or parameter gives NaN, which equals nothing, so a comparison with it fails instead of
// passing by chance.
double valueOf(const std::shared_ptr<VXIPLayer>& layer, const char* identifier) {
    if (layer && layer->effects())
        for (const auto& effect : *layer->effects())
            if (effect && effect->parameters())
                for (const auto& p : *effect->parameters())
                    if (p && p->identifier() == std::optional<std::string>(identifier)) return p->value();
    return std::nan("");
}

// The steps share the locals below by reference: the step for the merged document fills them and
// the later ones read them.
TEST(ToolPanelsEndToEnd, EachCanvasFilterBodyBringsUpItsBarAndTheVignetteCentreIsOneStep) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    vxtest::ScopedUserFolders folders;

    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXMainViewController> main;
    std::shared_ptr<VXOptionSegmentViewController> slot;
    std::shared_ptr<VXIPLayer> vignette;
    optiontest::Scenario scenario;
    const auto fail = [&](const std::string& why) { scenario.fail(why); };
    // Null until the document is loaded, so the waiting conditions test it before they use it.
    const auto state = [&] { return doc ? doc->appState() : nullptr; };
    // True once the mode is reached, no transition is pending and the bar has stopped fading. The
    // order of the tests matters: slot is used last, and a recorded failure, such as a missing
    // slot, stops the expression before it gets there.
    const auto settled = [&](VXMode mode) {
        return scenario.failure.empty() && state() && state()->currentMode() == mode && state()->transitCount() == 0 && !slot->isFading();
    };
    // Makes the named adjustment layer for the active layer and adds it there. If the processor,
    // the active layer or the filter is missing, it records a failure and returns null.
    const auto addFilter = [&](const char* identifier) {
        auto processor = doc->imageProcessor();
        auto active = processor ? processor->activeLayer() : nullptr;
        // A dynamic_cast of a null pointer gives null, so a missing processor ends in the same
        // failure as one of another type.
        auto* vexa = dynamic_cast<VXVexaProcessor*>(processor.get());
        auto layer = vexa && active ? vexa->effectsProvider().makeAdjustmentLayerWithIdentifier(identifier, active) : nullptr;
        if (!layer) {
            fail(std::string("no filter ") + identifier);
            return layer;
        }
        active->addLayer(layer);
        return layer;
    };
    const auto press = [&](const char* panelClass) {
        if (auto* b = operationButtonOf(panelClass)) QTest::mouseClick(b, Qt::LeftButton);
        else fail(std::string("no button on the ") + panelClass);
    };

    // Each entry has a name, a condition to wait for and an action to take once it holds. The
    // order counts: one filter's mode is left before the next filter is added, so the hand mode
    // marks the end of each round.
    std::vector<Step> steps = {
        optiontest::pressCreate(),
        {"the merged document",
         [&] { return (doc = optiontest::loadedDocument(scenario.documentLoaded)) != nullptr; },
         [&] {
             main = optiontest::mainViewController();
             // The cast gives null for an option handler of any other type, and the next line
             // turns that into a failure.
             slot = main ? std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler()) : nullptr;
             if (!slot) return fail("no option slot in the window");
             // The layer is kept because its parameters are read after the mode has ended.
             vignette = addFilter("VignetteAdjustmentLayer");
         }},
        {"the vignette's body in the filter list",
         [&] { return operationButtonOf("VXVignetteEffectViewController") != nullptr; },
         [&] { press("VXVignetteEffectViewController"); }},
        {"the vignette bar",
         [&] { return settled(VXModeVingette) && std::dynamic_pointer_cast<VXVignetteModeController>(slot->currentContainer()); },
         [&] {
             EXPECT_TRUE(operationButtonOf("VXVignetteEffectViewController")->isPushed());
             // No button is pressed in this step: storing the offset must by itself end the mode,
             // which the next step waits for.
             auto* settings = state()->vignetteSettings();
             if (!settings) return fail("no vignette settings in the mode");
             // As the canvas stores a click.
             settings->setOffset({0.3, 0.2});
         }},
        {"the vignette's centre placed",
         [&] { return settled(VXModeHand); },
         [&] {
             // The horizontal offset arrives unchanged, while the vertical one changes its sign:
             // 0.2 in the settings becomes -0.2 in the layer.
             EXPECT_DOUBLE_EQ(valueOf(vignette, "Offset X"), 0.3);
             EXPECT_DOUBLE_EQ(valueOf(vignette, "Offset Y"), -0.2);
             EXPECT_EQ(doc->historyManager()->undoActionName().value_or(""), "Vignette: Center adjusted");
             EXPECT_FALSE(operationButtonOf("VXVignetteEffectViewController")->isPushed());
             addFilter("SunLightRaysAdjustmentLayer");
         }},
        {"the sun rays' body",
         [&] { return operationButtonOf("VXSunLightRaysEffectViewController") != nullptr; },
         [&] { press("VXSunLightRaysEffectViewController"); }},
        {"the sun rays bar",
         [&] {
             return settled(VXModeSunLightRays) && std::dynamic_pointer_cast<VXSunLightRaysModeController>(slot->currentContainer());
         },
         [&] {
             EXPECT_TRUE(state()->sunLightRaysSettings());
             // A second press on the same button leaves the mode, so the next step waits for the
             // hand mode again.
             press("VXSunLightRaysEffectViewController");
         }},
        {"the sun rays left",
         [&] { return settled(VXModeHand); },
         [&] { addFilter("GraduatedAdjustmentLayer"); }},
        {"the graduated filter's body",
         [&] { return operationButtonOf("VXAdjustableGradientEffectViewController") != nullptr; },
         [&] { press("VXAdjustableGradientEffectViewController"); }},
        {"the top-and-bottom tuning bar",
         [&] {
             // The mode alone is not enough: the slot must also hold the top-and-bottom bar, as
             // the check of the active model below expects.
             return settled(VXModeAdjGradient) &&
                    std::dynamic_pointer_cast<VXTopBottomTuningModeViewController>(slot->currentContainer());
         },
         [&] {
             EXPECT_TRUE(state()->activeFilterModel()->topBottomEffect());
             press("VXAdjustableGradientEffectViewController");
         }},
        {"the graduated filter left",
         [&] { return settled(VXModeHand); },
         [&] { doc->resetChanges(); }},
    };

    optiontest::prepareApplication(folders);
    // The scenario gets a copy of the steps, but their lambdas still refer to this function's
    // locals, so the run has to finish before the test returns.
    scenario.steps = steps;
    // The closing callback drops the two controllers the steps stored; held on here, these
    // references would keep them alive until the test returns.
    scenario.runOnTheSampleBracket(folder, [&] {
        slot.reset();
        main.reset();
    });
}

}  // namespace
