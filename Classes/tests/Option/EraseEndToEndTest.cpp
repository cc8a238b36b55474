// Erase mode in the real application, headless: the sample bracket merged through the merge
// dialog, erase chosen on the tool palette, two lassos drawn over the canvas, object removal run
// on the engine, Done adding the erased picture as a layer above the active one, and Undo.
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXEraseModeOptionSegment/VXEraseModeOptionSegment.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXEraseModeController/VXEraseModeController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/ToolSettings/VXEraseSettings.h"
#include "Classes/Service/Services/VXModes.h"
#include "support/ApplicationScenario.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

using optiontest::findWidget;
using optiontest::sumOf;

// A closed lasso: three corners clicked, then the first again.
void lasso(QWidget* view, const std::vector<QPoint>& corners) {
    // Each click follows a move to its point and a 300 ms wait, during which QTest keeps the event
    // loop running, so the view can handle one corner before the next arrives.
    for (const QPoint& p : corners) {
        QTest::mouseMove(view, p);
        QTest::mouseClick(view, Qt::LeftButton, {}, p, 300);
    }
    // Three corners make four clicks in all; the last has to land on the first corner again to
    // close the outline.
    QTest::mouseMove(view, corners.front());
    QTest::mouseClick(view, Qt::LeftButton, {}, corners.front(), 300);
}

// Goes over levels 0 to levelsOfHistory() inclusive, so a history reporting 3 levels is asked four
// times. A level without a name is compared as an empty string and does not match the step names
// asked for here.
int stepsNamed(VXHistoryManagerProtocol& history, const std::string& name) {
    int n = 0;
    for (uint64_t level = 0; level <= history.levelsOfHistory(); ++level)
        if (history.actionNameOfLevel(level).value_or("") == name) ++n;
    return n;
}

