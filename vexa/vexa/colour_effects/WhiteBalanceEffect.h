#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Re-balances the picture to another white by a von Kries scaling of the CAT02 cone responses:
// the temperature moves relative to the white the picture was shot under, the tint is absolute.
class WhiteBalanceEffect : public DescribedEffect<WhiteBalanceEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The target temperature for a slider value in [-100, 100] from the shot-under temperature.
    static float targetTemperature(float slider, float reference);
    // The slider value whose target is `kelvin` (its inverse), clamped to [-100, 100].
    static float sliderForTemperature(float kelvin, float reference);
};

}  // namespace vexa
