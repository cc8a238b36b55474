#pragma once

#include <array>
#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// A fog over the picture: a blurred copy lifted towards light grey with its contrast lowered,
// mixed over the input by "Amount", which also sets the blur radius. "FogType" picks one of two
// variants. The effect asks for a margin taken from the view.
class FogFilterEffect : public DescribedEffect<FogFilterEffect> {
public:
    using WorkingFunction = bool (FogFilterEffect::*)(ImageDataPtrConst input, ImageDataPtr output,
                                                      ImageDataPtrConst reference, Rect rect,
                                                      std::shared_ptr<Image> image);
    static const std::array<WorkingFunction, 2> workingFunctions;

    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
    // The margin radius of the current view; 0 without one.
    float getBlurRadius() const;
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override;

    bool FogType1(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference, Rect rect,
                  std::shared_ptr<Image> image);
    bool FogType2(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference, Rect rect,
                  std::shared_ptr<Image> image);
};

}  // namespace vexa
