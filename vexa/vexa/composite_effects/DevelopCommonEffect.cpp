/*
 * Chains five adjustments into one effect and publishes their parameters as a single description.
 * The constructor hands freshly made children to the base class, which the effect's behaviour
 * rests on, while the static description is assembled from the children's own descriptions.
 */
#include <vexa/composite_effects/DevelopCommonEffect.h>

#include <memory>

#include <vexa/colour_effects/WhiteBalanceEffect.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/DynBrightnessEffect.h>
#include <vexa/tone_effects/ExposureEffect.h>
#include <vexa/tone_effects/HighlightsEffect.h>

namespace vexa {

namespace {

// The order here is the processing order, and the count must agree with the 5 in EffectsArray.
EffectsArray<5>::Children developChildren() {
    return {std::make_unique<WhiteBalanceEffect>(), std::make_unique<ExposureEffect>(),
            std::make_unique<HighlightsEffect>(), std::make_unique<DynBrightnessEffect>(),
            std::make_unique<ContrastEffect>()};
}

}  // namespace

DevelopCommonEffect::DevelopCommonEffect() : DescribedEffect(developChildren()) {}

// Built once, on the first call. The joined rows repeat the order of developChildren, so a step
// added or moved there needs the same change here.
const EffectDescription& DevelopCommonEffect::description() {
    static const EffectDescription d{"VEXADevelopCommonEffectID",
                                     1,
                                     joinedRows({&WhiteBalanceEffect::description(), &ExposureEffect::description(),
                                                 &HighlightsEffect::description(), &DynBrightnessEffect::description(),
                                                 &ContrastEffect::description()}),
                                     // White balance and exposure raise the light, smart tone takes a
                                     // little below black; the other steps hold it within 1 of where it was.
                                     // Temperature and exposure at their ends together speck 0.5 % of the merge.
                                     [] {
                                         // Only the three steps that widen the range enter the
                                         // chain; highlights and contrast are left out on purpose
                                         // of the bound, not of the rows.
                                         OutputBound b = chainedBound(LightAboveOne::Bound,
                                                                      {&WhiteBalanceEffect::description(),
                                                                       &ExposureEffect::description(),
                                                                       &DynBrightnessEffect::description()});
                                         // Replaces the chained speck figure with one set for the
                                         // whole effect: 0.008 is 0.8 %, above the 0.5 % noted.
                                         b.specks = 0.008f;
                                         return b;
                                     }()};
    return d;
}

}  // namespace vexa
