#pragma once

#include <list>
#include <memory>
#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/effects/EffectIdentifiers.h>
#include <vexa/effects/Parameter.h>
#include <vexa/layers/BaseLayer.h>

namespace vexa {

class ImageLayer;

// A layer that applies an ordered list of effects to the picture of the layers below it.
// Its base image layer is the image layer it works on; a layer whose only effect is the lens
// correction is applied by that image layer to its own working image.
class AdjustmentLayer : public BaseLayer {
public:
    explicit AdjustmentLayer(size_t level = 0);
    // Clones every effect; the copy has no base image layer.
    AdjustmentLayer(const AdjustmentLayer& other);
    ~AdjustmentLayer() override;

    bool isNeedProcessing() override;
    LayerType type() const override { return LayerType_Adjustment; }
    std::shared_ptr<BaseLayer> copy() const override;
    void clearCache() override;

    // A null effect is refused.
    void pushBackEffect(std::shared_ptr<Effect> effect);
    // An index at or past the end appends. A null effect is refused (false).
    bool insertEffectAtIndex(std::shared_ptr<Effect> effect, size_t index);
    bool removeEffectAtIndex(size_t index);
    // The first entry holding that very object.
    bool removeEffect(const std::shared_ptr<Effect>& effect);
    int effectIndex(const std::shared_ptr<const Effect>& effect) const;
    std::shared_ptr<Effect> effectAtIndex(size_t index) const;
    size_t effectsCount() const { return effects_.size(); }
    bool hasEffects() const { return !effects_.empty(); }
    const std::list<std::shared_ptr<Effect>>& effects() const { return effects_; }

    std::vector<Parameter> getEffectParameters(size_t effectIdx) const;
    std::vector<std::vector<Parameter>> getAllEffectsParameters() const;

    std::shared_ptr<ImageLayer> getBaseImageLayer() const { return baseImageLayer_; }
    void setBaseImageLayer(std::shared_ptr<ImageLayer> layer) { baseImageLayer_ = std::move(layer); }

    bool isLensCorrectionLayer() const;

private:
    std::list<std::shared_ptr<Effect>> effects_;
    std::shared_ptr<ImageLayer> baseImageLayer_;
};

using AdjustmentLayerPtr = std::shared_ptr<AdjustmentLayer>;

// The adjustment layer behind `layer`; null when there is none or it is of another kind.
inline std::shared_ptr<AdjustmentLayer> asAdjustmentLayer(const std::shared_ptr<BaseLayer>& layer) {
    return layer && layer->type() == LayerType_Adjustment ? std::static_pointer_cast<AdjustmentLayer>(layer) : nullptr;
}

}  // namespace vexa
