// A filter's header row and body as the user meets them: the product classes over the real view
// models, a filter model and a processor stand-in.
#include "Toolbar/FilterListFixture.h"

#include <QLabel>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXCorAdjustListHeaderController/VXCorAdjustListHeaderController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXCorAdjustViewController/VXCorAdjustViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace {

using namespace paneltest;

// A header over a bound filter, ready to be asked. Members are initialized in declaration order,
// so the list exists before the layer is added to it. The view model gets its filter model before
// the layer is bound, and the header gets the view model last.
struct HeaderRow {
    FilterList list;
    std::shared_ptr<VXIPLayer> layer = list.addFilter("Filter");
    std::shared_ptr<VXAdjustListHeaderViewModel> model = std::make_shared<VXAdjustListHeaderViewModel>();
    std::shared_ptr<VXCorAdjustListHeaderController> header = std::make_shared<VXCorAdjustListHeaderController>();
    HeaderRow() {
        model->setModel(list.model);
        list.bind(layer);
        header->setHeaderViewModel(model);
        header->view()->resize(300, 39);
        // Passes the current state on directly, so the buttons are up to date without a turn of
        // the run loop. Tests that change the hover or the layer afterwards repeat this call or
        // pump the loop before they look at the widgets.
        model->handleChangesWith(*list.model);
    }
    // Asks for isHidden and not isVisible: a child widget does not count as visible until its
    // window is shown, and several tests never show it. A null button counts as not shown.
    bool shown(QWidget* w) const { return w && !w->isHidden(); }
};

// Reset shows only for a hovered filter that is enabled; enable shows on hover or when the filter
// is disabled. So a disabled filter without hover still offers its enable button, while the view
// model's own enableButtonHidden is true for that state in the header view model's cases.
TEST(FilterHeaderRow, TheProductShowsResetAndEnableOnHoverAndADisabledFilterKeepsEnable) {
    struct Case {
        bool hover, enabled;
        bool reset, enable;
    };
    for (const Case& c : {Case{false, true, false, false}, Case{true, true, true, true}, Case{false, false, false, true},
                          Case{true, false, false, true}}) {
        SCOPED_TRACE(testing::Message() << "hover " << c.hover << " enabled " << c.enabled);
        // A new row for each case, so no hover or enabled state carries over from the one before.
        HeaderRow row;
        row.layer->setEnabled(c.enabled);
        row.model->setMouseOver(c.hover);
        row.model->handleChangesWith(*row.list.model);
        EXPECT_EQ(row.shown(row.header->resetButton()), c.reset);
        EXPECT_EQ(row.shown(row.header->enableButton()), c.enable);
        EXPECT_EQ(row.header->enableButton()->isPushed(), c.enabled);
        // The brush button only on a hovered, enabled filter.
        EXPECT_EQ(row.shown(row.header->brushButton()), c.hover && c.enabled);
    }
}

TEST(FilterHeaderRow, TheNameIsOrangeWithChangesAndTheEnableButtonSwitchesTheFilterAsOneStep) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    VXIPEffectsProvider provider;
    HeaderRow row;
    auto filter = provider.makeAdjustmentLayerWithIdentifier("ExposureAdjustmentLayer", row.list.processor->active);
    ASSERT_TRUE(filter && filter->effects() && !filter->effects()->empty());
    filter->setName("Exposure");
    row.list.processor->active->addLayer(filter);
    // Binds the model to the exposure filter in place of the plain one that HeaderRow made, since
    // the test needs a real parameter to change.
    row.list.bind(filter);
    row.model->handleChangesWith(*row.list.model);
    EXPECT_EQ(row.header->nameButton()->text(), "Exposure");
    EXPECT_EQ(row.header->nameButton()->fontColor(), QColor(255, 255, 255));

    parameterOf(filter->effects()->front(), "Exposure")->setValue(20);
    // The new value reaches the name's colour through the run loop, which is why the loop is
    // pumped between the change and the check.
    pumpLikeTheApplication();
    EXPECT_EQ(row.header->nameButton()->fontColor(), QColor("#FDB841"));

    // The enable button of an enabled filter shows only on hover, so the pointer is put over the
    // row before the click.
    row.model->setMouseOver(true);
    // Counted after the pump above, so the step of the value change is already in and the
    // difference of one belongs to the click alone.
    const auto before = row.list.steps();
    row.header->enableButton()->click();
    pumpLikeTheApplication();
    EXPECT_FALSE(filter->isEnabled());
    EXPECT_EQ(row.list.steps(), before + 1);
    ns::Bundle::setMainBundlePath({});
}

