// The layer menus over a document of the engine's own processor: which items each layer gets
// enabled, the blend preview on mouse-over and its history, merging, and the clean-up that keeps
// no layer alive from a menu.
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Layers/VXLayerListProtocol.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/tests/support/EngineDocument.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"

namespace {

// Stands in for the layers panel when the menus ask which layers are selected. It returns whatever
// the test last put into selected, and starts out empty.
struct Selection : VXLayerListProtocol {
    std::vector<std::size_t> selected;
    std::vector<std::size_t> selectedLayerIdxs() const override { return selected; }
};

class LayerMenus : public apptest::EngineDocument {
protected:
    void SetUp() override {
        EngineDocument::SetUp();
        // A skip or a fatal failure inside the base SetUp returns only from that function, so it
        // has to be looked for here. Without this line document_ would be used after a set-up that
        // never finished.
        if (IsSkipped() || HasFatalFailure()) return;
        document_->appState()->forceTransit(VXModeHand);
        menus_ = document_->layerMenus();
        ASSERT_TRUE(menus_);
        ASSERT_EQ(document_->layerMenuController(), menus_);
    }
    std::shared_ptr<VXIPLayer> addLayer() {
        menus_->addAdjustmentLayerActionShowEffectListController(false);
        // Work queued by the add is run before the layer is handed back, so a test that reads
        // steps() afterwards starts from a settled history.
        ns::RunLoop::main().runUntilIdle();
        return processor_->activeLayer();
    }
    // The enabled state of the plain item titled so, after the menu's own validation.
    static std::optional<bool> enabled(const std::shared_ptr<ns::Menu>& menu, const std::string& title) {
        // The menu has to be a VXMenu, as validateItem is called through this pointer. Separators
        // are passed over.
        auto* own = dynamic_cast<VXMenu*>(menu.get());
        for (const auto& item : menu->items())
            if (!item->isSeparatorItem()) own->validateItem(*item);
        // Titles are compared only after every item has been validated, because validation may
        // retitle an item: "Hide Layer" is found by its new title.
        for (const auto& item : menu->items())
            if (item->title() == title) return item->isEnabled();
        // A missing item gives nullopt, which equals neither true nor false, so EXPECT_EQ fails on
        // it either way. A bare EXPECT_TRUE on the result asks only whether the item exists, not
        // whether it is enabled.
        return std::nullopt;
    }
    static std::shared_ptr<VXSuperMenuItem> popoverItem(const std::shared_ptr<VXSuperMenu>& menu, const QString& title) {
        for (const auto& item : menu->items())
            if (item->title() == title) return item;
        return nullptr;
    }

