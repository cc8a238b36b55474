#include <vexa/raw_effects/RawCompositeEffects.h>

#include <memory>

#include <vexa/colour_effects/BlackWhiteEffect.h>
#include <vexa/colour_effects/DynBrightnessEffectHDR.h>
#include <vexa/raw_effects/RawDevelopEffect.h>

namespace vexa {

DevelopCommonEffectRaw::DevelopCommonEffectRaw()
    : DescribedEffect(EffectsArray<1>::Children{std::make_unique<RawDevelopEffect>()}) {}

const EffectDescription& DevelopCommonEffectRaw::description() {
    static const EffectDescription d{"VEXARawDevelopCommonEffectID", joinedRows({&RawDevelopEffect::description()})};
    return d;
}

HDRBasicCommonEffectRaw::HDRBasicCommonEffectRaw()
    : DescribedEffect(EffectsArray<3>::Children{std::make_unique<RawDevelopEffect>(),
                                                std::make_unique<DynBrightnessEffectHDR>(),
                                                std::make_unique<BlackWhiteEffect>()}) {}

const EffectDescription& HDRBasicCommonEffectRaw::description() {
    static const EffectDescription d{"VEXAHDRBasicCommonEffectRawID",
                                     joinedRows({&RawDevelopEffect::description(), &DynBrightnessEffectHDR::description(),
                                                 &BlackWhiteEffect::description()}),
                                     OutputBound{LightAboveOne::Keep}};
    return d;
}

}  // namespace vexa
