#pragma once

#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/effects/RenderEffectHooks.h>

namespace vexa {

// The clipping overlay of the preview: near-white pixels turn red, near-black ones blue.
// Reads each pixel before writing it, so input and output may be one image.
class HotAndColdPixelsEffect : public Effect, public PixelOverlayEffect {
public:
    HotAndColdPixelsEffect();

    void setShowHotPixels(bool show) override { showHotPixels = show; }
    void setShowColdPixels(bool show) override { showColdPixels = show; }

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override { return {}; }

private:
    bool showColdPixels = false;
    bool showHotPixels = false;
};

}  // namespace vexa
