#include <vexa/raw_effects/RegisterRawEffects.h>

#include <vexa/raw/RawWhiteBalanceEffect.h>
#include <vexa/raw_effects/RawCompositeEffects.h>
#include <vexa/raw_effects/RawDevelopEffect.h>

namespace vexa {

void registerRawEffects(EffectFactory::Registrar& add) {
    add.add<RawWhiteBalanceEffect>();
    add.add<RawDevelopEffect>();
    add.add<DevelopCommonEffectRaw>();
    add.add<HDRBasicCommonEffectRaw>();
}

}  // namespace vexa
