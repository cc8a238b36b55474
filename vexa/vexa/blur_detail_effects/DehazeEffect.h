#pragma once

#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Removes atmospheric haze by the dark channel prior and blends the result with the input by
// "Amount". All tuning comes from the effect's settings. Not for two callers at once: each run
// rewrites the tuning its working half holds.
class DehazeEffect : public DescribedEffect<DehazeEffect> {
public:
    class Implementation;

    static const EffectDescription& description();
    DehazeEffect();
    explicit DehazeEffect(const std::vector<Parameter>& parameters);
    ~DehazeEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    // The region grows by the guided filter's reach in working-image pixels, clipped to the
    // working image; unchanged until a transform has been handed over.
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override;

    Implementation& implementation() { return *impl; }

private:
    std::unique_ptr<Implementation> impl;
};

}  // namespace vexa
