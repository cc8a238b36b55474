/*
 * Checks what the document does for keys, sub-bar buttons, mask commands and brush steps, with
 * fakes in place of the processor, the history and the reaction object. Most tests put the app
 * state in a mode, call a reaction on the document and read the effect from the state, from the
 * calls the fakes recorded or from posted notifications. Asynchronous work is held by the fake
 * processor as a pending callback, which the test answers itself, so the steps in between can be
 * examined. A real reaction object is used in one test to show that an identifier ends in the
 * document's command.
 */
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Document/DocumentCommandFakes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

// The document works on a fake processor with two plain layers. The upper one is active, which
// leaves the lower one free as an explicit target that differs from the default.
class DocumentReactions : public ::testing::Test {
protected:
    void SetUp() override {
        // The processor is shared with the document, so layers a test puts into it later are seen
        // without setting it again.
        doc->setImageProcessor(processor);
        processor->stack = {VXIPLayerFactory::layer(), VXIPLayerFactory::layer()};
        processor->active = processor->stack[1];
    }
    std::shared_ptr<VXAppStateService> state() { return doc->appState(); }
    // The mode history ends in the navigation mode, then the tool.
    void enter(VXMode mode, VXMode navigation = VXModeHand) {
        // Two forced transits, because tools that end by going back return to the mode before
        // them. With the default the way back is VXModeHand; passing VXModeRadial makes a closing
        // tool land there.
        state()->forceTransit(navigation);
        state()->forceTransit(mode);
    }
    int posts(const char* name, const void* object, const std::function<void()>& body) {
        // Counts only posts of this name from this sender while the body runs.
        return apptest::countPosts(name, object, body);
    }

    vxtest::ScopedUserFolders folders;
    // The fakes are declared before the document, so they are bound when it is built and outlive
    // it.
    BoundFakes fakes;
    BoundCommandFakes commandFakes;
    std::shared_ptr<CommandDocument> doc = std::make_shared<CommandDocument>();
    std::shared_ptr<StackProcessor> processor = std::make_shared<StackProcessor>();
};

// Stands for the five document reactions that the switch in the next test calls.
enum Key { Return, Escape, Backspace, Done, Reset };

