#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The single-kernel focus blur: the region blurred once with one disc or Gaussian kernel, then
// cross-faded from the sharp input inside the focus ellipse to the blur outside it. The
// ellipse is the six-float list carried by "FocusArea": tilt, inner, outer, origin x,
// origin y, ratio. Not made by the factory.
class FocusBlurEffect : public DescribedEffect<FocusBlurEffect> {
public:
    static const EffectDescription& description();

    // Throws std::bad_variant_access when "FocusArea" carries data other than a float list.
    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
