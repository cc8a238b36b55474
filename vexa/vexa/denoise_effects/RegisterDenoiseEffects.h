#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the denoise effects with the factory; called by the effect catalogue.
void registerDenoiseEffects(EffectFactory::Registrar& add);

}  // namespace vexa