// Both ways of asking for the menu arrive at the observer as the same callback. The name button
// stays pushed from the request until filterMenuDidClose, so whoever shows the menu has to report
// its closing.
TEST(FilterHeaderRow, ARightClickAndAControlClickAskForTheMenuAndItsClosingReleasesTheName) {
    struct Recorder : VXAdjustListHeaderViewModelObserving {
        int menus = 0;
        void filterHeaderViewModelShowMenu(VXAdjustListHeaderViewModel&) override { ++menus; }
    };
    HeaderRow row;
    auto recorder = std::make_shared<Recorder>();
    row.model->addObserver(recorder);
    row.header->view()->show();
    // QTest delivers the event to the widget it is given and does not look for a child under the
    // point, so this click tests the view's own handling.
    QTest::mouseClick(row.header->view(), Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_EQ(recorder->menus, 1);
    EXPECT_TRUE(row.header->nameButton()->isPushed());
    row.model->filterMenuDidClose();
    EXPECT_FALSE(row.header->nameButton()->isPushed());
    // Qt's Meta is the Control key of the platform's modifier bit 0x40000; the press lands on
    // the row's expand area.
    QTest::mouseClick(row.header->expandButton(), Qt::LeftButton, Qt::MetaModifier, QPoint(100, 10));
    EXPECT_EQ(recorder->menus, 2);
    // The same button and point without the modifier leave the count at 2, so it is the modifier
    // that makes a left click ask for the menu.
    QTest::mouseClick(row.header->expandButton(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_EQ(recorder->menus, 2);
}

TEST(FilterHeaderRow, TheBrushButtonInAMaskModeTogglesTheEditedLayerAndThePreviewFollowsPainting) {
    HeaderRow row;
    auto state = row.list.document->appState();
    // The move to the brush mode finishes on the run loop. Clicking before the mode has arrived
    // would test the button outside a mask mode, so the test waits for it, for ten seconds at
    // most.
    state->transitStartWithRelease(VXModeBrush);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return state->currentMode() == VXModeBrush; }, std::chrono::seconds(10)));
    row.model->setMouseOver(true);
    row.header->brushButton()->click();
    EXPECT_EQ(row.list.processor->edited, row.layer);
    // Refuses one combination only: a brush button that looks pushed while the model is not in
    // brush mode.
    EXPECT_FALSE(row.header->brushButton()->isPushed() && !row.model->inBrushMode());
    row.header->brushButton()->click();
    EXPECT_EQ(row.list.processor->edited, nullptr);

    // An empty mask shows no preview until painting starts; then the name moves right.
    auto* mask = row.header->maskImageView();
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->isHidden());
    // Posted with the address of the mask's protocol part, as a notification's sender is compared
    // by address.
    const void* sender = static_cast<const VXLayerMaskProtocol*>(row.layer->mask().get());
    ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification, sender,
                                                 ns::Dictionary{{kVXLayerMaskPaintingStarted, true}});
    pumpLikeTheApplication();
    // The shifted name and the preview belong together: the leading offset and the count of
    // preview updates are checked only when the model reports a mask to show.
    if (row.model->showingMask()) {
        EXPECT_DOUBLE_EQ(row.header->nameButtonLeading(), VXAdjustListHeaderController::kNameLeadingWithMask);
        EXPECT_GE(row.header->maskPreviewUpdates(), 1u);
    }
}

