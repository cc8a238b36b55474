#pragma once

#include <memory>
#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Removes atmospheric haze by the dark channel prior and blends the result with the input by
// "Amount". All tuning comes from the effect's settings. Not for two callers at once: each run
// rewrites the tuning its working half holds.
class DehazeEffect : public Effect {
public:
    class Implementation;

    DehazeEffect();
    explicit DehazeEffect(const std::vector<Parameter>& parameters);
    ~DehazeEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
    // The region grows by the guided filter's reach in working-image pixels, clipped to the
    // working image; unchanged until a transform has been handed over.
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override;

    Implementation& implementation() { return *impl; }

private:
    std::unique_ptr<Implementation> impl;
};

}  // namespace vexa
