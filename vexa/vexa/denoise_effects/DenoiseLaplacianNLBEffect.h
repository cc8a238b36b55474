#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Laplacian-pyramid denoise with NL-Bayes on every level (sigma x 100 on the 0..255 scale),
// each coarser level then guided-filtered twice. `amount` (0..1) amplifies the finest band by
// 1 + amount / 2 and, above 0.5, adds a final guided filter; `levels` (0..3) may be fractional.
// `out` has the size of `in` and may be `in`. Calls are serialised.
void denoiseLaplacian(const ImageDataPtrConst& in, const ImageDataPtr& out, float amount, float sigma, float levels,
                      float scale);

class DenoiseLaplacianNLBEffect : public DescribedEffect<DenoiseLaplacianNLBEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
    // Its defaults denoise: the layer runs it as soon as it is added, not only once a slider
    // moved. "Boost" 0 is the one setting that passes the picture through.
    bool isNeedProcessing() const override;
};

}  // namespace vexa
