#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"

#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>

std::shared_ptr<VXIPImageLayer> VXIPImageLayer::initWithDefaultSettings() {
    return make<VXIPImageLayer>(std::make_shared<vexa::AdjustmentLayer>());
}

std::shared_ptr<vexa::ImageLayer> VXIPImageLayer::imageLayer() const {
    const auto layer = cppLayer();
    return layer && layer->type() == vexa::LayerType_Image ? std::static_pointer_cast<vexa::ImageLayer>(layer) : nullptr;
}
