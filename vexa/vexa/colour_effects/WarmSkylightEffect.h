#pragma once

#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Warms the midtones: a colour-temperature shift from a neutral black-body temperature towards
// a warmer one, more saturation and a slight lift, each weighted by a function of the luma that
// vanishes at black and white. The finer constants come from the effect's settings.
class WarmSkylightEffect : public DescribedEffect<WarmSkylightEffect> {
public:
    class Implementation;

    static const EffectDescription& description();
    WarmSkylightEffect();
    explicit WarmSkylightEffect(const std::vector<Parameter>& parameters);
    ~WarmSkylightEffect() override;

    bool processImage(EffectCallContext& ctx) override;

    size_t tableRefills() const;

private:
    std::unique_ptr<Implementation> impl;
};

}  // namespace vexa
