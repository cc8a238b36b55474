#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Re-balances a developed raw from the white its parameters start from (the as-shot white
// balance of the parameters context's image, else 6500 K and tint 0) to the chosen one, by a
// von Kries scaling of the CAT02 cone responses. Works on any RGB float picture.
class RawWhiteBalanceEffect : public DescribedEffect<RawWhiteBalanceEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
    // The description's rows with the as-shot white of the parameters context's image.
    std::vector<Parameter> getDefaultParameters() const override;
};

// The as-shot white balance of the context's source image as the defaults (and values) of the
// rows "Temperature" and "Tint" of list, rounded; without a source image the rows stay.
void takeAsShotWhite(std::vector<Parameter>& list, const EffectParametersContextPtrConst& context);

}  // namespace vexa
