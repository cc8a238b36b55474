// The filter list, its rows and the header bar over a processor stand-in, on a manual clock:
// the pool of rows, the product's differences, the collapsing of requests, scrolling and the
// lens panel.
#include "Toolbar/FilterListFixture.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXLensAndTransformAdjustVC.h"
#include "Classes/Application/UserStories/Layers/VXLayerEffectsAmountViewController/VXLayerEffectsAmountViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustHeaderViewController/VXAdjustHeaderViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXCorAdjustListHeaderController/VXCorAdjustListHeaderController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXCorAdjustListViewController/VXCorAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterMenuController/VXFilterMenuController.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXFiltersExpansionService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/VXServices/Qt/VXSuperMenu.h"

namespace {

using namespace paneltest;

// An image layer: it carries lens settings and has a develop filter.
struct LensLayer : DevelopingLayer, VXLayerWithLensProtocol {
    // The optional holds a default value instead of being empty, so the layer counts as having
    // lens data.
    std::optional<VXExifInfo> exifInfo() const override { return VXExifInfo{}; }
};

// Runs a list controller of either kind on time that moves only when a test says so. The
// constructor fills the active layer, hands over the document, shows the view and settles, so a
// test starts with the first fill done. After that a test changes layers or modes, calls advance
// or settle, and reads the pooled rows.
template <class List>
struct ListOnClock {
    // The clock and its scope are declared before the list and the controller. Members are built
    // in this order and destroyed in reverse, so everything that may read the time starts and ends
    // while the manual clock is in place.
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scoped{clock};
    FilterList list;
    std::shared_ptr<List> controller = std::make_shared<List>();

    explicit ListOnClock(std::size_t filters = 0) {
        // The filters exist before the controller gets its document, so they belong to its first
        // fill and are not later changes.
        for (std::size_t i = 0; i < filters; ++i) list.addFilter("Filter " + std::to_string(i));
        controller->setMainModel(list.document);
        controller->view()->resize(300, 400);
        controller->view()->show();
        settle();
    }
    // Time passes in steps of 0.05 s, the main queue running between them.
    void advance(double seconds) {
        // The small tolerance absorbs the rounding of repeated additions, which could otherwise
        // add a nearly empty last step. The final step is cut to what is left: 0.12 s runs as
        // 0.05, 0.05 and 0.02.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            clock->advance(std::min(0.05, seconds - t));
            pumpLikeTheApplication();
        }
    }
    // The queue runs once before time moves, so work already posted can set its delays from the
    // current moment. The 0.3 s that follow outlast the tenth in which requests collapse and the
    // quarter second of an expansion slide.
    void settle() {
        pumpLikeTheApplication();
        advance(0.3);
    }
    // The index counts pooled rows, not filters. In the generic list row 0 is the workspace row
    // and filter n sits in row n + 1; in the product list filter n sits in row n. A row of another
    // kind or without a filter gives null.
    std::shared_ptr<VXIPLayer> layerAt(std::size_t row) const {
        auto r = std::dynamic_pointer_cast<VXFilterViewController>(controller->rows()[row]);
        return r && r->filterModel() ? r->filterModel()->layer() : nullptr;
    }
    // This asks the controller the question the outline puts to it, so it tells whether the row is
    // meant to show, not whether its widget is on screen.
    bool rowShown(std::size_t row) {
        auto* outline = controller->outlineView();
        return !controller->outlineViewIsViewHiddenForItem(*outline, controller->rows()[row].get());
    }
};

