#pragma once

#include <vexa/effects/EffectsArray.h>

namespace vexa {

// The raw development of a raw layer as a composite of one child. It always runs: the
// development has work to do at the defaults too.
class DevelopCommonEffectRaw : public EffectsArray<1> {
public:
    DevelopCommonEffectRaw();
    bool isNeedProcessing() const override { return true; }
};

// A merged-from-raw layer's basic adjustments: raw development, then smart tone, then white and
// black points. Always runs, as its first child must.
class HDRBasicCommonEffectRaw : public EffectsArray<3> {
public:
    HDRBasicCommonEffectRaw();
    bool isNeedProcessing() const override { return true; }
};

}  // namespace vexa
