// The panel column in the real application, headless: the sample bracket merged by the
// automatic road, the column's size, depth, histogram and filter list, a filter added from the
// catalogue by a double click, its slider dragged on the canvas as one history step, and
// Edit ▸ Undo.
#include <QLabel>
#include <chrono>
#include <QTest>
#include <filesystem>

#include "App/AppFixture.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionCellController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXHeaderToolsController/VXHeaderToolsController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXHistogramViewController/VXHistogramViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXHistogramView.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "support/TestData.h"

namespace {

using namespace apptest;

// The track of the slider titled with that name in the widget.
VXSSliderTrack* sliderNamed(QWidget* root, const QString& name) {
    // Accepts null so that a polling caller can pass a widget that may not exist yet.
    if (!root) return nullptr;
    for (auto* slider : root->findChildren<VXSSliderView*>()) {
        // A slider in a hidden part of the list does not count, because the caller is going to
        // send mouse events to the result.
        if (!slider->isVisible()) continue;
        for (auto* label : slider->findChildren<QLabel*>())
            if (label->text() == name) return slider->findChild<VXSSliderTrack*>();
    }
    return nullptr;
}

// Counts the history entries apart from the forced-save ones, so that such an entry appearing
// during a drag does not spoil a comparison of before and after.
std::size_t userSteps(VXHistoryManagerProtocol& history) {
    std::size_t n = 0;
    for (const auto& d : history.historyDictsArray())
        if (d.at("actionName").stringValue() != kVXHistoryForceSaveActionName) ++n;
    return n;
}

TEST_F(RealApplication, TheColumnShowsTheMergeAndAFilterFromTheCatalogueReachesTheCanvas) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    std::vector<std::string> args;
    for (const char* name : {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}) {
        // The application is given copies in the fixture's own folder, so the sample pictures are
        // not touched by anything written beside the opened files.
        fs::copy_file(folder / name, folders.root() / name);
        args.push_back((folders.root() / name).string());
    }
    args.push_back("-VXShouldProcessAutomatically");
    // As start-up builds it, with the tour already seen: the bracket goes to the merge dialog.
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* bundleID = ns::find(info, "CFBundleIdentifier");
    // The container and the tour flag are both set before launch(), since start-up is what reads
    // them.
    VXEngineStartup::shared().configureContainer(VXApplicationContainerIdentifier(bundleID ? bundleID->stringValue() : ""));
    VXOnboardingViewController::setOnboardingAlreadyShown();
    launch(args);
    // The document may not exist during the first rounds, so the pointer is tested before it is
    // used. Loading alone is not enough: the mode must have come back to the hand as well.
    ASSERT_TRUE(pump([&] {
        auto d = document();
        return d && d->documentLoaded() && mode() == VXModeHand;
    }));
    auto doc = document();
    auto windowController = std::dynamic_pointer_cast<VXWindowController>(VXDocument::sharedWindowControllerIfMade());
    ASSERT_TRUE(windowController);
    auto main = std::dynamic_pointer_cast<VXMainViewController>(windowController->contentViewController());
    ASSERT_TRUE(main);
    auto toolbar = std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler());
    ASSERT_TRUE(toolbar);
    auto header = std::dynamic_pointer_cast<VXHeaderToolsController>(toolbar->headerToolsController());
    auto histogram = std::dynamic_pointer_cast<VXHistogramViewController>(toolbar->histogram());
    ASSERT_TRUE(header && histogram && toolbar->adjustList());

    // The merged size and depth, the histogram of the processed thumbnail, the filter list.
    const ns::Size size = doc->imageProcessor()->imageSize();
    // The labels may follow the load a little later, so the test waits for the depth before it
    // compares the size text.
    ASSERT_TRUE(pump([&] { return header->sizeLabel()->isVisible() && header->bitsLabel()->text() == "32-bit"; }));
    EXPECT_EQ(header->sizeLabel()->stringValue(),
              std::to_string(int64_t(size.width)) + " x " + std::to_string(int64_t(size.height)) + " px");
    // isVisible() stays true for a widget that is clipped or scrolled out of sight, and an empty
    // visible region reveals that case.
    EXPECT_TRUE(histogram->view()->isVisible() && !histogram->view()->visibleRegion().isEmpty());
    // The picture is computed on a background queue, so it can arrive after the panel is already
    // showing.
    ASSERT_TRUE(pump([&] { return !histogram->histogramView()->histogramImage().isNull(); }));
    QWidget* list = std::dynamic_pointer_cast<VXContainerProtocol>(toolbar->adjustList())->contentView();
    ASSERT_TRUE(list && list->isVisible());

    // The catalogue from the filter list's "+", and Exposure in it by a double click.
    auto* plus = list->findChild<VXAbstractButton*>("addFiltersButton");
    ASSERT_TRUE(plus && plus->isEnabled());
    QTest::mouseClick(plus, Qt::LeftButton);
    auto catalogue = std::dynamic_pointer_cast<VXEffectSelectionController>(main->effectSelectionController());
    ASSERT_TRUE(catalogue);
    ASSERT_TRUE(pump([&] { return !catalogue->hidden(); }));
    ASSERT_TRUE(pump([&] { return catalogue->cellControllers().count("ExposureAdjustmentLayer") != 0; }));
    auto parent = doc->imageProcessor()->activeLayer();
    const std::size_t before = parent->subLayers().size();
    // The cell is passed as a lambda, so the helper can ask for the view at the time it needs it
    // instead of holding on to one pointer.
    doubleClickAsDelivered([&] { return catalogue->cellControllers().at("ExposureAdjustmentLayer")->view(); });
    ASSERT_TRUE(pump([&] { return parent->subLayers().size() > before; }));
    // The wait above ends at the first added layer. These extra rounds give a second, unwanted add
    // time to arrive, which the exact count below would then catch.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(parent->subLayers().size(), before + 1) << "a double click adds once";
    EXPECT_EQ(parent->subLayers().back()->identifier(), "ExposureAdjustmentLayer");
    EXPECT_FALSE(catalogue->hidden()) << "adding leaves the catalogue open";

    // Its row in the filter list, with the Exposure slider; a drag changes the canvas with one step.
    VXSSliderTrack* slider = nullptr;
    // The predicate stores the slider as it finds it, so the pointer is set once the wait
    // succeeds.
    ASSERT_TRUE(pump([&] { return (slider = sliderNamed(list, "Exposure")) != nullptr; }));
    auto history = doc->historyManager();
    const auto shown = [&] { return main->previewContainer()->grab().toImage(); };
    // The reference picture is taken once the canvas has stopped changing. Otherwise a render
    // still in progress could pass for the effect of the slider.
    ASSERT_TRUE(pump(canvasSettles(shown)));
    const QImage original = shown();
    const std::size_t steps = userSteps(*history);
    const QPoint from = slider->knobCentreForPosition(slider->value()).toPoint();
    // The target lies 4 pixels inside the right end, at the height of the knob, so the drag is
    // purely horizontal and stays on the track.
    const QPoint to(slider->width() - 4, from.y());
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        // Ten equal steps; at i = 10 the point is exactly the target, so the release does not
        // jump.
        const QPoint p = from + (to - from) * i / 10;
        // The event is built by hand to state that no button changed while the left one is held,
        // which is how Qt describes a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), slider->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    // The two limits are far apart on purpose: a change must exceed 20 levels to count, and the
    // undone picture may differ by at most 2, which leaves room for rounding.
    ASSERT_TRUE(pump([&] { return maxDifference(shown(), original) > 20; })) << "the canvas follows the slider";
    EXPECT_EQ(userSteps(*history), steps + 1) << "the whole drag is one history step";

    // Edit ▸ Undo brings the canvas back.
    QAction* undo = actionOf(openedMenu(VXMenuTagEdit), "vxIdentifier", "VXUIIdUndo");
    ASSERT_TRUE(undo && undo->isEnabled());
    undo->trigger();
    EXPECT_TRUE(pump([&] { return maxDifference(shown(), original) <= 2; })) << "undo restores the shown pixels";
}

}  // namespace