    std::shared_ptr<VXLayerMenuController> menus_;
};

TEST_F(LayerMenus, TheBottomLayerAndASingleLayerLeaveTheirCommandsOff) {
    const auto bottom = processor_->layers().front();
    auto menu = menus_->menuForLayer(bottom);
    ASSERT_TRUE(menu);
    EXPECT_EQ(enabled(menu, "Delete Layer"), false);
    EXPECT_EQ(enabled(menu, "Rename Layer\u2026"), false);
    for (const auto& item : menu->items()) {
        if (item->action() == "showHideLayer:" || item->tag() == VXUIIdBlendSubMenu) {
            EXPECT_FALSE(menus_->validateMenuItem(*item)) << item->title();
        }
    }
    // Here a missing item passes as well as a disabled one, since value_or turns nullopt into
    // false.
    EXPECT_FALSE(enabled(menu, "Rasterize Layer").value_or(false));
    // Built by hand and kept, so the same item can be asked twice: refused while there is one
    // layer, allowed below once there are two.
    ns::MenuItem mergeAll("Merge All Layers", "menuItemMergeAllLayersPressed:", "");
    EXPECT_FALSE(menus_->validateMenuItem(mergeAll));
    // A type-0 menu carries the filter commands; the panels' popover menu does not.
    EXPECT_TRUE(enabled(menu, "Save Filters Preset..."));
    const auto popover = menus_->contextMenuForLayer(bottom);
    EXPECT_FALSE(popoverItem(popover, "Save Filters Preset..."));

    const auto top = addLayer();
    ASSERT_EQ(processor_->layers().size(), 2u);
    EXPECT_TRUE(top->isAdjustmentLayer());
    menu = menus_->menuForLayer(top);
    EXPECT_EQ(enabled(menu, "Delete Layer"), true);
    EXPECT_EQ(enabled(menu, "Hide Layer"), true);  // retitled by its validation
    EXPECT_TRUE(menus_->validateMenuItem(mergeAll));
    // The crop mode turns the layer commands off, not "Blend".
    document_->appState()->forceTransit(VXModeCrop);
    // The menu built before the mode change can be used again, because enabled() validates its
    // items on every call.
    EXPECT_EQ(enabled(menu, "Delete Layer"), false);
    EXPECT_TRUE(menus_->validateMenuItem(*menu->itemWithTag(VXUIIdBlendSubMenu)));
}

TEST_F(LayerMenus, HoveringBlendModesPreviewsThemAndOnlyAChoiceStays) {
    const auto top = addLayer();
    // A layer without a blend mode blends normally.
    const auto blendOf = [&] { return top->blendMode() ? top->blendMode()->identifier() : std::string("Normal"); };
    const std::string before = blendOf();
    // Read after the layer was added, so that the step of the adding itself is not counted.
    const auto stepsBefore = steps();
    auto blend = menus_->contextMenuForLayer(top)->itemWithTag(VXUIIdBlendSubMenu)->submenu();
    ASSERT_TRUE(blend && blend->settings()->applyOnMouseOver);
    const auto multiply = popoverItem(blend, "Multiply"), screen = popoverItem(blend, "Screen");
    ASSERT_TRUE(multiply && screen);

    // The callbacks are called in the order a shown popover would need: show, highlights, then
    // close. No window is opened in this test.
    blend->showCallback();
    multiply->highlight();
    EXPECT_EQ(top->blendMode()->identifier(), "Multiply");
    screen->highlight();
    EXPECT_EQ(top->blendMode()->identifier(), "Screen");
    // Closed without applyCallback, so both previews have to be taken back: the layer returns to
    // its first mode and the history gains nothing.
    blend->closeCallback();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(blendOf(), before);
    EXPECT_EQ(steps(), stepsBefore);

    blend->showCallback();
    multiply->highlight();
    screen->highlight();
    // The choice is announced before the item performs and before the menu closes, so the close
    // keeps Screen instead of restoring the old mode. Two previews and one choice come to a single
    // step.
    blend->applyCallback(*screen);
    screen->perform();
    blend->closeCallback();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(top->blendMode()->identifier(), "Screen");
    EXPECT_EQ(steps(), stepsBefore + 1);
}

TEST_F(LayerMenus, ThePointerOverTheShownMenuPreviewsAndAReleaseChooses) {
    const auto top = addLayer();
    const auto blendOf = [&] { return top->blendMode() ? top->blendMode()->identifier() : std::string("Normal"); };
    const std::string before = blendOf();
    ns::RunLoop::main().runUntilIdle();
    const auto stepsBefore = steps();
    QWidget sender;
    sender.resize(80, 20);
    sender.show();
    // Moves the pointer down the shown list until the layer takes the mode; the place it stopped.
    const auto hoverUntil = [&](const std::shared_ptr<VXSuperMenu>& menu, const std::string& mode) -> std::optional<QPoint> {
        QWidget* list = menu->contentController()->view();
        for (int y = 0; y < list->height(); ++y) {
            const QPointF at(20, y);
            QMouseEvent move(QEvent::MouseMove, at, list->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            // sendEvent delivers the move before it returns, so the layer's mode can be read on
            // the next line. No button is held, which makes this a hover and not a drag.
            QApplication::sendEvent(list, &move);
            if (blendOf() == mode) return at.toPoint();
        }
        return std::nullopt;
    };

    auto menu = menus_->blendModeMenuForLayer(top, history_, true);
    menu->popUpFromView(&sender);
    ASSERT_TRUE(hoverUntil(menu, "Multiply"));
    // Closed with no release over an item, so the previewed Multiply must not stay.
    menu->close();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(blendOf(), before);
    EXPECT_EQ(steps(), stepsBefore);

    menu = menus_->blendModeMenuForLayer(top, history_, true);
    menu->popUpFromView(&sender);
    ASSERT_TRUE(hoverUntil(menu, "Multiply"));
    // The second sweep starts again from y = 0 and stops at the first height where the layer turns
    // to Screen. That point is kept, so the release lands on the same item.
    const auto screen = hoverUntil(menu, "Screen");
    ASSERT_TRUE(screen);
    QWidget* list = menu->contentController()->view();
    // Left is the button that changed, and the set of buttons still held is empty, as it is once a
    // click ends.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(*screen), list->mapToGlobal(QPointF(*screen)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list, &release);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(menu->shownPopoverController());
    EXPECT_EQ(blendOf(), "Screen");
    EXPECT_EQ(steps(), stepsBefore + 1);
}

TEST_F(LayerMenus, EveryMergeIsOneStampedStepAndHistoryComesBack) {
    addLayer();
    addLayer();
    ASSERT_EQ(processor_->layers().size(), 3u);
    auto selection = std::make_shared<Selection>();
    menus_->setLayerListInstance(selection);
    for (uint64_t kind : {2u, 1u, 0u}) {
        const auto before = steps();
        const auto count = processor_->layers().size();
        // Indexes count from the bottom layer, so this picks the two lowest. Only kind 1 is given
        // a selection; the list is emptied again at the end of each round.
        if (kind == 1) selection->selected = {0, 1};
        menus_->mergeLayersWithLeaveState(kind);
        // The merge finishes later, so the loop runs until the number of layers differs from
        // count, up or down, for at most 60 seconds.
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return processor_->layers().size() != count; },
                                                 std::chrono::seconds(60)))
            << kind;
        ns::RunLoop::main().runUntilIdle();
        EXPECT_EQ(steps(), before + 1) << kind;
        EXPECT_EQ(lastAction(), "New Stamped Layer") << kind;
        // Registration has to be on again after each merge, or later edits would leave no step.
        EXPECT_FALSE(history_->disableHistoryRegistration()) << kind;
        selection->selected.clear();
    }
}