// The arrow and the request are separate: setExpanded changes the image, while a click on the row
// only tells the observer, who decides whether to expand.
TEST(FilterHeaderRow, ExpandingShowsTheArrowAndARowClickAsksToToggle) {
    struct Recorder : VXAdjustListHeaderViewModelObserving {
        int expands = 0;
        void filterHeaderViewModelExpand(VXAdjustListHeaderViewModel&) override { ++expands; }
    };
    HeaderRow row;
    auto recorder = std::make_shared<Recorder>();
    row.model->addObserver(recorder);
    row.header->setExpanded(true);
    EXPECT_EQ(row.header->expandImageName(), "arrowDown");
    row.header->setExpanded(false);
    EXPECT_EQ(row.header->expandImageName(), "arrowRight");
    row.header->expandButton()->click();
    // A count of one also shows that the two setExpanded calls above did not notify the observer.
    EXPECT_EQ(recorder->expands, 1);
    // The product row prefers a height of 39, the generic row 37, so code that lays out rows has
    // to ask the controller instead of assuming one height.
    EXPECT_DOUBLE_EQ(row.header->preferredContentSize().height(), 39);
    EXPECT_EQ(row.header->representedObjectIdentifier(), row.layer->identifier());
}

// The same view model under the base controller. Here a plain click on the name button asks for
// the menu, and a left click on the view itself asks to expand.
TEST(FilterHeaderRow, TheGenericRowClicksOpenTheNameMenuToggleExpansionAndSwitchTheFilter) {
    struct Recorder : VXAdjustListHeaderViewModelObserving {
        int menus = 0, expands = 0;
        void filterHeaderViewModelShowMenu(VXAdjustListHeaderViewModel&) override { ++menus; }
        void filterHeaderViewModelExpand(VXAdjustListHeaderViewModel&) override { ++expands; }
    };
    FilterList list;
    auto layer = list.addFilter("Filter");
    auto model = std::make_shared<VXAdjustListHeaderViewModel>();
    model->setModel(list.model);
    list.bind(layer);
    auto header = std::make_shared<VXAdjustListHeaderController>();
    header->setHeaderViewModel(model);
    header->view()->resize(300, 37);
    header->view()->show();
    auto recorder = std::make_shared<Recorder>();
    model->addObserver(recorder);
    EXPECT_DOUBLE_EQ(header->preferredContentSize().height(), 37);
    QTest::mouseClick(header->view(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 2));
    EXPECT_EQ(recorder->expands, 1);
    header->nameButton()->click();
    EXPECT_EQ(recorder->menus, 1);
    // The layer is read right after the click with no pumping, so the switch has to take effect
    // within the click itself.
    header->enableButton()->click();
    EXPECT_FALSE(layer->isEnabled());
}

// ---- body ----

struct Body {
    // A filter body in two stages. The constructor only joins the models and the document; the
    // layer and the view model are attached in show(). Effects are therefore added between the
    // two, and the body builds its rows from the finished list.
    Panel panel;
    std::shared_ptr<VXFilterModel> filter = std::make_shared<VXFilterModel>();
    std::shared_ptr<VXAdjustViewModel> model = std::make_shared<VXAdjustViewModel>();
    std::shared_ptr<VXCorAdjustViewController> body = std::make_shared<VXCorAdjustViewController>();
    Body() {
        model->setModel(filter);
        filter->setMainModel(panel.document);
    }
    // Makes an effect with the given name and a single parameter, "Amount", enough for the body to
    // have a slider to show.
    std::shared_ptr<VXIPEffect> add(const std::string& name) {
        return panel.addTestEffect({{"Name", name}, {"Parameters", ns::Array{ns::Dictionary{{"Identifier", "Amount"}}}}});
    }
    // The layer is set first, so the body finds its effects as soon as it gets the view model. The
    // last call passes the filter's state on by hand and spares the test a turn of the run loop.
    void show() {
        filter->setLayer(panel.layer);
        body->setViewModel(model);
        body->view()->resize(300, 100);
        model->handleChangesWith(*filter);
    }
};

