#pragma once

#include <string>

class VXIPLayer;

// A saved state of one layer, as the layer uses it: a cache it can compare and apply.
class VXLayerStateModelProtocol {
public:
    static constexpr const char* protocolName = "VXLayerStateModelProtocol";
    virtual ~VXLayerStateModelProtocol() = default;
    // Two states with the same identifier hold the same settings.
    virtual std::string identifier() const = 0;
    // Applies every setting of the state to the layer.
    virtual void updateLayer(VXIPLayer& layer) = 0;
    // Applies only the texture part.
    virtual void updateTextureOfLayer(VXIPLayer& layer) = 0;
    // Equal settings give equal hashes; empty when the state cannot name its settings.
    virtual std::string stateHash() const { return {}; }
};
