/*
 * Puts the blur, detail and structure effects within reach of the factory by handing each effect
 * class to the registrar it is given. Including a header makes a class known here but registers
 * nothing, so an effect needs both its include above and its own add line in the function below.
 * No state is kept between calls.
 */
#include <vexa/blur_detail_effects/RegisterBlurDetailEffects.h>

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
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The class travels as a template argument and no object is passed, so all that the registrar
// learns about an effect has to come from its type. SharpenEffect and SmartBlurEffect, for
// instance, carry their identifier and slider ranges in a static description(). A class left out
// of this list is not offered to the factory by this function, even if it compiles and its header
// is included.
void registerBlurDetailEffects(EffectFactory::Registrar& add) {
    add.add<BlurEffect>();
    add.add<ClarityEffect>();
    add.add<StructureEffect>();
    add.add<StructureHDREffect>();
    add.add<DepthEffect>();
    add.add<GlowEffect>();
    add.add<SmartBlurEffect>();
    add.add<SharpenEffect>();
    add.add<HighPassFilterEffect>();
    add.add<FocusBlurDevEffect>();
    add.add<MicroStructureEffect>();
    add.add<SmoothAreaEffect>();
    add.add<FogFilterEffect>();
    add.add<SoftFocusFilterEffect>();
    add.add<OrtonFilterEffect>();
    add.add<DehazeEffect>();
    add.add<DetailsEffect>();
    add.add<ApplyDetailsDEVELOPEffect>();
    add.add<SuperStructureEffect>();
    add.add<GaussianBlurEffect>();
    add.add<GradientBlurEffect>();
    add.add<ZoomBlurEffect>();
    add.add<ImageSoftenerEffect>();
    add.add<MotionBlurEffect>();
    add.add<FocusBlurFastEffect>();
}

}  // namespace vexa