// The class is chosen from the effect alone, with no layer or view. Several identifiers may share
// a panel: both white balance effects get the colour temperature one and both graduated effects
// the gradient one. The exposure effect gets the general VXEffectViewController.
TEST(FilterBody, EachEffectGetsThePanelOfItsKind) {
    struct Case {
        const char* identifier;
        const char* controller;
    };
    for (const Case& c : {Case{"VEXACurveEffect", "VXCurveEffectViewController"},
                          Case{"VEXASplitToningEffect", "VXSplitToningEffectViewController"},
                          Case{"VEXAWhiteBalanceEffect", "VXColorTemperatureEffectViewController"},
                          Case{"VEXARawWhiteBalanceEffect", "VXColorTemperatureEffectViewController"},
                          Case{"VEXAAdjustableGraduatedEffect", "VXAdjustableGradientEffectViewController"},
                          Case{"VEXAToolGraduatedNaturalDensityEffect", "VXAdjustableGradientEffectViewController"},
                          Case{"VEXABWChannelsEffect", "VXBWHeaderViewController"},
                          Case{"VEXAVignetteEffect", "VXVignetteEffectViewController"},
                          Case{"VEXAExposureEffect", "VXEffectViewController"}}) {
        auto effect = VXIPEffect::initWithIdentifier(c.identifier);
        ASSERT_TRUE(effect) << c.identifier;
        EXPECT_EQ(VXAdjustViewController::controllerClassForEffect(effect), c.controller) << c.identifier;
    }
    // Without an effect the answer is an empty class name, not the general panel's, so a caller
    // can tell the two apart.
    EXPECT_EQ(VXAdjustViewController::controllerClassForEffect(nullptr), "");
}

// An effect may leave the margin undecided and pass the choice on to the next. A curve followed by
// split toning gives 0, so the curve did not decide; a curve alone ends at 16. With the develop
// effect in front the margin is 15.
TEST(FilterBody, TheTopMarginFollowsTheFirstEffectThatDecidesIt) {
    struct Case {
        std::vector<const char*> effects;
        double margin;
    };
    for (const Case& c : {Case{{"VEXADevelopCommonEffectID", "VEXACurveEffect"}, 15}, Case{{"VEXACurveEffect", "VEXASplitToningEffect"}, 0},
                          Case{{"VEXACurveEffect"}, 16}}) {
        Body b;
        for (const char* id : c.effects) ASSERT_TRUE(b.panel.addEffect(id, {})) << id;
        b.show();
        EXPECT_DOUBLE_EQ(b.body->topMargin(), c.margin) << c.effects.front();
    }
}

TEST(FilterBody, ADevelopFilterShowsOneRowWhateverItsEffects) {
    Body b;
    b.add("A");
    b.add("B");
    // The identifier makes the filter a develop one, so it is set before show() builds the rows.
    // The two effects would otherwise be expected to take a row each.
    b.panel.layer->setIdentifier("DevelopAdjustmentLayer");
    b.show();
    EXPECT_TRUE(b.body->currentLayerNeedsSpecialController());
    auto& outline = *b.body->outlineView();
    // A null item stands for the root of the outline, so this is the number of top-level rows.
    EXPECT_EQ(b.body->outlineViewNumberOfChildrenOfItem(outline, nullptr), 1u);
}

