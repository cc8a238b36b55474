/*
 * Checks what a UI validator answers about a mark: whether it is enabled, hidden or changes the
 * mode, and which title and key equivalent it has. A fixture builds the validator around a fake
 * document whose plain fields take the place of real model state. Each test changes a field, a
 * layer or the current mode and asks again, with no refresh call in between, so the answers have
 * to follow the document at once. Answers that come from fixed rules are told apart from those
 * that need the document, and the last test lets go of the document to show which ones remain.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXUIValidator/VXUIValidator.h"
#include "Classes/Common/VXUIValidatorMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace fs = std::filesystem;

namespace {

// Gives a layer its mask state and identifier in one step. The base receives a null pointer, so
// these layers are fit only for questions about those three settings.
struct TestLayer : VXIPLayer {
    TestLayer(bool mask, const std::string& identifier = {}, bool maskEnabled = false) : VXIPLayer(nullptr) {
        setHasMask(mask);
        setMaskEnabledField(maskEnabled);
        setIdentifier(identifier);
    }
};

std::shared_ptr<VXIPLayer> layer(bool mask, const std::string& identifier = {}, bool maskEnabled = false) {
    return std::make_shared<TestLayer>(mask, identifier, maskEnabled);
}
// Wraps a layer as the loosely typed argument of enabledMark and titleMarkWithObject, so a test
// can ask about one given layer instead of those the document holds.
ns::Value object(const std::shared_ptr<VXIPLayer>& l) { return ns::Value::object(l); }

// Snapshots that always succeed and hold nothing.
struct NullSnapshots : VXHistoryManagerDelegate {
    // Answers at once with an empty dictionary, so a history step can be registered without any
    // image data. An empty handler is skipped.
    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager&, const std::string&, const SaveHandler& h) override {
        if (h) h(ns::Dictionary{});
    }
    void historyManagerRestoreStateForUUID(VXHistoryManager&, const std::string&, const RestoreHandler& h) override {
        h(true);
    }
    void historyManagerRemoveStateForUUID(VXHistoryManager&, const std::string&) override {}
};

// Implements both protocols, so one object can answer everything the validator asks. Answers
// backed by a field are read at the moment of the call, which is why setting a field is enough to
// change the next answer. The remaining brush limits are constants; clone reports both softness
// limits as reached, so its softness can move neither way.
struct FakeDocument : VXMainModelProtocol, VXUIValidatorMainModelProtocol {
    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<VXHistoryManager> history = VXHistoryManager::create();
    std::shared_ptr<VXIPLayer> active, edited;
    bool editable = true, pasteboard = false, exportable = true, zoomIn = true, zoomOut = true, catalog = false, mask = false;
    bool eraseRadiusMax = false, eraseRadiusMin = false, brushSoftMax = false;

    std::shared_ptr<VXAppStateService> appState() override { return state; }
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() override { return history; }
    bool canExportToImage() override { return exportable; }
    std::shared_ptr<VXIPLayer> activeLayer() override { return active; }
    std::shared_ptr<VXIPLayer> editedLayer() override { return edited; }
    // A null layer is not editable even while the flag is true, so a document without an active
    // layer has nothing to edit.
    bool canEditLayer(const std::shared_ptr<VXIPLayer>& l) override { return editable && l; }
    bool canReadMaskFromPasteboard() override { return pasteboard; }
    bool isZoomInAvailable() override { return zoomIn; }
    bool isZoomOutAvailable() override { return zoomOut; }
    bool isFilterCatalogVisible() override { return catalog; }
    bool showMask() override { return mask; }
    bool brushIsBrushRadiusMax() override { return false; }
    bool brushIsBrushRadiusMin() override { return false; }
    bool brushIsSoftnessMax() override { return brushSoftMax; }
    bool brushIsSoftnessMin() override { return false; }
    bool cloneIsCloneBrushRadiusMax() override { return false; }
    bool cloneIsCloneBrushRadiusMin() override { return false; }
    bool cloneIsCloneSoftnessMax() override { return true; }
    bool cloneIsCloneSoftnessMin() override { return true; }
    bool eraseIsEraseBrushRadiusMax() override { return eraseRadiusMax; }
    bool eraseIsEraseBrushRadiusMin() override { return eraseRadiusMin; }
    bool dodgeBurnIsBrushRadiusMax() override { return false; }
    bool dodgeBurnIsBrushRadiusMin() override { return false; }
    bool dodgeBurnIsSoftnessMax() override { return false; }
    bool dodgeBurnIsSoftnessMin() override { return false; }
};

struct ValidatorFixture : ::testing::Test {
    fs::path home;
    std::shared_ptr<FakeDocument> doc = std::make_shared<FakeDocument>();
    std::shared_ptr<VXUIValidatorProtocol> validator;
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder. The
        // folder is emptied first in case an earlier process with the same id left one behind.
        home = fs::path(::testing::TempDir()) / ("validator-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Key equivalents depend on the language, and a changed environment outlives a test.
        // Setting it here keeps the German locale of one test from reaching the next.
        setenv("LANG", "en_US.UTF-8", 1);
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        validator = VXInjectorService::make<VXUIValidatorProtocol>(doc);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // validator without checking it again.
        ASSERT_TRUE(validator);
        // Questions asked without a mode use the document's current one, so every test starts from
        // the hand mode.
        doc->state->forceTransit(VXModeHand);
    }
    void TearDown() override {
        ns::Bundle::setMainBundlePath({});
        fs::remove_all(home);
    }
};

}  // namespace

TEST_F(ValidatorFixture, RulesComeFirst) {
    // VXModeUnknown disables zoom by rule, whatever the document says.
    EXPECT_TRUE(validator->enabledMark(VXUIIdZoomIn));
    EXPECT_FALSE(validator->enabledMark(VXUIIdZoomIn, VXModeUnknown, ns::Value()));
    // The rule for the hand mode still allows zooming in, so this refusal comes from the document.
    doc->zoomIn = false;
    EXPECT_FALSE(validator->enabledMark(VXUIIdZoomIn));
    EXPECT_FALSE(validator->enabledMark(VXUIMarkNotFound));
    EXPECT_FALSE(validator->hiddenMark(VXUIMarkNotFound));
    EXPECT_FALSE(validator->changeModeMark(VXUIMarkNotFound));
    EXPECT_FALSE(validator->titleMark(VXUIMarkNotFound));
    // Selecting the brush changes the mode when asked for the vignette mode, but not from the
    // current hand mode.
    EXPECT_TRUE(validator->changeModeMark(VXUIIdSelectBrush, VXModeVingette));
    EXPECT_FALSE(validator->changeModeMark(VXUIIdSelectBrush));
    EXPECT_TRUE(validator->enabledMark(VXUIIdExportToImage));
    doc->exportable = false;
    EXPECT_FALSE(validator->enabledMark(VXUIIdExportToImage));
    doc->editable = false;
    // The layer has to exist here: with none, canEditLayer would be false whatever the flag says.
    // Selecting the brush needs an editable layer, while cropping stays available without one.
    doc->active = layer(false);
    EXPECT_FALSE(validator->enabledMark(VXUIIdSelectBrush));
    EXPECT_TRUE(validator->enabledMark(VXUIIdCrop));
}

TEST_F(ValidatorFixture, UndoFollowsTheHistory) {
    EXPECT_FALSE(validator->enabledMark(VXUIIdUndo));
    EXPECT_EQ(validator->titleMark(VXUIIdUndo), "Undo");
    EXPECT_EQ(validator->titleMark(VXUIIdRedo), "Redo");
    // Held in a local for the whole test, so the delegate stays alive whatever kind of reference
    // the history keeps.
    auto snapshots = std::make_shared<NullSnapshots>();
    doc->history->setDelegate(snapshots);
    doc->history->registerHistoryWithActionName("Blend");
    // Draining the main loop lets any work the history has queued there finish before the test
    // looks at the result.
    ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(doc->history->canUndo());
    EXPECT_TRUE(validator->enabledMark(VXUIIdUndo));
    EXPECT_EQ(validator->titleMark(VXUIIdUndo), "Undo Blend");
    EXPECT_FALSE(validator->enabledMark(VXUIIdRedo));
}

TEST_F(ValidatorFixture, MaskMarksAskTheLayer) {
    // Clear with nothing asks the edited layer, then the active one.
    EXPECT_FALSE(validator->enabledMark(VXUIIdMaskClear));
    doc->active = layer(true);
    EXPECT_TRUE(validator->enabledMark(VXUIIdMaskClear));
    // The edited layer wins even when it has no mask: Clear goes off although the active layer
    // still has one.
    doc->edited = layer(false);
    EXPECT_FALSE(validator->enabledMark(VXUIIdMaskClear));
    // This layer does have a mask, so the refusals below can come only from its identifier.
    auto dodgeBurn = layer(true, "DodgeBurnAdjustmentLayer");
    EXPECT_FALSE(validator->enabledMark(VXUIIdMaskClear, object(dodgeBurn)));
    EXPECT_TRUE(validator->enabledMark(VXUIIdMaskDelete, object(layer(true))));
    // Paste: the pasteboard alone for nothing, never onto the dodge-and-burn layer.
    EXPECT_FALSE(validator->enabledMark(VXUIIdMaskPaste));
    doc->pasteboard = true;
    EXPECT_TRUE(validator->enabledMark(VXUIIdMaskPaste));
    EXPECT_FALSE(validator->enabledMark(VXUIIdMaskPaste, object(dodgeBurn)));
    // Any other mark: off for the dodge-and-burn layer only.
    EXPECT_FALSE(validator->enabledMark(VXUIIdLayerRasterize, object(dodgeBurn)));
    EXPECT_TRUE(validator->enabledMark(VXUIIdLayerRasterize, object(layer(false))));
    // A value that is not a layer does not switch the mark off.
    EXPECT_TRUE(validator->enabledMark(VXUIIdLayerRasterize, ns::Value(3)));
    // The title names what the command will do, not the present state: an enabled mask offers
    // "Disable".
    EXPECT_EQ(validator->titleMarkWithObject(VXUIIdMaskEnable, object(layer(true, {}, true))), "Disable");
    EXPECT_EQ(validator->titleMarkWithObject(VXUIIdMaskEnable, object(layer(true))), "Enable");
}

TEST_F(ValidatorFixture, BrushStepLimitsByMode) {
    // Both flags stay set for the whole test. Each mode must look only at its own tool's limits,
    // so the brush's softness limit has no effect while erasing, and the eraser's radius limit has
    // none while brushing.
    doc->eraseRadiusMax = true;
    doc->brushSoftMax = true;
    doc->state->forceTransit(VXModeErase);
    EXPECT_FALSE(validator->enabledMark(VXUIIdBrushSizeInc));
    EXPECT_TRUE(validator->enabledMark(VXUIIdBrushSizeDec));
    EXPECT_TRUE(validator->enabledMark(VXUIIdBrushSoftInc));  // erase has no softness limit
    doc->state->forceTransit(VXModeBrush);
    EXPECT_TRUE(validator->enabledMark(VXUIIdBrushSizeInc));
    EXPECT_FALSE(validator->enabledMark(VXUIIdBrushSoftInc));
    doc->state->forceTransit(VXModeClone);
    EXPECT_FALSE(validator->enabledMark(VXUIIdBrushSoftDec));
    // The hand mode has no brush, so all four steps stay on even though the limits are still set.
    doc->state->forceTransit(VXModeHand);
    for (int64_t m : {VXUIIdBrushSizeInc, VXUIIdBrushSizeDec, VXUIIdBrushSoftInc, VXUIIdBrushSoftDec})
        EXPECT_TRUE(validator->enabledMark(m)) << m;
}

TEST_F(ValidatorFixture, TitlesAndKeyEquivalents) {
    EXPECT_EQ(validator->titleMark(VXUIIdChangeFilterCatalogVisibility), "Show Filters Catalog");
    doc->catalog = true;
    EXPECT_EQ(validator->titleMark(VXUIIdChangeFilterCatalogVisibility), "Hide Filters Catalog");
    EXPECT_EQ(validator->titleMark(VXUIIdMaskShow), "Show Mask");
    EXPECT_EQ(validator->titleMark(VXUIIdToggleFullScreenPreview), "Toggle Full Screen Preview");
    EXPECT_FALSE(validator->titleMark(VXUIIdCreateHDR));
    // The key is the single backspace character, built by count and character.
    EXPECT_EQ(validator->keyEquivalentMark(VXUIIdMaskClear), std::string(1, '\b'));
    EXPECT_EQ(validator->keyEquivalentMark(VXUIIdMaskInvert), "i");
    EXPECT_FALSE(validator->keyEquivalentMark(VXUIIdBrushSizeDec));
    // The validator already exists and has answered in English, so the language must be looked up
    // for each question and not kept from construction. Keys differ both ways: Invert loses its
    // "i", while the smaller brush size gains a key it lacked.
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_FALSE(validator->keyEquivalentMark(VXUIIdMaskInvert));
    EXPECT_FALSE(validator->keyEquivalentMark(VXUIIdMaskClear));
    EXPECT_EQ(validator->keyEquivalentMark(VXUIIdBrushSizeDec), "ü");
    EXPECT_EQ(validator->keyEquivalentMark(VXUIIdBrushSoftInc), "+");
}

TEST_F(ValidatorFixture, GoneDocumentAnswersFromTheRulesAlone) {
    // Drops the fixture's reference. Undo and Clear need a document to say yes and so turn off,
    // while full screen is allowed by rule alone.
    doc.reset();
    EXPECT_FALSE(validator->enabledMark(VXUIIdUndo));
    EXPECT_TRUE(validator->enabledMark(VXUIIdToggleFullScreen));
    EXPECT_FALSE(validator->enabledMark(VXUIIdMaskClear));
}
