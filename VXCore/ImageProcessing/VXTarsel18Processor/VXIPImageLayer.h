#pragma once

#include <memory>

#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace vexa {
class ImageLayer;
}

// A layer over a library image layer: the document's picture or an opened image. What it adds
// over its develop layer and camera data is built with the layer states.
class VXIPImageLayer : public VXIPLayer {
public:
    static std::shared_ptr<VXIPImageLayer> initWithDefaultSettings();
    static std::shared_ptr<VXIPImageLayer> initWithCPPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                                            const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                            std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
        return makeWrapping<VXIPImageLayer>(std::move(cppLayer), parent, std::move(cppProcessor));
    }
    static std::shared_ptr<VXIPImageLayer> initWithImage(const std::shared_ptr<vexa::Image>& image) {
        return makeWithImage<VXIPImageLayer>(image);
    }
    static std::shared_ptr<VXIPImageLayer> initWithImageData(
        const std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>& imageData) {
        return makeWithImage<VXIPImageLayer>(imageOverData(imageData));
    }
    static std::shared_ptr<VXIPImageLayer> initWithURL(const ns::URL& url) { return makeWithURL<VXIPImageLayer>(url); }
    std::shared_ptr<VXIPLayer> newLayerOfSameClass() const override { return initWithDefaultSettings(); }

    // The library layer as an image layer; empty when it is of another kind.
    std::shared_ptr<vexa::ImageLayer> imageLayer() const;

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;
};
