#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the creative looks with the factory; called by the effect catalogue.
void registerCreativeEffects(EffectFactory::Registrar& add);

}  // namespace vexa
