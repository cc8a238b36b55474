/*
 * Hands the tone effects to the factory's registrar, one class per call, except that
 * DynamicContrastEffect goes in twice, under two identifiers with separate descriptions.
 */
#include <vexa/tone_effects/RegisterToneEffects.h>

#include <vexa/tone_effects/AdjustableGraduatedEffect.h>
#include <vexa/tone_effects/AutoCTEffect.h>
#include <vexa/tone_effects/BrillianceWarmthEffect.h>
#include <vexa/tone_effects/ContrastAutoEffect.h>
#include <vexa/tone_effects/ContrastColorRangeEffect.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/ContrastLumaEffect.h>
#include <vexa/tone_effects/CurveEffect.h>
#include <vexa/tone_effects/DodgeBurnEffect.h>
#include <vexa/tone_effects/DynBrightnessEffect.h>
#include <vexa/tone_effects/DynamicContrastEffect.h>
#include <vexa/tone_effects/ExposureEffect.h>
#include <vexa/tone_effects/HighKeyEffect.h>
#include <vexa/tone_effects/HighlightsEffect.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// An effect class added to this folder needs both its include above and a line here to be
// registered by this function.
void registerToneEffects(EffectFactory::Registrar& add) {
    add.add<ExposureEffect>();
    add.add<ContrastEffect>();
    add.add<ContrastLumaEffect>();
    add.add<ContrastAutoEffect>();
    add.add<DynBrightnessEffect>();
    add.add<HighlightsEffect>();
    add.add<HighKeyEffect>();
    add.add<CurveEffect>();
    add.add<ContrastColorRangeEffect>();
    add.add<AdjustableGraduatedEffect>();
    add.add<DynamicContrastEffect>();
    // The same class under the expert identifier, with its own rows.
    const EffectDescription& expert = DynamicContrastEffect::expertDescription();
    // Key and creator take their identifier from the same description, so the two cannot drift
    // apart. The registrar gets the description's address, so `expert` has to stay a reference and
    // not become a local copy.
    add.add(expert.identifier, EffectFactory::creatorWithIdentifier<DynamicContrastEffect>(expert.identifier), &expert);
    add.add<DodgeBurnEffect>();
    add.add<BrillianceWarmthEffect>();
    add.add<AutoCTEffect>();
}

}  // namespace vexa
