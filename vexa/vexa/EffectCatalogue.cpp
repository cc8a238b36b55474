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
#include <vexa/core/Diagnostics.h>
#include <vexa/creative_effects/CloneAndStampEffect.h>
#include <vexa/creative_effects/GrainEffect.h>
#include <vexa/creative_effects/GrainNewEffect.h>
#include <vexa/creative_effects/SkinSoftenerEffect.h>
#include <vexa/creative_effects/SkyEnhancerEffect.h>
#include <vexa/creative_effects/SunLightRaysEffect.h>
#include <vexa/creative_effects/TextureOverlayEffect.h>
#include <vexa/creative_effects/ToolGraduatedNaturalDensityEffect.h>
#include <vexa/creative_effects/VignetteEffect.h>
#include <vexa/denoise_effects/HushlenEffect.h>
#include <vexa/denoise_effects/DenoiseCoarseEffect.h>
#include <vexa/denoise_effects/DenoiseDetailsEffect.h>
#include <vexa/denoise_effects/DenoiseEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianNLBEffect.h>
#include <vexa/denoise_effects/DenoiseStructureEffect.h>
#include <vexa/lens_effects/LensCorrectionEffect.h>
#include <vexa/lens_effects/LensVignetteEffect.h>
#include <vexa/raw/RawWhiteBalanceEffect.h>
#include <vexa/raw_effects/RawCompositeEffects.h>
#include <vexa/raw_effects/RawDevelopEffect.h>
#include <vexa/tone_effects/AdjustableGraduatedEffect.h>
#include <vexa/tone_effects/AutoCTEffect.h>
#include <vexa/tone_effects/BrillianceWarmthEffect.h>
#include <vexa/tone_effects/ContrastAutoEffect.h>
#include <vexa/tone_effects/ContrastColorRangeEffect.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/ContrastLumaEffect.h>
#include <vexa/tone_effects/CurveEffect.h>
#include <vexa/tone_effects/DodgeBurnEffect.h>
#include <vexa/tone_effects/DynamicContrastEffect.h>
#include <vexa/tone_effects/DynBrightnessEffect.h>
#include <vexa/tone_effects/ExposureEffect.h>
#include <vexa/tone_effects/HighKeyEffect.h>
#include <vexa/tone_effects/HighlightsEffect.h>