TEST_F(LayerMenus, CleaningTheMenusLeavesNoLayerInThem) {
    const auto top = addLayer();
    auto root = std::make_shared<VXMenu>("Main");
    auto holder = std::make_shared<VXAbstractMenuItem>("Layer", "", "");
    holder->setSubmenu(menus_->menuForLayer(top));
    root->addItem(holder);
    // Counted once the menu hangs in the tree, so it includes the references the items hold. Other
    // owners remain after the clean-up, which is why the count must only drop and not reach a
    // fixed number.
    const long held = top.use_count();
    VXLayerMenuController::removeRepresentedObjectsFromMenu(*root);
    // A std::function rather than auto, because the lambda calls itself for submenus. The layer's
    // items all sit one level down, under holder, and a flat loop would miss them.
    std::function<void(const ns::Menu&)> check = [&](const ns::Menu& menu) {
        for (const auto& item : menu.items()) {
            EXPECT_FALSE(item->representedObject());
            // The item is asked twice, through its base type and as a VXAbstractMenuItem, so
            // neither way still leads to a layer.
            if (auto* plain = dynamic_cast<VXAbstractMenuItem*>(item.get())) {
                EXPECT_FALSE(plain->representedObject().has_value()) << item->title();
            }
            if (item->submenu()) check(*item->submenu());
        }
    };
    check(*root);
    EXPECT_LT(top.use_count(), held);
}

TEST_F(LayerMenus, AddingImageLayersRunsThroughTheChooser) {
    // Nothing chosen: nothing added, no sheet.
    KLCommon::setOpenPanelRunner([](const std::string&, const std::vector<std::string>&) { return std::optional<std::string>(); });
    const auto count = processor_->layers().size();
    menus_->addCustomTextureAction();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor_->layers().size(), count);
    // The runner is not tied to this fixture and would stay in force for later tests, so it is
    // emptied again.
    KLCommon::setOpenPanelRunner({});
}

}  // namespace
