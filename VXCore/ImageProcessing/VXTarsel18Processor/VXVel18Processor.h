#pragma once

#include <memory>

#include "VXCore/ImageProcessing/VXTarsel18Processor/VXTarsel18Processor.h"

// What the injector asks for when it wants this product generation's processor.
class VXVel18ImageProcessorProtocol {
public:
    static constexpr const char* protocolName = "VXVel18ImageProcessorProtocol";
    virtual ~VXVel18ImageProcessorProtocol() = default;
};

// The layered editor's processor of this product generation: effect identifiers stay plain for
// raw pictures, and the loaded photo's layer has no name.
class VXVel18Processor : public VXTarsel18Processor, public VXVel18ImageProcessorProtocol {
public:
    static std::shared_ptr<VXVel18Processor> init();
    static std::shared_ptr<VXVel18Processor> initWithVexaProcessor(std::shared_ptr<vexa::ImageProcessor> processor);
    // Idempotent; the superclass's set-up runs first.
    static void initializeClass();

    std::string initialLayerDefaultName() const override { return {}; }
    std::shared_ptr<VXVexaProcessor> newProcessorOfSameClass() const override { return init(); }

protected:
    VXVel18Processor() = default;
};
