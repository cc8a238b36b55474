/*
 * Checks the mask and brush menus a document builds: which items they list, what choosing one
 * does, and how the slider rows read and write their values. A scripted validator supplies titles,
 * shortcuts and the hidden or disabled state by item number, and a recorder takes the identifiers
 * of chosen items. Tests build a menu for a layer or mode, compare its titles, then perform,
 * validate or drag items and look at the mask or at the current tool's settings.
 */
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Common/Views/VXMenuItemSlider.h"
#include "Classes/Service/Services/VXModes.h"
#include "Document/DocumentCommandFakes.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

using Titles = std::vector<std::string>;

class DocumentMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // Titles by item number. An item whose number has no title is left out of a menu.
        ScriptedMenuValidator::titles = {{165, "Show"},  {167, "Clear"}, {168, "Invert"},      {169, "Fill"},
                                         {170, "Copy"},  {171, "Paste"}, {190, "Pen Radius"}, {191, "Pen Opacity"}};
        doc->setImageProcessor(processor);
        processor->stack = {VXIPLayerFactory::layer(), VXIPLayerFactory::layer()};
        // The processor's stack gets the group but not sub, which makes sub a sub-layer and keeps
        // Show out of its popover menu.
        group->addLayer(sub);
        processor->stack.push_back(group);
        processor->active = processor->edited = processor->stack[0];
    }
    std::shared_ptr<VXAppStateService> state() { return doc->appState(); }
    void enter(VXMode mode) { state()->forceTransit(mode); }
    // Wraps the popover to reuse titles(), which gives a separator as "-".
    static Titles titlesOf(const std::shared_ptr<VXASuperMenu>& menu) {
        VXDocumentMenu m;
        m.popover = menu;
        return m.titles();
    }

    // The order of these members matters: they are built top to bottom, so the folders and the
    // bound fakes are in place before the document is made and outlast it.
    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
    BoundCommandFakes commandFakes;
    std::shared_ptr<CommandDocument> doc = std::make_shared<CommandDocument>();
    std::shared_ptr<StackProcessor> processor = std::make_shared<StackProcessor>();
    std::shared_ptr<VXIPLayer> group = VXIPLayerFactory::layer(), sub = VXIPLayerFactory::layer();
};

// The second argument selects the form: 0 a short plain menu, 1 the full popover, 2 the popover
// without Show. Another value, 3 here, gives an empty result and a message on stderr.
TEST_F(DocumentMenus, MaskMenusListTheirItemsByType) {
    const auto top = processor->stack[0];
    EXPECT_EQ(doc->editMaskMenuForLayer(top, 0).titles(), (Titles{"Fill", "Copy", "Paste"}));
    ASSERT_TRUE(doc->editMaskMenuForLayer(top, 0).plain);
    EXPECT_EQ(doc->editMaskMenuForLayer(top, 1).titles(), (Titles{"Fill", "Invert", "Clear", "-", "Copy", "Paste", "-", "Show"}));
    // A sub-layer is not one of the processor's layers: no Show.
    EXPECT_EQ(doc->editMaskMenuForLayer(sub, 1).titles(), (Titles{"Fill", "Invert", "Clear", "-", "Copy", "Paste"}));
    EXPECT_EQ(doc->editMaskMenuForLayer(top, 2).titles(), (Titles{"Fill", "Invert", "Clear", "-", "Copy", "Paste"}));
    ASSERT_TRUE(doc->editMaskMenuForLayer(top, 2).popover);
    EXPECT_EQ(doc->editMaskMenuForLayer(top, 2).popover->settings()->arrowSize, QSizeF(20, 10));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(doc->editMaskMenuForLayer(top, 3));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could you please implement other cases"), std::string::npos);

    // A hidden mark, or one the validator gives no title, makes no item.
    ScriptedMenuValidator::hidden = {170};
    // With 170 hidden and 171 untitled, Copy and Paste both go, leaving Fill out of three.
    ScriptedMenuValidator::untitled = {171};
    EXPECT_EQ(doc->editMaskMenuForLayer(top, 0).titles(), Titles{"Fill"});
}

