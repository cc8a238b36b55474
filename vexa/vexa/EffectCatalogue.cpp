// The catalogue of effects: every identifier the factory makes, through the register function
// of each family or, for the families without descriptions yet, a row of the table below.
#include <vexa/effects/EffectFactory.h>

#include <utility>

#include <vexa/blur_detail_effects/ApplyDetailsDEVELOPEffect.h>
#include <vexa/blur_detail_effects/BlurEffect.h>
#include <vexa/blur_detail_effects/ClarityEffect.h>
#include <vexa/blur_detail_effects/DehazeEffect.h>
#include <vexa/blur_detail_effects/DepthEffect.h>
#include <vexa/blur_detail_effects/DetailsEffect.h>
#include <vexa/blur_detail_effects/FocusBlurDevEffect.h>
#include <vexa/blur_detail_effects/FocusBlurFastEffect.h>
#include <vexa/blur_detail_effects/FogFilterEffect.h>
#include <vexa/blur_detail_effects/GaussianBlurEffect.h>
#include <vexa/blur_detail_effects/GlowEffect.h>
#include <vexa/blur_detail_effects/GradientBlurEffect.h>
#include <vexa/blur_detail_effects/HighPassFilterEffect.h>
#include <vexa/blur_detail_effects/ImageSoftenerEffect.h>
#include <vexa/blur_detail_effects/MicroStructureEffect.h>
#include <vexa/blur_detail_effects/MotionBlurEffect.h>
#include <vexa/blur_detail_effects/OrtonFilterEffect.h>
#include <vexa/blur_detail_effects/SharpenEffect.h>
#include <vexa/blur_detail_effects/SmartBlurEffect.h>
#include <vexa/blur_detail_effects/SmoothAreaEffect.h>
#include <vexa/blur_detail_effects/SoftFocusFilterEffect.h>
#include <vexa/blur_detail_effects/StructureEffect.h>
#include <vexa/blur_detail_effects/StructureHDREffect.h>
#include <vexa/blur_detail_effects/SuperStructureEffect.h>
#include <vexa/blur_detail_effects/ZoomBlurEffect.h>
#include <vexa/colour_effects/BiColorEffect.h>
#include <vexa/colour_effects/BlackWhiteEffect.h>
#include <vexa/colour_effects/BWChannelsEffect.h>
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
#include <vexa/composite_effects/DevelopCommonEffect.h>
#include <vexa/composite_effects/HDRBasicCommonEffect.h>
#include <vexa/creative_effects/RegisterCreativeEffects.h>
#include <vexa/denoise_effects/RegisterDenoiseEffects.h>
#include <vexa/lens_effects/RegisterLensEffects.h>
#include <vexa/raw/RawWhiteBalanceEffect.h>
#include <vexa/raw_effects/RawCompositeEffects.h>
#include <vexa/raw_effects/RawDevelopEffect.h>
#include <vexa/tone_effects/RegisterToneEffects.h>

