#pragma once

#include <array>
#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The soft-focus look: a blurred copy laid over the sharp region, optionally brightened, mixed
// over the input by "Amount". "SoftFocusType" picks one of three variants.
class SoftFocusFilterEffect : public DescribedEffect<SoftFocusFilterEffect> {
public:
    using WorkingFunction = bool (SoftFocusFilterEffect::*)(ImageDataPtrConst input, ImageDataPtr output,
                                                            ImageDataPtrConst reference, Rect rect,
                                                            std::shared_ptr<Image> image);
    static const std::array<WorkingFunction, 3> workingFunctions;

    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    bool SoftFocusType1(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference, Rect rect,
                        std::shared_ptr<Image> image);
    bool SoftFocusType2(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference, Rect rect,
                        std::shared_ptr<Image> image);
    bool SoftFocusType3(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference, Rect rect,
                        std::shared_ptr<Image> image);

    // The black level of the black-and-white finish: the median luminance bin / 256.
    static float medianLevel(const ImageData& image);

private:
    bool run(int variant, const ImageDataPtrConst& input, const ImageDataPtr& output,
             const ImageDataPtrConst& reference, const Rect& rect, const std::shared_ptr<Image>& image);
};

}  // namespace vexa