TEST_F(DocumentReactions, KeysAndSubbarButtonsActPerMode) {
    struct Case {
        // The mode under test and the one entered just before it, to which some tools return.
        VXMode mode, navigation;
        Key key;
        // The first flag makes the processor's initial layer the active one; clearing the second
        // puts the active layer into the read-only set.
        bool initialActive, activeEditable;
        VXMode expectedMode;             // the mode afterwards
        std::vector<int64_t> marks;      // marks run through the reaction object
        // Left null in rows that expect no particular post; such rows do not check that nothing
        // was posted.
        const char* posted = nullptr;    // a notification of the app state
    };
    // The row pairs show the rule for leaving a tool. SunLightRays entered from Brush goes back to
    // Brush when the active layer can be edited, but to Hand when it cannot. DodgeBurn entered
    // from Radial goes back to Radial, but to Hand on the initial layer. Lens correction and
    // transform go to Hand even when Brush came before them.
    const Case cases[] = {
        {VXModeGradient, VXModeHand, Return, false, true, VXModeHand, {}},     // reverts
        {VXModeGradient, VXModeHand, Done, false, true, VXModeHand, {}},       // applies the sub-bar
        {VXModeRadial, VXModeHand, Return, false, true, VXModeHand, {}},
        {VXModeBrush, VXModeHand, Return, false, true, VXModeBrush, {179}},
        {VXModeBrush, VXModeHand, Escape, false, true, VXModeBrush, {179}},    // Escape applies like Return
        {VXModeBrush, VXModeHand, Done, false, true, VXModeBrush, {179}},
        {VXModeCrop, VXModeHand, Return, false, true, VXModeHand, {}},
        {VXModeCrop, VXModeHand, Escape, false, true, VXModeHand, {}},
        {VXModeSunLightRays, VXModeBrush, Escape, false, false, VXModeHand, {}},
        {VXModeSunLightRays, VXModeBrush, Escape, false, true, VXModeBrush, {}},
        {VXModePipette, VXModeRadial, Escape, false, true, VXModeRadial, {}},
        {VXModeDodgeBurn, VXModeRadial, Return, true, true, VXModeHand, {}},   // no painting on the initial layer
        {VXModeDodgeBurn, VXModeRadial, Return, false, true, VXModeRadial, {}},
        {VXModeDodgeBurn, VXModeRadial, Escape, true, true, VXModeHand, {}},
        {VXModeFilterLensCorrection, VXModeBrush, Return, false, true, VXModeHand, {}},
        {VXModeFilterTransform, VXModeBrush, Escape, false, true, VXModeHand, {}},
        {VXModeHand, VXModeHand, Escape, false, true, VXModeHand, {}},
        {VXModeDenoise, VXModeHand, Escape, false, true, VXModeDenoise, {}},
        {VXModeHand, VXModeHand, Backspace, false, true, VXModeHand, {}},
        {VXModeCrop, VXModeHand, Backspace, false, true, VXModeCrop, {}},       // Reset in Crop only by its command
        {VXModeCrop, VXModeHand, Done, false, true, VXModeCrop, {}},
        {VXModeCrop, VXModeHand, Reset, false, true, VXModeCrop, {}, kVXCropResetNotification},
        {VXModeBrush, VXModeHand, Backspace, false, true, VXModeBrush, {}, kVXResetToInitialMaskNotification},
        {VXModeGradient, VXModeHand, Reset, false, true, VXModeGradient, {}, kVXResetToInitialMaskNotification},
        {VXModeHDRMerge, VXModeHand, Escape, false, true, VXModeHDRMerge, {109}},
    };
    // One document serves all rows, so the marks, the active layer, the read-only set and the mode
    // are set anew for each; a row must not depend on the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " key " + std::to_string(int(c.key)));
        // The marks are static in the fake and would otherwise pile up from row to row.
        RecordingReaction::marks.clear();
        processor->active = c.initialActive ? processor->initial : processor->stack[1];
        processor->readOnly.clear();
        // Uses the active layer chosen two lines up, so the order of these steps matters.
        if (!c.activeEditable) processor->readOnly.insert(processor->active.get());
        enter(c.mode, c.navigation);
        int n = 0;
        // Declared outside the condition so that the observer is still registered when the key is
        // sent, and gone before the next row.
        ns::Observation o;
        if (c.posted)
            o = ns::NotificationCenter::defaultCenter().addObserver(c.posted, vxIdentity(state().get()),
                                                                    [&](const ns::Notification&) { ++n; });
        switch (c.key) {
            case Return: doc->reactionVXUIIdEnterReaction(); break;
            case Escape: doc->reactionVXUIIdEscReaction(); break;
            case Backspace: doc->reactionVXUIIdBackspaceReaction(ns::Value()); break;
            case Done: doc->reactionVXUIIdDoneReaction(ns::Value()); break;
            case Reset: doc->reactionVXUIIdResetReaction(ns::Value()); break;
        }
        EXPECT_EQ(state()->currentMode(), c.expectedMode);
        // The full list is compared, so an empty list in a row means that no mark ran at all.
        EXPECT_EQ(RecordingReaction::marks, c.marks);
        if (c.posted) {
            EXPECT_EQ(n, 1);
        }
    }
}

// Return does not close the merge dialog or run a mark; it posts a request. Escape in the same
// mode takes the other way and runs a mark, as the table above shows.
TEST_F(DocumentReactions, ReturnInTheMergeDialogAsksTheDialogToCreate) {
    enter(VXModeHDRMerge);
    // The sender here is the document, unlike the reset notifications in the table, which come
    // from the app state.
    EXPECT_EQ(posts(kVXCreateHDRNotification, vxIdentity(doc.get()), [&] { doc->reactionVXUIIdEnterReaction(); }), 1);
    EXPECT_EQ(state()->currentMode(), VXModeHDRMerge);
    EXPECT_TRUE(RecordingReaction::marks.empty());
}

