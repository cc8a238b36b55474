/*
 * Hands nine effect types to the factory's registrar in one call, which is why the header of each
 * is included here.
 */
#include <vexa/creative_effects/RegisterCreativeEffects.h>

#include <vexa/creative_effects/CloneAndStampEffect.h>
#include <vexa/creative_effects/GrainEffect.h>
#include <vexa/creative_effects/GrainNewEffect.h>
#include <vexa/creative_effects/SkinSoftenerEffect.h>
#include <vexa/creative_effects/SkyEnhancerEffect.h>
#include <vexa/creative_effects/SunLightRaysEffect.h>
#include <vexa/creative_effects/TextureOverlayEffect.h>
#include <vexa/creative_effects/ToolGraduatedNaturalDensityEffect.h>
#include <vexa/creative_effects/VignetteEffect.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// A new effect needs its include and an add line. GrainNewEffect and GrainEffect have different
// identifiers, so both grain generations can be registered side by side.
void registerCreativeEffects(EffectFactory::Registrar& add) {
    add.add<VignetteEffect>();
    add.add<ToolGraduatedNaturalDensityEffect>();
    add.add<GrainNewEffect>();
    add.add<TextureOverlayEffect>();
    add.add<SunLightRaysEffect>();
    add.add<CloneAndStampEffect>();
    add.add<SkinSoftenerEffect>();
    add.add<SkyEnhancerEffect>();
    add.add<GrainEffect>();
}

}  // namespace vexa