TEST_F(DocumentMenus, MaskItemsRunTheirIdentifierOnTheirLayerAndAreValidatedByTheRules) {
    ScriptedMenuValidator::keys = {{169, "f"}};
    const auto plain = doc->editMaskMenuForLayer(sub, 0).plain;
    ASSERT_EQ(plain->items().size(), 3u);
    auto& fill = *plain->items()[0];
    EXPECT_EQ(fill.identifier(), "VXUIIdMaskFill");
    EXPECT_EQ(fill.keyEquivalent(), "f");
    EXPECT_EQ(fill.target(), "document");
    EXPECT_TRUE(doc->performMenuAction(fill));
    ScriptedMenuValidator::disabled = {170};
    EXPECT_TRUE(doc->validateMenuItem(fill));
    // The second plain item is Copy, number 170, which was just disabled.
    EXPECT_FALSE(doc->validateMenuItem(*plain->items()[1]));

    const auto popover = doc->editMaskMenuForLayer(sub, 1).popover;
    popover->validateItems();
    // Separators count in the index: Fill 0, Invert 1, Clear 2, the separator 3, Copy 4.
    EXPECT_FALSE(popover->items()[4]->isEnabled());  // Copy
    popover->items()[1]->perform();                    // Invert
    // One entry comes from the plain menu and one from the popover. Both carry sub, the layer the
    // menu was made for, although the processor's active layer is another one.
    ASSERT_EQ(RecordingReaction::identifiers.size(), 2u);
    EXPECT_EQ(RecordingReaction::identifiers[0], std::make_pair(std::string("VXUIIdMaskFill"), sub));
    EXPECT_EQ(RecordingReaction::identifiers[1], std::make_pair(std::string("VXUIIdMaskInvert"), sub));
}

TEST_F(DocumentMenus, TheSubbarMaskMenuAlwaysShowsShowAndHasSlidersOnlyInTheBrushMode) {
    // A sub-layer gets no Show in its own popover, so its presence below is due to the subbar
    // menu.
    processor->edited = sub;
    enter(VXModeClone);
    auto menu = doc->maskMenuForSubbar();
    EXPECT_EQ(titlesOf(menu),
              (Titles{"Fill", "Invert", "Clear", "-", "Copy", "Paste", "-", "Show", "-"}));
    EXPECT_EQ(menu->settings()->senderPosition, 2);
    enter(VXModeBrush);
    menu = doc->maskMenuForSubbar();
    EXPECT_EQ(titlesOf(menu),
              (Titles{"Fill", "Invert", "Clear", "-", "Copy", "Paste", "-", "Show", "-", "Density", "Feather"}));
}

TEST_F(DocumentMenus, FeatherShowsATenthOfTheMaskAndDensityTheMaskItself) {
    auto mask = doc->mask(sub);
    mask->feather_ = 250;
    mask->density_ = 40;
    auto feather = doc->featherSliderForLayer(sub);
    // The mask's range is ten times the slider's: 250 shows as 25, and setting 30 writes 300. The
    // displayed text uses 9.99 per step, so 25 gives 249.75.
    EXPECT_EQ(feather->sliderValue(), 25);
    EXPECT_EQ(feather->displayedValue(), "249.75");
    EXPECT_EQ(feather->sliderType(), 1);
    EXPECT_EQ(feather->sliderParam(), (VXSliderValues{0, 100, 0}));
    EXPECT_EQ(feather->vxIdentifier(), "VXUIIdMaskFeather");
    EXPECT_FALSE(feather->sliderDidChange(30));
    EXPECT_EQ(mask->feather_, 300);
    auto density = doc->densitySliderForLayer(sub);
    EXPECT_EQ(density->sliderValue(), 40);
    density->sliderDidChange(70);
    EXPECT_EQ(mask->density_, 70);
    // Each validation reads the mask again.
    mask->feather_ = 120;
    feather->validate();
    EXPECT_EQ(feather->sliderValue(), 12);
}

TEST_F(DocumentMenus, DraggingASliderRowSetsTheValueAndTheCursor) {
    auto mask = doc->mask(sub);
    auto feather = doc->featherSliderForLayer(sub);
    const QRectF row(0, 0, 240, 44);
    const double left = feather->settings()->leftMargin, right = 240 - feather->settings()->rightMargin;
    QWidget view;
    // A point 30% of the way between the margins gives 30 on the 0 to 100 scale, hence a feather
    // of 300.
    feather->trackControlRow(&view, QPointF(left + 0.3 * (right - left), 20), row);
    EXPECT_EQ(feather->sliderValue(), 30);
    EXPECT_EQ(mask->feather_, 300);
    // Past the right end the value stays at 100, so the feather is 1000.
    feather->trackControlRow(&view, QPointF(right + 50, 20), row);
    EXPECT_EQ(mask->feather_, 1000);
    EXPECT_FALSE(view.testAttribute(Qt::WA_SetCursor));  // the mask sliders show no cursor
    enter(VXModeBrush);
    auto size = doc->sizeSlider();
    size->trackControlRow(&view, QPointF(left, 20), row);
    // The slider holds the diameter, so its minimum of 10 gives a radius of 5.
    EXPECT_EQ(state()->brushSettings().brushRadius(), 5);  // the smallest brush
    EXPECT_TRUE(view.testAttribute(Qt::WA_SetCursor));
}