TEST(FilterList, TheGenericPoolShowsFortyNineOfFiftyFiveFiltersAndMakesNoRowAgain) {
    ListOnClock<VXAdjustListViewController> l(55);
    auto& c = *l.controller;
    // The 51 rows are the workspace row at 0, filters at 1 to 49 and the footer at 50. With 55
    // filters the last six therefore have no row.
    ASSERT_EQ(c.rows().size(), 51u);
    EXPECT_EQ(c.madeRowControllers(), 51u);
    EXPECT_EQ(c.outlineView()->pooledItemCount(), 51u);
    const auto subs = l.list.processor->active->subLayers();
    EXPECT_TRUE(l.rowShown(0));  // the workspace row
    for (std::size_t i = 1; i < 50; ++i) EXPECT_EQ(l.layerAt(i), subs[i - 1]) << i;
    // The child count follows the filters, not the pool: 55 plus the workspace row and the footer
    // make 57, although 51 rows exist.
    EXPECT_EQ(c.outlineViewNumberOfChildrenOfItem(*c.outlineView(), nullptr), 55u + 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXOutlineFooterViewController>(c.rows()[50]));
    EXPECT_TRUE(l.rowShown(50));
    EXPECT_EQ(c.outlineViewBottomOffsetForItem(*c.outlineView(), c.rows()[1].get()), -10);

    // Removing filters hands the rows other filters or none; nothing is made.
    for (std::size_t i = 0; i < 53; ++i) l.list.processor->active->removeLayer(subs[i]);
    l.settle();
    // The vector was copied before the removals, so its old indices still name the layers. Filters
    // 0 to 52 are gone, and the two survivors, 53 and 54, move up into rows 1 and 2, while row 3
    // is left empty and hidden.
    EXPECT_EQ(l.layerAt(1), subs[53]);
    EXPECT_EQ(l.layerAt(2), subs[54]);
    EXPECT_FALSE(l.rowShown(3));
    EXPECT_EQ(c.madeRowControllers(), 51u);

    // The rows' views, those in the outline too, go with the list.
    std::vector<QPointer<QWidget>> views;
    for (const auto& row : c.rows())
        if (row->isViewLoaded()) views.emplace_back(row->view());
    // Without this check the loop below could pass on an empty list of views.
    EXPECT_GT(views.size(), 2u);
    l.controller.reset();
    // A QPointer turns null when its widget is destroyed, so a false value here means the view
    // really went with the controller.
    for (const auto& view : views) EXPECT_FALSE(view);
}

TEST(FilterList, TheProductLeavesOutTheWorkspaceRowTheDevelopFilterDraggingAndSelection) {
    auto clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scoped{clock};
    FilterList list;
    auto lens = std::make_shared<LensLayer>();
    lens->setParent(std::static_pointer_cast<VXParentLayerProtocol>(list.processor));
    // The lens layer must become active before addFilter is called, because that puts filters into
    // the current active layer. It also needs its own parent, since the fixture parented only the
    // layer it replaces. This is why the test sets up its clock by hand: ListOnClock would already
    // have filled the list from the first layer.
    list.processor->active = lens;
    auto develop = list.addFilter("Develop");
    develop->setIdentifier("DevelopAdjustmentLayer");
    lens->develop = develop;
    auto a = list.addFilter("A");
    auto b = list.addFilter("B");
    auto c = std::make_shared<VXCorAdjustListViewController>();
    c->setMainModel(list.document);
    c->view()->resize(300, 400);
    pumpLikeTheApplication();
    // Time moves past the tenth of a second that a request waits, so the fill has happened when
    // the filters are read.
    clock->advance(0.2);
    pumpLikeTheApplication();
    EXPECT_EQ(c->filtersArray(), (std::vector<std::shared_ptr<VXIPLayer>>{a, b}));
    auto row0 = std::dynamic_pointer_cast<VXFilterViewController>(c->rows()[0]);
    ASSERT_TRUE(row0);
    EXPECT_EQ(row0->filterModel()->layer(), a);
    EXPECT_FALSE(c->itemDraggingEnabled());
    EXPECT_FALSE(c->outlineView()->dropItem(0, 1));
    // The develop filter still takes index 0 in the layer though the list leaves it out, so the
    // unmoved first shown filter is at index 1.
    EXPECT_EQ(list.processor->active->subLayers()[1], a);
}

