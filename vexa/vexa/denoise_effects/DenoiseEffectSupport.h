#pragma once

#include <algorithm>

#include <vexa/effects/EffectContext.h>

namespace vexa::denoise_effects {

// Working width over the width of the region it was rendered from (1 at full size). A region
// without width gives 1 rather than an infinite radius.
inline float renderScale(const EffectCallContext& ctx) {
    if (!ctx.input || ctx.roi.width <= 0) return 1.f;
    return float(ctx.input->width()) / float(ctx.roi.width);
}

// BT.601 luma in the order the effects evaluate it.
inline float luma601(float r, float g, float b) { return (0.299f * r + 0.587f * g) + 0.114f * b; }

}  // namespace vexa::denoise_effects
