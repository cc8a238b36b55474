/*
 * Creates processors of the derived class, running the parent's one-time set-up before switching
 * off the effects provider's identifier replacement.
 */
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXVel18Processor.h"

#include <mutex>

#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"

void VXVel18Processor::initializeClass() {
    VXTarsel18Processor::initializeClass();
    static std::once_flag once;
    std::call_once(once, [] { VXIPEffectsProvider::setReplaceEffectIDIntoRawID(false); });
}

std::shared_ptr<VXVel18Processor> VXVel18Processor::init() {
    initializeClass();
    std::shared_ptr<VXVel18Processor> processor(new VXVel18Processor);
    processor->setUp();
    return processor;
}

std::shared_ptr<VXVel18Processor> VXVel18Processor::initWithVexaProcessor(std::shared_ptr<vexa::ImageProcessor> library) {
    // Static factories are not virtual, so this class repeats them; the parent's version would
    // construct the parent type.
    auto processor = init();
    processor->adoptVexaProcessor(std::move(library));
    return processor;
}
