// The crop bar in the real application, headless: the sample bracket merged through the merge
// dialog, crop mode entered from the tool palette, a width typed and applied, undone, and a
// second visit cancelled after a typed width.
#include <QTest>
#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropModeViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/ToolSettings/VXCropModeSettings.h"
#include "Classes/Service/Services/VXModes.h"
#include "support/ApplicationScenario.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

using optiontest::findWidget;
using optiontest::Step;

// Runs as a list of named steps, each with a condition to wait for and an action to take once it
// holds. The effects of a click are therefore checked in the condition or action of a later step,
// not straight after it.
TEST(CropEndToEnd, TypedWidthIsAppliedUndoneAndCancelled) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    vxtest::ScopedUserFolders folders;
    optiontest::prepareApplication(folders);


    // Declared outside the steps because the lambdas capture them by reference: one step fills
    // them in and later ones use them.
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXMainViewController> main;
    std::shared_ptr<VXOptionSegmentViewController> slot;
    std::shared_ptr<VXCropModeViewController> bar;
    ns::Size canvas;
    uint64_t levelsAtStart = 0;
    optiontest::Scenario scenario;
    const auto fail = [&](const std::string& why) { scenario.fail(why); };
    const auto state = [&] { return doc ? doc->appState() : nullptr; };
    // The mode alone is not enough: while the slot is still fading, the bar of the new mode may
    // not be settled in it. This dereferences slot, so it is only for steps after the one that
    // fetches it.
    const auto settled = [&](VXMode mode) { return state() && state()->currentMode() == mode && !slot->isFading(); };
    // An identity crop counts as no crop, so the checks after Undo and Cancel hold whether the
    // processor has none or one that changes nothing.
    const auto processorCrop = [&]() -> std::shared_ptr<VXTCropDescription> {
        const auto& c = doc->imageProcessor()->cropDescription();
        return c && !c->isIdentity() ? c : nullptr;
    };
    const auto canvasView = [] { return findWidget<VXImageView>(); };
    // The width of the picture the canvas was last configured with, in image pixels.
    const auto shownWidth = [&] {
        VXImageView* view = canvasView();
        // -1 matches no real width, so a condition that compares this value keeps waiting while
        // there is no image view.
        return view ? std::lround(view->croppedImageLayer()->oBounds().size.width) : -1L;
    };
    const auto pressCrop = [&] {
        auto palette = main->navigationToolHandler();
        QWidget* paletteView = palette ? palette->contentView() : nullptr;
        auto* crop = paletteView ? paletteView->findChild<VXAbstractButton*>("cropButton") : nullptr;
        if (!crop) return fail("no crop button on the tool palette");
        QTest::mouseClick(crop, Qt::LeftButton);
    };
    // Fetches the bar afresh on each visit to the mode. It returns false after recording a
    // failure, and the calling step must then stop, since bar is null.
    const auto takeBar = [&] {
        bar = std::dynamic_pointer_cast<VXCropModeViewController>(slot->currentContainer());
        if (!bar) fail("the slot holds no crop bar");
        return bar != nullptr;
    };
    const auto typeWidth = [&](const char* text) {
        VXEditableTextField* field = bar->widthTextField();
        field->setFocus();
        // The field already shows the current width, so it is selected for the typed digits to
        // replace it and not be added to it.
        field->selectAll();
        QTest::keyClicks(field, text);
        // Return commits the text. Together with keyClicks this takes the path of a real user,
        // through the field's own key handling.
        QTest::keyClick(field, Qt::Key_Return);
    };

    scenario.steps = {
        optiontest::pressCreate(),
        {"the merged document",
         [&] { return (doc = optiontest::loadedDocument(scenario.documentLoaded)) != nullptr; },
         [&] {
             main = optiontest::mainViewController();
             slot = main ? std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler()) : nullptr;
             if (!slot) return fail("no option slot in the window");
             // Canvas size and history depth are recorded before crop mode is entered, as the
             // baseline for the checks after Apply.
             canvas = doc->imageProcessor()->canvasSize();
             levelsAtStart = doc->historyManager()->levelsOfHistory();
             pressCrop();
         }},
        {"the crop bar with the canvas's size",
         [&] { return scenario.failure.empty() && settled(VXModeCrop); },
         [&] {
             if (!takeBar()) return;
             EXPECT_EQ(bar->view()->parentWidget(), slot->view());
             EXPECT_TRUE(bar->view()->isVisible());
             EXPECT_EQ(bar->widthTextField()->text(), QString::number(canvas.width));
             EXPECT_EQ(bar->heightTextField()->text(), QString::number(canvas.height));
             typeWidth("600");
             const auto& crop = state()->cropModeSettings().cropDescription();
             // The settings take the typed width at once, so this is checked before Apply. A
             // failure here is told apart from one in applying the crop.
             if (!crop || crop->cropRect().size.width != 600) return fail("the typed width did not reach the crop");
             QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
         }},
        {"the document cropped to 600 wide and shown so",
         [&] {
             // Waits for the mode change and the processor's crop first, then for the canvas to
             // show 600, so both the data and the display have followed.
             if (!settled(VXModeHand) || !processorCrop()) return false;
             return shownWidth() == 600;
         },
         [&] {
             // The bar's visit is over, so the test lets go of its share of it. The next visit
             // fetches the bar again.
             bar.reset();
             EXPECT_EQ(processorCrop()->cropRect().size.width, 600);
             EXPECT_EQ(processorCrop()->cropRect().size.height, canvas.height);
             // Exactly one level more: typing the width adds no undo step of its own, and the
             // whole crop is undone by a single Undo.
             EXPECT_EQ(doc->historyManager()->levelsOfHistory(), levelsAtStart + 1);
             EXPECT_EQ(doc->historyManager()->undoActionName().value_or(""), "Crop: Apply");
             doc->historyManager()->undo();
         }},
        {"the full width after Undo",
         [&] {
             return !processorCrop() && shownWidth() == std::lround(canvas.width);
         },
         [&] {
             // The baseline is taken again after Undo, because the last step compares the history
             // depth with the state before this second visit.
             levelsAtStart = doc->historyManager()->levelsOfHistory();
             pressCrop();
         }},
        {"the crop bar again",
         [&] { return scenario.failure.empty() && settled(VXModeCrop); },
         [&] {
             if (!takeBar()) return;
             typeWidth("700");
             EXPECT_EQ(state()->cropModeSettings().cropDescription()->cropRect().size.width, 700);
         }},
        {"the crop frame following the typed width",
         [&] {
             // The canvas follows the typed width later than the settings do. Waiting for 700 here
             // means that Cancel takes back a change the view had already picked up.
             VXImageView* view = canvasView();
             return view && view->cropDescription()->cropRect().size.width == 700;
         },
         [&] { QTest::mouseClick(bar->cancelButton(), Qt::LeftButton); }},
        {"hand mode after Cancel, nothing cropped",
         [&] { return settled(VXModeHand); },
         [&] {
             bar.reset();
             // Cancel must leave three things untouched: no crop on the processor, no new history
             // level, and the settings back at the full canvas width instead of 700.
             EXPECT_FALSE(processorCrop());
             EXPECT_EQ(doc->historyManager()->levelsOfHistory(), levelsAtStart);
             EXPECT_EQ(state()->cropModeSettings().cropDescription()->cropRect().size.width, canvas.width);
             doc->resetChanges();  // nothing to ask about on the way out
         }},
    };

    // Drops the test's shared pointers to the window's controllers, so that they are not kept
    // alive by these local variables.
    scenario.runOnTheSampleBracket(folder, [&] {
        bar.reset();
        slot.reset();
        main.reset();
    });
}

}  // namespace
