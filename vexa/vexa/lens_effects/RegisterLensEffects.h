#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the lens effects with the factory; called by the effect catalogue.
void registerLensEffects(EffectFactory::Registrar& add);

}  // namespace vexa
