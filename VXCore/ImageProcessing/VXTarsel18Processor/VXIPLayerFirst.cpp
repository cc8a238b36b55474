#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"

#include <vexa/layers/AdjustmentLayer.h>

std::shared_ptr<VXIPLayerFirst> VXIPLayerFirst::initWithDefaultSettings() {
    auto layer = make<VXIPLayerFirst>(std::make_shared<vexa::AdjustmentLayer>());
    layer->cppLayer()->setTag("2");
    return layer;
}