TEST_F(DocumentReactions, MaskCommandsActOnTheGivenLayerElseTheEditedElseTheActive) {
    // Three different layers are in play: the given one, the active one and an edited one outside
    // the stack. The mask that records a call therefore tells which of them was chosen.
    const auto given = processor->stack[0], edited = VXIPLayerFactory::layer();
    doc->reactionVXUIIdMaskClear(ns::Value::object(given));
    EXPECT_EQ(doc->mask(given)->calls, std::vector<std::string>{"clear"});
    doc->reactionVXUIIdMaskInvert(ns::Value());
    // Nothing was given and no layer is being edited yet, so the command falls through to the
    // active layer.
    EXPECT_EQ(doc->mask(processor->active)->calls, std::vector<std::string>{"invert"});
    // From here on the edited layer goes before the active one when no layer is given.
    processor->edited = edited;
    // Clearing the edited layer tells the gradient tools.
    EXPECT_EQ(posts(kVXRadialGradientMaskClearNotification, vxIdentity(state().get()),
                    [&] { doc->reactionVXUIIdMaskClear(ns::Value()); }),
              1);
    EXPECT_EQ(doc->mask(edited)->calls, std::vector<std::string>{"clear"});
    // Fill has no fallback; copy and paste go to the processor with the layer as given.
    doc->reactionVXUIIdMaskFill(ns::Value());
    doc->reactionVXUIIdMaskFill(ns::Value::object(given));
    // Two fill commands but one recorded fill: the one without a layer did nothing. The "clear" is
    // from the first command of the test.
    EXPECT_EQ(doc->mask(given)->calls, (std::vector<std::string>{"clear", "fill"}));
    doc->reactionVXUIIdMaskCopy(ns::Value());
    doc->reactionVXUIIdMaskPaste(ns::Value::object(given));
    // Copy without a layer is still passed on, with nil, and is not redirected to the edited
    // layer.
    EXPECT_EQ(processor->calls, (std::vector<std::string>{"copy nil", "paste"}));
    // Enabling toggles the target's mask switch.
    const bool wasEnabled = given->maskEnabled();
    // Compared with the value read before, so the test holds whichever way the switch starts.
    doc->reactionVXUIIdMaskEnable(ns::Value::object(given));
    EXPECT_NE(given->maskEnabled(), wasEnabled);
    // The initial layer's mask is never inverted.
    doc->reactionVXUIIdMaskInvert(ns::Value::object(processor->initial));
    EXPECT_TRUE(doc->mask(processor->initial)->calls.empty());
    // Deleting clears, finishes, removes the mask and marks it deleted once that is done.
    doc->reactionVXUIIdMaskDelete(ns::Value::object(given));
    // The record goes on from the earlier commands: "clear" and "fill" were there before, and the
    // delete adds the last three in this order. The mask is marked as deleted only after the
    // finish step.
    EXPECT_EQ(doc->mask(given)->calls,
              (std::vector<std::string>{"clear", "fill", "clear+delete", "finish", "deleted"}));
    ASSERT_EQ(doc->applied.size(), 1u);
    // The flag says whether the layer has a mask after the change: false on deletion here, true in
    // the luminosity test.
    EXPECT_EQ(doc->applied[0], std::make_pair(static_cast<const VXIPLayer*>(given.get()), false));
}

TEST_F(DocumentReactions, ShowMaskAndPenPressureToggleTheToolOfTheMode) {
    // No tool has been entered by the test yet, and the switch still lands in the brush settings.
    doc->reactionVXUIIdMaskShow(ns::Value());
    EXPECT_TRUE(state()->brushSettings().showMask());
    enter(VXModeClone);
    doc->reactionVXUIIdPenAdjustRadius(ns::Value());
    EXPECT_TRUE(state()->cloneAndStampSettings().penAdjustRadius());
    // The clone tool has its own pen settings, so the brush must not change along with it.
    EXPECT_FALSE(state()->brushSettings().penAdjustRadius());
    enter(VXModeBrush);
    doc->reactionVXUIIdPenAdjustOpacity(ns::Value());
    EXPECT_TRUE(state()->brushSettings().penAdjustOpacity());
    enter(VXModeHand);
    doc->reactionVXUIIdPenAdjustOpacity(ns::Value());
    // Still true after a second press: in Hand mode the command changes nothing. Had it reached
    // the brush, the toggle would have turned this to false.
    EXPECT_TRUE(state()->brushSettings().penAdjustOpacity());
}

