#pragma once

#include <memory>

#include <vexa/brush/BaseBrushContext.h>
#include <vexa/brush/BrushSetting.h>
#include <vexa/layers/BaseLayer.h>

namespace vexa {

// The mask brush's context: the brush state plus feather and density and the state of a mask
// the controller made for a layer that had none. Only the working context carries the layer,
// so every switch of its mask use happens on the caller's thread.
class BrushContext : public BaseBrushContext {
public:
    BrushContext() = default;
    explicit BrushContext(const BaseBrushContext& base) : BaseBrushContext(base) {}
    BrushContext(const BrushContext& other);

    std::shared_ptr<BaseBrushContext> copy() const override;
    std::shared_ptr<BaseBrushContext> copyPreviewContext(ImageTransformSettings settings) const override;

    void init();

    MaskSetting maskSetting;
    // resultMask holds the mask with feather and density, snapshotMask the mask as painted.
    bool featherApplied = false;
    // The untouched all-0 mask of a layer that had none; operations treat it as showing all.
    bool maskWasClear = false;
    // The layer's mask use was switched off here and goes on again at the next change.
    bool useMaskPending = false;
    // The stroke in progress erases an untouched mask that was filled for it, so cancelling the
    // stroke must return the mask to untouched.
    bool erasingClearMask = false;
    std::shared_ptr<BaseLayer> layer;
};

}  // namespace vexa
