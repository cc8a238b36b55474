/*
 * Hands the colour effect classes to the registrar one by one, by type. Registration happens when
 * registerColourEffects is called, not at program load, and the entries land in the registrar the
 * caller passes in by reference. No line uses the result of another.
 */
#include <vexa/colour_effects/RegisterColourEffects.h>

#include <vexa/colour_effects/BWChannelsEffect.h>
#include <vexa/colour_effects/BiColorEffect.h>
#include <vexa/colour_effects/BlackWhiteEffect.h>
#include <vexa/colour_effects/ChannelMixerEffect.h>
#include <vexa/colour_effects/ChannelsEffect.h>
#include <vexa/colour_effects/ColorBalanceEffect.h>
#include <vexa/colour_effects/ColorContrastEffect.h>
#include <vexa/colour_effects/ColorsInversionEffect.h>
#include <vexa/colour_effects/ColorsTintEffect.h>
#include <vexa/colour_effects/ComplexBleachEffect.h>
#include <vexa/colour_effects/ContrastEffectHDR.h>
#include <vexa/colour_effects/CrossProcessingEffect.h>
#include <vexa/colour_effects/DynBrightnessEffectHDR.h>
#include <vexa/colour_effects/ExposureEffectHDR.h>
#include <vexa/colour_effects/FadeEffect.h>
#include <vexa/colour_effects/FillColorEffect.h>
#include <vexa/colour_effects/FillWithColorEffect.h>
#include <vexa/colour_effects/FoliageEnhanceEffect.h>
#include <vexa/colour_effects/HighlightsEffectHDR.h>
#include <vexa/colour_effects/HueShiftEffect.h>
#include <vexa/colour_effects/LUTMappingEffect.h>
#include <vexa/colour_effects/PhotoFilterEffect.h>
#include <vexa/colour_effects/PhotoshopBrightnessEffect.h>
#include <vexa/colour_effects/PolarizeEffect.h>
#include <vexa/colour_effects/RemoveColorCastEffect.h>
#include <vexa/colour_effects/SaturationEffect.h>
#include <vexa/colour_effects/ShadowsEffect.h>
#include <vexa/colour_effects/SmartContrastEffect.h>
#include <vexa/colour_effects/SplitToningEffect.h>
#include <vexa/colour_effects/SplitWarmthEffect.h>
#include <vexa/colour_effects/VibranceEffect.h>
#include <vexa/colour_effects/WarmSkylightEffect.h>
#include <vexa/colour_effects/WhiteBalanceEffect.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// A new colour effect needs two edits here, its include above and its add line below; the include
// alone registers nothing. The type is the whole entry: identifiers and parameter ranges are not
// repeated here, and PolarizeEffect, for one, states its own in description().
void registerColourEffects(EffectFactory::Registrar& add) {
    // Not the same class as FillWithColorEffect, which has its own line near the end; both are
    // needed.
    add.add<FillColorEffect>();
    add.add<BlackWhiteEffect>();
    add.add<SaturationEffect>();
    add.add<VibranceEffect>();
    add.add<PolarizeEffect>();
    add.add<WhiteBalanceEffect>();
    add.add<FoliageEnhanceEffect>();
    // Separate from BlackWhiteEffect above, just as ChannelsEffect and ChannelMixerEffect below
    // are two classes with a line each.
    add.add<BWChannelsEffect>();
    add.add<SplitToningEffect>();
    add.add<ColorContrastEffect>();
    add.add<ChannelsEffect>();
    add.add<SmartContrastEffect>();
    add.add<SplitWarmthEffect>();
    add.add<BiColorEffect>();
    add.add<PhotoFilterEffect>();
    add.add<ColorsTintEffect>();
    add.add<RemoveColorCastEffect>();
    add.add<CrossProcessingEffect>();
    add.add<PhotoshopBrightnessEffect>();
    add.add<ChannelMixerEffect>();
    add.add<ColorBalanceEffect>();
    add.add<ComplexBleachEffect>();
    add.add<WarmSkylightEffect>();
    add.add<ShadowsEffect>();
    add.add<LUTMappingEffect>();
    add.add<FadeEffect>();
    add.add<HueShiftEffect>();
    // The HDR suffix is part of the class name in this and the next three lines.
    add.add<ExposureEffectHDR>();
    add.add<DynBrightnessEffectHDR>();
    add.add<HighlightsEffectHDR>();
    add.add<ContrastEffectHDR>();
    add.add<FillWithColorEffect>();
    add.add<ColorsInversionEffect>();
}

}  // namespace vexa
