// The denoise and gradient tools in the real application, headless, on the sample bracket: the
// palette's denoise button, the preset the photos' ISO speed chooses, Apply adding a denoised
// layer as one step and Undo taking it away; then the gradient mask drawn on the canvas into an
// adjustment layer and applied on the way back to the hand tool.
#include <algorithm>

#include "Classes/Application/UserStories/Option/Controllers/VXDenoiseModeViewController/VXDenoiseModeViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXGradientModeController/VXGradientModeController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXGraduatedNDControlView/VXGraduatedNDControlView.h"
#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "support/ApplicationScenario.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

namespace {

using optiontest::Step;

// The largest difference of two renders of one size; -1 when they cannot be compared.
double largestDifference(const std::shared_ptr<VXImageProtocol>& a, const std::shared_ptr<VXImageProtocol>& b) {
    // -1 lies below every real difference, so a caller that checks for "greater than" also fails
    // when a render is missing or the sizes differ.
    if (!a || !b || a->imageWidth() != b->imageWidth() || a->imageHeight() != b->imageHeight()) return -1;
    const float* pa = a->floatImageData();
    const float* pb = b->floatImageData();
    if (!pa || !pb) return -1;
    double most = 0;
    // Counts floats, three to a pixel: 100 by 50 pixels give 15000. Widening each side to size_t
    // first keeps the product from being formed in a narrower type.
    const std::size_t n = std::size_t(a->imageWidth()) * std::size_t(a->imageHeight()) * 3;
    for (std::size_t i = 0; i < n; ++i) most = std::max(most, double(std::fabs(pa[i] - pb[i])));
    return most;
}

// Both ends count: with levelsOfHistory() at 3 the loop asks for levels 0, 1, 2 and 3.
int stepsNamed(VXHistoryManagerProtocol& history, const std::string& name) {
    int n = 0;
    for (uint64_t level = 0; level <= history.levelsOfHistory(); ++level)
        if (history.actionNameOfLevel(level) == name) ++n;
    return n;
}

TEST(FilterToolsEndToEnd, DenoiseAddsALayerAndTheGradientGoesIntoAMask) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    vxtest::ScopedUserFolders folders;

    // The steps' lambdas capture these by reference and hand results on through them, so they have
    // to outlive the run at the end of this function.
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXMainViewController> main;
    std::shared_ptr<VXOptionSegmentViewController> slot;
    std::shared_ptr<VXImageProtocol> before, after;
    std::shared_ptr<VXIPLayer> activeBefore, denoised, adjustment;
    std::size_t layersBefore = 0;
    uint64_t levelsBefore = 0;
    optiontest::Scenario scenario;
    const auto fail = [&](const std::string& why) { scenario.fail(why); };
    const auto state = [&] { return doc ? doc->appState() : nullptr; };
    // The terms run left to right, so a recorded failure makes this false at once and state() is
    // checked for null before it is used. The mode alone is not enough: the transition's holds
    // must be back at zero and the bar's fade over. `slot` must be set before the first call,
    // which the first of the test's own steps does.
    const auto settled = [&](VXMode mode) {
        return scenario.failure.empty() && state() && state()->currentMode() == mode && state()->transitCount() == 0 && !slot->isFading();
    };
    const auto press = [&](const char* name) {
        if (auto* b = optiontest::paletteButton(main, name)) QTest::mouseClick(b, Qt::LeftButton);
        else fail(std::string("no ") + name + " on the tool palette");
    };