TEST(EraseEndToEnd, LassoEraseAndDoneInTheApplication) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    vxtest::ScopedUserFolders folders;
    optiontest::prepareApplication(folders);


    // The steps capture these locals by reference and use them to hand results on: one step fills
    // a pointer, later ones read it. They are declared before the scenario, so they are destroyed
    // after it and its stored lambdas.
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXMainViewController> main;
    std::shared_ptr<VXOptionSegmentViewController> slot;
    std::shared_ptr<VXPreviewViewController> preview;
    std::shared_ptr<VXEraseModeOptionSegment> bar;
    // The state before erase mode, taken once the document is loaded. The last steps compare layer
    // position, layer count and history depth with it.
    std::shared_ptr<VXIPLayer> activeAtEntry;
    std::size_t layersAtEntry = 0;
    uint64_t levelsAtEntry = 0;
    double firstLasso = 0;
    ns::Point firstCentre{};
    optiontest::Scenario scenario;
    const auto fail = [&](const std::string& why) { scenario.fail(why); };
    // Looked up through doc at each call, so it is null until the merged document has been stored
    // and the helpers below can be called before that.
    const auto state = [&] { return doc ? doc->appState() : nullptr; };
    // Reaching the mode is not enough: the transit must have ended and the slot must have finished
    // fading, or the next click could hit a bar on its way out. The slot is dereferenced here, so
    // it must have been found first.
    const auto settled = [&](VXMode mode) {
        return state() && state()->currentMode() == mode && state()->transitCount() == 0 && !slot->isFading();
    };
    // The erase mode works on this processor, not on doc->imageProcessor(); the steps below
    // compare the two to see what has reached the document.
    const auto copy = [&] { return state() ? state()->workingProcessor() : nullptr; };
    // The lasso marks are the mask of the copy's edited layer. Each link of the chain may still be
    // missing while a step waits, and then the result is null.
    const auto marks = [&] {
        auto c = copy();
        auto layer = c ? c->editedLayer() : nullptr;
        return layer ? layer->getMask() : nullptr;
    };
    const auto sheetShown = [&] { return VXProgress::isProgressActive(state()->currentWindow()); };
    // Gives the view only once it is visible, so a step waiting on it does not click into a hidden
    // widget.
    const auto lassoView = [&]() -> VXPolygonView* {
        auto controller = preview ? preview->eraseModeController() : nullptr;
        auto* view = controller ? controller->polygonView() : nullptr;
        return view && view->isVisible() ? view : nullptr;
    };
    // The mark value under a lasso point, through the lasso's own mapping into canvas pixels.
    const auto markAt = [&](ns::Point viewPoint) -> float {
        // Returns -1 when the mark cannot be read. That is below any expected mark, so the check
        // against 0.99 fails instead of passing by accident.
        auto mask = marks();
        auto c = copy();
        VXPolygonView* view = lassoView();
        if (!mask || !mask->buffer() || !c || !view) return -1;
        const ns::Size canvas = c->canvasSize();
        ns::Rect region = state()->eraseSettings().visibleRegion();
        // An empty visible region stands for the whole image, so the mapping below always gets a
        // region with an area.
        if (region.size.width <= 0 || region.size.height <= 0) region = {{0, 0}, c->imageSize()};
        const ns::Point p = VXEraseModeController::canvasPointForLassoPoint(
            viewPoint, doc->imageProcessor()->orientation(), {{0, 0}, {double(view->width()), double(view->height())}},
            region, canvas.height);
        const int x = int(p.x), y = int(p.y), w = int(canvas.width), h = int(canvas.height);
        // The buffer is read row by row, so its size must be exactly w * h before it is indexed.
        // On a 400 by 300 canvas, pixel (10, 2) is element 2 * 400 + 10 = 810.
        if (x < 0 || y < 0 || x >= w || y >= h || mask->buffer()->size() != std::size_t(w) * std::size_t(h)) return -1;
        return (*mask->buffer())[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    };

    // Each entry has a label, a condition to wait for and an action to run once it holds. An
    // action ends early with "return fail(...)", which works because fail returns nothing.
    scenario.steps = {
        optiontest::pressCreate(),
        {"the merged document",
         [&] { return (doc = optiontest::loadedDocument(scenario.documentLoaded)) != nullptr; },
         [&] {
             main = optiontest::mainViewController();
             slot = main ? std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler()) : nullptr;
             preview = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
             if (!slot || !preview) return fail("no option slot or canvas in the window");
             auto processor = doc->imageProcessor();
             // Must be read before the erase button is clicked, since entering and leaving the
             // mode changes what these calls report.
             activeAtEntry = processor->activeLayer();
             layersAtEntry = processor->layers().size();
             levelsAtEntry = doc->historyManager()->levelsOfHistory();
             auto palette = main->navigationToolHandler();
             QWidget* paletteView = palette ? palette->contentView() : nullptr;
             auto* erase = paletteView ? paletteView->findChild<VXAbstractButton*>("eraseButton") : nullptr;
             if (!erase) return fail("no erase button on the tool palette");
             QTest::mouseClick(erase, Qt::LeftButton);
         }},
        {"the erase bar with the flattened copy",
         [&] { return scenario.failure.empty() && settled(VXModeErase) && copy() && !sheetShown(); },
         [&] {
             // Kept for the later steps, which click its run and apply buttons. The cast also
             // proves that the slot holds the erase bar and not that of another mode.
             bar = std::dynamic_pointer_cast<VXEraseModeOptionSegment>(slot->currentContainer());
             if (!bar) return fail("the slot holds no erase bar");
             EXPECT_TRUE(bar->view()->isVisible());
             // The brush is the tool at entry, so the lasso view appears only after the polygon
             // button is clicked; the next step waits for it.
             EXPECT_TRUE(bar->brushButton()->isPushed());
             EXPECT_FALSE(bar->poligonButton()->isPushed());
             QTest::mouseClick(bar->poligonButton(), Qt::LeftButton);
             EXPECT_TRUE(bar->poligonButton()->isPushed());
         }},
        {"the lasso over the canvas",
         [&] { return lassoView() != nullptr; },
         [&] {
             VXPolygonView* view = lassoView();
             const int w = view->width(), h = view->height();
             // Corners are fractions of the view, so the test does not depend on the window size.
             // In a 1000 by 500 view they are (200, 100), (300, 100) and (250, 150).
             lasso(view, {{w / 5, h / 5}, {w / 5 + w / 10, h / 5}, {w / 5 + w / 20, h / 5 + h / 10}});
             // A point well inside the triangle, kept in view coordinates for markAt: (250, 125)
             // in the same example, where the triangle spans x from 225 to 275.
             firstCentre = {double(w / 5 + w / 20), double(h / 5 + h / 20)};
         }},
        {"the first lasso's marks",
         [&] { return (firstLasso = sumOf(marks())) > 0; },
         [&] {
             VXPolygonView* view = lassoView();
             const int w = view->width(), h = view->height();
             // The same shape and size, but starting at the middle of the view, so it does not
             // overlap the first. The sum of marks should about double; had it replaced the first
             // lasso, the sum would stay about level and miss the 1.5 factor awaited next.
             lasso(view, {{w / 2, h / 2}, {w / 2 + w / 10, h / 2}, {w / 2 + w / 20, h / 2 + h / 10}});
         }},
        {"both lassos' marks",
         [&] { return sumOf(marks()) > firstLasso * 1.5; },
         [&] {
             // One history step per closed lasso, not one per corner.
             EXPECT_EQ(stepsNamed(*doc->historyManager(), "Erase: Polygonal Mask"), 2);
             EXPECT_GE(markAt(firstCentre), 0.99f) << "the second lasso adds to the first";
             QTest::mouseClick(bar->runEraseButton(), Qt::LeftButton);
             if (!sheetShown()) fail("no sheet while erasing");
         }},
        {"the erased image in the copy",
         [&] {
             auto c = copy();
             // The sheet must be gone as well, so a run still in progress does not count as
             // finished.
             if (!c || sheetShown()) return false;
             const auto list = c->layers();
             return std::any_of(list.begin(), list.end(), [](const auto& l) { return l->name() == "Erased image layer"; });
         },
         [&] {
             EXPECT_EQ(stepsNamed(*doc->historyManager(), "Erase: Apply"), 1);
             EXPECT_EQ(sumOf(marks()), 0) << "the marks are cleared after the run";
             // The result is only in the copy so far; the document's own layer count must not move
             // before the apply button is clicked.
             EXPECT_EQ(doc->imageProcessor()->layers().size(), layersAtEntry) << "the document waits for Done";
             QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
         }},
        {"hand mode with the erased layer",
         [&] { return settled(VXModeHand) && !sheetShown(); },
         [&] {
             auto processor = doc->imageProcessor();
             const auto list = processor->layers();
             EXPECT_EQ(list.size(), layersAtEntry + 1);
             const auto at = std::find(list.begin(), list.end(), activeAtEntry);
             // The entry layer is found by identity, since indexes may shift. The check for a
             // following element must come before at + 1 is dereferenced below. With layers A and
             // B and A active, the expected order is A, erased image, B.
             if (at == list.end() || at + 1 == list.end()) return fail("no layer above the one active at entry");
             EXPECT_EQ((*(at + 1))->name(), "Erased image layer");
             EXPECT_FALSE((*(at + 1))->isAdjustmentLayer()) << "the layer carries the erased picture";
             EXPECT_EQ(processor->activeLayer(), *(at + 1));
             auto history = doc->historyManager();
             // Two lasso steps and an apply step were counted inside the mode, yet the document
             // gains a single level, so one undo takes the whole erase back.
             EXPECT_EQ(history->levelsOfHistory(), levelsAtEntry + 1);
             EXPECT_EQ(history->undoActionName().value_or(""), "Erase: Apply");
             EXPECT_FALSE(doc->alternateHistoryManager());
             history->undo();
         }},
        {"the layer undone",
         [&] { return doc->imageProcessor()->layers().size() == layersAtEntry; },
         [&] {
             const auto list = doc->imageProcessor()->layers();
             EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& l) { return l->name() == "Erased image layer"; }));
             doc->resetChanges();  // nothing to ask about on the way out
         }},
    };

    scenario.runOnTheSampleBracket(folder, [&] {
        // Gives up the test's shares in the window's controllers; held on to, they would keep
        // those objects alive until the test function returns.
        bar.reset();
        preview.reset();
        slot.reset();
        main.reset();
    });
}

}  // namespace