TEST_F(DocumentReactions, BrushStepsStayInsideTheirRanges) {
    auto& brush = state()->brushSettings();
    // Steps are counts, not pixels: one step takes the radius from 50, the value reset returns to,
    // to 56.
    doc->brushChangeBrushRadiusWithStep(1);
    EXPECT_EQ(brush.brushRadius(), 56);
    // Far more than needed: even at 6 a step, 40 steps would lead from 56 to 296, so the result
    // shows the stop at 200.
    for (int i = 0; i < 40; ++i) doc->brushChangeBrushRadiusWithStep(1);
    EXPECT_EQ(brush.brushRadius(), 200);
    EXPECT_TRUE(doc->brushIsBrushRadiusMax());
    doc->brushChangeSoftnessWithStep(-3);
    // Three steps down from 100 at 10 each.
    EXPECT_EQ(brush.softness(), 70);
    doc->brushResetSettings();
    EXPECT_EQ(brush.brushRadius(), 50);
    EXPECT_EQ(brush.softness(), 100);
    EXPECT_TRUE(doc->brushIsSoftnessMax());

    auto& erase = state()->eraseSettings();
    // Starting values are set by hand so that few steps are enough to reach a limit.
    erase.setBrushRadius(20);
    doc->eraseChangeEraseBrushRadiusWithStep(-2);
    // The eraser's lower limit is 10, while the clone tool below goes down to 5; the limits belong
    // to the tool and are not shared.
    EXPECT_EQ(erase.brushRadius(), 10);
    EXPECT_TRUE(doc->eraseIsEraseBrushRadiusMin());
    // A start close to the top that is no whole number of steps away: a single step has to end on
    // the limit.
    erase.setBrushRadius(97);
    doc->eraseChangeEraseBrushRadiusWithStep(1);
    EXPECT_TRUE(doc->eraseIsEraseBrushRadiusMax());

    auto& clone = state()->cloneAndStampSettings();
    doc->cloneChangeCloneBrushRadiusWithStep(-10);
    // Ten steps down would pass below zero at the usual step size; the radius stops at 5.
    EXPECT_EQ(clone.brushRadius(), 5);
    EXPECT_TRUE(doc->cloneIsCloneBrushRadiusMin());
    doc->cloneChangeCloneSoftnessWithStep(-2);
    EXPECT_EQ(clone.softness(), 80);
    doc->cloneResetSettings();
    EXPECT_EQ(clone.brushRadius(), 50);
}

// Five top-level layers; the third holds a group whose second sub-layer gets the mask.
struct LuminosityStack {
    // A higher index lies further up in the picture, so index 4 is above the group at index 3.
    std::vector<std::shared_ptr<VXIPLayer>> top;
    std::shared_ptr<VXIPLayer> target;
    LuminosityStack() {
        for (int i = 0; i < 5; ++i) top.push_back(VXIPLayerFactory::layer());
        auto group = VXIPLayerFactory::layer();
        for (int i = 0; i < 4; ++i) group->addLayer(VXIPLayerFactory::layer());
        // Takes the place of the plain layer made for index 3, so the top level keeps its five
        // entries.
        top[3] = group;
        // Two of the group's sub-layers, 2 and 3, lie above the target and one, 0, lies below it.
        target = group->subLayers()[1];
    }
};