    std::vector<Step> steps = {
        optiontest::pressCreate(),
        {"the merged document",
         [&] { return (doc = optiontest::loadedDocument(scenario.documentLoaded)) != nullptr; },
         [&] { main = optiontest::mainViewController(); }},
    };
    const std::vector<Step> own = {
        {"the render before denoising",
         [&] { return bool(main); },
         [&] {
             slot = std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler());
             if (!slot) return fail("no option slot in the window");
             // The render arrives through the callback, perhaps later, so the next step waits for
             // `before` and only then presses denoise.
             doc->imageProcessor()->processLowResForThumbnail([&](std::shared_ptr<VXImageProtocol> image) { before = image; });
         }},
        {"the render before denoising made",
         [&] { return bool(before); },
         [&] { press("denoiseButton"); }},
        {"the denoise bar with its preset",
         [&] {
             // While the slot is empty or holds another bar the cast gives null, so the condition
             // can be asked repeatedly until bar and preset are there.
             auto bar = std::dynamic_pointer_cast<VXDenoiseModeViewController>(slot->currentContainer());
             return settled(VXModeDenoise) && bar && bar->selectedStrengthPreset();
         },
         [&] {
             auto bar = std::dynamic_pointer_cast<VXDenoiseModeViewController>(slot->currentContainer());
             const auto exif = VXImageProcessorViewModel::exifInfoOfProcessor(doc->imageProcessor().get());
             ASSERT_TRUE(exif);
             EXPECT_EQ(exif->isoSpeed, 100);
             // The expected preset comes from the same lookup with ISO 100 given by hand, so this
             // checks what the bar fed into it and not the preset table itself.
             EXPECT_EQ(bar->selectedStrengthPreset(),
                       VXDenoiseModeViewController::presetForISO(bar->strengthPresets(), 100, exif->isAppleCamera));
             EXPECT_TRUE(bar->view()->isVisible());
             auto processor = doc->imageProcessor();
             // These baselines must be read before Done is clicked, as the next steps measure the
             // added layer and history step against them.
             layersBefore = processor->layers().size();
             activeBefore = processor->activeLayer();
             levelsBefore = doc->ownHistoryManager()->levelsOfHistory();
             QTest::mouseClick(bar->btnDone(), Qt::LeftButton);
         }},
        {"the denoise layer",
         [&] {
             // Both counts must grow by exactly one: if Apply registered two history steps, 5
             // growing to 7, the condition would not hold.
             return settled(VXModeHand) && doc->imageProcessor()->layers().size() == layersBefore + 1 &&
                    doc->historyManager()->levelsOfHistory() == levelsBefore + 1;
         },
         [&] {
             auto processor = doc->imageProcessor();
             const auto layers = processor->layers();
             // Layers are matched by pointer. With layers A and B and A active, the list should
             // become A, new, B, so the new layer is the one right after A; the check for the end
             // keeps `it + 1` readable.
             const auto it = std::find(layers.begin(), layers.end(), activeBefore);
             if (it == layers.end() || it + 1 == layers.end()) return fail("the active layer is gone or on top");
             denoised = *(it + 1);
             EXPECT_EQ(denoised->name(), "Denoise Layer");
             EXPECT_EQ(processor->activeLayer(), denoised);
             EXPECT_EQ(doc->historyManager()->undoActionName().value_or(""), "Denoise: Apply");
             EXPECT_FALSE(state()->workingProcessor());
             processor->processLowResForThumbnail([&](std::shared_ptr<VXImageProtocol> image) { after = image; });
         }},
        {"the render after denoising",
         [&] { return bool(after); },
         [&] {
             EXPECT_GT(largestDifference(before, after), 1e-4);
             doc->historyManager()->undo();
         }},
        {"the denoise layer undone",
         [&] { return doc->imageProcessor()->layers().size() == layersBefore; },
         [&] {
             auto processor = doc->imageProcessor();
             const auto layers = processor->layers();
             // The count alone would also match if some other layer had been removed, so the
             // denoised one is looked up by pointer.
             EXPECT_EQ(std::find(layers.begin(), layers.end(), denoised), layers.end());
             // An adjustment layer on top to draw the gradient into.
             adjustment = processor->createLayerAtIndex(layers.size());
             if (!adjustment) return fail("no adjustment layer");
             // Made active before the gradient button is pressed, because the gradient bar is
             // expected to work on the active layer, as the check of its layer() shows.
             processor->setActiveLayer(adjustment);
             levelsBefore = doc->historyManager()->levelsOfHistory();
             press("gradientButton");
         }},
        {"the gradient bar",
         [&] {
             return settled(VXModeGradient) && std::dynamic_pointer_cast<VXGradientModeController>(slot->currentContainer());
         },
         [&] {
             auto bar = std::dynamic_pointer_cast<VXGradientModeController>(slot->currentContainer());
             EXPECT_EQ(bar->layer(), adjustment);
             // The gradient is drawn on the canvas's gradient overlay.
             auto* overlay = optiontest::findWidget<VXGraduatedNDControlView>();
             if (!overlay) return fail("no gradient overlay on the canvas");
             // Drawn first, then back to the hand tool: leaving the mode is what applies the
             // gradient, with no separate Apply click.
             optiontest::dragAcross(overlay);
             press("handButton");
         }},
        {"the gradient in the mask",
         [&] { return settled(VXModeHand) && stepsNamed(*doc->historyManager(), "Gradient Mask: Apply") > 0; },
         [&] {
             // The wait above accepts any number above zero, so a gradient applied twice fails
             // here with its count instead of stalling the scenario.
             EXPECT_EQ(stepsNamed(*doc->historyManager(), "Gradient Mask: Apply"), 1);
             auto mask = adjustment->getMask();
             ASSERT_TRUE(mask && mask->buffer() && !mask->buffer()->empty());
             const auto [lo, hi] = std::minmax_element(mask->buffer()->begin(), mask->buffer()->end());
             // The spread must exceed one half: 0.1 to 0.9 passes, as 0.6 is below 0.9, while an
             // evenly filled mask fails.
             EXPECT_LT(*lo + 0.5f, *hi) << "a gradient runs from clear to full";
             doc->resetChanges();  // nothing to ask about on the way out
         }},
    };
    steps.insert(steps.end(), own.begin(), own.end());

    optiontest::prepareApplication(folders);
    scenario.steps = steps;
    // The callback drops the test's own references, which would otherwise keep the window's
    // controllers alive until the test body returns.
    scenario.runOnTheSampleBracket(folder, [&] {
        slot.reset();
        main.reset();
    });
}

}  // namespace
