#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Common/VXNotificationObserver.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXAbstractModel.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

class VXImageProcessorViewModel;

// What panels and menus hear of the document's processor; each reaches only observers that take it.
class VXImageProcessorViewModelObserving : public virtual VXModelObserver {
public:
    virtual void didChangeActiveLayer(VXImageProcessorViewModel&) {}
    virtual void didChangeFiltersCount(VXImageProcessorViewModel&) {}
    virtual void didChangeExifInfo(VXImageProcessorViewModel&) {}
};

// The panels' view of a document's processor: its active layer, that layer's shown filters and
// their number, and the picture's camera information. One per processor; main thread.
class VXImageProcessorViewModel : public VXAbstractModel {
public:
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;
    explicit VXImageProcessorViewModel(std::shared_ptr<VXImageProcessorProtocol> processor = nullptr);
    ~VXImageProcessorViewModel() override;
    VXImageProcessorViewModel(const VXImageProcessorViewModel&) = delete;
    VXImageProcessorViewModel& operator=(const VXImageProcessorViewModel&) = delete;

    const std::shared_ptr<VXImageProcessorProtocol>& processor() const { return processor_; }
    void setProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor);
    const std::shared_ptr<VXIPLayer>& activeLayer() const { return activeLayer_; }
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer);
    const Layers& visibleLayers() const { return visibleLayers_; }
    void setVisibleLayers(const Layers& layers);
    std::size_t filtersCount() const { return filtersCount_; }
    void setFiltersCount(std::size_t count);
    const std::optional<VXExifInfo>& exifInfo() const { return exifInfo_; }
    void setExifInfo(const std::optional<VXExifInfo>& info);
    // The camera summary of a processor's initial picture; none without one.
    static std::optional<VXExifInfo> exifInfoOfProcessor(const VXImageProcessorProtocol* processor);

    // For the panels that follow a document's model: moves the observer from the held model to
    // the given one (false when it is the one held already) ...
    static bool rebind(std::shared_ptr<VXImageProcessorViewModel>& held,
                       const std::shared_ptr<VXImageProcessorViewModel>& model,
                       const std::shared_ptr<VXModelObserver>& observer);
    // ... and the record that runs `rebind` when the document replaces its model.
    static std::shared_ptr<VXNotificationObserver> replacementObserver(const std::shared_ptr<VXObject>& target,
                                                                       const std::shared_ptr<VXObject>& document,
                                                                       std::function<void()> rebind);

private:
    void subscribeForLayer(const std::shared_ptr<VXIPLayer>& layer);
    std::optional<VXExifInfo> processorExifInfo() const;
    template <class M>
    void tell(M method) {
        for (const auto& o : observers())
            if (auto typed = std::dynamic_pointer_cast<VXImageProcessorViewModelObserving>(o)) ((*typed).*method)(*this);
    }

    std::shared_ptr<VXImageProcessorProtocol> processor_;
    std::shared_ptr<VXIPLayer> activeLayer_;
    std::size_t filtersCount_ = 0;
    std::optional<VXExifInfo> exifInfo_;
    Layers visibleLayers_;
    std::vector<ns::Observation> processorObservations_;
    std::vector<ns::Observation> layerObservations_;
};
