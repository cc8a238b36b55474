#pragma once

#include <memory>

#include "VXCore/ImageProcessing/VXVexaProcessor.h"

// What the injector asks for when it wants the layered editor's processor.
class VXTarsel18ImageProcessorProtocol {
public:
    static constexpr const char* protocolName = "VXTarsel18ImageProcessorProtocol";
    virtual ~VXTarsel18ImageProcessorProtocol() = default;
};

// The layered editor's processor: the loaded photo is the first entry of the stack, which can be
// neither removed nor edited, and raw files are read undeveloped (their develop layer does the
// work). The reader is set up for it once per process when the class is first used.
class VXTarsel18Processor : public VXVexaProcessor, public VXTarsel18ImageProcessorProtocol {
public:
    static std::shared_ptr<VXTarsel18Processor> init();
    static std::shared_ptr<VXTarsel18Processor> initWithVexaProcessor(std::shared_ptr<vexa::ImageProcessor> processor);
    // Idempotent; runs before the first processor of the class exists.
    static void initializeClass();

    bool useInitialLayerAsFirst() const override { return true; }
    // Also makes sure the new initial layer has its develop layer.
    void setInitialLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    using VXVexaProcessor::createLayerAtIndex;
    // Nothing at index 0 while the initial layer holds it.
    std::shared_ptr<VXIPLayer> createLayerAtIndex(std::size_t index) override;
    std::shared_ptr<VXIPLayer> createImageLayerAtIndex(std::size_t index) override;
    bool canEditLayer(const std::shared_ptr<VXIPLayer>& layer) const override;
    bool canRemoveLayer(const std::shared_ptr<VXIPLayer>& layer) const override;
    vexa::ImageDataPtr originalImageForPreview() const override;
    std::shared_ptr<VXImageProtocol> obtainOriginalRoiFromLayer(const std::shared_ptr<vexa::BaseLayer>& layer,
                                                                bool quickPreviewMode, bool compare) override;
    std::shared_ptr<VXVexaProcessor> newProcessorOfSameClass() const override { return init(); }

protected:
    VXTarsel18Processor() = default;
};
