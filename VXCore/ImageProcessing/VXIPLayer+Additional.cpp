/*
 * Answers questions about a layer by following its parent links upward or by comparing its
 * identifier with fixed ones. Nothing is stored, so an answer holds only until the tree changes.
 */
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace VXIPLayerAdditional {

// The search starts at the parent, so the layer itself is never the answer.
std::shared_ptr<VXImageProcessorProtocol> currentProcessor(const VXIPLayer& layer) {
    std::shared_ptr<VXParentLayerProtocol> node = layer.parent();
    while (node) {
        // Tested before the layer cast, because a processor need not be a layer.
        if (auto processor = std::dynamic_pointer_cast<VXImageProcessorProtocol>(node)) return processor;
        const auto above = std::dynamic_pointer_cast<VXIPLayer>(node);
        if (!above) return nullptr;
        node = above->parent();
    }
    return nullptr;
}

bool isDevelopLayer(const VXIPLayer& layer) { return layer.identifier() == kVXDevelopAdjustmentLayerIdentifier; }

bool isDevelopLayerOrDescendant(const VXIPLayer& layer) {
    if (isDevelopLayer(layer)) return true;
    const auto above = std::dynamic_pointer_cast<VXIPLayer>(layer.parent());
    // At the top the cast gives null, which ends the recursion with false.
    return above && isDevelopLayerOrDescendant(*above);
}

bool isDodgeBurnLayer(const VXIPLayer& layer) { return layer.identifier() == kVXDodgeBurnAdjustmentLayerIdentifier; }

bool isDodgeBurnOverlayLayer(const VXIPLayer& layer) {
    return layer.identifier() == kVXDodgeBurnOverlayLayerIdentifier;
}

}  // namespace VXIPLayerAdditional
