/*
 * Forwards each read to the engine layer and locks the weak pointer for just that call, so the
 * adapter doesn't keep the layer alive between reads. The bare address in object_ serves as an
 * identity and isn't dereferenced here; it stays the same after the layer is gone, so an
 * observation can still be matched by it.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformableIPLayer.h"

#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

// The layer posts its notices with its own address as the object.
VXTransformableIPLayer::VXTransformableIPLayer(const std::shared_ptr<VXIPLayer>& layer)
    : layer_(layer), object_(layer.get()) {}

ns::Size VXTransformableIPLayer::imageSize() const {
    const auto l = layer_.lock();
    return l ? l->imageSize() : ns::Size{};
}

double VXTransformableIPLayer::amount() const {
    const auto l = layer_.lock();
    return l ? l->amount() : 0.0;
}

// A layer that is gone and one without a blend mode give the same empty result.
std::string VXTransformableIPLayer::blendModeIdentifier() const {
    const auto l = layer_.lock();
    if (!l) return {};
    const auto mode = l->blendMode();
    return mode ? mode->identifier() : std::string();
}

std::optional<ns::AffineTransform> VXTransformableIPLayer::affineTransform() const {
    const auto l = layer_.lock();
    return l ? l->affineTransform() : std::nullopt;
}

// Without a crop the result is nothing, not identity, so the reader can skip the step.
std::optional<ns::AffineTransform> VXTransformableIPLayer::cropAffineTransform() const {
    const auto l = layer_.lock();
    if (!l || !l->cropDescription()) return std::nullopt;
    return l->cropDescription()->appropriateAffineTransform();
}