// The first time filters exist in the run, every pooled row is laid out once at full height,
// away from the scroll view and back; later fills and other lists skip it.
TEST(FilterList, TheProductLaysItsRowsOutOnceAtFullHeightWhenFiltersFirstExist) {
    // Starting with no filters keeps the one-time layout from happening before the outline is
    // being watched.
    ListOnClock<VXCorAdjustListViewController> l(0);
    QWidget* outline = l.controller->scrollView()->widget();
    ASSERT_TRUE(outline);
    std::vector<QSize> sizes;
    const auto watching = std::make_shared<int>(0);
    // The callback only notes the new sizes and returns false, the answer with which a Qt event
    // filter lets an event go on to its widget.
    new VXEventForwarder(outline, watching, [&](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize) sizes.push_back(static_cast<QResizeEvent*>(e)->size());
        return false;
    });
    // The flag belongs to the class and not to one list, so this test needs a process in which no
    // product list has done the layout yet.
    EXPECT_FALSE(VXCorAdjustListViewController::rowsPrelaidOut());
    l.list.addFilter("A");
    l.settle();
    EXPECT_TRUE(VXCorAdjustListViewController::rowsPrelaidOut());
    // The width is the 300 given to the view by ListOnClock, and 5000 is the height used for the
    // layout pass. The next check makes sure the same widget is back in the scroll view
    // afterwards.
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), QSize(300, 5000)), sizes.end());
    EXPECT_EQ(l.controller->scrollView()->widget(), outline);
    EXPECT_TRUE(l.rowShown(0));

    // The sizes of the first fill are dropped, so a tall one found below could only come from a
    // repeated layout.
    sizes.clear();
    l.list.addFilter("B");
    l.settle();
    ListOnClock<VXCorAdjustListViewController> other(2);
    EXPECT_EQ(std::find(sizes.begin(), sizes.end(), QSize(300, 5000)), sizes.end());
}

TEST(FilterList, GenericDraggingStopsAtTheDevelopFilterAndTheFooter) {
    ListOnClock<VXAdjustListViewController> l(3);
    auto subs = l.list.processor->active->subLayers();
    subs[0]->setIdentifier("DevelopAdjustmentLayer");
    auto* outline = l.controller->outlineView();
    EXPECT_FALSE(outline->dropItem(1, 2));   // the develop filter
    EXPECT_FALSE(outline->dropItem(2, 50));  // onto the footer
    EXPECT_FALSE(outline->dropItem(0, 2));   // the workspace row
    // Row 3 holds the third filter, and row 2 is index 1 in the layer because the workspace row
    // takes row 0. The layer's order goes from 0, 1, 2 to 0, 2, 1, with the develop filter still
    // first.
    EXPECT_TRUE(outline->dropItem(3, 2));
    EXPECT_EQ(l.list.processor->active->subLayers()[1], subs[2]);
}

TEST(FilterList, SelectingARowInAMaskToolEditsItsFilterAndTheWorkspaceRowReturnsToTheHand) {
    ListOnClock<VXAdjustListViewController> l(2);
    auto state = l.list.document->appState();
    auto* outline = l.controller->outlineView();
    // Row 2 is the second filter, index 1 in the layer, as the workspace row comes first.
    l.controller->outlineViewDidSelectItemAtIndex(*outline, 2);
    EXPECT_EQ(l.list.processor->edited, nullptr);  // the hand tool: nothing happens
    state->transitStartWithRelease(VXModeBrush);
    // The mode change is not complete when the call returns, so time has to pass before the brush
    // is the current mode and a selection counts.
    l.advance(0.3);
    ASSERT_EQ(state->currentMode(), VXModeBrush);
    l.controller->outlineViewDidSelectItemAtIndex(*outline, 2);
    EXPECT_EQ(l.list.processor->edited, l.list.processor->active->subLayers()[1]);
    l.controller->outlineViewDidSelectItemAtIndex(*outline, 0);
    // The edited layer is cleared within the selection itself, while the return to the hand is a
    // transition that needs the time passed below.
    EXPECT_EQ(l.list.processor->edited, nullptr);
    l.advance(0.3);
    EXPECT_EQ(state->currentMode(), VXModeHand);
}

