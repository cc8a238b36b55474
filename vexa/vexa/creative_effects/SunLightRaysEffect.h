#pragma once

#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Paints a sun with glow, burnt core and flare spikes into the picture and fans rays out from
// it through the dark gaps between bright areas. Rays from anywhere reach everywhere, so the
// effect always needs and affects the whole picture; a part of it is rendered from a copy of the
// whole source scaled to fit 1600 x 1200, kept per source file.
class SunLightRaysEffect : public DescribedEffect<SunLightRaysEffect> {
public:
    class Implementation;

    static const EffectDescription& description();
    SunLightRaysEffect();
    ~SunLightRaysEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    bool isNeedProcessing() const override { return true; }
    // The whole working picture, whatever part is asked for.
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override { return getInRectForOutRect(rect); }

private:
    std::unique_ptr<Implementation> impl;
};

}  // namespace vexa
