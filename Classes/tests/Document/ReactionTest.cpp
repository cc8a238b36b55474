/*
 * Checks how VXUIReaction turns a mark, or its string identifier, into changes of mode, crop,
 * brush, effect parameter and zoom. The reaction is built by the injector around a FakeDocument,
 * which logs commands as strings and keeps a real mode service and crop description for the tests
 * to read. The reaction consults the document's validator about a mark, and ScriptedValidator
 * answers from two sets that a test fills. A test therefore sets the state, sends a mark and reads
 * the outcome from the fake, while the returned bool tells whether the mark counted as handled.
 */
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXUIValidator/VXUIReaction.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Answers from scripted sets instead of the rules.
struct ScriptedValidator : VXUIValidatorProtocol {
    // Both sets hold raw mark numbers. While they are empty every mark is enabled and none changes
    // the mode, and a mark may be in both at once. The overloads ignore mode and object, so the
    // answer does not depend on which one the reaction calls.
    std::set<int64_t> disabled, changing;
    bool hiddenMark(int64_t) override { return false; }
    bool hiddenMark(int64_t, uint64_t) override { return false; }
    bool enabledMark(int64_t m) override { return !disabled.count(m); }
    bool enabledMark(int64_t m, const ns::Value&) override { return !disabled.count(m); }
    bool enabledMark(int64_t m, uint64_t, const ns::Value&) override { return !disabled.count(m); }
    bool changeModeMark(int64_t m) override { return changing.count(m); }
    bool changeModeMark(int64_t m, uint64_t) override { return changing.count(m); }
    std::optional<std::string> titleMark(int64_t) override { return std::nullopt; }
    std::optional<std::string> titleMarkForMode(int64_t, uint64_t) override { return std::nullopt; }
    std::optional<std::string> titleMarkWithObject(int64_t, const ns::Value&) override { return std::nullopt; }
    std::optional<std::string> keyEquivalentMark(int64_t) override { return std::nullopt; }
    std::optional<std::string> keyEquivalentMark(int64_t, uint64_t) override { return std::nullopt; }
};

// An effect parameter with the range 0 to 10, starting at 5. Its setters store whatever they get
// without clamping, so a value that ends on a bound shows that the reaction did the limiting.
struct Parameter : VXEffectParameterProtocol {
    double v = 5, lo = 0, hi = 10;
    int resets = 0;
    std::optional<std::string> id{"amount"}, nm{"Amount"};
    OptionalData data;
    const std::optional<std::string>& identifier() const override { return id; }
    const std::optional<std::string>& name() const override { return nm; }
    double value() const override { return v; }
    double visibleValue() const override { return v; }
    double defaultValue() const override { return 0; }
    double minValue() const override { return lo; }
    double maxValue() const override { return hi; }
    const OptionalData& optionalData() const override { return data; }
    uint64_t optionalDataType() const override { return 0; }
    void setValue(double x) override { v = x; }
    void setContinuousChangedValue(double x) override { v = x; }
    void setOptionalData(OptionalData d, uint64_t) override { data = std::move(d); }
    // Counts the call and leaves v alone, so a test sees the reset itself and not a value that
    // happens to match.
    void reset() override { ++resets; }
    uint64_t hash() const override { return 0; }
};

// Defines an override that drops its argument and logs its own name, which the # operator turns
// into a string. Undefined again after the struct so that the short name does not leak into the
// tests.
#define CALL(name) void name(const ns::Value&) override { calls.push_back(#name); }
// Stands in for the document behind both protocols. Commands that a test follows append to calls
// in the order they arrive or change a field; the remaining ones do nothing or return a fixed
// answer.
struct FakeDocument : VXMainModelProtocol, VXUIReactionMainModelProtocol {
    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<ScriptedValidator> scripted = std::make_shared<ScriptedValidator>();
    // Starts 5 pixels from the left and top edges, so the default step of 10 would overshoot and
    // has to be stopped.
    std::shared_ptr<VXTCropDescription> crop =
        std::make_shared<VXTCropDescription>(ns::Rect{5, 5, 100, 100}, 0.0, ns::Size{400, 300});
    std::shared_ptr<Parameter> parameter = std::make_shared<Parameter>();
    std::vector<std::string> calls;
    // The two switches use different numbers: in the tests the draw state goes from 1 to 0, the
    // dodge state from 1 to 2.
    int64_t drawState = 0, dodgeState = 1;
    bool catalog = false;
    // Only its address matters: it identifies the sender of crop notifications, and the number is
    // not read.
    int settingsCrop = 0;