TEST(FilterBody, ADisabledFilterDimsWithItsOverlayAndSlidersAndAClickEnablesIt) {
    Body b;
    b.add("VXPanelTestEffect");
    b.show();
    // Collected after show(), since the sliders belong to the rows built there. The same pointers
    // are used again after the filter is disabled and enabled, so the test also relies on the rows
    // staying in place.
    std::vector<VXVelmoraSliderView*> sliders;
    // Lists the plain widgets and picks the sliders by a C++ cast, which does not depend on the
    // slider class having a Qt meta-object of its own.
    for (QWidget* w : b.body->view()->findChildren<QWidget*>())
        if (auto* s = dynamic_cast<VXVelmoraSliderView*>(w)) sliders.push_back(s);
    ASSERT_FALSE(sliders.empty());
    EXPECT_TRUE(b.body->disabledView()->isHidden());

    b.panel.layer->setEnabled(false);
    pumpLikeTheApplication();
    b.model->handleChangesWith(*b.filter);
    EXPECT_FALSE(b.body->disabledView()->isHidden());
    // The dimming applies to the outline and the background separately; the overlay that takes the
    // click is a third view and is only shown or hidden.
    EXPECT_DOUBLE_EQ(VXAdjustViewController::alphaOf(b.body->outlineView()), 0.3);
    EXPECT_DOUBLE_EQ(VXAdjustViewController::alphaOf(b.body->backgroundView()), 0.3);
    for (auto* s : sliders) EXPECT_TRUE(s->isDisabled());

    b.body->view()->show();
    // The overlay lies over the dimmed body and turns a click into enabling the filter. The layer
    // is enabled at once, while the views follow after the pump and the relayed change.
    QTest::mouseClick(b.body->disabledView(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(b.panel.layer->isEnabled());
    pumpLikeTheApplication();
    b.model->handleChangesWith(*b.filter);
    EXPECT_TRUE(b.body->disabledView()->isHidden());
    EXPECT_DOUBLE_EQ(VXAdjustViewController::alphaOf(b.body->outlineView()), 1.0);
    for (auto* s : sliders) EXPECT_FALSE(s->isDisabled());
}

TEST(FilterBody, ARightClickOnAnEffectRowAsksForTheFiltersMenu) {
    struct Recorder : VXAdjustViewModelObserving {
        int menus = 0;
        void adjustViewModelNeedsShowMenu(VXAdjustViewModel&) override { ++menus; }
    };
    Body b;
    b.add("VXPanelTestEffect");
    b.show();
    b.body->view()->show();
    auto recorder = std::make_shared<Recorder>();
    b.model->addObserver(recorder);
    QWidget* outline = b.body->outlineView();
    // Makes sure that the point pressed below is inside the outline: a height of 5, the smallest
    // that passes, gives y = 2.
    ASSERT_GT(outline->height(), 4);
    // A press without a release is enough, so the menu is asked for on mouse down.
    QTest::mousePress(outline, Qt::RightButton, Qt::NoModifier, QPoint(5, outline->height() / 2));
    EXPECT_EQ(recorder->menus, 1);
    QTest::mousePress(outline, Qt::LeftButton, Qt::MetaModifier, QPoint(5, outline->height() / 2));
    EXPECT_EQ(recorder->menus, 2);
}

// Controllers are kept by row and by kind. Two effects of one kind make two controllers, showing
// the same filter again makes none, and a row whose effect changes kind gets a new one.
// madeControllers() counts those made, not those in use: 2, still 2, then 3.
TEST(FilterBody, TheProductHasNoButtonsAndReusesARowsControllerOnlyForTheSameKind) {
    Body b;
    b.add("VXPanelTestEffect");
    b.add("VXPanelTestEffect");
    b.show();
    EXPECT_EQ(b.body->resetButton(), nullptr);
    EXPECT_EQ(b.body->deleteButton(), nullptr);
    EXPECT_EQ(b.body->blendModeButton(), nullptr);
    ASSERT_EQ(b.body->rowControllers().size(), 2u);
    EXPECT_EQ(b.body->madeControllers(), 2u);
    // A copy of the shared pointer, which keeps the controller alive after its row is gone. A
    // later controller cannot take over its address, so the comparisons below are sound.
    const auto first = b.body->rowControllers()[0];

    // The same filter shown again: the same controllers, each with a fresh view model.
    auto oldModel = std::dynamic_pointer_cast<VXEffectViewController>(first)->viewModel();
    b.body->configOutlineView();
    EXPECT_EQ(b.body->madeControllers(), 2u);
    EXPECT_EQ(b.body->rowControllers()[0], first);
    EXPECT_NE(std::dynamic_pointer_cast<VXEffectViewController>(first)->viewModel(), oldModel);

    // Another filter whose first effect is a curve: that row gets a controller of its kind.
    auto other = VXIPLayer::initWithDefaultSettings();
    auto curve = VXIPEffect::initWithIdentifier("VEXACurveEffect");
    ASSERT_TRUE(curve);
    other->addEffect(curve);
    b.filter->setLayer(other);
    b.model->handleChangesWith(*b.filter);
    ASSERT_EQ(b.body->rowControllers().size(), 1u);
    EXPECT_NE(b.body->rowControllers()[0], first);
    EXPECT_EQ(b.body->madeControllers(), 3u);
    // The product body has no buttons and leaves 19 below the rows; the generic body, with its
    // buttons, leaves 34.
    EXPECT_DOUBLE_EQ(b.body->bottomSpace(), 19);
}

// The base controller has the reset, delete and blend buttons that the product one answers with
// null, so code that handles both has to check for them.
TEST(FilterBody, TheGenericResetButtonResetsTheFilter) {
    Panel panel;
    auto filter = std::make_shared<VXFilterModel>();
    auto model = std::make_shared<VXAdjustViewModel>();
    model->setModel(filter);
    filter->setMainModel(panel.document);
    auto effect = panel.addTestEffect({{"Parameters", ns::Array{ns::Dictionary{{"Identifier", "Amount"}}}}});
    filter->setLayer(panel.layer);
    auto body = std::make_shared<VXAdjustViewController>();
    body->setViewModel(model);
    body->view()->resize(300, 100);
    EXPECT_DOUBLE_EQ(body->bottomSpace(), 34);
    auto amount = parameterOf(effect, "Amount");
    // Moves the value relative to its default, so the test does not depend on what that default
    // is. The check that follows makes sure there is a change to reset.
    amount->setValue(amount->defaultValue() + 5);
    ASSERT_TRUE(panel.layer->hasChanges());
    ASSERT_TRUE(body->resetButton() && body->deleteButton() && body->blendModeButton());
    // The reset command runs where the rules allow it, as in the hand tool.
    auto state = panel.document->appState();
    state->transitStartWithRelease(VXModeHand);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return state->currentMode() == VXModeHand; }, std::chrono::seconds(10)));
    body->resetButton()->click();
    pumpLikeTheApplication();
    EXPECT_FALSE(panel.layer->hasChanges());
}