TEST_F(DocumentReactions, LuminosityMaskSwitchesOffWhatLiesAboveTheLayerInTheCopy) {
    QWidget window;
    // The progress sheet belongs to the current window, and the command does not start without
    // one.
    state()->setCurrentWindow(&window);
    // Two stacks of the same shape but with different objects. The target has to be found in the
    // copy by its position, as its pointer does not occur there.
    LuminosityStack original, copied;
    processor->stack = original.top;
    // The path runs from the inside out: index 1 within the group, then index 3 of the group at
    // the top level.
    EXPECT_EQ(doc->indexPathForLayer(original.target), (std::vector<std::size_t>{1, 3}));
    // A layer outside the stack has no path, and the result is empty.
    EXPECT_FALSE(doc->indexPathForLayer(VXIPLayerFactory::layer()));

    doc->reactionVXUIIdMaskCreateLuminosity(ns::Value::object(original.target));
    // Only the request has been made so far; the fake keeps the callback until the test answers it
    // below. The sheet is already up in the meantime.
    EXPECT_EQ(processor->calls, std::vector<std::string>{"copy:1010"});
    EXPECT_TRUE(VXProgress::isProgressActive(&window));
    auto copy = std::make_shared<StackProcessor>();
    copy->stack = copied.top;
    // Plays the processor's answer. The document switches layers off in this copy and asks it for
    // the mask.
    processor->pendingCopy(copy);
    // The document has to keep the copy alive while the mask is being made; it lets go of it once
    // the mask is there.
    EXPECT_EQ(doc->createLuminosityMaskProcessor(), copy);
    std::vector<bool> enabled, subEnabled;
    for (const auto& l : copied.top) enabled.push_back(l->isEnabled());
    for (const auto& l : copied.top[3]->subLayers()) subEnabled.push_back(l->isEnabled());
    // The layer at 4 is above the group and goes off. The group at 3 stays on because it contains
    // the target.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, true, false}));
    // Within the group the target at 1 and the layer below it stay on, while 2 and 3 above it go
    // off.
    EXPECT_EQ(subEnabled, (std::vector<bool>{true, true, false, false}));

    // Answers the second request; everything checked from here on happens inside this call.
    copy->pendingMask(VXIPMask::make());
    // The fake keeps only a weak reference to the latest history, so it must be locked and checked
    // before use.
    auto history = FakeHistory::last.lock();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->steps, std::vector<std::string>{"Luminosity Mask: Created"});
    ASSERT_EQ(doc->applied.size(), 1u);
    // The mask goes to the target in the original stack, not to its counterpart in the copy.
    EXPECT_EQ(doc->applied[0], std::make_pair(static_cast<const VXIPLayer*>(original.target.get()), true));
    EXPECT_FALSE(doc->createLuminosityMaskProcessor());
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
}

TEST_F(DocumentReactions, LuminosityMaskEndsItsSheetWhenNoCopyOrNoMaskComesBack) {
    QWidget window;
    state()->setCurrentWindow(&window);
    LuminosityStack original;
    processor->stack = original.top;
    doc->reactionVXUIIdMaskCreateLuminosity(ns::Value::object(original.target));
    // First way to fail: no copy comes back, so no mask is asked for and the sheet has to end
    // here.
    processor->pendingCopy(nullptr);
    EXPECT_FALSE(VXProgress::isProgressActive(&window));

    // The same command starts again on the same layer, which shows that the failed attempt left
    // nothing behind that blocks it.
    doc->reactionVXUIIdMaskCreateLuminosity(ns::Value::object(original.target));
    auto copy = std::make_shared<StackProcessor>();
    processor->pendingCopy(copy);
    // Second way to fail: the copy arrived but the mask did not. The copy has to be released as
    // well as the sheet ended.
    copy->pendingMask(nullptr);
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    EXPECT_FALSE(doc->createLuminosityMaskProcessor());
    EXPECT_TRUE(doc->applied.empty());

    // Without a window, or for a layer outside the stack, nothing starts.
    processor->calls.clear();
    // Each of the two calls lacks just one condition: here the window is set but the layer is
    // foreign, and below the layer is valid but the window is gone.
    doc->reactionVXUIIdMaskCreateLuminosity(ns::Value::object(VXIPLayerFactory::layer()));
    state()->setCurrentWindow(nullptr);
    doc->reactionVXUIIdMaskCreateLuminosity(ns::Value::object(original.target));
    EXPECT_TRUE(processor->calls.empty());
}

