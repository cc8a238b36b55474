#pragma once

#include <memory>

#include "VXCore/ImageProcessing/VXVexaProcessor.h"

// What the injector asks for when it wants this product's processor.
class VXVel17ImageProcessorProtocol {
public:
    static constexpr const char* protocolName = "VXVel17ImageProcessorProtocol";
    virtual ~VXVel17ImageProcessorProtocol() = default;
};

// The processor of this product: the base processor, with the reader and the effects provider
// set up for it once per process when the class is first used.
class VXVel17Processor : public VXVexaProcessor, public VXVel17ImageProcessorProtocol {
public:
    static std::shared_ptr<VXVel17Processor> init();
    // Idempotent; runs before the first processor of the class exists.
    static void initializeClass();

protected:
    VXVel17Processor() = default;
};
