#pragma once

#include <memory>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "VXCore/ImageProcessing/VXParentLayerProtocol.h"

class VXIPLayer;
class VXTCropDescription;

// A document's image processor as its layers see it: the parent of the top-level layers, the
// owner of the serial processing queue and the history (through VXParentProtocol), and the
// holder of the layer list. The processor itself completes this interface.
class VXImageProcessorProtocol : public VXParentLayerProtocol {
public:
    static constexpr const char* protocolName = "VXImageProcessorProtocol";
    // The top-level layers, in order.
    virtual std::vector<std::shared_ptr<VXIPLayer>> layers() const = 0;
    // The layer holding the document's picture; null before one is loaded.
    virtual std::shared_ptr<VXIPLayer> initialLayer() const = 0;
    // The working canvas; zero while there is none.
    virtual ns::Size canvasSize() const { return {}; }
    // The document's crop; null for none.
    virtual const std::shared_ptr<VXTCropDescription>& cropDescription() const {
        static const std::shared_ptr<VXTCropDescription> none;
        return none;
    }
    // Held off while a texture loads, so that observers see one change at the end.
    virtual void setPostStateNotificationsSuspended(bool /*suspended*/) {}
    // Counts running work (renders, texture loads).
    virtual void increaseProcessingCounter() {}
    virtual void decreaseProcessingCounter() {}
};
