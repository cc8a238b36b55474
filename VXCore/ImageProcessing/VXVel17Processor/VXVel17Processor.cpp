/*
 * Creates the processor after a one-time set-up of the shared image reader and the effects
 * provider, with each switch set opposite to the layered editor's processors, so both kinds touch
 * the same shared settings.
 */
#include "VXCore/ImageProcessing/VXVel17Processor/VXVel17Processor.h"

#include <mutex>

#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXImageReader.h"

void VXVel17Processor::initializeClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& reader = VXImageReader::sharedReader();
        reader.setUseNewOpenMethod(false);
        reader.setApplyRawDevelop(true);
        VXIPEffectsProvider::setReplaceEffectIDIntoRawID(true);
    });
}

std::shared_ptr<VXVel17Processor> VXVel17Processor::init() {
    initializeClass();
    std::shared_ptr<VXVel17Processor> processor(new VXVel17Processor);
    processor->setUp();
    return processor;
}
