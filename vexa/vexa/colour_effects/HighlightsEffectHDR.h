#pragma once

#include <memory>
#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Highlight and shadow recovery for HDR data through the shared developer's extended steps,
// scaled by the brightest value of the whole picture.
class HighlightsEffectHDR : public Effect {
public:
    HighlightsEffectHDR();
    ~HighlightsEffectHDR() override;

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    class HighlightsShadowsDevelop;

private:
    std::unique_ptr<HighlightsShadowsDevelop> developer;
};

}  // namespace vexa