    // Hands out the same service each time, so a mode forced by a test is the one the reaction
    // sees, and the other way round.
    std::shared_ptr<VXAppStateService> appState() override { return state; }
    std::shared_ptr<VXUIValidatorProtocol> validator() override { return scripted; }
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() override { return nullptr; }
    CALL(reactionVXUIIdCreateHDR) CALL(reactionVXUIIdCancelHDR) CALL(reactionVXUIIdPresetsFolder)
    CALL(reactionVXUIIdWorkspacesFolder) CALL(reactionVXUIIdFilterReset) CALL(reactionVXUIIdMaskSubbarMenu)
    CALL(reactionVXUIIdMaskEnable) CALL(reactionVXUIIdMaskShow) CALL(reactionVXUIIdMaskCreateLuminosity)
    CALL(reactionVXUIIdMaskClear) CALL(reactionVXUIIdMaskInvert) CALL(reactionVXUIIdMaskFill)
    CALL(reactionVXUIIdMaskCopy) CALL(reactionVXUIIdMaskPaste) CALL(reactionVXUIIdMaskDelete)
    CALL(reactionVXUIIdBrushSubbarMenu) CALL(reactionVXUIIdBrushContextMenu) CALL(reactionVXUIIdBackspaceReaction)
    CALL(reactionVXUIIdDoneReaction) CALL(reactionVXUIIdResetReaction) CALL(reactionVXUIIdPenAdjustRadius)
    CALL(reactionVXUIIdPenAdjustOpacity)
    void reactionVXUIIdEnterReaction() override { calls.push_back("enter"); }
    void reactionVXUIIdEscReaction() override { calls.push_back("esc"); }
    void exportToImage() override { calls.push_back("export"); }
    void showWindows() override { calls.push_back("showWindows"); }
    std::string originalImageName() override { return "original"; }
    void zoomWithType(int t) override { calls.push_back("zoomType" + std::to_string(t)); }
    // Cut to a whole number because std::to_string on a double would log zoom100.000000 instead of
    // zoom100.
    void zoomWithPercent(double p) override { calls.push_back("zoom" + std::to_string(int(p))); }
    bool isFitToScreen() override { return true; }
    bool singleViewMode() override { return false; }
    void setSingleViewMode(bool) override {}
    bool quickCompareEnabled() override { return false; }
    void setQuickCompareEnabled(bool) override {}
    bool compareEnabled() override { return false; }
    void setCompareEnabled(bool) override {}
    void collapseAllFilters() override {}
    void expandAllFilters() override {}
    bool isFilterCatalogVisible() override { return catalog; }
    void setFilterCatalogVisible(bool v) override { catalog = v; }
    void radialGradientToolInvertButtonClicked() override {}
    bool isImageFullScreen() override { return false; }
    void setImageFullScreen(bool) override {}
    bool mainWindowHasSheet() override { return false; }
    void toggleCurrentWindowFullScreen() override {}
    void activateApplication() override {}
    void beginProgress(const std::string&) override {}
    void endProgress() override {}
    int64_t brushDrawState() override { return drawState; }
    void brushSetDrawState(int64_t s) override { drawState = s; }
    void brushChangeBrushRadiusWithStep(double s) override { calls.push_back("brushRadius" + std::to_string(int(s))); }
    void brushChangeSoftnessWithStep(double) override {}
    void brushChangeOpacityWithStep(double) override {}
    void brushResetSettings() override {}
    void cloneChangeCloneBrushRadiusWithStep(double) override {}
    void cloneChangeCloneSoftnessWithStep(double) override {}
    void cloneResetSettings() override {}
    void eraseChangeEraseBrushRadiusWithStep(double) override {}
    void eraseResetSettings() override {}
    void dodgeBurnChangeBrushRadiusWithStep(double) override {}
    void dodgeBurnChangeSoftnessWithStep(double) override {}
    int64_t dodgeBurnState() override { return dodgeState; }
    void dodgeBurnSetState(int64_t s) override { dodgeState = s; }
    std::shared_ptr<VXTCropDescription> cropDescription() override { return crop; }
    const void* cropModeSettingsIdentity() override { return &settingsCrop; }
    // Must agree with the size given to the crop description above, since the expected crop limits
    // are worked out from 400 by 300.
    ns::Size canvasSize() override { return {400, 300}; }
    void setEditedLayer(const std::shared_ptr<VXIPLayer>&) override {}
    std::vector<std::shared_ptr<VXIPLayer>> layers() override { return {}; }
    std::shared_ptr<VXIPLayer> activeLayer() override { return nullptr; }
    void setActiveLayer(const std::shared_ptr<VXIPLayer>&) override {}
    std::shared_ptr<VXIPLayer> createOriginalImageLayerAtIndex(std::size_t, const std::string&) override { return nullptr; }
    void createBracketImageLayerAtIndex(std::size_t, const std::string&, const std::string&,
                                        std::function<void(std::shared_ptr<VXIPLayer>)>) override {}
    // Knows a single pair of parameter and effect. Any other pair gives null, which the reaction
    // has to answer with false.
    std::shared_ptr<VXEffectParameterProtocol> effectParameter(const std::string& p, const std::string& e) override {
        return p == "amount" && e == "VEXAExposureEffect" ? parameter : nullptr;
    }
    const void* effectIdentity(const std::string&) override { return nullptr; }
};
#undef CALL

