#include "Classes/Common/VXMainMenuMainModelProtocol.h"

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {
VXVexaProcessor* vexaProcessor(const VXMainMenuMainModelProtocol& model) {
    return dynamic_cast<VXVexaProcessor*>(model.imageProcessor().get());
}
}  // namespace

bool VXMainMenuMainModelProtocol::canAddNewLayers() {
    const auto* processor = vexaProcessor(*this);
    return processor && processor->canAddNewLayers();
}

bool VXMainMenuMainModelProtocol::canAddNewFilters() {
    const auto* processor = vexaProcessor(*this);
    return processor && processor->canAddNewFilters();
}

void VXMainMenuMainModelProtocol::flipImage(uint64_t operation) {
    if (auto* processor = vexaProcessor(*this)) processor->rotateFlip(operation);
}

uint64_t VXMainMenuMainModelProtocol::filtersCount() {
    const auto& processor = imageProcessor();
    const auto layer = processor ? processor->activeLayer() : nullptr;
    return layer ? layer->subLayers().size() : 0;
}
