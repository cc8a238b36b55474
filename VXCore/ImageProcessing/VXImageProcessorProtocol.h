#pragma once

#include <memory>
#include <vector>

#include "VXCore/ImageProcessing/VXParentLayerProtocol.h"

class VXIPLayer;

// A document's image processor as its layers see it: the parent of the top-level layers, the
// owner of the serial processing queue and the history (through VXParentProtocol), and the
// holder of the layer list. The processor itself completes this interface.
class VXImageProcessorProtocol : public VXParentLayerProtocol {
public:
    // The top-level layers, in order.
    virtual std::vector<std::shared_ptr<VXIPLayer>> layers() const = 0;
    // The layer holding the document's picture; null before one is loaded.
    virtual std::shared_ptr<VXIPLayer> initialLayer() const = 0;
};