// Each test gets a new document and reaction and starts in VXModeHand, so a switch to another mode
// is visible.
struct ReactionFixture : ::testing::Test {
    std::shared_ptr<FakeDocument> doc = std::make_shared<FakeDocument>();
    std::shared_ptr<VXUIReaction> reaction;
    void SetUp() override {
        // The injector returns the protocol type; the cast gives null if another class is bound,
        // and the ASSERT then stops the test before the pointer is used.
        reaction = std::dynamic_pointer_cast<VXUIReaction>(VXInjectorService::make<VXUIReactionProtocol>(doc));
        ASSERT_TRUE(reaction);
        doc->state->forceTransit(VXModeHand);
    }
    ns::Rect cropRect() const { return doc->crop->cropRect(); }
};

}  // namespace

TEST_F(ReactionFixture, RulesDisabledForcedAndUndefined) {
    EXPECT_FALSE(reaction->reactionMark(VXUIMarkNotFound));
    // The validator compares plain numbers, so 106 has to be the value of VXUIIdSelectBrush for
    // the next call to be swallowed. A swallowed mark still returns true although the mode stays
    // the same.
    doc->scripted->disabled = {106};
    EXPECT_TRUE(reaction->reactionMark(VXUIIdSelectBrush));  // swallowed
    EXPECT_EQ(doc->state->currentMode(), VXModeHand);
    // The forced variant acts although the mark is still in the disabled set.
    EXPECT_TRUE(reaction->forceReactionMark(VXUIIdSelectBrush));
    EXPECT_EQ(doc->state->currentMode(), VXModeBrush);

    // A disabled mark whose rule changes the mode still leaves the filter tool.
    doc->state->forceTransit(VXModeVingette);
    // Read while the filter tool is active; this is the mode that both marks below must fall back
    // to.
    const VXMode back = doc->state->modeService().navigationMode();
    // 106 also remains in disabled from above, so selecting the brush leaves the filter tool but
    // does not enter VXModeBrush.
    doc->scripted->changing = {106, 111};
    EXPECT_TRUE(reaction->reactionMark(VXUIIdSelectBrush));
    EXPECT_EQ(doc->state->currentMode(), back);
    // Opening a document: only its rule acts.
    doc->state->forceTransit(VXModeVingette);
    // Returns false because no action follows, yet the mode has already changed by then. False
    // therefore does not mean that nothing happened.
    EXPECT_FALSE(reaction->reactionMark(VXUIIdOpenDocument));
    EXPECT_EQ(doc->state->currentMode(), back);
    // An unknown name is refused like VXUIMarkNotFound and does not raise an error.
    EXPECT_FALSE(reaction->reactionIdentifier(std::string("VXUIIdNoSuchThing")));
    EXPECT_TRUE(reaction->reactionIdentifier(std::string("VXUIIdEnterReaction")));
    EXPECT_EQ(doc->calls.back(), "enter");
}

