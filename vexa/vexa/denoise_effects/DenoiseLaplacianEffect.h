#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Laplacian-pyramid denoise with the guided block-matching denoiser on every level, mixed
// back over `in` in YCbCr with separate luma and chroma weights. `depth` (0..3) is the number
// of levels, a fraction blending two depths; `scale` is the render scale (working width over
// region width), which widens the guided-filter radii and, up to 1, is the result's opacity.
// `out` has the size of `in` and may be `in`. Calls are serialised.
void denoiseLaplacian(const ImageDataPtrConst& in, const ImageDataPtr& out, float luminanceAmount, float colorAmount,
                      float strength, float depth, float scale);

class DenoiseLaplacianEffect : public DescribedEffect<DenoiseLaplacianEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
