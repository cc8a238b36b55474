/*
 * Requests for processors are queued with their completions uncalled, so a test chooses when, in
 * what order and with what result to answer them. The remaining overrides either return what the
 * test placed in a field or record what the tool did, for the test to inspect.
 */
#pragma once

#include <memory>
#include <vector>

#include "Classes/tests/Preview/PreviewControllerFixture.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

// The canvas fake with what the editing tools ask of a processor, answered by the test.
struct ToolFakeProcessor : PreviewFakeProcessor {
    // Keeps the layer beside the completion, so a test can check which layer the pair was asked
    // for.
    struct PairRequest {
        ProcessorPairHandler completion;
        std::shared_ptr<VXIPLayer> layer;
    };
    std::vector<ProcessorCopyCompletion> rasterized;
    std::vector<CloneProcessorCompletion> clones;
    std::vector<PairRequest> pairs;
    std::vector<std::shared_ptr<VXIPLayer>> layerList;
    // All three are null until set, so getLastTextureLayer and createLayerAtIndex return null by
    // default.
    std::shared_ptr<VXIPLayer> active, textureLayer, madeLayer;
    std::shared_ptr<VXHistoryManagerProtocol> history;
    std::vector<std::size_t> createdAt;
    int eraseLayers = 0, finishedDrawings = 0;

    void obtainProcessorWithRasterizedImage(ProcessorCopyCompletion c) override { rasterized.push_back(std::move(c)); }
    void obtainCloneAndStampProcessor(CloneProcessorCompletion c) override { clones.push_back(std::move(c)); }
    void obtainImageLayerPreviewAndBackgroundProcessors(ProcessorPairHandler c, const std::shared_ptr<VXIPLayer>& l) override {
        pairs.push_back({std::move(c), l});
    }
    std::shared_ptr<VXIPLayer> getLastTextureLayer() const override { return textureLayer; }
    void makeNewEraseLayer() override { ++eraseLayers; }
    // Only records the index: madeLayer is not inserted into layerList, so layers() is unchanged
    // afterwards.
    std::shared_ptr<VXIPLayer> createLayerAtIndex(std::size_t i) override {
        createdAt.push_back(i);
        return madeLayer;
    }
    void setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& m) override { history = m; }
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return layerList; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    // Writes the field activeLayer() reads, so a tool sees its own choice on the next query.
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& l) override { active = l; }
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& l) override { edited = l; }
    void finishDrawing() override { ++finishedDrawings; }
};