namespace vexa {

EffectFactory::EffectFactory() {
    Registrar add(*this);
    registerDenoiseEffects(add);
    registerCreativeEffects(add);
    registerLensEffects(add);
    registerToneEffects(add);
    // The families without descriptions yet, in registration order.
    const std::pair<const char*, Creator> rows[] = {
        {"VEXASimpleBlurEffect", creator<BlurEffect>()},
        {"VEXAFillColorEffect", creator<FillColorEffect>()},
        {"VEXABlackWhiteEffect", creator<BlackWhiteEffect>()},
        {"VEXASaturationEffect", creator<SaturationEffect>()},
        {"VEXAVibranceEffect", creator<VibranceEffect>()},
        {"VEXAPolarizeEffect", creator<PolarizeEffect>()},
        {"VEXAClarityEffect", creator<ClarityEffect>()},
        {"VEXAStructureEffect", creator<StructureEffect>()},
        {"VEXAStructureHDREffect", creator<StructureHDREffect>()},
        {"VEXAWhiteBalanceEffect", creator<WhiteBalanceEffect>()},
        {"VEXAFoliageEnhanceEffect", creator<FoliageEnhanceEffect>()},
        {"VEXADepthEffect", creator<DepthEffect>()},
        {"VEXAGlowEffect", creator<GlowEffect>()},
        {"VEXABWChannelsEffect", creator<BWChannelsEffect>()},
        {"VEXASplitToningEffect", creator<SplitToningEffect>()},
        {"VEXAColorContrastEffect", creator<ColorContrastEffect>()},
        {"VEXARawWhiteBalanceEffect", creator<RawWhiteBalanceEffect>()},
        {"VEXASmartBlurEffect", creator<SmartBlurEffect>()},
        {"VEXAChannelsEffect", creator<ChannelsEffect>()},
        {"VEXASmartContrastEffect", creator<SmartContrastEffect>()},
        {"VEXASharpenEffect", creator<SharpenEffect>()},
        {"VEXAHighPassFilterEffect", creator<HighPassFilterEffect>()},
        {"VEXASplitWarmthEffect", creator<SplitWarmthEffect>()},
        {"VEXABiColorEffect", creator<BiColorEffect>()},
        {"VEXAPhotoFilterEffect", creator<PhotoFilterEffect>()},
        {"VEXAColorsTintEffect", creator<ColorsTintEffect>()},
        {"VEXAFocusBlurDevEffect", creator<FocusBlurDevEffect>()},
        {"VEXARemoveColorCastEffect", creator<RemoveColorCastEffect>()},
        {"VEXACrossProcessingEffect", creator<CrossProcessingEffect>()},
        {"VEXAPhotoshopBrightnessEffect", creator<PhotoshopBrightnessEffect>()},
        {"VEXAChannelMixerEffect", creator<ChannelMixerEffect>()},
        {"VEXARawDevelopEffect", creator<RawDevelopEffect>()},
        {"VEXADevelopCommonEffectID", creator<DevelopCommonEffect>()},
        {"VEXARawDevelopCommonEffectID", creator<DevelopCommonEffectRaw>()},
        {"VEXAMicroStructureEffect", creator<MicroStructureEffect>()},
        {"VEXAColorBalanceEffect", creator<ColorBalanceEffect>()},
        {"VEXAComplexBleachEffect", creator<ComplexBleachEffect>()},
        {"VEXASmoothAreaEffect", creator<SmoothAreaEffect>()},
        {"VEXAFogFilterEffect", creator<FogFilterEffect>()},
        {"VEXASoftFocusFilterEffect", creator<SoftFocusFilterEffect>()},
        {"VEXAOrtonFilterEffect", creator<OrtonFilterEffect>()},
        {"VEXAWarmSkylightEffect", creator<WarmSkylightEffect>()},
        {"VEXADehazeEffect", creator<DehazeEffect>()},
        {"VEXADetailsEffect", creator<DetailsEffect>()},
        {"VEXAShadowsEffect", creator<ShadowsEffect>()},
        {"VEXAApplyDetailsDEVELOPEffect", creator<ApplyDetailsDEVELOPEffect>()},
        {"VEXAHDRBasicCommonEffectID", creator<HDRBasicCommonEffect>()},
        {"VEXAHDRBasicCommonEffectRawID", creator<HDRBasicCommonEffectRaw>()},
        {"VEXALUTMappingEffect", creator<LUTMappingEffect>()},
        {"VEXAFadeEffect", creator<FadeEffect>()},
        {"VEXAHueShiftEffect", creator<HueShiftEffect>()},
        {"VEXASuperStructureEffect", creator<SuperStructureEffect>()},
        {"VEXAExposureEffectHDR", creator<ExposureEffectHDR>()},
        {"VEXADynBrightnessEffectHDR", creator<DynBrightnessEffectHDR>()},
        {"VEXAHighlightsEffectHDR", creator<HighlightsEffectHDR>()},
        {"VEXAContrastEffectHDR", creator<ContrastEffectHDR>()},
        {"VEXAFillWithColorEffect", creator<FillWithColorEffect>()},
        {"VEXAGaussianBlurEffect", creator<GaussianBlurEffect>()},
        {"VEXAGradientBlurEffect", creator<GradientBlurEffect>()},
        {"VEXAZoomBlurEffect", creator<ZoomBlurEffect>()},
        {"VEXAColorsInversionEffect", creator<ColorsInversionEffect>()},
        {"VEXAImageSoftenerEffect", creator<ImageSoftenerEffect>()},
        {"VEXAMotionBlurEffect", creator<MotionBlurEffect>()},
        {"VEXAFocusBlurFastEffect", creator<FocusBlurFastEffect>()},
    };
    for (const auto& [identifier, make] : rows) add.add(identifier, make);
}

}  // namespace vexa
