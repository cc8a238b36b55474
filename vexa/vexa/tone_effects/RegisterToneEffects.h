#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the tone effects with the factory; called by the effect catalogue.
void registerToneEffects(EffectFactory::Registrar& add);

}  // namespace vexa