TEST_F(DocumentReactions, TheReactionObjectReachesTheDocumentsCommands) {
    // With the real reaction object, a mark ends in the document's command.
    BoundCommandFakes::restoreReaction();
    // The fixture's document was built while the fake reaction was bound, so a new one is made
    // after the real reaction is back.
    auto fresh = std::make_shared<CommandDocument>();
    fresh->setImageProcessor(processor);
    auto r = fresh->reaction();
    ASSERT_TRUE(r);
    // The identifier is given as text and ends in the document's mask fill command, with the layer
    // passed along.
    EXPECT_TRUE(r->reactionIdentifier("VXUIIdMaskFill", ns::Value::object(processor->stack[0])));
    EXPECT_EQ(fresh->mask(processor->stack[0])->calls, std::vector<std::string>{"fill"});
}

TEST_F(DocumentReactions, TheProcessorsHardStateChangesShowOneProcessingSheet) {
    QWidget window;
    state()->setCurrentWindow(&window);
    // Has the document listen to the processor's notifications; it must come before the posts
    // below.
    doc->configureImageProcessor();
    auto& center = ns::NotificationCenter::defaultCenter();
    // The identity is taken from the protocol pointer, since a base class pointer can hold another
    // address than the object's own and the sender has to match.
    const void* sender = vxIdentity(static_cast<VXImageProcessorProtocol*>(processor.get()));
    // Two starts are followed by one finish on purpose: the sheet is not counted, so the second
    // start adds nothing that the single finish would leave open.
    center.post(kVXImageProcessorHardStateStartChangeNotification, sender);
    center.post(kVXImageProcessorWillRestoreFromCropState, sender);
    EXPECT_TRUE(VXProgress::isProgressActive(&window));
    // One sheet per window: the first end closes it.
    center.post(kVXImageProcessorHardStateFinishChangeNotification, sender);
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
}

TEST_F(DocumentReactions, SubbarMenusShowFromTheirButtonAndReleaseItWhenTheyClose) {
    QWidget window;
    // The window is the parent and deletes the button, so there is no delete here.
    auto* button = new VXAbstractButton(&window);
    window.show();
    state()->forceTransit(VXModeBrush);
    for (int64_t m : {VXUIIdMaskSubbarMenu, VXUIIdBrushSubbarMenu}) {
        SCOPED_TRACE(m);
        // Puts the button in the state a click leaves it in; closing the menu has to release it.
        button->setPushed(true);
        // The sender travels as a guarded pointer, which turns null if the widget is deleted while
        // the value is still around.
        const ns::Value control = ns::Value::object(std::make_shared<QPointer<QWidget>>(button));
        if (m == VXUIIdMaskSubbarMenu) doc->reactionVXUIIdMaskSubbarMenu(control);
        else
            doc->reactionVXUIIdBrushSubbarMenu(control);
        auto menu = doc->shownMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->shownPopoverController());
        EXPECT_EQ(menu->settings()->senderPosition, 2);
        menu->close();
        EXPECT_FALSE(button->isPushed());
        // The document forgets the menu as soon as it closes, so the next round starts with none
        // shown.
        EXPECT_FALSE(doc->shownMenu());
    }
    // The context menu shows at the view it is given.
    QWidget* view = &window;
    // Unlike the sub-bar commands, which get the control itself, this one takes a dictionary with
    // the view under "aView".
    doc->reactionVXUIIdBrushContextMenu(
        ns::Value(ns::Dictionary{{"aView", ns::Value::object(std::make_shared<QPointer<QWidget>>(view))}}));
    ASSERT_TRUE(doc->shownMenu());
    doc->shownMenu()->close();
    EXPECT_FALSE(doc->shownMenu());
}

// A layer with a camera, whose develop layer holds one effect of two parameter groups.
struct PlainLayer : VXIPLayer {
    PlainLayer() : VXIPLayer(nullptr) {}
};
struct PlainEffect : VXIPEffect {
    PlainEffect() : VXIPEffect(nullptr, "lens") {}
};
// Adds the lens protocol to a layer, which PlainLayer does not have; that is the difference the
// lens reset test relies on.
struct LensLayer : VXIPLayer, VXLayerWithLensProtocol {
    std::shared_ptr<VXIPLayer> develop = std::make_shared<PlainLayer>();
    LensLayer() : VXIPLayer(nullptr) {}
    std::shared_ptr<VXIPLayer> developLayer() override { return develop; }
    // No camera data is offered, so the reset has to work from the develop layer alone.
    std::optional<VXExifInfo> exifInfo() const override { return std::nullopt; }
};

