/*
 * Declares the abstract interface of a node that stands on both sides of the tree at once. Its
 * parent base lets it receive its children's state changes and offer them a history and a queue;
 * its child base gives it an identifier and a name for the node above. The methods declared here
 * are pure virtual, so an implementation supplies the storage and the notifications. Sublayers and
 * effects are handed over as shared pointers, while the parent arrives as a weak one.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VXCore/ImageProcessing/VXParentLayerProtocol.h"
#include "VXCore/ImageProcessing/VXProcessorChildProtocol.h"

class VXBlendMode;
class VXIPEffect;
class VXIPLayer;
class VXLayerStateModelProtocol;
class VXWorkspaceModelProtocol;

// A layer as the application and the other nodes of the tree use it.
class VXLayerProtocol : public VXParentLayerProtocol, public VXProcessorChildProtocol {
public:
    static constexpr const char* protocolName = "VXLayerProtocol";
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;
    using Effects = std::vector<std::shared_ptr<VXIPEffect>>;

    // Sublayers.
    virtual Layers subLayers() = 0;
    virtual void addLayer(const std::shared_ptr<VXIPLayer>& layer) = 0;
    virtual void addLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXIPLayer>& afterLayer) = 0;
    virtual void addLayers(const Layers& layers) = 0;
    // Index 0 is the front of subLayers(), where the image layer puts its develop layer and later
    // looks for it.
    virtual void insertLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) = 0;
    // The layer may stay in the tree: the image layer of a raw picture resets and hides its front
    // develop layer instead, so a caller can't count on subLayers() getting shorter.
    virtual void removeLayer(const std::shared_ptr<VXIPLayer>& layer) = 0;
    // Reports nothing back, so a loop that empties the list compares subLayers().size() before and
    // after to be sure it ends.
    virtual void removeLastLayer() = 0;
    // An implementation may keep its own object: the image layer copies a leading develop layer's
    // parameters into the one it already has.
    virtual void setLayers(const Layers& layers) = 0;
    virtual bool isEqualToLayerOrItsAncestors(const VXIPLayer& layer) const = 0;

    // Effects and resets.
    virtual const std::optional<Effects>& effects() const = 0;
    virtual void addEffect(const std::shared_ptr<VXIPEffect>& effect) = 0;
    virtual void addEffect(const std::shared_ptr<VXIPEffect>& effect, std::size_t index) = 0;
    virtual void removeEffect(const std::shared_ptr<VXIPEffect>& effect) = 0;
    virtual void resetAll() = 0;
    virtual void resetAdjustmentLayers() = 0;
    virtual void resetEffects() = 0;
    virtual void resetEffectsAndBlendMode() = 0;

    // The processing queue: at once without one, inline from the queue itself.
    virtual void performOnParentProcessingQueueBlock(std::function<void()> block, bool sync) = 0;
    virtual void updateNameWithPrefix(const std::string& prefix) = 0;
    virtual void resetState() = 0;
    virtual void setActive(bool active, bool skipStateDidChangeNotification) = 0;

    // Properties.
    virtual void setName(const std::string& name) = 0;
    virtual void setIdentifier(const std::string& identifier) = 0;
    virtual const std::string& layerUUID() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isActive() const = 0;
    virtual double amount() const = 0;
    virtual void setAmount(double amount) = 0;
    virtual double effectsAmount() const = 0;
    virtual void setEffectsAmount(double amount) = 0;
    // Returned by reference; a caller that needs the old value after a change copies it first, as
    // VXIPImageLayer::update() does.
    virtual const std::optional<std::string>& presetUUID() const = 0;
    virtual void setPresetUUID(const std::optional<std::string>& uuid) = 0;
    virtual uint64_t layerType() const = 0;
    virtual bool hidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual std::shared_ptr<VXBlendMode> blendMode() = 0;
    virtual void setBlendMode(const std::shared_ptr<VXBlendMode>& mode) = 0;
    virtual std::shared_ptr<VXBlendMode> defaultBlendMode() const = 0;
    virtual void setDefaultBlendMode(const std::shared_ptr<VXBlendMode>& mode) = 0;
    virtual bool blendModeModified() const = 0;
    virtual void setBlendModeModified(bool modified) = 0;
    virtual bool maskEnabled() const = 0;
    virtual bool deleteMaskOnReset() const = 0;
    virtual void setDeleteMaskOnReset(bool deleteMask) = 0;
    virtual bool isAdjustmentLayer() const = 0;
    virtual std::shared_ptr<VXParentLayerProtocol> parent() const = 0;
    // Weak, so that a child and its parent don't keep each other alive.
    virtual void setParent(const std::weak_ptr<VXParentLayerProtocol>& parent) = 0;
    virtual std::shared_ptr<VXWorkspaceModelProtocol> workspace() const = 0;
    virtual void setWorkspace(const std::shared_ptr<VXWorkspaceModelProtocol>& workspace) = 0;
    virtual std::shared_ptr<VXLayerStateModelProtocol> state() = 0;
    virtual void setState(const std::shared_ptr<VXLayerStateModelProtocol>& state) = 0;
    virtual uint64_t effectsHash() const = 0;
    virtual bool hasChanges() const = 0;
    virtual Layers visibleLayers() = 0;
};
