#pragma once

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectsArray.h>

namespace vexa {

// The raw development of a raw layer as a composite of one child. It always runs: the
// development has work to do at the defaults too. Both composites take their defaults from
// their children, whose raw development starts from the picture's as-shot white.
class DevelopCommonEffectRaw : public DescribedEffect<DevelopCommonEffectRaw, EffectsArray<1>> {
public:
    DevelopCommonEffectRaw();
    static const EffectDescription& description();
    std::vector<Parameter> getDefaultParameters() const override { return EffectsArray::getDefaultParameters(); }
    bool isNeedProcessing() const override { return true; }
};

// A merged-from-raw layer's basic adjustments: raw development, then smart tone, then white and
// black points. Always runs, as its first child must.
class HDRBasicCommonEffectRaw : public DescribedEffect<HDRBasicCommonEffectRaw, EffectsArray<3>> {
public:
    HDRBasicCommonEffectRaw();
    static const EffectDescription& description();
    std::vector<Parameter> getDefaultParameters() const override { return EffectsArray::getDefaultParameters(); }
    bool isNeedProcessing() const override { return true; }
};

}  // namespace vexa
