#pragma once

#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/effects/RenderEffectHooks.h>

namespace vexa {

// Clipping overlay: each channel near black (or, in white mode, near white) is shown at full
// strength and every other channel at the opposite end. Input and output may be one buffer.
class BlackAndWhiteOverlayPixelsEffect : public Effect, public PixelOverlayEffect {
public:
    BlackAndWhiteOverlayPixelsEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override { return {}; }
    void setShowBlackOverlayPixels(bool value) override { showBlackOverlayPixels = value; }

private:
    bool showBlackOverlayPixels = true;
};

}  // namespace vexa