TEST_F(ReactionFixture, CropStepsStayInsideTheCanvas) {
    EXPECT_TRUE(reaction->reactionMark(VXUIIdCropLeft));
    EXPECT_EQ(cropRect().origin.x, 0);  // 5 − 10 stops at the edge
    doc->crop->setCropRect({20, 5, 100, 100});
    // A number passed along replaces the default step of 10: 20 − 2.5 = 17.5, so fractions are
    // kept.
    reaction->reactionMark(VXUIIdCropLeft, ns::Value(2.5));
    EXPECT_DOUBLE_EQ(cropRect().origin.x, 17.5);
    doc->crop->setCropRect({290, 190, 100, 100});
    // 290 + 10 = 300 is the largest x for a crop 100 wide on a canvas of 400, so the crop now
    // touches the right edge.
    reaction->reactionMark(VXUIIdCropRight);
    EXPECT_EQ(cropRect().origin.x, 300);  // the far edge stays on the canvas
    // The step of -50 raises y here: 190 would become 240, but a crop 100 high on a canvas of 300
    // has to stop at 200.
    reaction->reactionMark(VXUIIdCropDown, ns::Value(-50));
    EXPECT_EQ(cropRect().origin.y, 200);
    // Shrinking past the smallest crop keeps 50 pixels a side.
    doc->crop->setCropRect({100, 100, 100, 100});
    // The result is 50 and not 60, so the amount does not count just once per dimension. Taken off
    // both edges it gives 100 − 80 = 20, which the minimum lifts to 50.
    reaction->reactionMark(VXUIIdAdjustCropSize, ns::Value(-40));
    EXPECT_EQ(cropRect().size.width, 50);
    EXPECT_EQ(cropRect().size.height, 50);
    // Growing is clamped at the origin and the canvas.
    doc->crop->setCropRect({5, 5, 390, 290});
    doc->crop->setRotation(0.3);
    // Resetting the rotation also enlarges the crop: 390 by 290 at 5, 5 becomes the full 400 by
    // 300 canvas.
    reaction->reactionMark(VXUIIdResetCropRotate);
    EXPECT_EQ(doc->crop->rotation(), 0);
    EXPECT_EQ(cropRect().origin.x, 0);
    EXPECT_EQ(cropRect().size.width, 400);
    EXPECT_EQ(cropRect().size.height, 300);
}

// Steps arrive as floats, so results match to float precision.
TEST_F(ReactionFixture, CropRotationSnapsWithin45Degrees) {
    // Angles live in 0 to 2π, and the allowed ones are 0 to π/4 and 7π/4 to 2π. 6.0 − 0.8 = 5.2
    // lies below 7π/4, about 5.498, and is raised to it. 0 − 0.8 wraps to about 5.483 and ends
    // there too. 6.2 + 0.2 = 6.4 passes 2π and wraps to about 0.117. An empty step from 0 ends at
    // π/4.
    struct Case { double from; ns::Value step; double expected; } cases[] = {
        {0, ns::Value(), kPi / 4}, {6.0, ns::Value(-0.8), 7 * kPi / 4}, {0, ns::Value(-0.8), 7 * kPi / 4},
        {0.1, ns::Value(0.2), 0.3}, {6.2, ns::Value(0.2), std::fmod(6.4, 2 * kPi)},
    };
    for (const auto& c : cases) {
        doc->crop->setRotation(c.from);
        reaction->reactionMark(VXUIIdCropRotate, c.step);
        EXPECT_NEAR(doc->crop->rotation(), c.expected, 1e-6) << c.from;
    }
    int heard = 0;
    // Listens only to the sender that cropModeSettingsIdentity returns, so a notification posted
    // for another object would not be counted.
    auto o = ns::NotificationCenter::defaultCenter().addObserver(
        kVXCropDescParamDidChangeNotification, &doc->settingsCrop, [&](const ns::Notification&) { ++heard; });
    reaction->reactionMark(VXUIIdCropAspectRatio, ns::Value::object(std::make_shared<ns::Size>(ns::Size{3, 2})));
    EXPECT_EQ(doc->crop->aspectRatio(), (ns::Size{3, 2}));
    // A value that is not a size selects the freeform ratio and is not ignored; it posts the
    // notification as well, which makes the count 2.
    reaction->reactionMark(VXUIIdCropAspectRatio, ns::Value("wide"));
    EXPECT_EQ(doc->crop->aspectRatio(), VXAspectRatioFreeform);
    EXPECT_EQ(heard, 2);
}

