#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/layers/BlendModes.h>
#include <vexa/layers/LayerMaskEditor.h>

namespace vexa {

enum LayerType : int32_t {
    LayerType_Image = 1,
    LayerType_Adjustment = 2,
};

// One layer of a stack: geometry, an optional mask in its own mask unit, blend mode, opacity,
// visibility, level, tags and the effect amount, with three change flags that are the
// contract with the renderer: needProcessing (compute the layer again), needReblend (only
// blend it again) and needProcessAmount (redo the effect-amount blend). The renderer clears
// them when it has acted; every setter raises the one its change needs. Always held by
// shared_ptr. No lock: one thread drives a layer, the brush engine locks its own queue.
class BaseLayer {
public:
    BaseLayer();
    BaseLayer(const BaseLayer& other);
    // Copies blend mode, needProcessing, the mask, opacity, visibility and geometry only; the
    // layer conversions rely on exactly that set.
    BaseLayer& operator=(const BaseLayer& other);
    virtual ~BaseLayer();

    virtual void setTransform(const ImageTransformSettings& settings);
    virtual bool isNeedBlend() const;
    virtual bool isNeedProcessing();
    virtual LayerType type() const = 0;
    virtual std::shared_ptr<BaseLayer> copy() const = 0;
    virtual void clearCache() {}

    ImageTransformSettings transformSettings() const { return transformSettings_; }

    BlendModeType blendMode() const { return blendMode_; }
    void setBlendMode(BlendModeType mode);
    bool isUseMask() const { return useMask_; }
    void setUseMask(bool use);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    size_t level() const { return level_; }
    void setLevel(size_t level);
    float opacity() const { return opacity_; }
    // Out-of-range values are reported and clamped; see the flag rule in the source.
    void setOpacity(float value);
    float getEffectAmount() const { return effectAmount_; }
    void setEffectAmount(float value);

    void setNeedProcessing(bool value) { needProcessing_ = value; }
    bool isNeedReblend() const { return needReblend_; }
    void setNeedReblend(bool value) { needReblend_ = value; }
    void setNeedProcessAmount(bool value) { needProcessAmount_ = value; }
    // Stays true once the amount has been touched, whatever the renderer clears.
    bool isNeedProcessAmount() const { return needProcessAmount_ || effectAmountTouched_; }
    bool isLensAmountChanged() const { return lensAmountChanged_; }
    void setLensAmountChanged(bool value) { lensAmountChanged_ = value; }

    // Masks. Derived masks (working, thumbnail, preview) are planes of the mask unit; all are
    // empty when the layer has no mask.
    bool hasMask() const { return bool(maskUnit_); }
    const MaskComputeUnitPtr& maskUnit() const { return maskUnit_; }
    MaskImagePtr mask() const;
    std::shared_ptr<ImageDataF> workingMask() const;
    std::shared_ptr<ImageDataF> maskThumbnail() const;
    std::shared_ptr<ImageDataF> maskPreview() const;
    // The mask rendered for `settings` as they are; the layer's own caches stay untouched.
    std::shared_ptr<ImageDataF> maskPreviewForTransform(ImageTransformSettings settings) const;
    void createMaskWithSize(Size size, float value);
    // Shares the mask; an empty pointer removes the mask.
    void setMask(std::shared_ptr<MaskImage> mask);
    // Takes a private copy; an empty pointer removes the mask.
    void setMask(std::shared_ptr<const MaskImage> mask);
    // `part` changed in `rect` of the full-size mask; nothing without a mask.
    void updateMask(std::shared_ptr<const MaskImage> part, Rect rect);
    void removeMask();
    void resetMaskCache();
    Rect getWorkingMaskUpdateRect();
    Rect getMaskPreviewUpdateRect();

    // Exact, case-sensitive; no duplicates, insertion order.
    void setTag(const std::string& tag);
    bool isTagPresent(const std::string& tag) const;
    std::vector<std::string> getTags() const { return tags_; }
    void clearTags() { tags_.clear(); }

    // Set and cleared by the brush controller that edits this layer's mask.
    void setBrushController(LayerMaskEditor* controller) { brushController_ = controller; }
    LayerMaskEditor* brushController() const { return brushController_; }
    // Only in a copy taken while a controller edited the source: that controller's queue.
    const std::shared_ptr<LayerMaskQueue>& brushQueue() const { return brushQueue_; }

protected:
    // The layer's settings less its custom transform: a mask follows crop and orientation only.
    static ImageTransformSettings maskSettingsFor(const ImageTransformSettings& settings);
    void storeTransform(const ImageTransformSettings& settings);
    bool needProcessingFlag() const { return needProcessing_; }

private:
    void adoptMaskUnit(MaskComputeUnitPtr unit);

    ImageTransformSettings transformSettings_;
    MaskComputeUnitPtr maskUnit_;
    BlendModeType blendMode_ = BlendModeType_Normal;
    bool needProcessAmount_ = false;
    bool effectAmountTouched_ = false;
    bool needReblend_ = false;
    bool needProcessing_ = true;
    bool useMask_ = true;
    bool enabled_ = true;
    bool lensAmountChanged_ = false;
    float opacity_ = 1.0f;
    size_t level_ = 0;
    LayerMaskEditor* brushController_ = nullptr;
    std::vector<std::string> tags_;
    std::shared_ptr<LayerMaskQueue> brushQueue_;
    float effectAmount_ = 1.0f;
};

using BaseLayerPtr = std::shared_ptr<BaseLayer>;

}  // namespace vexa
