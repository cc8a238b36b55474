/*
 * Adds the lens correction and vignette effects to whatever registrar the caller passes, keeping
 * no state itself.
 */
#include <vexa/lens_effects/RegisterLensEffects.h>

#include <vexa/lens_effects/LensCorrectionEffect.h>
#include <vexa/lens_effects/LensVignetteEffect.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

void registerLensEffects(EffectFactory::Registrar& add) {
    add.add<LensCorrectionEffect>();
    add.add<LensVignetteEffect>();
}

}  // namespace vexa
