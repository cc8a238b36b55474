#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace vexa {
class Effect;
class Image;
}  // namespace vexa

class VXIPEffect;
class VXIPLayer;
class VXImageProcessorProtocol;

class VXEffectsProviderProtocol {
public:
    virtual ~VXEffectsProviderProtocol() = default;
    virtual ns::Array effectsInfo() = 0;
    virtual std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifier(const std::string& identifier) = 0;
    virtual std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifier(const std::string& identifier,
                                                                         const std::shared_ptr<VXIPLayer>& superlayer) = 0;
    virtual std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifier(
        const std::string& identifier, const std::optional<std::vector<std::shared_ptr<VXIPLayer>>>& subLayers,
        const std::shared_ptr<VXIPLayer>& superlayer, const std::shared_ptr<VXIPLayer>& duplicateFromLayer) = 0;
    virtual std::shared_ptr<VXIPEffect> makeEffectWithEffectInfo(const ns::Dictionary& info,
                                                                 const std::shared_ptr<VXIPLayer>& layer) = 0;
    virtual void addEffect(const std::shared_ptr<VXIPEffect>& effect, const std::shared_ptr<VXIPLayer>& layer) = 0;
};

// Turns the effect catalogue (the bundle resource "EffectsInfo.plist") into adjustment layers
// with their effects and the presentation of every parameter. One provider serves the process;
// its caches fill on first use and are used from the main thread.
class VXIPEffectsProvider : public VXEffectsProviderProtocol {
public:
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;

    static VXIPEffectsProvider& sharedEffectsProvider();
    // A provider over a descriptor of its own (nothing: as a missing resource).
    explicit VXIPEffectsProvider(std::optional<ns::Dictionary> infoPlist);
    VXIPEffectsProvider();

    // The descriptor; looked for again while it is missing.
    const std::optional<ns::Dictionary>& infoPlist();
    // The categories, each holding its layer descriptors instead of their identifiers.
    ns::Array effectsInfo() override;
    const ns::Dictionary& adjustmentLayers();

    std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifier(const std::string& identifier) override {
        return makeAdjustmentLayerWithIdentifier(identifier, std::nullopt, nullptr, nullptr);
    }
    std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifier(const std::string& identifier,
                                                                 const std::shared_ptr<VXIPLayer>& superlayer) override {
        return makeAdjustmentLayerWithIdentifier(identifier, std::nullopt, superlayer, nullptr);
    }
    std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifierDuplicating(const std::string& identifier,
                                                                            const std::shared_ptr<VXIPLayer>& duplicateFromLayer) {
        return makeAdjustmentLayerWithIdentifier(identifier, std::nullopt, nullptr, duplicateFromLayer);
    }
    // An identifier the catalogue does not know gives a plain adjustment layer with nothing in it.
    std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithIdentifier(const std::string& identifier,
                                                                 const std::optional<Layers>& subLayers,
                                                                 const std::shared_ptr<VXIPLayer>& superlayer,
                                                                 const std::shared_ptr<VXIPLayer>& duplicateFromLayer) override;
    std::shared_ptr<VXIPLayer> makeAdjustmentLayerWithInfoDict(const std::optional<ns::Dictionary>& info,
                                                               const std::optional<Layers>& subLayers,
                                                               const std::shared_ptr<VXIPLayer>& superlayer,
                                                               const std::shared_ptr<VXIPLayer>& duplicateFromLayer);
    // Depth first through "Sublayers".
    static std::optional<ns::Dictionary> layerInfoWithIdentifier(const std::string& identifier, const ns::Array& layers);

    std::shared_ptr<VXIPEffect> makeEffectWithEffectInfo(const ns::Dictionary& info,
                                                         const std::shared_ptr<VXIPLayer>& layer) override;
    void updateEffect(VXIPEffect& effect, const ns::Dictionary& info, const std::shared_ptr<VXIPLayer>& layer);
    void addEffect(const std::shared_ptr<VXIPEffect>& effect, const std::shared_ptr<VXIPLayer>& layer) override;
    // "<key>RAW" for a layer over a raw picture, then "<key>IMG" for anything but an adjustment
    // layer (no layer included), then the key.
    static const ns::Value* objectForKey(const std::string& key, const ns::Dictionary& dictionary, const VXIPLayer* layer);
    // Colours as [red, green, blue, alpha] in 0...1; texts that are no colour are dropped.
    static ns::Array obtainColorsFromColorsInfo(const ns::Array& colors);

    // Rewriting effect identifiers into their raw forms for raw pictures, for effects made afterwards.
    static bool replaceEffectIDIntoRawID();
    static void setReplaceEffectIDIntoRawID(bool on);

    // Single effects, their class chosen by the layer type (1: ignore-disabling).
    static std::shared_ptr<VXIPEffect> createEffectWithIdentifier(const std::string& identifier) {
        return createEffectWithIdentifier(identifier, uint64_t(0));
    }
    static std::shared_ptr<VXIPEffect> createEffectWithIdentifier(const std::string& identifier, uint64_t layerType);
    static std::shared_ptr<VXIPEffect> createEffectWithIdentifier(const std::string& identifier, uint64_t layerType,
                                                                  const std::shared_ptr<vexa::Image>& originalImage);
    static std::shared_ptr<VXIPEffect> createEffectWithIdentifier(const std::string& identifier,
                                                                  const std::shared_ptr<VXIPLayer>& layer);
    // A framework image processor lends its original picture to the effect.
    static std::shared_ptr<VXIPEffect> createEffectWithIdentifier(const std::string& identifier, uint64_t layerType,
                                                                  const std::shared_ptr<VXImageProcessorProtocol>& processor);
    static std::shared_ptr<VXIPEffect> createEffectWithCppEffect(const std::shared_ptr<vexa::Effect>& effect,
                                                                 uint64_t layerType);

private:
    std::shared_ptr<VXIPEffect> makeEffectForLayer(const ns::Dictionary& info, const VXIPLayer& layer,
                                                   const std::shared_ptr<VXIPLayer>& superlayer);

    std::optional<ns::Dictionary> infoPlist_;
    std::optional<ns::Dictionary> dictLayersInfo_;
    std::optional<ns::Array> effectsInfo_;
    bool fromBundle_ = false;
};
