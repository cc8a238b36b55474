/*
 * Picks the layer class that stands for a type number, for a source such as a URL, an image or
 * pixel data, or for an existing vexa layer. To wrap a vexa layer, its kind and tags are first
 * turned into a type number, and a switch on that number chooses the class. Both class switches
 * fall back to VXIPLayer. Nothing is kept between calls.
 */
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"

#include <string>

#include <vexa/layers/BaseLayer.h>

#include "Platform/Foundation/OperationQueue.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"

// Plain decimal text: type 2 has the tag "2". layerTypeForCppLayer looks for the same text, so
// another format here would leave layers with the present tags unrecognised.
std::string VXIPLayerFactory::layerTagForLayerType(uint64_t type) { return std::to_string(type); }

std::shared_ptr<VXIPLayer> VXIPLayerFactory::layerWithLayerType(uint64_t type) {
    switch (type) {
    case IgnoreDisabling: return VXIgnoreDisablingLayer::initWithDefaultSettings();
    case First: return VXIPLayerFirst::initWithDefaultSettings();
    case Image: return VXIPImageLayer::initWithDefaultSettings();
    default: return VXIPLayer::initWithDefaultSettings();
    }
}

std::shared_ptr<VXIPLayer> VXIPLayerFactory::layerWithClassOfLayer(const VXIPLayer& layer) {
    return layer.newLayerOfSameClass();
}

std::shared_ptr<VXIPLayer> VXIPLayerFactory::layerWithUrl(const ns::URL& url) { return VXIPImageLayer::initWithURL(url); }

std::shared_ptr<VXIPLayer> VXIPLayerFactory::layerWithVexaImage(const std::shared_ptr<vexa::Image>& image) {
    return VXIPImageLayer::initWithImage(image);
}

std::shared_ptr<VXIPLayer> VXIPLayerFactory::layerWithImageData(
    const std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>& imageData) {
    return VXIPImageLayer::initWithImageData(imageData);
}

// An adjustment layer tagged both "2" and "1" gives First, because 2 is tried before 1. Without
// one of the four tags it gives Adjustment. An image layer is settled by its kind alone.
uint64_t VXIPLayerFactory::layerTypeForCppLayer(const vexa::BaseLayer& cppLayer) {
    switch (cppLayer.type()) {
    case vexa::LayerType_Adjustment:
        // The higher tag wins: a first layer may also ignore disabling. 4 has no class of its own.
        for (uint64_t n : {4, 3, 2, 1})
            if (cppLayer.isTagPresent(layerTagForLayerType(n))) return n == 4 ? Adjustment : n;
        return Adjustment;
    case vexa::LayerType_Image:
        return Image;
    default:
        return Adjustment;
    }
}

// Only the look at the vexa layer goes to the queue; the wrapper is built on the calling thread. A
// null cppLayer is not looked at and keeps the type Adjustment.
std::shared_ptr<VXIPLayer> VXIPLayerFactory::layerWithCppLayer(const std::shared_ptr<vexa::BaseLayer>& cppLayer,
                                                               const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                               const std::shared_ptr<vexa::ImageProcessor>& cppProcessor) {
    uint64_t type = Adjustment;
    const auto detect = [&] {
        if (cppLayer) type = layerTypeForCppLayer(*cppLayer);
    };
    const auto queue = parent ? parent->parentProcessingQueue() : nullptr;
    if (queue && !queue->isCurrent()) {
        auto operation = ns::BlockOperation::create(detect);
        queue->addOperation(operation);
        // detect writes to a local variable by reference, so the wait both keeps that variable
        // alive for the block and has the type ready for the switch.
        operation->waitUntilFinished();
    } else {
        // Also on the queue itself, where waiting for a new operation would never end.
        detect();
    }
    switch (type) {
    case IgnoreDisabling: return VXIgnoreDisablingLayer::initWithCPPLayer(cppLayer, parent, cppProcessor);
    case First: return VXIPLayerFirst::initWithCPPLayer(cppLayer, parent, cppProcessor);
    case Image: return VXIPImageLayer::initWithCPPLayer(cppLayer, parent, cppProcessor);
    default: return VXIPLayer::initWithCPPLayer(cppLayer, parent, cppProcessor);
    }
}

// dynamic_cast accepts derived classes too, so the order of the tests decides for a class that
// passes more than one.
uint64_t VXIPLayerFactory::layerTypeForLayer(const VXIPLayer& layer) {
    if (dynamic_cast<const VXIgnoreDisablingLayer*>(&layer)) return IgnoreDisabling;
    if (dynamic_cast<const VXIPImageLayer*>(&layer)) return Image;
    if (dynamic_cast<const VXIPLayerFirst*>(&layer)) return First;
    return Adjustment;
}
