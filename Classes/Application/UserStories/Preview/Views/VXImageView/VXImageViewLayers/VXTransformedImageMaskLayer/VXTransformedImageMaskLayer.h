#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXRestrictedBoundsLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformableLayerProtocol.h"
#include "Platform/Foundation/NotificationCenter.h"

// The live composite of a free transform: the transformed layer's own picture, placed by its
// current transform over the background picture it sits on, blended with the layer's blend
// mode, faded by its amount and cut by its mask. It follows every transform notice of its layer.
class VXTransformedImageMaskLayer : public VXRestrictedBoundsLayer {
public:
    static std::shared_ptr<VXTransformedImageMaskLayer> initWithImageLayer(
        const std::shared_ptr<VXTransformableLayerProtocol>& imageLayer, const std::shared_ptr<VXCanvasImage>& mask,
        const std::shared_ptr<VXCanvasImage>& transformedImagePreview);

    void setOBounds(const ns::Rect& bounds) override;
    void adjustTransformedImagePreviewLayerTransform();
    void observeNotificationsFromImageLayer(const std::shared_ptr<VXTransformableLayerProtocol>& imageLayer);
    void stopObservingNotificationsFromImageLayer(const std::shared_ptr<VXTransformableLayerProtocol>& imageLayer);
    void layerTransformDidChange(const ns::Notification& notification);

    std::shared_ptr<VXTransformableLayerProtocol> imageLayer() const { return imageLayer_.lock(); }
    const std::shared_ptr<VXRestrictedBoundsLayer>& transformedImagePreviewLayer() const { return preview_; }
    // The name of the blend filter in use, as the stored layer names it; empty for plain compositing.
    const std::string& compositingFilter() const { return filterName_; }

    // The filter name and blend of a blend mode identifier; nothing for plain compositing.
    static std::optional<std::pair<std::string, ns::LayerBlendMode>> blendForIdentifier(const std::string& identifier);

private:
    std::weak_ptr<VXTransformableLayerProtocol> imageLayer_;
    std::shared_ptr<VXRestrictedBoundsLayer> preview_ = std::make_shared<VXRestrictedBoundsLayer>();
    std::string filterName_;
    const void* observedObject_ = nullptr;
    ns::Observation observation_;
};
