#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the raw development effects and their composites with the factory; called by the
// effect catalogue.
void registerRawEffects(EffectFactory::Registrar& add);

}  // namespace vexa
