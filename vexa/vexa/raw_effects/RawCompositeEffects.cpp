/*
 * Assembles two composite effects around the raw development. Each constructor creates the
 * children, and each description joins the children's parameter rows in that same order, so a
 * child added, removed or moved in one place must change in the other too. The descriptions are
 * function-local statics, built on the first call and shared by reference afterwards.
 */
#include <vexa/raw_effects/RawCompositeEffects.h>

#include <memory>

#include <vexa/colour_effects/BlackWhiteEffect.h>
#include <vexa/colour_effects/DynBrightnessEffectHDR.h>
#include <vexa/raw_effects/RawDevelopEffect.h>

namespace vexa {

DevelopCommonEffectRaw::DevelopCommonEffectRaw()
    : DescribedEffect(EffectsArray<1>::Children{std::make_unique<RawDevelopEffect>()}) {}

const EffectDescription& DevelopCommonEffectRaw::description() {
    static const EffectDescription d{"VEXARawDevelopCommonEffectID", 1, joinedRows({&RawDevelopEffect::description()})};
    return d;
}

HDRBasicCommonEffectRaw::HDRBasicCommonEffectRaw()
    : DescribedEffect(EffectsArray<3>::Children{std::make_unique<RawDevelopEffect>(),
                                                std::make_unique<DynBrightnessEffectHDR>(),
                                                std::make_unique<BlackWhiteEffect>()}) {}

const EffectDescription& HDRBasicCommonEffectRaw::description() {
    // Its look on the sweep's pictures: up to 1.45 times the input's top (stlouis-merge at full size), 0.06 of it
    // below its bottom (IMG_0960.JPG).
    static const EffectDescription d{"VEXAHDRBasicCommonEffectRawID",
                                     1,
                                     joinedRows({&RawDevelopEffect::description(), &DynBrightnessEffectHDR::description(),
                                                 &BlackWhiteEffect::description()}),
                                     OutputBound{.headroom = 1.6f, .undershoot = 0.09f}};
    return d;
}

}  // namespace vexa
