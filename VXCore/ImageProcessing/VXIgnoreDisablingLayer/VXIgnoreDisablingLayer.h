#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "VXCore/ImageProcessing/VXIPLayer.h"

// An adjustment layer whose library layer stays enabled: disabling it parks the values of its
// effects at their defaults (the user still sees and keeps them) instead of switching it off.
// Its library layer carries the tag "1".
class VXIgnoreDisablingLayer : public VXIPLayer {
public:
    static std::shared_ptr<VXIgnoreDisablingLayer> initWithDefaultSettings();
    static std::shared_ptr<VXIgnoreDisablingLayer> initWithCPPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                                                    const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                                    std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
        return makeWrapping<VXIgnoreDisablingLayer>(std::move(cppLayer), parent, std::move(cppProcessor));
    }
    std::shared_ptr<VXIPLayer> newLayerOfSameClass() const override { return initWithDefaultSettings(); }

    uint64_t layerType() const override { return 1; }
    bool shouldUpdateCppLayerEnabledState() const override { return false; }
    void setEnabled(bool enabled) override;
    // Each effect ignores disabling while the layer is off.
    void validateEffectsIgnoring();
    void enumerateEffects(const std::function<void(const std::shared_ptr<VXIPEffect>&, std::size_t, bool&)>& block) const;

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;
};