TEST(FilterList, RequestsWithinATenthCollapseAndWaitWhileThePanelIsHiddenOrMoving) {
    ListOnClock<VXAdjustListViewController> l(1);
    auto state = l.list.document->appState();
    auto added = l.list.addFilter("New");
    l.advance(0.05);
    // After 0.05 s the request is still waiting, so row 2 does not show the new filter. The next
    // 0.1 s brings the total to 0.15 s, past the tenth.
    EXPECT_NE(l.layerAt(2), added);
    l.advance(0.1);
    EXPECT_EQ(l.layerAt(2), added);

    state->setAdjustersVisible(false);
    auto later = l.list.addFilter("Later");
    l.advance(0.5);
    EXPECT_NE(l.layerAt(3), later);
    // The test makes no new request here. Showing the panel must be enough to bring in the filter
    // added while it was hidden, and half a second of hidden time must not have used that request
    // up.
    state->setAdjustersVisible(true);
    l.advance(0.25);
    EXPECT_EQ(l.layerAt(3), later);
}

TEST(FilterList, ScrollToAnEffectAtMostOncePerHalfSecondAddedFiltersToTheBottomANewLayerToTheTop) {
    ListOnClock<VXAdjustListViewController> l(30);
    // Index 25 is row 26, far enough down that reaching it needs scrolling. The view is made lower
    // below, and the assertion on the bar's maximum makes sure there is room to scroll.
    auto target = l.list.processor->active->subLayers()[25];
    auto effect = vxtest::makePanelTestEffect();
    target->addEffect(effect);
    l.controller->reconfigureOutlineView();
    l.controller->view()->resize(300, 300);
    l.settle();
    QScrollBar* bar = l.controller->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto post = [&] {
        // The sender is the document's identity and the effect is named by its identifier, so this
        // request goes by effect and names no row or layer.
        ns::NotificationCenter::defaultCenter().post(kVXScrollToEffectNotification, vxIdentity(l.list.document.get()),
                                                     ns::Dictionary{{"effectID", std::string("VXPanelTestEffect")}});
    };
    post();
    l.advance(0.15);
    const int first = bar->value();
    EXPECT_GT(first, 0);
    // The bar is put back by hand so that a refused request shows as a position that stays at 0.
    bar->setValue(0);
    l.advance(0.05);
    post();  // 0.2 s after the first: refused
    l.advance(0.15);
    EXPECT_EQ(bar->value(), 0);
    l.advance(0.45);
    // This is 0.8 s after the accepted request and 0.6 s after the refused one. Both are longer
    // than the half second, so the result does not depend on whether a refusal restarts the wait.
    post();  // 0.6 s after the second
    l.advance(0.15);
    EXPECT_EQ(bar->value(), first);

    // A filter the catalogue added: the bottom, 0.2 s later.
    bar->setValue(0);
    auto added = l.list.addFilter("Added");
    // The sender is converted to its VXIPLayer base first, because a sender is compared as an
    // address and each base of an object may have a different one.
    ns::NotificationCenter::defaultCenter().post(VXLayerDidAddAdjustLayerNotification,
                                                 static_cast<const VXIPLayer*>(l.list.processor->active.get()),
                                                 ns::Dictionary{{kVXEffectSelectionAddedLayer, ns::Value::object(added)}});
    // The two readings enclose the delay: at 0.15 s the bar has not moved, at 0.25 s it is at the
    // bottom.
    l.advance(0.15);
    EXPECT_EQ(bar->value(), 0);
    l.advance(0.1);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Another active layer: the top.
    auto other = std::make_shared<DevelopingLayer>();
    other->setParent(std::static_pointer_cast<VXParentLayerProtocol>(l.list.processor));
    l.list.processor->active = other;
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorActiveLayerDidChange, vxIdentity(l.list.processor.get()));
    l.settle();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(l.rowShown(1));
}

