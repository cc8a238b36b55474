#pragma once

#include <cstddef>
#include <vector>

#include "Platform/VXClasses/VXObject.h"

// The layers list as the layer menus ask it: which layers the user has selected, by index in the
// processor's layers (bottom first); empty when the list keeps no multi-selection.
class VXLayerListProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXLayerListProtocol";
    virtual std::vector<std::size_t> selectedLayerIdxs() const = 0;
};
