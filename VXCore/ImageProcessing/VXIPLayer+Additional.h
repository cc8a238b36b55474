#pragma once

#include <memory>

class VXIPLayer;
class VXImageProcessorProtocol;

// Finding a layer's image processor and telling the special layers apart by their kind.
namespace VXIPLayerAdditional {

// The nearest ancestor that is an image processor; null when the walk up ends without one.
std::shared_ptr<VXImageProcessorProtocol> currentProcessor(const VXIPLayer& layer);
bool isDevelopLayer(const VXIPLayer& layer);
// The develop layer or anything below it.
bool isDevelopLayerOrDescendant(const VXIPLayer& layer);
bool isDodgeBurnLayer(const VXIPLayer& layer);
bool isDodgeBurnOverlayLayer(const VXIPLayer& layer);

}  // namespace VXIPLayerAdditional
