#include <vexa/raw_effects/RawCompositeEffects.h>

#include <memory>

#include <vexa/colour_effects/BlackWhiteEffect.h>
#include <vexa/colour_effects/DynBrightnessEffectHDR.h>
#include <vexa/raw_effects/RawDevelopEffect.h>

namespace vexa {

DevelopCommonEffectRaw::DevelopCommonEffectRaw()
    : EffectsArray<1>("VEXARawDevelopCommonEffectID", EffectsArray<1>::Children{std::make_unique<RawDevelopEffect>()}) {}

HDRBasicCommonEffectRaw::HDRBasicCommonEffectRaw()
    : EffectsArray<3>("VEXAHDRBasicCommonEffectRawID",
                      EffectsArray<3>::Children{std::make_unique<RawDevelopEffect>(),
                                                std::make_unique<DynBrightnessEffectHDR>(),
                                                std::make_unique<BlackWhiteEffect>()}) {}

}  // namespace vexa
