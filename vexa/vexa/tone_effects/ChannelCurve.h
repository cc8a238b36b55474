#pragma once

#include <cstddef>

#include <vexa/effects/EffectContext.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

// Every channel of every input pixel through one curve into the output: the whole pass of an
// effect that is a single curve. The output must already have the input's size.
template <typename Curve>
void applyChannelCurve(const EffectCallContext& ctx, const Curve& curve) {
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(),
                 [&](size_t i) { out[i] = {curve(in[i].r), curve(in[i].g), curve(in[i].b)}; });
}

}  // namespace vexa
