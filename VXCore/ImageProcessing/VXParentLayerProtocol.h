#pragma once

#include <cstddef>
#include <memory>

#include "VXCore/ImageProcessing/VXParentProtocol.h"

class VXIPLayer;

// What a layer asks of the node above it (a layer or the image processor), beyond what every
// child asks. The hooks are there for parents that follow their children; a layer ignores them.
class VXParentLayerProtocol : public VXParentProtocol {
public:
    virtual void layerDidToggleEnabled(const std::shared_ptr<VXIPLayer>& /*layer*/, bool /*enabled*/) {}
    virtual void layerDidChangeEffectAtIndex(const std::shared_ptr<VXIPLayer>& /*layer*/, std::size_t /*index*/) {}
    virtual void layerEffectDidChangeModifyingState(const std::shared_ptr<VXIPLayer>& /*layer*/, bool /*modifying*/) {}
    virtual void moveLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) = 0;
};