TEST_F(ReactionFixture, BrushStateGoesThroughItsOwnRule) {
    doc->state->forceTransit(VXModeBrush);
    doc->drawState = 1;  // erasing
    // With 180 disabled the mark is still reported as handled, but the draw state must stay at 1.
    // Once the set is cleared the same mark flips it to 0.
    doc->scripted->disabled = {180};
    EXPECT_TRUE(reaction->reactionMark(VXUIIdChangeBrushState));
    EXPECT_EQ(doc->drawState, 1);
    doc->scripted->disabled.clear();
    EXPECT_TRUE(reaction->reactionMark(VXUIIdChangeBrushState));
    EXPECT_EQ(doc->drawState, 0);
    // Without a value the radius grows by a step of 1, while VXUIIdChangeBrushSize hands on the
    // number it was given.
    EXPECT_TRUE(reaction->reactionMark(VXUIIdBrushSizeInc));
    EXPECT_TRUE(reaction->reactionMark(VXUIIdChangeBrushSize, ns::Value(3)));
    EXPECT_EQ(doc->calls, (std::vector<std::string>{"brushRadius1", "brushRadius3"}));
    reaction->reactionMark(VXUIIdDodgeBurnLightenDarken);
    EXPECT_EQ(doc->dodgeState, 2);
}

TEST_F(ReactionFixture, PresetsAndFilterTools) {
    std::vector<ns::Dictionary> presets;
    // The sender is the app state service and not the document, so each document's presets hear
    // only their own selection.
    auto o = ns::NotificationCenter::defaultCenter().addObserver(
        VXKeySelectPresetByIndexNotification, vxIdentity(doc->state.get()),
        [&](const ns::Notification& n) { presets.push_back(n.userInfo); });
    // A string is no index: the mark counts as handled, but no notification goes out.
    EXPECT_TRUE(reaction->reactionMark(VXUIIdApplyPreset, ns::Value("first")));
    EXPECT_TRUE(presets.empty());
    EXPECT_TRUE(reaction->reactionMark(VXUIIdApplyPreset, ns::Value(4)));
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(ns::find(presets[0], kVXNotificationPresetIndex)->integerValue(), 4);

    EXPECT_TRUE(reaction->reactionMark(VXUIIdSpecialFilterTransform));
    EXPECT_EQ(doc->state->currentMode(), VXModeFilterTransform);
    // The same mark works as a switch: sent while its tool is active, it leaves for the mode
    // service's revert mode.
    EXPECT_TRUE(reaction->reactionMark(VXUIIdSpecialFilterTransform));
    EXPECT_EQ(doc->state->currentMode(), doc->state->modeService().revertMode());
}

TEST_F(ReactionFixture, EffectParametersAndZoom) {
    // The number is added to the current value and not set: 5 + 20 = 25 is limited to 10, and then
    // 10 − 30 = −20 is limited to 0.
    EXPECT_TRUE(reaction->reactionEffectIdentifier("VEXAExposureEffect", "amount", 20));
    EXPECT_EQ(doc->parameter->v, 10);
    EXPECT_TRUE(reaction->reactionEffectIdentifier("VEXAExposureEffect", "amount", -30));
    EXPECT_EQ(doc->parameter->v, 0);
    EXPECT_FALSE(reaction->reactionEffectIdentifier("VEXAExposureEffect", "other", 1));
    // This mark takes both names in a dictionary, and both must match for effectParameter to find
    // the parameter.
    reaction->reactionMark(VXUIIdResetEffectParameter, ns::Dictionary{{"parameterID", "amount"}, {"effectID", "VEXAExposureEffect"}});
    EXPECT_EQ(doc->parameter->resets, 1);
    // The fake reports the image as fitted to the screen, and from there the toggle goes to 100
    // percent.
    reaction->reactionMark(VXUIIdZoomToggle);
    reaction->reactionMark(VXUIIdZoomFit);
    EXPECT_EQ(doc->calls, (std::vector<std::string>{"zoom100", "zoomType3"}));
    // The catalogue opens only in the hand and mask tools with the adjustment panel shown.
    doc->state->setAdjustersVisible(true);
    // Without a value the mark flips the current state, here from hidden to shown.
    reaction->reactionMark(VXUIIdChangeFilterCatalogVisibility);
    EXPECT_TRUE(doc->catalog);
    doc->state->forceTransit(VXModeCrop);
    // Asks for the catalogue to be shown, yet it ends up hidden because VXModeCrop does not allow
    // it.
    reaction->reactionMark(VXUIIdChangeFilterCatalogVisibility, ns::Value(true));
    EXPECT_FALSE(doc->catalog);
}
