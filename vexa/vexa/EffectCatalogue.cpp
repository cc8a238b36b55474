// The catalogue of effects: every identifier the factory makes, through the register function
// of each family or, for the families without descriptions yet, a row of the table below.
#include <vexa/effects/EffectFactory.h>

#include <utility>

#include <vexa/blur_detail_effects/RegisterBlurDetailEffects.h>
#include <vexa/colour_effects/RegisterColourEffects.h>
#include <vexa/composite_effects/DevelopCommonEffect.h>
#include <vexa/composite_effects/HDRBasicCommonEffect.h>
#include <vexa/creative_effects/RegisterCreativeEffects.h>
#include <vexa/denoise_effects/RegisterDenoiseEffects.h>
#include <vexa/lens_effects/RegisterLensEffects.h>
#include <vexa/raw/RawWhiteBalanceEffect.h>
#include <vexa/raw_effects/RawCompositeEffects.h>
#include <vexa/raw_effects/RawDevelopEffect.h>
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
    // The families without descriptions yet, in registration order.
    const std::pair<const char*, Creator> rows[] = {
        {"VEXARawWhiteBalanceEffect", creator<RawWhiteBalanceEffect>()},
        {"VEXARawDevelopEffect", creator<RawDevelopEffect>()},
        {"VEXADevelopCommonEffectID", creator<DevelopCommonEffect>()},
        {"VEXARawDevelopCommonEffectID", creator<DevelopCommonEffectRaw>()},
        {"VEXAHDRBasicCommonEffectID", creator<HDRBasicCommonEffect>()},
        {"VEXAHDRBasicCommonEffectRawID", creator<HDRBasicCommonEffectRaw>()},
    };
    for (const auto& [identifier, make] : rows) add.add(identifier, make);
}

}  // namespace vexa
