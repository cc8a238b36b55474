/*
 * Checks that a layer state captures a mask in one of two ways: by the name of a stored file once
 * drawing has finished, or by the stroke record while the engine is still live. Applying a state
 * to the layer loads the file, replays the record or removes the mask. A full copy to another
 * layer must first save the source mask, so that both layers can name the same file. The helpers
 * wait for the queue, the engine's worker and background writes before anything is compared.
 */
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/tests/ImageProcessing/MaskFixture.h"

namespace vxtest {
namespace {

namespace fs = std::filesystem;

// Masks travel with layer states and with full copies: a stored file named, a record to replay.
class LayerStateMaskTest : public MaskFixture {
protected:
    // Does not finish the drawing, so the engine stays live and the mask has no file until a test
    // calls finishDrawing().
    void paint() {
        editor_->beginStroke();
        editor_->updateAtRelativePoint(0.5, 0.5, 0.1, 100, 0);
        editor_->endStroke();
        engineDone();
    }
    // The engine paints on a worker of its own, fed from the processing queue.
    void engineDone() {
        // The first settle hands the queued strokes to the worker, the wait lets it paint them,
        // and the second settle handles what its completion has queued.
        settle();
        editor_->waitForPaintedStrokes();
        settle();
    }
    std::string resourceFile(const std::string& name) const { return processor_->manager->resourcesPath() + "/" + name; }
    // Unforced saves write on a background queue.
    bool waitForFile(const std::string& path) {
        // Polls for up to 60 seconds. The last check decides the result, so a file that appears
        // right at the deadline still counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) settle();
        return fs::exists(path);
    }
    // Gives -1 when the layer has no mask. That also passes a less-than check, so pair such a
    // check with one that expects a painted pixel.
    float maskAt(const std::shared_ptr<VXIPLayer>& layer, int x, int y) {
        settle();
        const auto mask = layer->cppLayer()->mask();
        return mask ? mask->at(x, y) : -1.0f;
    }
};

TEST_F(LayerStateMaskTest, StateNamesTheSavedMaskOrCarriesTheLiveRecord) {
    const auto bare = VXLayerState::initWithLayer(*layer_);
    EXPECT_FALSE(bare->historyMaskName());
    EXPECT_FALSE(bare->historyBrushStack());
    // Absent values must leave no key behind in the serialized form.
    for (const char* key : {"HistoryMaskName", "HistoryBrushStack"}) EXPECT_FALSE(ns::find(bare->serialize(), key)) << key;

    // While the engine lives nothing is written: the state keeps the strokes themselves.
    paint();
    const auto live = VXLayerState::initWithLayer(*layer_);
    EXPECT_FALSE(live->historyMaskName());
    ASSERT_TRUE(live->historyBrushStack());
    EXPECT_EQ(live->historyBrushStack()->size(), editor_->brushStack().size());
    EXPECT_TRUE(ns::find(live->serialize(), "HistoryBrushStack"));

    editor_->finishDrawing();
    // Capturing the state is itself what saves the mask and gives the editor its name; the file
    // may appear a little later.
    const auto saved = VXLayerState::initWithLayer(*layer_);
    ASSERT_TRUE(saved->historyMaskName());
    EXPECT_FALSE(saved->historyBrushStack());
    EXPECT_EQ(editor_->historyMaskName(), saved->historyMaskName());
    EXPECT_TRUE(waitForFile(resourceFile(*saved->historyMaskName())));
    const auto again = VXLayerState::initWithLayer(*layer_);
    // A second capture gets its own identifier but reuses the file name, and the equal hashes show
    // that the identifier is not part of the hash.
    EXPECT_NE(again->identifier(), saved->identifier());
    EXPECT_EQ(again->historyMaskName(), saved->historyMaskName());
    EXPECT_EQ(again->stateHash(), saved->stateHash());
}

TEST_F(LayerStateMaskTest, ApplyingAStateRestoresItsMask) {
    // The three states must be taken at these moments: before painting there is no mask, while the
    // engine lives there is a record, and after finishDrawing() there is a file name.
    const auto bare = VXLayerState::initWithLayer(*layer_);
    paint();
    const auto live = VXLayerState::initWithLayer(*layer_);
    editor_->finishDrawing();
    const auto saved = VXLayerState::initWithLayer(*layer_);
    ASSERT_TRUE(saved->historyMaskName());
    // The file has to be on disk before the state is applied, because the mask is read back from
    // it.
    ASSERT_TRUE(waitForFile(resourceFile(*saved->historyMaskName())));

    // Fills the whole mask so that corner and centre are both set; only a real restore brings the
    // corner back below 0.5.
    editor_->fillMask();
    editor_->finishDrawing();
    EXPECT_GT(maskAt(layer_, 5, 5), 0.5f);
    saved->updateLayer(*layer_);
    EXPECT_EQ(editor_->historyMaskName(), saved->historyMaskName());
    EXPECT_GT(maskAt(layer_, 50, 40), 0.5f);
    EXPECT_LT(maskAt(layer_, 5, 5), 0.5f);

    bare->updateLayer(*layer_);
    settle();
    EXPECT_FALSE(editor_->historyMaskName());
    EXPECT_FALSE(layer_->cppLayer()->hasMask());

    // A record alone is replayed.
    live->updateLayer(*layer_);
    // The record is put back at once, but the pixels follow only when the engine has painted,
    // hence the wait before reading them.
    EXPECT_EQ(editor_->brushStack(), *live->historyBrushStack());
    engineDone();
    EXPECT_GT(maskAt(layer_, 50, 40), 0.5f);
    EXPECT_LT(maskAt(layer_, 5, 5), 0.5f);

    // The mask switch goes through the layer's own setter, down to the library layer.
    const auto off = VXLayerState::initWithLayer(*layer_);
    off->setMaskEnabled(false);
    off->updateLayer(*layer_);
    settle();
    EXPECT_FALSE(layer_->maskEnabled());
    EXPECT_FALSE(layer_->cppLayer()->isUseMask());
}

TEST_F(LayerStateMaskTest, FullCopySavesTheSourceMaskBeforeTheTargetNamesIt) {
    paint();
    editor_->finishDrawing();
    // Nothing has been saved yet, so the name found after the copy proves that copying triggered
    // the save.
    ASSERT_FALSE(editor_->historyMaskName());
    auto target = VXIPLayer::initWithDefaultSettings();
    target->setName("Target");
    target->setParent(processor_);
    processor_->topLayers.push_back(target);
    // The target has to be known to the library's processor as well as to the wrapper's, since its
    // mask is read from its library layer.
    library_->addLayer(target->cppLayer(), 1);
    target->setProcessor(library_);
    settle();

    // Switched off on the source only, so that finding it off on the target shows that the copy
    // carried it over.
    layer_->setMaskEnabled(false);
    settle();
    target->copyParamsFromLayer(layer_);
    settle();
    EXPECT_FALSE(target->maskEnabled());
    EXPECT_FALSE(target->cppLayer()->isUseMask());
    ASSERT_TRUE(editor_->historyMaskName());
    EXPECT_TRUE(fs::exists(resourceFile(*editor_->historyMaskName())));  // written before the copy went on
    // Both layers refer to one file; the mask data is not written a second time under another
    // name.
    EXPECT_EQ(target->mask()->historyMaskName(), editor_->historyMaskName());
    EXPECT_GT(maskAt(target, 50, 40), 0.5f);
    EXPECT_LT(maskAt(target, 5, 5), 0.5f);
}

}  // namespace
}  // namespace vxtest
