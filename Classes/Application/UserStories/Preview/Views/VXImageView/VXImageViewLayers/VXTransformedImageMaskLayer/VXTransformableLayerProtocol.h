#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Geometry.h"

// What the live transform composite reads of the engine layer being transformed.
class VXTransformableLayerProtocol {
public:
    virtual ~VXTransformableLayerProtocol() = default;
    // The layer image's size in pixels.
    virtual ns::Size imageSize() const = 0;
    // The layer's opacity, 0…1.
    virtual double amount() const = 0;
    virtual std::string blendModeIdentifier() const = 0;
    // The free transform of the layer image; nothing when it has none.
    virtual std::optional<ns::AffineTransform> affineTransform() const = 0;
    // The transform that places the cropped layer image; nothing without a crop.
    virtual std::optional<ns::AffineTransform> cropAffineTransform() const = 0;
    // The object its transform notifications are posted with.
    virtual const void* notificationObject() const = 0;
};
