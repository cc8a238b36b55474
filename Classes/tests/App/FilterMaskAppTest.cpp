// A filter's own mask in the real application, on the merged sample bracket: Brush chosen from a
// filter header's chooser paints that filter's mask, not its layer's, and the header shows it,
// though the document edits no filter by its own choice.
#include <QLabel>
#include <QTest>
#include <QScrollBar>

#include "App/AppFixture.h"
#include "support/ApplicationScenario.h"
#include "support/MaskChooser.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterMenuController/VXFilterMenuController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

using namespace apptest;

namespace {

// Each step of the walk gives null when its object is missing or of another type, so callers test
// just the result. The raw pointer owns nothing and is good only as long as the toolbar keeps its
// list.
VXAdjustListViewController* filterList() {
    auto main = optiontest::mainViewController();
    auto toolbar = main ? std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler()) : nullptr;
    return toolbar ? dynamic_cast<VXAdjustListViewController*>(toolbar->adjustList().get()) : nullptr;
}

// The filter list's shown row whose filter answers yes.
std::shared_ptr<VXFilterViewController> shownRow(const std::function<bool(VXFilterModel&)>& which) {
    // The list is looked up again on each call, so a wait that polls this function sees rows made
    // since the last poll.
    auto* list = filterList();
    if (!list) return nullptr;
    for (const auto& r : list->rows()) {
        auto row = std::dynamic_pointer_cast<VXFilterViewController>(r);
        // The order matters: the view is asked for only once it is loaded, and a row without a
        // model is skipped before the predicate is handed a reference to it.
        if (!row || !row->isViewLoaded() || row->view()->isHidden() || !row->filterModel()) continue;
        if (which(*row->filterModel())) return row;
    }
    return nullptr;
}

// The document's processor, with a new adjustment layer made the active one.
VXVexaProcessor* withANewLayer(const std::shared_ptr<VXDocument>& doc) {
    // A null document and a processor of another type both give null, and then no layer is added.
    // A caller that has checked the result therefore knows its document is there too.
    auto* engine = doc ? dynamic_cast<VXVexaProcessor*>(doc->imageProcessor().get()) : nullptr;
    if (engine) doc->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
    return engine;
}

TEST_F(RealApplication, BrushFromAFilterHeaderPaintsTheFiltersOwnMaskAndTheHeaderShowsIt) {
    openEditor(samples());
    auto doc = document();
    auto* engine = withANewLayer(doc);
    ASSERT_TRUE(engine);
    // One layer of the merged picture plus the one just added.
    ASSERT_EQ(engine->layers().size(), 2u);
    const auto layer = engine->activeLayer();
    std::shared_ptr<VXFilterViewController> row;
    // The list may still show rows of the layer that was active before, and those can hold a
    // filter of the same name. A row counts only if its filter is among the new layer's sublayers;
    // a null row answers no before it is dereferenced.
    const auto ofLayer = [&](const std::shared_ptr<VXFilterViewController>& r) {
        const auto subs = layer->subLayers();
        return r && std::find(subs.begin(), subs.end(), r->filterModel()->layer()) != subs.end();
    };
    // The condition assigns the row as it polls, so after the wait it holds the last one found. On
    // a timeout the message uses it to tell a row of the wrong layer from no row.
    ASSERT_TRUE(pump([&] { return ofLayer(row = shownRow([](VXFilterModel& m) { return m.filterName() == "Exposure"; })); },
                     std::chrono::seconds(20)))
        << "the new layer lists Exposure" << (row ? " (a row of another layer)" : "");
    auto* header = dynamic_cast<VXAdjustListHeaderController*>(row->headerController());
    ASSERT_TRUE(header);
    const auto filter = header->viewModel()->model()->layer();
    // Taken before any painting, for the comparison after the stroke.
    const double layerMaskBefore = optiontest::sumOf(layer->getMask());

    // The HDR document does not edit its active layer's filters by itself: the filter menu's
    // Duplicate is off for this one.
    auto filterMenu = VXFilterMenuController::initWithModel(row->filterModel());
    // Without this flag a menu that lacks the item would pass, as the loop would check nothing.
    bool duplicateFound = false;
    for (const auto& item : filterMenu->menuItems())
        if (item->title() == "Duplicate") {
            duplicateFound = true;
            EXPECT_FALSE(filterMenu->validateMenuItem(*item));
        }
    EXPECT_TRUE(duplicateFound);

    // The pointer over the header shows its brush button; its chooser's Brush starts the brush.
    row->viewModel()->validateMouseOver(true);
    // The button is checked right below without a wait, so events queued by the hover have to run
    // first.
    QCoreApplication::processEvents();
    ASSERT_FALSE(header->brushButton()->isHidden());
    header->brushButton()->click();
    ASSERT_TRUE(optiontest::pickFromMaskChooser(*header, "Brush")) << "the brush button opens the mask chooser, with its Brush";
    ASSERT_TRUE(pump([&] { return mode() == VXModeBrush; }));
    EXPECT_EQ(engine->editedLayer(), filter) << "the filter's mask is the one painted";
    // Painting the filter's mask must not move the selection: the edited layer is now the filter,
    // the active one still its parent.
    EXPECT_EQ(engine->activeLayer(), layer);

    auto* canvas = optiontest::findWidget<VXImageView>();
    ASSERT_TRUE(canvas);
    optiontest::dragAcross(canvas);
    ASSERT_TRUE(pump([&] { return optiontest::sumOf(filter->getMask()) > 0; }, std::chrono::seconds(30))) << "the stroke lands in the filter's mask";
    // Compared with no tolerance, so any change of the sum fails.
    EXPECT_EQ(optiontest::sumOf(layer->getMask()), layerMaskBefore) << "the layer's own mask is left as it was";

    // The header makes room for the mask thumbnail and shows the stroke in it.
    QLabel* thumbnail = header->maskImageView();
    ASSERT_TRUE(thumbnail);
    // Visibility is asked relative to the header, so the window's own state does not matter. A
    // picture alone is not enough: at least one mask render must be counted as well.
    ASSERT_TRUE(pump([&] { return thumbnail->isVisibleTo(header->view()) && !thumbnail->pixmap().isNull() && header->maskRenders() > 0; }))
        << "shown " << thumbnail->isVisibleTo(header->view()) << " renders " << header->maskRenders();
    EXPECT_EQ(header->nameButtonLeading(), VXAdjustListHeaderController::kNameLeadingWithMask);
    const QImage picture = thumbnail->pixmap().toImage();
    int lit = 0;
    // Counts pixels brighter than middle grey, each comparison adding 0 or 1: a white pixel (255)
    // counts, a grey of exactly 128 does not.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) lit += qGray(picture.pixel(x, y)) > 128;
    EXPECT_GT(lit, 0) << "the thumbnail shows the painted stroke";
    doc->resetChanges();
}