TEST(FilterList, TheLensPanelSlidesInOverTwoTenthsHoldingTheTransitionAboveItsOverlay) {
    ListOnClock<VXAdjustListViewController> l(2);
    auto state = l.list.document->appState();
    state->transitStartWithRelease(VXModeFilterLensCorrection);
    // Only the queue runs here and the clock stands still, so the panel appears with its slide
    // still at the beginning. The limit of 20 rounds keeps a failure from looping forever.
    for (int i = 0; i < 20 && !l.controller->showLensController(); ++i) pumpLikeTheApplication();
    ASSERT_TRUE(l.controller->showLensController());
    auto* overlay = l.controller->disableView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->backgroundColor(), QColor::fromRgbF(22 / 255.0, 28 / 255.0, 35 / 255.0, 0.75));
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);
    overlay->resize(120, 80);
    EXPECT_EQ(overlay->trackingArea(), QRect(0, 0, 120, 80));
    EXPECT_FALSE(l.controller->outlineView()->isScrollEnabled());
    // The panel comes down from above its place, and the slide holds the transition open until
    // it ends.
    pumpLikeTheApplication();
    EXPECT_NE(state->currentMode(), VXModeFilterLensCorrection);
    QWidget* panel = l.controller->lensCorrectionVC()->view();
    const int height = int(l.controller->lensCorrectionVC()->preferredContentSize().height());
    ASSERT_GT(height, 0);
    l.advance(0.1);
    // Half of the 0.2 s has passed, so the panel lies strictly between its hidden place at minus
    // its height and its final place at 0.
    EXPECT_LT(panel->y(), 0);
    EXPECT_GT(panel->y(), -height);
    EXPECT_NE(state->currentMode(), VXModeFilterLensCorrection);
    // The total is now 0.25 s. The slide is over, and with it the transition it was holding, so
    // the mode becomes current.
    l.advance(0.15);
    EXPECT_EQ(panel->y(), 0);
    EXPECT_EQ(state->currentMode(), VXModeFilterLensCorrection);
    EXPECT_EQ(l.controller->topSpaceFilterPriority(), 999);

    // From the lens tool to the transform tool the panel stays without sliding again.
    state->transitStartWithRelease(VXModeFilterTransform);
    // A new slide would hold the mode for 0.2 s. Being in the transform tool after 0.1 s therefore
    // shows that none was started.
    l.advance(0.1);
    EXPECT_EQ(state->currentMode(), VXModeFilterTransform);
    EXPECT_TRUE(l.controller->showLensController());

    state->transitStartWithRelease(VXModeHand);
    l.advance(0.1);
    // On the way out the panel runs the same path upwards: partly hidden after 0.1 s, fully after
    // 0.3 s. Its widget is read again after that, so the list must keep it alive when it takes the
    // panel away.
    EXPECT_LT(panel->y(), 0);
    EXPECT_GT(panel->y(), -height);
    l.advance(0.2);
    EXPECT_EQ(panel->y(), -height);
    EXPECT_FALSE(l.controller->showLensController());
    // Everything the panel brought goes with it: the overlay is null again and the priority falls
    // from 999 to 1.
    EXPECT_EQ(l.controller->disableView(), nullptr);
    EXPECT_EQ(l.controller->topSpaceFilterPriority(), 1);
}

TEST(AdjustHeaderBar, ANewActiveLayerWithoutLensSettingsLeavesTheLensAndTransformTools) {
    for (VXMode mode : {VXModeFilterLensCorrection, VXModeFilterTransform}) {
        // Each mode gets its own list and document, so the second round does not start from what
        // the first left behind.
        ListOnClock<VXCorAdjustListViewController> l(1);
        auto state = l.list.document->appState();
        state->transitStartWithRelease(mode);
        l.advance(0.3);
        ASSERT_EQ(state->currentMode(), mode);
        // The layer being replaced has no lens settings either, and the tool was still entered. It
        // is the notice of a new active layer that makes the bar check and return to the hand.
        auto other = std::make_shared<DevelopingLayer>();
        other->setParent(std::static_pointer_cast<VXParentLayerProtocol>(l.list.processor));
        l.list.processor->active = other;
        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorActiveLayerDidChange, vxIdentity(l.list.processor.get()));
        l.advance(0.3);
        EXPECT_EQ(state->currentMode(), VXModeHand) << mode;
    }
}

