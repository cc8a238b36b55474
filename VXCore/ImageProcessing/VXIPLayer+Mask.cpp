#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"

std::shared_ptr<VXLayerMaskProtocol> VXIPLayer::mask() const {
    if (!mask_) {
        const std::shared_ptr<VXIPLayer> self = std::const_pointer_cast<VXIPLayer>(weak_from_this().lock());
        mask_ = VXLayerMask::create(self);
    }
    return mask_;
}