TEST_F(DocumentMenus, ASliderRowFollowsThePointerAndKeepsTheMenuOpen) {
    QWidget window;
    window.resize(300, 100);
    window.show();
    auto menu = std::make_shared<VXASuperMenu>();
    auto s = std::make_shared<VXMenuItemSlider>("Amount");
    double changed = -1;
    s->setChangeCallback([&](double v) -> std::optional<QCursor> {
        changed = v;
        return std::nullopt;
    });
    int chosen = 0;
    menu->addItem(s);
    menu->addItem(std::make_shared<VXSuperMenuItem>("Other", [&](VXSuperMenuItem&) { ++chosen; }));
    menu->popUpFromView(&window);
    QWidget* view = menu->contentController()->view();
    ASSERT_TRUE(view);
    const double top = menu->settings()->topMargin;
    const double left = s->settings()->leftMargin, right = view->width() - s->settings()->rightMargin;
    // The slider is the first row, so 30 below the top margin is inside it. Half-way along the
    // track gives 50, with a tolerance of 1 for the coordinates cut to whole pixels.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(int(left + (right - left) / 2), int(top + 30)));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(int(left + (right - left) / 2), int(top + 30)));
    EXPECT_NEAR(changed, 50, 1);
    // Releasing the button on a slider neither closes the menu nor chooses an item.
    EXPECT_TRUE(menu->shownPopoverController());
    EXPECT_EQ(chosen, 0);
    // 44 is the height of the slider row, so this point lies 8 into the next item; choosing that
    // one does close the menu.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(int(left), int(top + 44 + 8)));
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(menu->shownPopoverController());
}

TEST_F(DocumentMenus, BrushSlidersFollowTheToolOfTheMode) {
    enter(VXModeHand);
    // The hand mode has no brush, so there is no size slider and the menu goes straight to the pen
    // items.
    EXPECT_FALSE(doc->sizeSlider());
    EXPECT_EQ(titlesOf(doc->brushMenuForSubbar()),
              (Titles{"BRUSH SETTINGS", "-", "PEN PRESSURE", "Pen Radius", "Pen Opacity"}));

    enter(VXModeClone);
    auto& clone = state()->cloneAndStampSettings();
    clone.setBrushRadius(33);
    auto size = doc->sizeSlider();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->sliderParam(), (VXSliderValues{10, 400, 100}));
    // Twice the radius of 33; the other way, 100 on the slider sets a radius of 50.
    EXPECT_EQ(size->sliderValue(), 66);
    EXPECT_TRUE(size->sliderDidChange(100));
    EXPECT_EQ(clone.brushRadius(), 50);
    auto softness = doc->softnessSlider();
    softness->sliderDidChange(20);
    EXPECT_EQ(clone.softness(), 20);
    auto opacity = doc->opacitySlider();
    EXPECT_EQ(opacity->sliderDidChange(40)->shape(), Qt::ArrowCursor);
    EXPECT_EQ(clone.opacity(), 40);
    EXPECT_EQ(titlesOf(doc->brushMenuForSubbar()),
              (Titles{"BRUSH SETTINGS", "Size", "Softness", "Opacity", "-", "PEN PRESSURE", "Pen Radius", "Pen Opacity"}));
}

TEST_F(DocumentMenus, PenPressureItemsLiveUntilTheBrushMenuClosesAndThenShowTheNewState) {
    enter(VXModeBrush);
    int closed = 0;
    auto menu = doc->brushMenuForSubbarWithCloseCallback([&] { ++closed; });
    auto radius = doc->penAdjustRadiusItem();
    // Repeated calls return the same item while the menu is open, so a state change reaches the
    // item on show.
    EXPECT_EQ(radius, doc->penAdjustRadiusItem());
    EXPECT_TRUE(radius->isMultiClickable());
    EXPECT_EQ(radius->settings()->onStateImageName, "on_state_pictogram");
    EXPECT_EQ(radius->state(), 0);
    // Choosing it toggles the brush's flag and the item follows at once.
    radius->perform();
    ASSERT_EQ(RecordingReaction::identifiers.size(), 1u);
    EXPECT_EQ(RecordingReaction::identifiers[0].first, "VXUIIdPenAdjustRadius");
    // The recorder only notes the identifier, so the reaction is called by hand; it sets the flag
    // and updates the item.
    doc->reactionVXUIIdPenAdjustRadius(ns::Value());
    EXPECT_EQ(radius->state(), 1);

    menu->closeCallback();
    EXPECT_EQ(closed, 1);
    // Closing clears the callback, so it cannot run a second time.
    EXPECT_FALSE(menu->closeCallback);
    // Changed in between: the next menu's items show it.
    state()->brushSettings().setPenAdjustOpacity(true);
    doc->brushMenuForSubbar();
    // The old item is still held by radius, so a different pointer proves that a new one was made.
    EXPECT_NE(doc->penAdjustRadiusItem(), radius);
    EXPECT_EQ(doc->penAdjustRadiusItem()->state(), 1);
    EXPECT_EQ(doc->penAdjustOpacityItem()->state(), 1);
    enter(VXModeHand);
    // The brush's flag is still on, but without a brush in this mode the state reads as 0.
    EXPECT_EQ(doc->penAdjustOpacityItemState(), 0);
}

}  // namespace
