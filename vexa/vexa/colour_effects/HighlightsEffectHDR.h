#pragma once

#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Highlight and shadow recovery for HDR data through the shared developer's extended steps,
// scaled by the brightest value of the whole picture.
class HighlightsEffectHDR : public DescribedEffect<HighlightsEffectHDR> {
public:
    static const EffectDescription& description();
    HighlightsEffectHDR();
    ~HighlightsEffectHDR() override;

    bool processImage(EffectCallContext& ctx) override;

    class HighlightsShadowsDevelop;

private:
    std::unique_ptr<HighlightsShadowsDevelop> developer;
};

}  // namespace vexa
