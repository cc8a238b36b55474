#pragma once

#include <memory>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformableLayerProtocol.h"

class VXIPLayer;

// The engine layer being transformed, as the live composite reads it. Holds the layer weakly:
// once it is gone the values are zero, identity and plain compositing.
class VXTransformableIPLayer final : public VXTransformableLayerProtocol {
public:
    explicit VXTransformableIPLayer(const std::shared_ptr<VXIPLayer>& layer);

    ns::Size imageSize() const override;
    double amount() const override;
    std::string blendModeIdentifier() const override;
    std::optional<ns::AffineTransform> affineTransform() const override;
    std::optional<ns::AffineTransform> cropAffineTransform() const override;
    const void* notificationObject() const override { return object_; }

private:
    std::weak_ptr<VXIPLayer> layer_;
    const void* object_ = nullptr;
};