TEST_F(DocumentReactions, ResetInTheFilterToolsResetsTheFiltersLayer) {
    // Bi-colour and adjustable gradient: the layer of the on-canvas control's effect.
    auto owner = std::make_shared<PlainLayer>();
    auto effect = std::make_shared<PlainEffect>();
    // Links the effect to its layer. The app state is given only the effect, and the reset has to
    // find the layer from there.
    owner->addEffect(effect);
    state()->activeFilterModel()->setTopBottomEffect(effect);
    for (VXMode mode : {VXModeBiColor, VXModeAdjGradient}) {
        // The flag serves as a marker that a reset clears. It is set again for each mode, because
        // the first reset has already removed it.
        owner->setBlendModeModified(true);
        // Without this check a setter that did nothing would let the expectation below pass for no
        // reason.
        ASSERT_TRUE(owner->blendModeModified());
        enter(mode);
        doc->reactionVXUIIdResetReaction(ns::Value());
        EXPECT_FALSE(owner->blendModeModified()) << mode;
    }
    // Dodge and burn: the parent of the settings' dodge-and-burn layer.
    auto settings = std::make_shared<VXDodgeBurnSettings>();
    auto tool = std::make_shared<PlainLayer>();
    tool->addLayer(std::make_shared<PlainLayer>());
    // The settings get the outer layer, and that is the one whose marker must be cleared.
    settings->setLayer(tool);
    state()->setCurrentModeFilterSettings(settings);
    tool->setBlendModeModified(true);
    enter(VXModeDodgeBurn);
    // Sent through Backspace this time, which in this mode resets just as the Reset button does.
    doc->reactionVXUIIdBackspaceReaction(ns::Value());
    EXPECT_FALSE(tool->blendModeModified());
}

TEST_F(DocumentReactions, LensResetClearsTheFirstGroupInLensCorrectionAndTheLastInItsTransform) {
    auto layer = std::make_shared<LensLayer>();
    auto effect = std::make_shared<PlainEffect>();
    std::vector<std::shared_ptr<VXIPParameter>> params;
    VXIPEffect::Groups groups;
    for (int g = 0; g < 3; ++g) {
        auto group = std::make_shared<VXIPEffectParametersGroup>();
        auto p = std::make_shared<VXIPParameter>();
        // The maximum is raised before the value is set, so that 5 lies within the range.
        p->setMaxValue(10);
        p->setValue(5);
        params.push_back(p);
        group->setParameters({p});
        groups.push_back(group);
    }
    effect->setGroups(groups);
    layer->develop->addEffect(effect);
    processor->active = layer;
    // Reads the three values in group order, so a single comparison shows which group was reset
    // and which were left alone.
    const auto values = [&] {
        std::vector<double> v;
        for (const auto& p : params) v.push_back(p->value());
        return v;
    };
    enter(VXModeFilterTransform);
    doc->reactionVXUIIdResetReaction(ns::Value());
    // Only the last group falls from 5 to 0.
    EXPECT_EQ(values(), (std::vector<double>{5, 5, 0}));
    enter(VXModeFilterLensCorrection);
    doc->reactionVXUIIdBackspaceReaction(ns::Value());
    // Now the first group is cleared as well; the last is still 0 from the step before, and the
    // middle one belongs to neither tool.
    EXPECT_EQ(values(), (std::vector<double>{0, 5, 0}));
    // A layer without a camera has nothing to reset.
    params[1]->setValue(7);
    // The mode is still lens correction; only the active layer changes, to one without the lens
    // protocol.
    processor->active = processor->stack[0];
    doc->reactionVXUIIdResetReaction(ns::Value());
    EXPECT_EQ(values(), (std::vector<double>{0, 7, 0}));
}

}  // namespace
