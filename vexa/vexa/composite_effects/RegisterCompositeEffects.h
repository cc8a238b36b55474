#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the composite adjustments with the factory; called by the effect catalogue.
void registerCompositeEffects(EffectFactory::Registrar& add);

}  // namespace vexa
