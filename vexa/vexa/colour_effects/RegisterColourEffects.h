#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the colour adjustments with the factory; called by the effect catalogue.
void registerColourEffects(EffectFactory::Registrar& add);

}  // namespace vexa
