#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "VXCore/ImageProcessing/VXLayerStateModelProtocol.h"
#include "VXCore/Model/Entities/VXPreset.h"

class VXIPEffect;
class VXIPLayer;

extern const char* const kVXLayerDidUpdateStateNotification;

// The value form of one layer and all its sublayers, a tree of states mirroring a layer tree:
// taken from a live layer, written to and read from the layer-state dictionary, hashed for the
// render caches and history, and applied back to a layer. It holds the layer's effect objects
// themselves, so its dictionary shows their values at the time it is written.
class VXLayerState : public VXPreset, public VXLayerStateModelProtocol {
public:
    using States = std::vector<std::shared_ptr<VXLayerState>>;
    using Effects = std::vector<std::shared_ptr<VXIPEffect>>;

    // Plain, as the injector makes it: no arrays, every flag false.
    VXLayerState() = default;
    // A new snapshot of the layer and, through their own states, its sublayers.
    static std::shared_ptr<VXLayerState> initWithLayer(VXIPLayer& layer);
    // Read from a dictionary; sub-states start from fresh catalogue layers of their kinds with
    // the layer as superlayer, unless skipping sub-states and effects.
    static std::shared_ptr<VXLayerState> initWithDic(const ns::Dictionary& dictionary,
                                                     const std::shared_ptr<VXIPLayer>& layer,
                                                     bool skipSublayersAndEffects);
    static std::shared_ptr<VXLayerState> initWithDic(const ns::Dictionary& dictionary,
                                                     const std::shared_ptr<VXIPLayer>& layer) {
        return initWithDic(dictionary, layer, false);
    }
    static std::shared_ptr<VXLayerState> initWithoutSublayersAndEffectsFromInfo(const ns::Dictionary& dictionary) {
        return initWithDic(dictionary, nullptr, true);
    }
    void updateWithInfo(const ns::Dictionary& dictionary, bool skipSublayersAndEffects);

    ns::Dictionary serialize() override { return serializeWithoutIdentifiers(false); }
    // With true, "Identifier" and "PresetUUID" are left out at every level.
    ns::Dictionary serializeWithoutIdentifiers(bool withoutIdentifiers) const;
    // MD5 of the property-list form without identifiers.
    std::string stateHash() const override;

    // Applying.
    void updateLayer(VXIPLayer& layer) override;
    void updateTextureOfLayer(VXIPLayer& layer) override;
    // Rescales from the size the transform was made for to the current one; the initial layer
    // keeps its linear part.
    static void updateTransform(std::optional<ns::AffineTransform>& transform, ns::Size preferredSize,
                                ns::Size currentSize, bool forInitialLayer);

    // Members.
    std::string identifier() const override { return identifier_.value_or(""); }
    const std::optional<std::string>& stateIdentifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> v) { identifier_ = std::move(v); }
    const std::optional<std::string>& layerUUID() const { return layerUUID_; }
    void setLayerUUID(std::optional<std::string> v) { layerUUID_ = std::move(v); }
    const std::optional<std::string>& layerIdentifier() const { return layerIdentifier_; }
    void setLayerIdentifier(std::optional<std::string> v) { layerIdentifier_ = std::move(v); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    float amount() const { return amount_; }
    void setAmount(float v) { amount_ = v; }
    double effectsAmount() const { return effectsAmount_; }
    void setEffectsAmount(double v) { effectsAmount_ = v; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }
    bool maskEnabled() const { return maskEnabled_; }
    void setMaskEnabled(bool v) { maskEnabled_ = v; }
    bool hidden() const { return hidden_; }
    void setHidden(bool v) { hidden_ = v; }
    const std::optional<ns::AffineTransform>& transform() const { return transform_; }
    void setTransform(std::optional<ns::AffineTransform> v) { transform_ = std::move(v); }
    ns::Size preferredCanvasSize() const { return preferredCanvasSize_; }
    void setPreferredCanvasSize(ns::Size v) { preferredCanvasSize_ = v; }
    uint64_t textureScaleMode() const { return textureScaleMode_; }
    void setTextureScaleMode(uint64_t v) { textureScaleMode_ = v; }
    const std::optional<std::string>& blendModeIdentifier() const { return blendModeIdentifier_; }
    void setBlendModeIdentifier(std::optional<std::string> v) { blendModeIdentifier_ = std::move(v); }
    bool blendModeModified() const { return blendModeModified_; }
    void setBlendModeModified(bool v) { blendModeModified_ = v; }
    const std::optional<std::string>& texturePath() const { return texturePath_; }
    void setTexturePath(std::optional<std::string> v) { texturePath_ = std::move(v); }
    const std::optional<std::string>& historyTextureName() const { return historyTextureName_; }
    void setHistoryTextureName(std::optional<std::string> v) { historyTextureName_ = std::move(v); }
    const std::optional<std::string>& historyMaskName() const { return historyMaskName_; }
    void setHistoryMaskName(std::optional<std::string> v) { historyMaskName_ = std::move(v); }
    const std::optional<ns::Array>& historyBrushStack() const { return historyBrushStack_; }
    void setHistoryBrushStack(std::optional<ns::Array> v) { historyBrushStack_ = std::move(v); }
    const std::optional<std::string>& presetUUID() const { return presetUUID_; }
    void setPresetUUID(std::optional<std::string> v) { presetUUID_ = std::move(v); }
    bool isInitialLayer() const { return initialLayer_; }
    void setInitialLayer(bool v) { initialLayer_ = v; }
    bool adjustTransform() const { return adjustTransform_; }
    void setAdjustTransform(bool v) { adjustTransform_ = v; }
    States& subLayersStates() { return subLayersStates_; }
    const States& subLayersStates() const { return subLayersStates_; }
    Effects& effects() { return effects_; }
    const Effects& effects() const { return effects_; }
    bool isTexture() const;

private:
    void commonInit();

    std::optional<std::string> identifier_;
    std::optional<std::string> layerUUID_;
    std::optional<std::string> layerIdentifier_;
    std::optional<std::string> name_;
    float amount_ = 0.0f;
    double effectsAmount_ = 0.0;
    bool enabled_ = false;
    bool maskEnabled_ = false;
    bool hidden_ = false;
    std::optional<ns::AffineTransform> transform_;
    ns::Size preferredCanvasSize_;
    uint64_t textureScaleMode_ = 0;
    std::optional<std::string> blendModeIdentifier_;
    bool blendModeModified_ = false;
    std::optional<std::string> texturePath_;
    std::optional<std::string> historyTextureName_;
    std::optional<std::string> historyMaskName_;
    std::optional<ns::Array> historyBrushStack_;
    std::optional<std::string> presetUUID_;
    bool initialLayer_ = false;
    bool adjustTransform_ = false;
    States subLayersStates_;
    Effects effects_;
};
