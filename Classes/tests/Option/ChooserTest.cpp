// The mask-tool chooser: the check mark follows the mode, a mode item makes its layer the
// edited one and switches the mode, and Luminosity asks the document for the mask.
#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"
#include "Option/OptionFixture.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"

namespace {

// Checks the mask-tool menu against a processor and a document that record what they are asked
// instead of doing image work. The fixture sets up three layers with the second one edited and
// puts the document in brush mode. Tests perform menu items directly, then read the order of the
// recorded calls, the current mode and the number of transition holds. The menu does not keep the
// document or the layer alive, so the fixture and the tests have to own both while an item is
// used.
struct RecordingProcessor : VXObject, VXImageProcessorProtocol {
    std::vector<std::shared_ptr<VXIPLayer>> stack;
    std::shared_ptr<VXIPLayer> active, edited;
    // One shared list for both setters, so a test can check their order as well as whether they
    // were called.
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return stack; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return stack.empty() ? nullptr : stack.front(); }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& l) override {
        active = l;
        calls.push_back("active");
    }
    std::shared_ptr<VXIPLayer> editedLayer() const override { return edited; }
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& l) override {
        edited = l;
        calls.push_back("edited");
    }
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return nullptr; }
    std::string fullName() const override { return {}; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
};

// Takes over the document's luminosity command and notes the layer passed with it, so no mask has
// to be computed. The rest of the document is the real one.
struct LuminosityDocument : VXDocument {
    std::vector<std::shared_ptr<VXIPLayer>> asked;
    void reactionVXUIIdMaskCreateLuminosity(const ns::Value& object) override { asked.push_back(object.objectAs<VXIPLayer>()); }
};

class Chooser : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is shared by the whole process, so it gets an empty argument list here and
        // does not keep what an earlier test gave it.
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        document = std::make_shared<LuminosityDocument>();
        processor->stack = {VXIPLayerFactory::imageLayer(), VXIPLayerFactory::layer(), VXIPLayerFactory::layer()};
        // The edited layer is the second while the tests use the third as the row's layer, so a
        // result shows which of the two the menu picked.
        processor->edited = processor->stack[1];
        document->setImageProcessor(processor);
        state = document->appState();
        state->forceTransit(VXModeBrush);
    }
    void TearDown() override {
        // The document goes first and the loop runs afterwards, so work left on the loop is done
        // while the rest of the fixture still exists.
        document.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    // Validates first, so that the check marks are read for the current mode even when the same
    // menu is asked again after a mode change. An item's tag is the number of its mode, which is
    // why the result can be compared with mode constants. Separators are passed over.
    std::vector<int> checkedTags(VXBrushToolSelectionController& menu) {
        menu.validateItems();
        std::vector<int> out;
        for (const auto& item : menu.items()) {
            if (item->isSeparatorItem()) continue;
            EXPECT_TRUE(item->isEnabled()) << item->title().toStdString();
            if (item->state() == 1) out.push_back(int(item->tag()));
        }
        return out;
    }
    // Returns null when no title matches. The tests use the result directly, so the title must be
    // one the menu has.
    std::shared_ptr<VXSuperMenuItem> item(VXBrushToolSelectionController& menu, const char* title) {
        for (const auto& i : menu.items())
            if (i->title() == title) return i;
        return nullptr;
    }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<LuminosityDocument> document;
    std::shared_ptr<RecordingProcessor> processor = std::make_shared<RecordingProcessor>();
    std::shared_ptr<VXAppStateService> state;
};

TEST_F(Chooser, ItemsInOrderWithTheCurrentModeChecked) {
    auto menu = VXBrushToolSelectionController::selectionControllerWithMainModel(document);
    ASSERT_EQ(menu->items().size(), 5u);
    // The row with two empty strings is the separator at index 3, checked as such below.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"Brush", "brush_mask"}, {"Radial Mask", "radial_mask"}, {"Gradient Mask", "gradient_mask"}, {"", ""},
        {"Luminosity", "luminosity_mask"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(menu->items()[i]->title(), rows[i].first);
        EXPECT_EQ(menu->items()[i]->imageName(), rows[i].second);
    }
    EXPECT_TRUE(menu->items()[3]->isSeparatorItem());
    EXPECT_EQ(menu->settings()->senderPosition, 1);
    EXPECT_EQ(checkedTags(*menu), (std::vector<int>{VXModeBrush}));
    state->forceTransit(VXModeRadial);
    EXPECT_EQ(checkedTags(*menu), (std::vector<int>{VXModeRadial}));
    state->forceTransit(VXModeGradient);
    EXPECT_EQ(checkedTags(*menu), (std::vector<int>{VXModeGradient}));
    // Hand mode has no item in this menu, so nothing may be checked.
    state->forceTransit(VXModeHand);
    EXPECT_TRUE(checkedTags(*menu).empty());
}

