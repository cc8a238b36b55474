/*
 * Adds the two composite effects to the registrar it is given, making each type known to the
 * factory.
 */
#include <vexa/composite_effects/RegisterCompositeEffects.h>

#include <vexa/composite_effects/DevelopCommonEffect.h>
#include <vexa/composite_effects/HDRBasicCommonEffect.h>

namespace vexa {

void registerCompositeEffects(EffectFactory::Registrar& add) {
    add.add<DevelopCommonEffect>();
    add.add<HDRBasicCommonEffect>();
}

}  // namespace vexa
