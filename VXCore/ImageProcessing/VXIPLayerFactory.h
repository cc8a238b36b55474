#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Foundation/URL.h"

namespace vexa {
class BaseLayer;
class Image;
class ImageProcessor;
template <typename T>
class _ImageData;
template <typename T>
struct PixelRGB;
}  // namespace vexa

class VXIPLayer;
class VXParentLayerProtocol;

// Which layer class stands for a layer type, and which class wraps an existing library layer:
// 0 VXIPLayer (and every value not listed), 1 VXIgnoreDisablingLayer, 2 VXIPLayerFirst,
// 3 VXIPImageLayer. Holds no state.
class VXIPLayerFactory {
public:
    enum : uint64_t { Adjustment = 0, IgnoreDisabling = 1, First = 2, Image = 3 };

    static std::shared_ptr<VXIPLayer> layer() { return layerWithLayerType(Adjustment); }
    static std::shared_ptr<VXIPLayer> imageLayer() { return layerWithLayerType(Image); }
    static std::shared_ptr<VXIPLayer> layerWithLayerType(uint64_t type);
    // A new layer of exactly the given layer's class; nothing of it is copied.
    static std::shared_ptr<VXIPLayer> layerWithClassOfLayer(const VXIPLayer& layer);
    static std::shared_ptr<VXIPLayer> layerWithUrl(const ns::URL& url);
    static std::shared_ptr<VXIPLayer> layerWithVexaImage(const std::shared_ptr<vexa::Image>& image);
    static std::shared_ptr<VXIPLayer> layerWithImageData(
        const std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>& imageData);
    // The class the library layer's kind and tags select; the kind and tags are read on the
    // parent's processing queue (waiting for it), so never call this from that queue's own work.
    static std::shared_ptr<VXIPLayer> layerWithCppLayer(const std::shared_ptr<vexa::BaseLayer>& cppLayer,
                                                        const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                        const std::shared_ptr<vexa::ImageProcessor>& cppProcessor);
    // The type of a layer's class: 1 ignore-disabling, else 3 image, else 2 first, else 0.
    static uint64_t layerTypeForLayer(const VXIPLayer& layer);
    // The type the library layer's kind and tags give.
    static uint64_t layerTypeForCppLayer(const vexa::BaseLayer& cppLayer);
    static std::string layerTagForLayerType(uint64_t type);
};