TEST(FilterList, TheFooterSliderAndTheLayerAmountSliderFollowTheirFractionBothWays) {
    ListOnClock<VXCorAdjustListViewController> l(1);
    // The footer keeps index 50, the last of the pool, in the product list too, although one
    // filter is present.
    auto footer = std::dynamic_pointer_cast<VXOutlineFooterViewController>(l.controller->rows()[50]);
    ASSERT_TRUE(footer && footer->amountViewController());
    EXPECT_EQ(footer->amountViewController()->layer(), l.list.processor->active);
    auto layer = l.list.processor->active;
    // Two controllers now work on one layer: the footer's on effectsAmount and this one on amount.
    // The loop drives both through their common base.
    VXLayerAmountViewController amount(layer);
    for (VXLayerFractionSliderController* c : {static_cast<VXLayerFractionSliderController*>(footer->amountViewController().get()),
                                               static_cast<VXLayerFractionSliderController*>(&amount)}) {
        // The view is asked for first so that it is made before the slider is used.
        c->view();
        EXPECT_DOUBLE_EQ(c->slider()->value(), 100);
        // The slider runs from 0 to 100 and the layer keeps a fraction, so 40 is stored as 0.4.
        c->slider()->sliderDidChangeValue(40);
        pumpLikeTheApplication();
    }
    EXPECT_DOUBLE_EQ(layer->effectsAmount(), 0.4);
    EXPECT_DOUBLE_EQ(layer->amount(), 0.4);
    // The two fractions now differ, so a slider that followed the wrong one would show 20 where 70
    // is expected, or the reverse.
    layer->setEffectsAmount(0.7);
    layer->setAmount(0.2);
    pumpLikeTheApplication();
    EXPECT_DOUBLE_EQ(footer->amountViewController()->slider()->value(), 70);
    EXPECT_DOUBLE_EQ(amount.slider()->value(), 20);
}

TEST(FilterRow, ExpansionIsKeptPerLayerAndSingleViewModeCollapsesTheOthers) {
    ListOnClock<VXCorAdjustListViewController> l(3);
    // Expansion is remembered by the filter's identifier.
    for (const auto& f : l.list.processor->active->subLayers()) f->setIdentifier(f->name() + "Layer");
    // The identifiers were given after the first fill, so the rows are configured again to work
    // with them.
    l.controller->reconfigureOutlineView();
    auto row = [&](std::size_t i) { return std::dynamic_pointer_cast<VXFilterViewController>(l.controller->rows()[i]); };
    ASSERT_TRUE(row(0)->viewModel()->expanded());
    const double open = row(0)->preferredContentSize().height();
    // A closed row is just its header, so the header's height is the lower end of the slide.
    const double closed = VXCorAdjustListHeaderController::kHeight;
    ASSERT_GT(open, closed);
    row(0)->viewModel()->headerViewModel()->swithExpandStateAction();
    // The state flips at once, while the height follows over time. That is why the row counts as
    // closed here but is still moving after 0.1 s.
    EXPECT_FALSE(row(0)->viewModel()->expanded());
    // The body slides away over a quarter of a second.
    l.advance(0.1);
    EXPECT_TRUE(row(0)->isAnimatingExpansion());
    EXPECT_LT(row(0)->preferredContentSize().height(), open);
    EXPECT_GT(row(0)->preferredContentSize().height(), closed);
    l.advance(0.2);
    EXPECT_FALSE(row(0)->isAnimatingExpansion());
    EXPECT_DOUBLE_EQ(row(0)->preferredContentSize().height(), closed);
    // Opened and closed again at once: the newer slide is the one that ends.
    row(0)->viewModel()->headerViewModel()->swithExpandStateAction();
    l.advance(0.05);
    row(0)->viewModel()->headerViewModel()->swithExpandStateAction();
    // Both slides would be over by now. Had the first, opening one finished last, the height would
    // be that of the open row.
    l.advance(0.4);
    EXPECT_DOUBLE_EQ(row(0)->preferredContentSize().height(), closed);
    EXPECT_EQ(VXFiltersExpansionService::isExpandedForIdentifier(l.layerAt(0)->identifier()), 0);
    EXPECT_EQ(row(0)->viewModel()->borderImage(), VXFilterViewModel::kBorderImageCollapsed);

    // A right click opens the row's own menu with the name pushed; closing it releases the name.
    row(1)->viewModel()->headerViewModel()->showMenuAction();
    ASSERT_TRUE(row(1)->menuController());
    EXPECT_TRUE(row(1)->menuController()->menuShown());
    EXPECT_TRUE(row(1)->viewModel()->headerViewModel()->nameButtonPushed());
    // The menu is closed directly and not through the row, so the row has to learn of it from the
    // menu to release the name.
    row(1)->menuController()->shownMenu()->close();
    EXPECT_FALSE(row(1)->menuController()->menuShown());
    EXPECT_FALSE(row(1)->viewModel()->headerViewModel()->nameButtonPushed());

    // Single-view mode: opening one filter closes every other.
    l.list.document->appState()->setSingleViewMode(true);
    // Row 0 was left closed above, so this toggle opens it. Rows 1 and 2 have not been toggled,
    // and they must close as a result of this one action.
    row(0)->viewModel()->headerViewModel()->swithExpandStateAction();
    l.settle();
    EXPECT_TRUE(row(0)->viewModel()->expanded());
    EXPECT_FALSE(row(1)->viewModel()->expanded());
    EXPECT_FALSE(row(2)->viewModel()->expanded());
    l.list.document->appState()->setSingleViewMode(false);
}

