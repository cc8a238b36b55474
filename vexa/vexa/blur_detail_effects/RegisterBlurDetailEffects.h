#pragma once

#include <vexa/effects/EffectFactory.h>

namespace vexa {

// Registers the blurs, detail and structure effects with the factory; called by the effect catalogue.
void registerBlurDetailEffects(EffectFactory::Registrar& add);

}  // namespace vexa
