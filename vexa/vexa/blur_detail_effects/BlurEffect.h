#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The plain box blur: one square box over the whole region, its side "radius" full-resolution
// pixels scaled to the processing resolution.
class BlurEffect : public DescribedEffect<BlurEffect> {
public:
    BlurEffect();

    bool processImage(EffectCallContext& ctx) override;
    // Its default radius blurs: added untouched, it blurs at once rather than at the first move.
    bool isNeedProcessing() const override;
    static const EffectDescription& description();

    // The box side for an input of inputWidth pixels of a picture pictureWidth wide: at least 1.
    static int boxSize(int inputWidth, int pictureWidth, float radius);
    bool processesWithOpenCL() const { return processWithOpenCL; }

private:
    // The (2r + 1)-sided box mean, cut at the edges, on the next OpenCL context.
    bool processImageOCL(EffectCallContext& ctx);
    // Decided once, at construction: later setting changes reach only new effects.
    bool processWithOpenCL = false;
};

}  // namespace vexa
