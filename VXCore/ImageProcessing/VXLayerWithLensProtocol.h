#pragma once

#include <optional>

#include "VXCore/Services/VXExifInfo.h"

// A layer that knows the camera behind its picture: the image layer reads it, the first layer
// borrows the initial layer's. None when there is no picture to ask.
class VXLayerWithLensProtocol {
public:
    virtual ~VXLayerWithLensProtocol() = default;
    virtual std::optional<VXExifInfo> exifInfo() const = 0;
};
