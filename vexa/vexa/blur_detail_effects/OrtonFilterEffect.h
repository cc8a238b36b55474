#pragma once

#include <array>
#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The Orton look: a brightened, strongly blurred copy multiplied back over the sharp region,
// then saturation, brightness and contrast, mixed over the input by "Amount". "OrtonType"
// picks one of two variants. The blur reaches far, so the effect asks for a margin.
class OrtonFilterEffect : public DescribedEffect<OrtonFilterEffect> {
public:
    using WorkingFunction = bool (OrtonFilterEffect::*)(ImageDataPtrConst input, ImageDataPtr output,
                                                        ImageDataPtrConst reference, Rect rect,
                                                        std::shared_ptr<Image> image);
    static const std::array<WorkingFunction, 2> workingFunctions;

    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override;

    bool OrtonType1(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference, Rect rect,
                    std::shared_ptr<Image> image);
    bool OrtonType2(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference, Rect rect,
                    std::shared_ptr<Image> image);

private:
    bool run(int variant, const ImageDataPtrConst& input, const ImageDataPtr& output, bool hasReference,
             const Rect& rect, const std::shared_ptr<Image>& image);
};

}  // namespace vexa
