#include <vexa/denoise_effects/RegisterDenoiseEffects.h>

#include <vexa/denoise_effects/DenoiseCoarseEffect.h>
#include <vexa/denoise_effects/DenoiseDetailsEffect.h>
#include <vexa/denoise_effects/DenoiseEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianNLBEffect.h>
#include <vexa/denoise_effects/DenoiseStructureEffect.h>
#include <vexa/denoise_effects/HushlenEffect.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

void registerDenoiseEffects(EffectFactory::Registrar& add) {
    add.add<DenoiseLaplacianEffect>();
    add.add<DenoiseLaplacianNLBEffect>();
    add.add<DenoiseCoarseEffect>();
    add.add<DenoiseEffect>();
    add.add<DenoiseStructureEffect>();
    add.add<DenoiseDetailsEffect>();
    // Its one slider carries the chain it runs as data, which a description has no row for.
    add.add<HushlenEffect>();
}

}  // namespace vexa
