#pragma once

#include <memory>

#include "VXCore/ImageProcessing/VXIPLayer.h"

// The document's first layer: no picture of its own. Its library layer carries the tag "2";
// what it borrows from the initial layer is built with the layer states.
class VXIPLayerFirst : public VXIPLayer {
public:
    static std::shared_ptr<VXIPLayerFirst> initWithDefaultSettings();
    static std::shared_ptr<VXIPLayerFirst> initWithCPPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                                            const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                            std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
        return makeWrapping<VXIPLayerFirst>(std::move(cppLayer), parent, std::move(cppProcessor));
    }
    std::shared_ptr<VXIPLayer> newLayerOfSameClass() const override { return initWithDefaultSettings(); }

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;
};