TEST_F(Chooser, GradientMaskFromALayerRowMakesItsLayerActiveAndEditedThenModeNine) {
    const auto rowLayer = processor->stack[2];
    auto menu = VXBrushToolSelectionController::selectionControllerWithMainModel(document, rowLayer);
    EXPECT_EQ(menu->representedLayer(), rowLayer);
    item(*menu, "Gradient Mask")->perform();
    EXPECT_EQ(processor->active, rowLayer);
    EXPECT_EQ(processor->edited, rowLayer);
    // The layer becomes active first and edited second, each once.
    EXPECT_EQ(processor->calls, (std::vector<std::string>{"active", "edited"}));
    EXPECT_EQ(state->currentMode(), VXModeGradient);
    // No hold may be left from the switch, or the application would stay in transit.
    EXPECT_EQ(state->transitCount(), 0);

    // A layer that is not one of the processor's top layers (a filter inside one) is edited only.
    processor->calls.clear();
    const auto inner = VXIPLayerFactory::layer();
    auto innerMenu = VXBrushToolSelectionController::selectionControllerWithMainModel(document, inner);
    item(*innerMenu, "Radial Mask")->perform();
    EXPECT_EQ(processor->calls, (std::vector<std::string>{"edited"}));
    // The active layer is still the one chosen through the first menu, since an inner layer cannot
    // become the active one.
    EXPECT_EQ(processor->active, rowLayer);
    EXPECT_EQ(state->currentMode(), VXModeRadial);
}

TEST_F(Chooser, AModeItemDuringARunningTransitionLeavesItsHoldsAlone) {
    auto menu = VXBrushToolSelectionController::selectionControllerWithMainModel(document);
    // Starts a transition towards gradient mode and leaves it open. The menu item then asks for
    // radial mode in the middle of it.
    state->transitStart(VXModeGradient);  // the starter's hold is still held
    const auto held = state->transitCount();
    item(*menu, "Radial Mask")->perform();
    EXPECT_EQ(state->transitCount(), held);
    EXPECT_EQ(state->currentMode(), VXModeTransit);
    // Releasing the starter's single hold finishes the transition in gradient mode. Had the item
    // added a hold, the mode would still be transit; had its request been kept, the mode would be
    // radial.
    state->transitRelease(vxTransitLabel());
    EXPECT_EQ(state->currentMode(), VXModeGradient);
}

TEST_F(Chooser, LuminosityAsksTheDocumentForTheEditedOrTheRowsLayer) {
    auto menu = VXBrushToolSelectionController::selectionControllerWithMainModel(document);
    item(*menu, "Luminosity")->perform();
    auto rowMenu = VXBrushToolSelectionController::selectionControllerWithMainModel(document, processor->stack[2]);
    item(*rowMenu, "Luminosity")->perform();
    // Without a row layer the menu falls back on the edited layer, the second in the stack; with
    // one it passes the row's layer, the third. Neither request changes the mode.
    EXPECT_EQ(document->asked, (std::vector<std::shared_ptr<VXIPLayer>>{processor->stack[1], processor->stack[2]}));
    EXPECT_EQ(state->currentMode(), VXModeBrush);
}

TEST_F(Chooser, HoldsNeitherDocumentNorLayer) {
    // This layer is in no stack, so the local pointer is its only owner. If it expires after the
    // reset while the menu still exists, the menu holds no strong reference.
    auto layer = VXIPLayerFactory::layer();
    std::weak_ptr<VXIPLayer> weakLayer = layer;
    auto menu = VXBrushToolSelectionController::selectionControllerWithMainModel(document, layer);
    layer.reset();
    EXPECT_TRUE(weakLayer.expired());
    EXPECT_FALSE(menu->representedLayer());
    std::weak_ptr<VXDocument> weakDoc = document;
    // The fixture held the document alone, so this ends it. TearDown resets the same pointer
    // again, which does nothing on an empty one.
    document.reset();
    EXPECT_TRUE(weakDoc.expired());
    EXPECT_FALSE(menu->mainModel());
    menu->items()[0]->perform();  // nothing to act on: nothing happens
}

}  // namespace
