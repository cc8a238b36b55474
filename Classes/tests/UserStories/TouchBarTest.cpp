/*
 * Drives VXTouchBarController against a fake document, in both directions. A test forces a mode,
 * has the bar rebuilt and fetches items by identifier; then it either works a control and looks at
 * the document, or changes the document and looks at the control. The effect of a press appears as
 * a changed setting, a notification sent for the document's state, or an entry in the fake
 * reaction's log. Items belong to the current bar, so they have to be fetched again after barFor()
 * or invalidateTouchBar().
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushTouchBarController.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXRadialTouchBarController.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "Topbar/TopbarFakes.h"

using namespace topbartest;

namespace {

std::string id(const std::string& name) { return VXTouchBarController::identifier(name); }

class TouchBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three denoise presets in the bundle.
        ns::Array presets;
        for (const char* name : {"Low", "Medium", "High"}) presets.push_back(ns::Value(ns::Dictionary{{"name", name}}));
        // Written before the controller is created, so the presets are in place whenever it reads
        // them.
        ns::PropertyListSerialization::writePropertyList(
            ns::Value(presets), (folders.root() / "bundle/Resources/BundleDenoisePresetInfo.plist").string(), true);
        controller = VXTouchBarController::initWithMainModel(doc);
    }
    // The manager is shared by the whole process, so plug-in arguments read in one test would
    // otherwise still hold in the next.
    void TearDown() override { VXSPluginModeManager::sharedManager().readArguments({}); }
    // Returns the item identifiers in bar order. The bar is invalidated by hand, so the result
    // does not depend on whether a forced transit causes a rebuild.
    std::vector<std::string> barFor(uint64_t mode) {
        doc->state->forceTransit(mode);
        controller->invalidateTouchBar();
        return controller->touchBar()->defaultItemIdentifiers;
    }
    // Gives null when the identifier is unknown or the item is not a custom item, because the cast
    // passes a null pointer through.
    std::shared_ptr<ns::CustomTouchBarItem> custom(const std::string& name) {
        return std::dynamic_pointer_cast<ns::CustomTouchBarItem>(controller->touchBar()->itemForIdentifier(id(name)));
    }
    // Collects the notifications of one name that carry the document's state as sender. The list
    // is returned as soon as the action ends, so the code under test has to post during the
    // action; anything queued for later is not counted.
    std::vector<ns::Notification> heard(const char* name, const std::function<void()>& action) {
        std::vector<ns::Notification> got;
        auto o = ns::NotificationCenter::defaultCenter().addObserver(name, vxIdentity(doc->state.get()),
                                                                     [&](const ns::Notification& n) { got.push_back(n); });
        action();
        return got;
    }

    // Declared first because members are destroyed in reverse order: the folders are ready before
    // the document is made and outlive both it and the controller.
    vxtest::ScopedUserFolders folders;
    std::shared_ptr<Document> doc = std::make_shared<Document>();
    std::shared_ptr<VXTouchBarController> controller;
};

TEST_F(TouchBarTest, EachModeGetsItsItemsAndTheProxyLast) {
    const std::string space = ns::TouchBarItemIdentifierFixedSpaceSmall, proxy = ns::TouchBarItemIdentifierOtherItemsProxy;
    EXPECT_EQ(barFor(2), (std::vector<std::string>{id("HandGroup"), proxy}));
    EXPECT_EQ(barFor(3), (std::vector<std::string>{id("SliderLabel"), id("CloneSlider"), space, id("CloneGroup"), proxy}));
    EXPECT_EQ(barFor(6), (std::vector<std::string>{id("DenoiseScrubber"), space, id("DenoiseApply"), proxy}));
    EXPECT_EQ(barFor(1008), (std::vector<std::string>{id("FilterTransform"), proxy}));
    // Modes without items of their own still get a bar, holding just the proxy.
    EXPECT_EQ(barFor(1001), std::vector<std::string>{proxy});
    EXPECT_EQ(barFor(100), std::vector<std::string>{proxy});
    EXPECT_EQ(controller->touchBar()->itemForIdentifier(id("NoSuchItem")), nullptr);
    // Items can be made by identifier even when the mode does not list them: the bar for mode 100
    // names only the proxy, yet the segmented control is returned.
    EXPECT_EQ(controller->touchBar()->itemForIdentifier(id("ModesSegmentedControl"))->identifier(), id("ModesSegmentedControl"));

    // The bar is built again for the mode a transition ends in.
    barFor(2);
    auto before = controller->touchBar();
    doc->state->forceTransit(VXModeLoad);
    // Nothing calls invalidateTouchBar() here, so the transition itself has to bring the new bar.
    // Starting from VXModeLoad means clone is not already the current mode.
    doc->state->transitStartWithRelease(VXModeClone);
    EXPECT_NE(controller->touchBar(), before);
    EXPECT_EQ(controller->touchBar()->defaultItemIdentifiers.back(), proxy);
    EXPECT_EQ(controller->touchBar()->defaultItemIdentifiers[1], id("CloneSlider"));
}

TEST_F(TouchBarTest, DenoiseShowsThePresetsAndTellsTheOptionBar) {
    barFor(6);
    const auto shown = controller->touchBar()->shownItems();
    // Mode 6 lists four identifiers, but the small space and the proxy do not count as shown
    // items, which leaves the scrubber and the apply button.
    ASSERT_EQ(shown.size(), 2u);
    auto scrubber = custom("DenoiseScrubber")->view->scrubber;
    ASSERT_TRUE(scrubber);
    EXPECT_EQ(scrubber->numberOfItems(), 3);
    EXPECT_EQ(scrubber->textForItemAtIndex(1), "Medium");
    EXPECT_EQ(scrubber->selectedIndex(), 0);
    // The width limit grows with the number of presets: 3 at 86 each give 258.
    EXPECT_EQ(scrubber->maxWidth, 3 * 86.0);
    // The index sent is zero-based, so 2 stands for "High", the third preset.
    auto chosen = heard(kVXTouchBarDenoisePresetSelectedNotification, [&] { scrubber->selectItemAtIndex(2); });
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(*chosen[0].userInfo.at("index").asInteger(), 2);
    // A choice in the option bar moves the selection.
    ns::NotificationCenter::defaultCenter().post(kVXDenoisePresetChangedNotification, vxIdentity(doc->state.get()),
                                                 {{"index", ns::Value(1)}});
    EXPECT_EQ(scrubber->selectedIndex(), 1);
    auto apply = custom("DenoiseApply")->view->buttons.at(0);
    EXPECT_EQ(apply->title(), "Apply");
    EXPECT_EQ(apply->bezelColor(), VXTouchBarController::doneBezelColor());
    EXPECT_EQ(heard(kVXTouchBarDenoiseApplyNotification, [&] { apply->press(); }).size(), 1u);
}

TEST_F(TouchBarTest, SlidersShowTheDiameter) {
    barFor(3);
    auto clone = std::dynamic_pointer_cast<ns::SliderTouchBarItem>(controller->touchBar()->itemForIdentifier(id("CloneSlider")));
    ASSERT_TRUE(clone);
    // The accessor and the bar have to give the same item, or later radius changes would move a
    // slider that is not on show.
    EXPECT_EQ(clone, controller->cloneSlider());
    EXPECT_EQ(clone->slider->value, 100);  // radius 50
    clone->slider->slideTo(57);
    EXPECT_EQ(doc->state->cloneAndStampSettings().brushRadius(), 29);  // 28.5 away from zero
    EXPECT_EQ(clone->slider->value, 58);                              // the radius change moves it back
    // The other direction: a radius set on the settings moves the slider to its double, 10 to 20.
    doc->state->cloneAndStampSettings().setBrushRadius(10);
    EXPECT_EQ(clone->slider->value, 20);

    barFor(5);
    auto erase = std::dynamic_pointer_cast<ns::SliderTouchBarItem>(controller->touchBar()->itemForIdentifier(id("EraseSlider")));
    ASSERT_TRUE(erase);
    // The limits are diameters like the value, so they allow radii from 10 to 100.
    EXPECT_EQ(erase->slider->minValue, 20);
    EXPECT_EQ(erase->slider->maxValue, 200);
    // An odd diameter rounds up on the way through the radius: 31 halves to 15.5, is kept as 16
    // and comes back as 32.
    erase->slider->slideTo(31);
    EXPECT_EQ(doc->state->eraseSettings().brushRadius(), 16);
    EXPECT_EQ(erase->slider->value, 32);
    EXPECT_EQ(custom("SliderLabel")->view->label->text, "Size:");
}

TEST_F(TouchBarTest, ModeButtonsOfCloneAndErase) {
    barFor(3);
    // Called for its effect: the group has to exist before its buttons are read from the
    // controller.
    custom("CloneGroup");
    auto draw = controller->cloneDrawButton(), hand = controller->cloneHandButton();
    EXPECT_TRUE(draw->state());
    hand->press();
    // The clone settings have no separate hand mode; the hand button stands for isEraseMode().
    EXPECT_TRUE(doc->state->cloneAndStampSettings().isEraseMode());
    EXPECT_TRUE(hand->state());
    EXPECT_EQ(hand->bezelColor(), VXTouchBarController::highlightColor());
    EXPECT_FALSE(draw->bezelColor());

    barFor(5);
    auto group = custom("EraseGroup");
    EXPECT_EQ(group->view->layoutFormats.at(0), "H:|[segmentView]-16-[eraseButton]-8-[doneButton]-0-|");
    controller->eraseModeEraseButton()->press();
    EXPECT_EQ(doc->state->eraseSettings().drawMode(), 2);
    EXPECT_TRUE(controller->eraseModeEraseButton()->state());
    EXPECT_FALSE(controller->eraseModeDrawButton()->state());
    doc->state->eraseSettings().setDrawMode(4);  // the hand: neither
    EXPECT_FALSE(controller->eraseModeEraseButton()->state());
    // Two buttons deal with erasing. eraseModeEraseButton() chooses the draw mode, while the one
    // titled "Erase" posts a notification; "Done" goes through the reaction instead.
    EXPECT_EQ(heard(kVXTouchBarEraseEraseNotification, [&] { group->view->buttonWithTitle("Erase")->press(); }).size(), 1u);
    group->view->buttonWithTitle("Done")->press();
    EXPECT_EQ(doc->react->log.back(), "id VXUIIdEraseApply");
}

TEST_F(TouchBarTest, TheHandGroupFollowsPanelsCompareAndUndo) {
    // Both panels start hidden, so the buttons begin unlit and a press on presets asks for them to
    // be shown, which is flag 1.
    doc->state->setPresetsVisible(false);
    doc->state->setAdjustersVisible(false);
    barFor(2);
    auto view = custom("HandGroup")->view;
    EXPECT_EQ(view->layoutFormats.at(0),
              "|[quickPreviewButton]-2-[compareButton]-56-[presetsButton]-2-[adjustersButton]-56-[undoButton]-56-[cropButton]-120-|");
    auto presets = controller->presetsButton();
    EXPECT_FALSE(presets->state());
    EXPECT_FALSE(presets->bezelColor());
    EXPECT_FALSE(controller->undoButton()->isEnabled());
    auto flags = heard(kVXTouchBarShowPresetsNotification, [&] { presets->press(); });
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(*flags[0].userInfo.at("flag").asInteger(), 1);
    // The bar is not rebuilt here, so the existing button has to follow the state.
    doc->state->setAdjustersVisible(true);
    EXPECT_EQ(controller->adjustersButton()->bezelColor(), VXTouchBarController::highlightColor());
    doc->state->setQuickCompareEnabled(true);
    EXPECT_TRUE(controller->quickPreviewButton()->state());
    // Setting the fake's field tells nobody, so the history notification is posted by hand.
    doc->history->undoable = true;
    // The sender is taken from the protocol base: with several bases its address can differ from
    // that of the whole object, and an identity that does not match the observed one would not be
    // delivered.
    ns::NotificationCenter::defaultCenter().post(VXHistoryCurrentLevelDidChangeNotification,
                                                 vxIdentity(static_cast<VXHistoryManagerProtocol*>(doc->history.get())));
    EXPECT_TRUE(controller->undoButton()->isEnabled());
    controller->compareButton()->press();
    EXPECT_EQ(doc->react->log.back(), "id VXUIIdToggleCompare");

    // For a host the crop button is not there and the undo button ends the row.
    VXSPluginModeManager::sharedManager().readArguments({"-VXPluginMode"});
    // The bar already built keeps its crop button, so it is dropped after the arguments change and
    // the group is fetched anew.
    controller->invalidateTouchBar();
    auto hostView = custom("HandGroup")->view;
    EXPECT_EQ(hostView->buttons.size(), 5u);
    EXPECT_EQ(hostView->layoutFormats.at(0),
              "|[quickPreviewButton]-2-[compareButton]-56-[presetsButton]-2-[adjustersButton]-56-[undoButton]-56-|");
}

TEST_F(TouchBarTest, ToolSegmentsDependOnTheHost) {
    barFor(2);
    auto control = custom("ModesSegmentedControl")->view->segmentedControl;
    ASSERT_EQ(control->segments.size(), 5u);
    EXPECT_EQ(control->segments[4].tag, 7);
    // select() takes an index, not a mode: index 1 leads to mode 3, and index 4 carries tag 7.
    control->select(1);
    EXPECT_EQ(doc->state->currentMode(), 3u);
    VXSPluginModeManager::sharedManager().readArguments({"-VXPluginMode", "-VXPhotoshopPluginOwner"});
    controller->invalidateTouchBar();
    auto four = custom("ModesSegmentedControl")->view->segmentedControl;
    ASSERT_EQ(four->segments.size(), 4u);
    EXPECT_EQ(four->segments[3].width, 60);
    EXPECT_EQ(four->segments[3].imageInset, 3);
}

TEST_F(TouchBarTest, GroupsOfThePaintingToolsFollowTheBrushSettings) {
    barFor(10);
    // The view controller is held in a std::any, which gives it back only as the exact type
    // stored; asking for a base class pointer would throw.
    auto radial = std::any_cast<std::shared_ptr<VXRadialTouchBarController>>(custom("RadialGroup")->viewController);
    ASSERT_TRUE(radial);
    doc->state->brushSettings().setShowMask(true);
    EXPECT_EQ(radial->maskButton()->bezelColor(), ns::RGBAColor::fromRGB255(242, 162, 23));
    doc->state->brushSettings().setShowMask(false);
    EXPECT_FALSE(radial->maskButton()->bezelColor());

    barFor(1);
    auto brush = std::any_cast<std::shared_ptr<VXBrushTouchBarController>>(custom("BrushGroup")->viewController);
    EXPECT_EQ(brush->brushStateDrawButton()->bezelColor(), VXBrushTouchBarController::highlightColor());
    // State 1 moves the highlight from the draw button to the erase button, and state 2 takes it
    // off the erase button again.
    doc->state->brushSettings().setDrawState(1);
    EXPECT_EQ(brush->brushStateEraseButton()->bezelColor(), VXBrushTouchBarController::highlightColor());
    EXPECT_FALSE(brush->brushStateDrawButton()->bezelColor());
    doc->state->brushSettings().setDrawState(2);
    EXPECT_FALSE(brush->brushStateEraseButton()->bezelColor());
    // This slider carries the radius itself, so 80 stays 80, unlike the clone and erase sliders,
    // which carry the diameter.
    brush->brushRadiusSlider()->slideTo(80);
    EXPECT_EQ(doc->state->brushSettings().brushRadius(), 80);
    brush->brushStateDrawButton()->press();
    EXPECT_EQ(doc->react->log.back(), "mark 180");

    // Crop: Reset resets through the reaction, Done applies.
    barFor(7);
    auto crop = custom("CropGroup")->view;
    crop->buttonWithTitle("Reset")->press();
    EXPECT_EQ(doc->react->log.back(), "mark 197");
    crop->buttonWithTitle("Done")->press();
    EXPECT_EQ(doc->react->log.back(), "id VXUIIdCropApply");
    barFor(4);
    // The transform group's Reset posts a notification, whereas the crop group's goes to the
    // reaction as a mark.
    EXPECT_EQ(heard(kVXTouchBarTransformResetNotification,
                    [&] { custom("TransformGroup")->view->buttonWithTitle("Reset")->press(); }).size(), 1u);
}

}  // namespace
