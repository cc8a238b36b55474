/*
 * Default answers to the main menu, each asking the document's processor afresh; without a
 * processor the answers are no or 0 and a flip does nothing.
 */
#include "Classes/Common/VXMainMenuMainModelProtocol.h"

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

bool VXMainMenuMainModelProtocol::canAddNewLayers() {
    const auto& processor = imageProcessor();
    return processor && processor->canAddNewLayers();
}

bool VXMainMenuMainModelProtocol::canAddNewFilters() {
    const auto& processor = imageProcessor();
    return processor && processor->canAddNewFilters();
}

void VXMainMenuMainModelProtocol::flipImage(uint64_t operation) {
    if (const auto& processor = imageProcessor()) processor->rotateFlip(operation);
}

uint64_t VXMainMenuMainModelProtocol::filtersCount() {
    const auto& processor = imageProcessor();
    // A missing processor and a missing active layer both become null here, so either counts as 0.
    const auto layer = processor ? processor->activeLayer() : nullptr;
    return layer ? layer->subLayers().size() : 0;
}