TEST(AdjustHeaderBar, MenuItemsNeedFiltersRasterizeNeedsAnotherLayerAndCollapseBeginsWithEs) {
    ListOnClock<VXAdjustListViewController> l(0);
    auto header = std::dynamic_pointer_cast<VXAdjustHeaderViewController>(l.controller->headerObject());
    ASSERT_TRUE(header);
    // An action that no item carries is reported as a failure. Returning just false would let a
    // missing item pass wherever a disabled one is expected.
    const auto enabledByAction = [&](const std::string& action) {
        for (const auto& item : header->menuItems())
            if (item->vxIdentifier() == action) return header->validateMenuItem(*item);
        ADD_FAILURE() << action;
        return false;
    };
    std::vector<std::string> titles;
    for (const auto& item : header->menuItems())
        if (!item->isSeparatorItem()) titles.push_back(item->title().toStdString());
    // This has to stop the test when titles are missing, as the next line reads index 3.
    // Separators are not counted in that index.
    ASSERT_GE(titles.size(), 5u);
    // The code is that of the Cyrillic capital Es, which looks like the Latin C but is another
    // character, so the comparison is by number.
    EXPECT_EQ(QString::fromStdString(titles[3]).at(0).unicode(), 0x0421);
    EXPECT_FALSE(enabledByAction("resetFilters:"));
    EXPECT_FALSE(enabledByAction("deleteAllFilters:"));
    EXPECT_FALSE(enabledByAction("createNewPreset:"));
    EXPECT_FALSE(enabledByAction("rasterizeLayer:"));
    EXPECT_FALSE(header->restartEffectsButton()->isEnabled());

    l.list.addFilter("A");
    l.settle();
    EXPECT_TRUE(enabledByAction("resetFilters:"));
    EXPECT_TRUE(enabledByAction("deleteAllFilters:"));
    EXPECT_TRUE(enabledByAction("rasterizeLayer:"));
    EXPECT_TRUE(header->restartEffectsButton()->isEnabled());
    EXPECT_TRUE(enabledByAction("createNewPreset:"));
    EXPECT_TRUE(header->createPresetButton()->isEnabled());

    // The initial layer is never rasterized, filters or not.
    l.list.processor->initialOverride = l.list.processor->active;
    EXPECT_FALSE(enabledByAction("rasterizeLayer:"));
}

}  // namespace
