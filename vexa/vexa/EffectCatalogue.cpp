// The catalogue of effects: every identifier the factory makes, through the register function
// of each family.
#include <vexa/effects/EffectFactory.h>

#include <vexa/blur_detail_effects/RegisterBlurDetailEffects.h>
#include <vexa/colour_effects/RegisterColourEffects.h>
#include <vexa/composite_effects/RegisterCompositeEffects.h>
#include <vexa/creative_effects/RegisterCreativeEffects.h>
#include <vexa/denoise_effects/RegisterDenoiseEffects.h>
#include <vexa/lens_effects/RegisterLensEffects.h>
#include <vexa/raw_effects/RegisterRawEffects.h>
#include <vexa/tone_effects/RegisterToneEffects.h>

namespace vexa {

EffectFactory::EffectFactory() {
    Registrar add(*this);
    registerDenoiseEffects(add);
    registerCreativeEffects(add);
    registerLensEffects(add);
    registerToneEffects(add);
    registerColourEffects(add);
    registerBlurDetailEffects(add);
    registerRawEffects(add);
    registerCompositeEffects(add);
}

}  // namespace vexa