// Fills the new layer until its filter list overflows, scrolls to the end, starts Brush from the
// last header and checks that neither the scroll position nor that header has moved out of place.
TEST_F(RealApplication, BrushFromTheLowestFilterHeaderOfAScrolledListKeepsThatHeaderInView) {
    openEditor(samples());
    auto doc = document();
    auto* engine = withANewLayer(doc);
    ASSERT_TRUE(engine);
    const auto layer = engine->activeLayer();
    // An identifier the provider makes no filter for is skipped; what the test relies on is the
    // scroll range awaited below, not the number of filters added.
    for (const char* id : {"VibranceAdjustmentLayer", "ClarityAdjustmentLayer", "ExposureAdjustmentLayer"})
        if (auto filter = engine->effectsProvider().makeAdjustmentLayerWithIdentifier(id, layer)) layer->addLayer(filter);
    auto* list = filterList();
    ASSERT_TRUE(list && list->scrollView());
    QScrollBar* bar = list->scrollView()->verticalScrollBar();
    std::shared_ptr<VXFilterViewController> lowest;
    // The last sublayer is read afresh on each poll. A maximum of 0 means that everything fits,
    // and then there would be no scroll position to lose.
    ASSERT_TRUE(pump([&] {
        lowest = shownRow([&](VXFilterModel& m) { return m.layer() == layer->subLayers().back(); });
        return lowest && bar->maximum() > 0;
    }, std::chrono::seconds(20))) << "the list of " << layer->subLayers().size() << " filters scrolls";
    auto* header = dynamic_cast<VXAdjustListHeaderController*>(lowest->headerController());
    ASSERT_TRUE(header);
    QWidget* viewport = list->scrollView()->viewport();
    // True only for a header wholly inside the viewport. With a viewport 400 high and a header 30
    // high, a top of 370 passes, while 371 and -1 fail.
    const auto headerShown = [&] {
        const int top = header->view()->mapTo(viewport, QPoint(0, 0)).y();
        return top >= 0 && top + header->view()->height() <= viewport->height();
    };
    // Scrolled to the end once the rows have their sizes.
    ASSERT_TRUE(pump([&] {
        // Set again on each poll, because the maximum can grow while rows are laid out and a
        // single call would stop at an earlier end.
        bar->setValue(bar->maximum());
        return bar->value() > 0 && headerShown();
    }));
    // Noted before the hover and the click, so a jump caused by either one shows in the final
    // comparison.
    const int scrolled = bar->value();

    lowest->viewModel()->validateMouseOver(true);
    QCoreApplication::processEvents();
    QTest::mouseClick(header->brushButton(), Qt::LeftButton);
    ASSERT_TRUE(optiontest::pickFromMaskChooser(*header, "Brush"));
    // Both are awaited: the brush mode alone would not tell that the lowest filter is the one
    // being painted.
    ASSERT_TRUE(pump([&] { return mode() == VXModeBrush && engine->editedLayer() == layer->subLayers().back(); }));
    // The list settles (the rows reconfigured for the tool) with the header where it was.
    ASSERT_TRUE(pump(canvasSettles(canvasPixels)));
    EXPECT_EQ(bar->value(), scrolled);
    // Checked besides the scroll value, since rows that change height can shift the header while
    // the bar stays put.
    EXPECT_TRUE(headerShown());
    doc->resetChanges();
}

}  // namespace