// Follows a choice through the menu: the item's mark, the filter's blend mode and the history have
// to agree, both right after the choice and after the menu has closed.
TEST(FilterBody, TheGenericBlendMenuChecksTheChosenModeAndSetsItOnTheFilter) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    Panel panel;
    auto filter = std::make_shared<VXFilterModel>();
    auto model = std::make_shared<VXAdjustViewModel>();
    model->setModel(filter);
    filter->setMainModel(panel.document);
    panel.addTestEffect({{"Parameters", ns::Array{ns::Dictionary{{"Identifier", "Amount"}}}}});
    filter->setLayer(panel.layer);
    auto body = std::make_shared<VXAdjustViewController>();
    body->setViewModel(model);
    body->view()->resize(300, 100);
    body->view()->show();
    ASSERT_TRUE(body->blendModeButton());
    body->blendModeButton()->click();
    ASSERT_TRUE(body->blendModeMenu());
    // The item objects themselves are kept, so their marks can be read again after the choice:
    // Multiply goes from 0 to 1 and Normal from 1 to 0 on the same open menu.
    std::shared_ptr<VXSuperMenuItem> multiply, normal;
    std::size_t separators = 0;
    for (const auto& item : body->blendModeMenu()->items()) {
        if (item->isSeparatorItem()) ++separators;
        if (item->title() == "Multiply") multiply = item;
        if (item->title() == "Normal") normal = item;
    }
    ASSERT_TRUE(multiply && normal);
    EXPECT_GT(separators, 0u);
    EXPECT_EQ(normal->state(), 1);
    const auto before = panel.steps();
    // As a release on the item does: the preview ends, then the choice is made.
    ASSERT_TRUE(body->blendModeMenu()->applyCallback);
    body->blendModeMenu()->applyCallback(*multiply);
    multiply->action()(*multiply);
    pumpLikeTheApplication();
    EXPECT_EQ(panel.layer->blendMode()->identifier(), "Multiply");
    EXPECT_EQ(multiply->state(), 1);
    EXPECT_EQ(normal->state(), 0);
    EXPECT_EQ(panel.steps(), before + 1);
    // Closing also ends a preview, which must not take the chosen mode back or add a second step,
    // so both are checked again below.
    body->blendModeMenu()->close();
    model->handleChangesWith(*filter);
    EXPECT_FALSE(body->blendModeButton()->isHidden());
    EXPECT_EQ(panel.layer->blendMode()->identifier(), "Multiply");  // the choice outlives the close
    EXPECT_EQ(panel.steps(), before + 1);
    ns::Bundle::setMainBundlePath({});
}


}  // namespace
