#pragma once

#include <string>
#include <utility>

#include "VXCore/ImageProcessing/VXLayerStateModelProtocol.h"

namespace vxtest {

// A layer state that only names itself: enough for the processor to tell layers' states apart.
struct HashState : VXLayerStateModelProtocol {
    explicit HashState(std::string h) : hash(std::move(h)) {}
    std::string hash;
    std::string identifier() const override { return hash; }
    void updateLayer(VXIPLayer&) override {}
    void updateTextureOfLayer(VXIPLayer&) override {}
    std::string stateHash() const override { return hash; }
};

}  // namespace vxtest
