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
#include <vexa/colour_effects/RegisterColourEffects.h>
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
    registerColourEffects(add);
    // The families without descriptions yet, in registration order.
    const std::pair<const char*, Creator> rows[] = {
        {"VEXASimpleBlurEffect", creator<BlurEffect>()},
        {"VEXAClarityEffect", creator<ClarityEffect>()},
        {"VEXAStructureEffect", creator<StructureEffect>()},
        {"VEXAStructureHDREffect", creator<StructureHDREffect>()},
        {"VEXADepthEffect", creator<DepthEffect>()},
        {"VEXAGlowEffect", creator<GlowEffect>()},
        {"VEXARawWhiteBalanceEffect", creator<RawWhiteBalanceEffect>()},
        {"VEXASmartBlurEffect", creator<SmartBlurEffect>()},
        {"VEXASharpenEffect", creator<SharpenEffect>()},
        {"VEXAHighPassFilterEffect", creator<HighPassFilterEffect>()},
        {"VEXAFocusBlurDevEffect", creator<FocusBlurDevEffect>()},
        {"VEXARawDevelopEffect", creator<RawDevelopEffect>()},
        {"VEXADevelopCommonEffectID", creator<DevelopCommonEffect>()},
        {"VEXARawDevelopCommonEffectID", creator<DevelopCommonEffectRaw>()},
        {"VEXAMicroStructureEffect", creator<MicroStructureEffect>()},
        {"VEXASmoothAreaEffect", creator<SmoothAreaEffect>()},
        {"VEXAFogFilterEffect", creator<FogFilterEffect>()},
        {"VEXASoftFocusFilterEffect", creator<SoftFocusFilterEffect>()},
        {"VEXAOrtonFilterEffect", creator<OrtonFilterEffect>()},
        {"VEXADehazeEffect", creator<DehazeEffect>()},
        {"VEXADetailsEffect", creator<DetailsEffect>()},
        {"VEXAApplyDetailsDEVELOPEffect", creator<ApplyDetailsDEVELOPEffect>()},
        {"VEXAHDRBasicCommonEffectID", creator<HDRBasicCommonEffect>()},
        {"VEXAHDRBasicCommonEffectRawID", creator<HDRBasicCommonEffectRaw>()},
        {"VEXASuperStructureEffect", creator<SuperStructureEffect>()},
        {"VEXAGaussianBlurEffect", creator<GaussianBlurEffect>()},
        {"VEXAGradientBlurEffect", creator<GradientBlurEffect>()},
        {"VEXAZoomBlurEffect", creator<ZoomBlurEffect>()},
        {"VEXAImageSoftenerEffect", creator<ImageSoftenerEffect>()},
        {"VEXAMotionBlurEffect", creator<MotionBlurEffect>()},
        {"VEXAFocusBlurFastEffect", creator<FocusBlurFastEffect>()},
    };
    for (const auto& [identifier, make] : rows) add.add(identifier, make);
}

}  // namespace vexa
