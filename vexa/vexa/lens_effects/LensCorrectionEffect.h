#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectIdentifiers.h>
#include <vexa/effects/ProcessMaskEffect.h>
#include <vexa/effects/RenderEffectHooks.h>
#include <vexa/image/MaskImage/MaskImage.h>

namespace vexa {

class Image;

inline constexpr const char* LensCorrectionEffectID = kLensCorrectionEffectId;

// Corrects distortion (maker-note curve, lens profile, automatic estimate or by hand),
// perspective, rotation, scale, aspect and shift, lateral chromatic aberration, vignetting and
// colour fringes. It does not filter its input: every output pixel is fetched from the layer's
// full-resolution source (or the reduced base image the processor hands over) at the position
// the geometry gives. Pixels no source pixel covers turn grey 0.2, and the coverage of the last
// run is kept as the layer's process mask (empty when everything was covered).
class LensCorrectionEffect : public DescribedEffect<LensCorrectionEffect>, public LensBaseImageEffect, public ProcessMaskEffect {
public:
    static const EffectDescription& description();
    ~LensCorrectionEffect() override = default;

    bool processImage(EffectCallContext& ctx) override;
    bool isNeedProcessing() const override { return Effect::isNeedProcessing(); }

    // Sampled instead of the full-resolution source while set; also switches defringing off.
    void setBaseImage(ImageDataPtrConst image) override;
    ImageDataPtrConst getBaseImage() const override { return baseImage; }
    MaskImagePtr getLastProcessMask() const override { return lastProcessMask; }

    // r at the crop's origin when the view is cropped; r itself otherwise.
    Rect transformImageViewRect(const Rect& r) const;
    PointF getImageViewCenterPos(const std::shared_ptr<Image>& image) const;

private:
    MaskImagePtr lastProcessMask;
    ImageDataPtrConst baseImage;
};

}  // namespace vexa
