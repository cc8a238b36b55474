#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vexa/image/ImageBuffers.h>

#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXTarsel18Processor.h"

namespace vexa {
class Image;
}

namespace ns {
class DispatchQueue;
}

class VXWorkspace;

// The processor of an HDR document: its picture is the merge of a set of brackets, or, on
// reopening, the merged image the history already holds. Beside it the processor keeps the
// middle bracket, the unedited reference of the compare view, cached in the history resources
// so that a reopened document needs neither a merge nor a reread of the files.
class VXHDRProcessor : public VXTarsel18Processor, public VXHDRImageProcessorProtocol {
public:
    using MergeResult = std::pair<std::shared_ptr<vexa::Image>, vexa::ImageDataPtr>;

    static std::shared_ptr<VXHDRProcessor> init();
    // Idempotent; the superclass's set-up runs first.
    static void initializeClass();
    std::shared_ptr<VXVexaProcessor> newProcessorOfSameClass() const override { return init(); }

    // ---- loading ----
    bool configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls,
                               bool fastRawPreview) override;
    // From the history's cached merged image when it reads, otherwise by merging.
    bool configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls);
    bool configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls,
                               const std::optional<std::string>& cashedTexturePath);
    MergeResult makeHDRImageWithURLs(const std::vector<ns::URL>& urls);
    std::vector<std::string> cPaths() const { return cPathsFromPaths(paths_); }
    static std::vector<std::string> cPathsFromPaths(const std::vector<std::string>& paths) { return paths; }

    // ---- the middle bracket ----
    vexa::ImageDataPtr middleBracketDataPtr() const;
    // A different pointer is stored, announced, rendered and cached; the same one does nothing.
    void setMiddleBracketDataPtr(vexa::ImageDataPtr data);
    // In the history resources; nothing without a history manager.
    std::optional<std::string> cachedMiddleBracketPath() const;
    // Written beside the work, in the order the brackets were set: only a later reopen reads it.
    void cacheMiddleBracket();
    // Returns once the cache file of every middle bracket set so far is written (or failed).
    void waitForMiddleBracketCache() const;

    // ---- compare ----
    // The middle bracket under the layer's transform is made once for each bracket and
    // transform: the canvas, the compare view and the quick compare ask for it in turn, and on
    // 36 MP each making is a full-size pass and 432 MB.
    std::shared_ptr<VXImageProtocol> originalCroppedImageForCompare() override;
    std::shared_ptr<VXImageProtocol> obtainOriginalRoiFromLayer(const std::shared_ptr<vexa::BaseLayer>& layer,
                                                                bool quickPreviewMode, bool compare) override;
    void update() override;

    // ---- brackets ----
    std::shared_ptr<VXHDRSettingsProtocol> hdrSettings() const override { return hdrSettings_; }
    void setHdrSettings(std::shared_ptr<VXHDRSettingsProtocol> settings) override { hdrSettings_ = std::move(settings); }
    const std::vector<std::string>& paths() const override { return paths_; }
    void setPaths(std::vector<std::string> paths) override { paths_ = std::move(paths); }
    // Nothing for fewer than two brackets or while a bracket file is missing; sorted once.
    std::optional<std::vector<double>> hdrEVValues() override;
    void setHdrEVValues(std::optional<std::vector<double>> values) { hdrEVValues_ = std::move(values); }
    // Read in the background and inserted on the main thread while the processor lives; a file
    // that does not read inserts nothing and hands the completion no layer.
    void createBracketImageLayerAtIndex(std::size_t index, const std::string& name, const ns::URL& url,
                                        std::function<void(std::shared_ptr<VXIPLayer>)> completion) override;

    // ---- layers and workspaces ----
    using VXTarsel18Processor::createLayerAtIndex;
    std::shared_ptr<VXIPLayer> createLayerAtIndex(std::size_t index, uint64_t type) override;
    std::shared_ptr<VXIPLayer> createOriginalImageLayerAtIndex(std::size_t index, const std::string& imageName) override;
    std::string workspaceIdentifierForLayerIdx(std::size_t) const { return "default"; }
    std::shared_ptr<VXWorkspace> workspaceForIdentifier(const std::string& identifier);
    std::shared_ptr<VXWorkspace> workspaceForLayerIdx(std::size_t index);
    // The preset's layers onto the target's existing sublayers, which stay in place.
    void applyPresetWithLayers(const std::vector<std::shared_ptr<VXIPLayer>>& presetLayers,
                               const std::optional<std::string>& presetUUID, const std::shared_ptr<VXIPLayer>& layer);
    bool canDuplicateLayer(const std::shared_ptr<VXIPLayer>& layer) const override;
    // Not a filter of the active layer; a mask chooser's choice is asked only the general rule.
    bool canEditLayer(const std::shared_ptr<VXIPLayer>& layer) const override;
    bool canEditChosenLayer(const std::shared_ptr<VXIPLayer>& layer) const override {
        return VXTarsel18Processor::canEditLayer(layer);
    }
    bool useInitialLayerAsFirst() const override { return false; }

    // The history files the step's state still uses, with the brackets and the middle cache.
    std::vector<std::string> allTexturesFromStateUUID(const std::string& uuid) const override;
    // The copy also carries the bracket paths, exposure values and the middle bracket (shared).
    using VXTarsel18Processor::obtainCopyAndDisableShowMask;
    void obtainCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground,
                                      CopyCompletion completion, bool sync) override;

protected:
    VXHDRProcessor() = default;

private:
    std::weak_ptr<VXHDRProcessor> weakHDRSelf() const {
        return std::static_pointer_cast<VXHDRProcessor>(std::const_pointer_cast<VXVexaProcessor>(shared_from_this()));
    }
    void ensureSettings();

    std::shared_ptr<VXHDRSettingsProtocol> hdrSettings_;
    std::vector<std::string> paths_;
    std::optional<std::vector<double>> hdrEVValues_;
    // Replaced from the processing queue or the main thread, read on the processing queue.
    mutable std::mutex middleMutex_;
    vexa::ImageDataPtr middleBracketDataPtr_;
    // The last compare image, with the bracket and transform it was made from.
    struct CompareImage;
    std::shared_ptr<const CompareImage> compareImage_;
    // Made with the first cache write; its end waits for the writes still queued.
    std::shared_ptr<ns::DispatchQueue> cacheQueue_;
};
