// The brush bar in the real application, headless: the sample bracket merged through the
// merge dialog, the brush chosen on the tool palette, its size set in the popover, a stroke
// painted on the canvas into an adjustment layer's mask, Reset and Done.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "support/ApplicationScenario.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXDrawingModeController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

namespace {

using optiontest::findWidget;
using optiontest::Step;
using optiontest::sumOf;

// Runs one editing session through the whole application as a list of steps, each with a name, a
// condition to wait for and an action to take once it holds. The steps share the local variables
// declared first: an early step finds the document, window, slot and layer, and later steps use
// them, so their order cannot be changed freely. A step that cannot go on records a failure in the
// scenario, and the conditions that would touch missing objects check for one first. The driver
// runs the list on the sample bracket, and the last check makes sure that the stroke really
// happened.
TEST(BrushEndToEnd, TheBrushBarPaintsResetsAndEndsInTheApplication) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    vxtest::ScopedUserFolders folders;
    optiontest::prepareApplication(folders);


    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXMainViewController> main;
    std::shared_ptr<VXOptionSegmentViewController> slot;
    std::shared_ptr<VXDrawingModeController> bar;
    std::shared_ptr<VXIPLayer> layer;
    std::shared_ptr<VXMaskProtocol> maskAtEntry;
    double painted = 0;
    std::size_t levelsBeforeReset = 0;
    optiontest::Scenario scenario;
    const auto fail = [&](const std::string& why) { scenario.fail(why); };
    const auto state = [&] { return doc ? doc->appState() : nullptr; };
    // The mode alone is not enough, since the slot may still be fading its bar in or out. A
    // missing document makes this false, but the slot is used without a check, so only steps after
    // the one that fills it may ask.
    const auto settled = [&](VXMode mode) { return state() && state()->currentMode() == mode && !slot->isFading(); };

    scenario.steps = {
        optiontest::pressCreate(),
        {"the merged document",
         [&] { return (doc = optiontest::loadedDocument(scenario.documentLoaded)) != nullptr; },
         [&] {
             main = optiontest::mainViewController();
             // The window hands out its option handler under a more general type. A missing window
             // and a handler of another type both end as a null slot and are reported together.
             slot = main ? std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler()) : nullptr;
             if (!slot) return fail("no option slot in the window");
             // An adjustment layer above the merged one, with a mask of its own, active.
             auto processor = doc->imageProcessor();
             // The index equals the number of layers, so the new layer goes on top of the stack.
             layer = processor->createLayerAtIndex(processor->layers().size());
             if (!layer) return fail("no adjustment layer");
             // A mask filled with 0 sums to 0, so any paint makes the sum positive. The later step
             // uses exactly that to notice the stroke.
             layer->createMaskAndFillWith(0.0, true);
             // The layer is only made active here. Choosing the brush is what makes it the edited
             // layer, which the next step checks.
             processor->setActiveLayer(layer);
             maskAtEntry = layer->getMask();
             auto* brush = optiontest::paletteButton(main, "brushButton");
             if (!brush) return fail("no brush button on the tool palette");
             QTest::mouseClick(brush, Qt::LeftButton);
         }},
        {"the brush bar faded in",
         [&] { return scenario.failure.empty() && settled(VXModeBrush); },
         [&] {
             bar = std::dynamic_pointer_cast<VXDrawingModeController>(slot->currentContainer());
             if (!bar) return fail("the slot holds no brush bar");
             EXPECT_EQ(slot->alphaValue(), 1.0);
             EXPECT_EQ(bar->view()->parentWidget(), slot->view());
             EXPECT_EQ(slot->view()->parentWidget(), main->optionContainer());
             EXPECT_TRUE(bar->view()->isVisible());
             EXPECT_EQ(doc->imageProcessor()->editedLayer(), layer);
             QTest::mouseClick(bar->btnSize(), Qt::LeftButton);
             auto* popover = bar->sizeSliderPopoverController();
             if (!popover || !popover->sliderView()) return fail("no size popover");
             // The slider works in diameters: 60 is stored as a radius of 30, shown as 60 on the
             // button, and must give a cursor 60 across.
             popover->sliderView()->sliderDidChangeValue(60);
             EXPECT_EQ(doc->appState()->brushSettings().brushRadius(), 30);
             EXPECT_EQ(bar->btnSize()->text(), "60");
             // The popover is closed before the canvas is used, so that it is not in the way of
             // the stroke.
             popover->sliderView()->window()->hide();
             auto* canvas = findWidget<VXImageView>();
             if (!canvas) return fail("no canvas");
             const auto cursor = canvas->imageViewDelegate() ? canvas->imageViewDelegate()->cursorForDrawingInImageView(canvas)
                                                             : std::nullopt;
             if (!cursor) return fail("the canvas has no brush cursor");
             // The size is taken in device-independent units, so a screen with a higher pixel
             // ratio still gives 60 by 60.
             const QSize across = cursor->pixmap().deviceIndependentSize().toSize();
             EXPECT_EQ(across, QSize(60, 60));
             optiontest::dragAcross(canvas);
         }},
        {"the stroke in the mask",
         [&] { return scenario.failure.empty() && (painted = sumOf(layer->getMask())) > 0; },
         [&] {
             // Counted after the stroke and before the click, so that the one extra level found
             // later belongs to the Reset alone.
             levelsBeforeReset = doc->historyManager()->levelsOfHistory();
             QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
         }},
        {"the mask at entry again",
         [&] { return sumOf(layer->getMask()) == sumOf(maskAtEntry); },
         [&] {
             auto history = doc->historyManager();
             EXPECT_EQ(history->levelsOfHistory(), levelsBeforeReset + 1);
             EXPECT_EQ(history->undoActionName().value_or(""), layer->name() + ": Brush Reset");
             QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
         }},
        {"hand mode with the slot empty",
         [&] { return settled(VXModeHand); },
         [&] {
             EXPECT_FALSE(slot->currentContainer());
             EXPECT_EQ(slot->alphaValue(), 0.0);
             EXPECT_FALSE(doc->imageProcessor()->editedLayer());
             doc->resetChanges();  // nothing to ask about on the way out
         }},
    };

    // Gives the driver a way to drop this test's references to the bar, the slot and the main
    // controller, which would otherwise stay alive until the function returns.
    scenario.runOnTheSampleBracket(folder, [&] {
        bar.reset();
        slot.reset();
        main.reset();
    });
    // Stays 0 if the run ended before the stroke was seen, so a scenario that stops early cannot
    // pass unnoticed.
    EXPECT_GT(painted, 0);
}

}  // namespace
