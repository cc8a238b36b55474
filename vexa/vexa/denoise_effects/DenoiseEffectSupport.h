#pragma once

#include <algorithm>

#include <vexa/core/PixelTypes.h>
#include <vexa/effects/EffectContext.h>

namespace vexa::denoise_effects {

// Working width over the width of the region it was rendered from (1 at full size). A region
// without width gives 1 rather than an infinite radius.
inline float renderScale(const EffectCallContext& ctx) {
    if (!ctx.input || ctx.roi.width <= 0) return 1.f;
    return float(ctx.input->width()) / float(ctx.roi.width);
}

}  // namespace vexa::denoise_effects