namespace vexa {

const EffectFactory& EffectFactory::instance() {
    static const EffectFactory factory;
    return factory;
}

EffectFactory::EffectFactory() {
    // In registration order; a repeated identifier keeps its first creator.
    const std::pair<const char*, Creator> rows[] = {
        {"VEXASimpleBlurEffect", creator<BlurEffect>()},
        {"VEXAFillColorEffect", creator<FillColorEffect>()},
        {"VEXAExposureEffect", creator<ExposureEffect>()},
        {"VEXAContrastEffect", creator<ContrastEffect>()},
        {"VEXAContrastLumaEffect", creator<ContrastLumaEffect>()},
        {"VEXAContrastAutoEffect", creator<ContrastAutoEffect>()},
        {"VEXADynBrightnessEffect", creator<DynBrightnessEffect>()},
        {"VEXAHighlightsEffect", creator<HighlightsEffect>()},
        {"VEXABlackWhiteEffect", creator<BlackWhiteEffect>()},
        {"VEXASaturationEffect", creator<SaturationEffect>()},
        {"VEXAVibranceEffect", creator<VibranceEffect>()},
        {"VEXAPolarizeEffect", creator<PolarizeEffect>()},
        {"VEXAClarityEffect", creator<ClarityEffect>()},
        {"VEXAStructureEffect", creator<StructureEffect>()},
        {"VEXAStructureHDREffect", creator<StructureHDREffect>()},
        {"VEXAWhiteBalanceEffect", creator<WhiteBalanceEffect>()},
        {"VEXAVignetteEffect", creator<VignetteEffect>()},
        {"VEXAFoliageEnhanceEffect", creator<FoliageEnhanceEffect>()},
        {"VEXADepthEffect", creator<DepthEffect>()},
        {"VEXAToolGraduatedNaturalDensityEffect", creator<ToolGraduatedNaturalDensityEffect>()},
        {"VEXAGlowEffect", creator<GlowEffect>()},
        {"VEXAHighKeyEffect", creator<HighKeyEffect>()},
        {"VEXAGrainNewEffect", creator<GrainNewEffect>()},
        {"VEXABWChannelsEffect", creator<BWChannelsEffect>()},
        {"VEXACurveEffect", creator<CurveEffect>()},
        {"VEXASplitToningEffect", creator<SplitToningEffect>()},
        {"VEXATextureOverlayEffect", creator<TextureOverlayEffect>()},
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
        {"VEXAContrastColorRangeEffect", creator<ContrastColorRangeEffect>()},
        {"VEXAColorsTintEffect", creator<ColorsTintEffect>()},
        {"VEXAFocusBlurDevEffect", creator<FocusBlurDevEffect>()},
        {"VEXALensCorrectionEffect", creator<LensCorrectionEffect>()},
        {"VEXARemoveColorCastEffect", creator<RemoveColorCastEffect>()},
        {"VEXACrossProcessingEffect", creator<CrossProcessingEffect>()},
        {"VEXAPhotoshopBrightnessEffect", creator<PhotoshopBrightnessEffect>()},
        {"VEXAAdjustableGraduatedEffect", creator<AdjustableGraduatedEffect>()},
        {"VEXAChannelMixerEffect", creator<ChannelMixerEffect>()},
        {"VEXARawDevelopEffect", creator<RawDevelopEffect>()},
        {"VEXADevelopCommonEffectID", creator<DevelopCommonEffect>()},
        {"VEXARawDevelopCommonEffectID", creator<DevelopCommonEffectRaw>()},
        {"VEXADynamicContrastEffect", creatorWithIdentifier<DynamicContrastEffect>("VEXADynamicContrastEffect")},
        {"VEXAVantixAIExpertEffect", creatorWithIdentifier<DynamicContrastEffect>("VEXAVantixAIExpertEffect")},
        {"VEXADodgeBurnEffect", creator<DodgeBurnEffect>()},
        {"VEXAMicroStructureEffect", creator<MicroStructureEffect>()},
        {"VEXADenoiseLaplacianEffect", creator<DenoiseLaplacianEffect>()},
        {"VEXADenoiseLaplacianNLBEffect", creator<DenoiseLaplacianNLBEffect>()},
        {"VEXALensVignetteEffect", creator<LensVignetteEffect>()},
        {"VEXAColorBalanceEffect", creator<ColorBalanceEffect>()},
        {"VEXAComplexBleachEffect", creator<ComplexBleachEffect>()},
        {"VEXADenoiseCoarseEffect", creator<DenoiseCoarseEffect>()},
        {"VEXADenoiseEffect", creator<DenoiseEffect>()},
        {"VEXASmoothAreaEffect", creator<SmoothAreaEffect>()},
        {"VEXADenoiseStructureEffect", creator<DenoiseStructureEffect>()},
        {"VEXADenoiseDetailsEffect", creator<DenoiseDetailsEffect>()},
        {"VEXAHushlenEffect", creator<HushlenEffect>()},
        {"VEXAFogFilterEffect", creator<FogFilterEffect>()},
        {"VEXASoftFocusFilterEffect", creator<SoftFocusFilterEffect>()},
        {"VEXAOrtonFilterEffect", creator<OrtonFilterEffect>()},
        {"VEXAWarmSkylightEffect", creator<WarmSkylightEffect>()},
        {"VEXADehazeEffect", creator<DehazeEffect>()},
        {"VEXADetailsEffect", creator<DetailsEffect>()},
        {"VEXASunLightRaysEffect", creator<SunLightRaysEffect>()},
        {"VEXACloneAndStampEffect", creator<CloneAndStampEffect>()},
        {"VEXAShadowsEffect", creator<ShadowsEffect>()},
        {"VEXAApplyDetailsDEVELOPEffect", creator<ApplyDetailsDEVELOPEffect>()},
        {"VEXAHDRBasicCommonEffectID", creator<HDRBasicCommonEffect>()},
        {"VEXAHDRBasicCommonEffectRawID", creator<HDRBasicCommonEffectRaw>()},
        {"VEXABrillianceWarmthEffect", creator<BrillianceWarmthEffect>()},
        {"VEXALUTMappingEffect", creator<LUTMappingEffect>()},
        {"VEXAFadeEffect", creator<FadeEffect>()},
        {"VEXAHueShiftEffect", creator<HueShiftEffect>()},
        {"VEXASkinSoftenerEffect", creator<SkinSoftenerEffect>()},
        {"VEXAAutoCTEffect", creator<AutoCTEffect>()},
        {"VEXASkyEnhancerEffect", creator<SkyEnhancerEffect>()},
        {"VEXAAutoCTEffect", creator<AutoCTEffect>()},
        {"VEXASuperStructureEffect", creator<SuperStructureEffect>()},
        {"VEXAExposureEffectHDR", creator<ExposureEffectHDR>()},
        {"VEXADynBrightnessEffectHDR", creator<DynBrightnessEffectHDR>()},
        {"VEXAHighlightsEffectHDR", creator<HighlightsEffectHDR>()},
        {"VEXAContrastEffectHDR", creator<ContrastEffectHDR>()},
        {"VEXAGrainEffect", creator<GrainEffect>()},
        {"VEXAFillWithColorEffect", creator<FillWithColorEffect>()},
        {"VEXAGaussianBlurEffect", creator<GaussianBlurEffect>()},
        {"VEXAGradientBlurEffect", creator<GradientBlurEffect>()},
        {"VEXAZoomBlurEffect", creator<ZoomBlurEffect>()},
        {"VEXAColorsInversionEffect", creator<ColorsInversionEffect>()},
        {"VEXAFillWithColorEffect", creator<FillWithColorEffect>()},
        {"VEXAImageSoftenerEffect", creator<ImageSoftenerEffect>()},
        {"VEXAMotionBlurEffect", creator<MotionBlurEffect>()},
        {"VEXAFocusBlurFastEffect", creator<FocusBlurFastEffect>()},
    };
    for (const auto& [identifier, make] : rows) registry.emplace(identifier, make);
}

std::vector<std::string> EffectFactory::supportedEffects() const {
    std::vector<std::string> ids;
    ids.reserve(registry.size());
    for (const auto& entry : registry) ids.push_back(entry.first);
    return ids;
}

std::shared_ptr<Effect> EffectFactory::makeEffectWithID(const std::string& identifier,
                                                        EffectParametersContextPtrConst context) const {
    const auto it = registry.find(identifier);
    if (it == registry.end() || !it->second) {
        writeDiagnosticAs("std::shared_ptr<Effect> vexa::EffectFactory::makeEffectWithID(const std::string &, "
                          "vexa::EffectParametersContextPtrConst) const",
                          "Can't create effect. Effect isn't supported!");
        return nullptr;
    }
    std::shared_ptr<Effect> effect = it->second();
    if (context) effect->setParametersContext(std::move(context));
    return effect;
}

}  // namespace vexa
