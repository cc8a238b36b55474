#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Brightens or darkens in the exposure domain of the library's response tables rather than by
// scaling values, so that highlights roll off like film instead of clipping.
class ExposureEffect : public Effect {
public:
    ExposureEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
