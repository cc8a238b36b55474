/*
 * Chains six adjustments for HDR pictures into one effect with one joined parameter list. Each
 * instance owns its own children, made in the constructor, while the description is shared by all
 * instances and carries an output bound stated for the chain as a whole.
 */
#include <vexa/composite_effects/HDRBasicCommonEffect.h>

#include <memory>

#include <vexa/colour_effects/BlackWhiteEffect.h>
#include <vexa/colour_effects/ContrastEffectHDR.h>
#include <vexa/colour_effects/DynBrightnessEffectHDR.h>
#include <vexa/colour_effects/ExposureEffectHDR.h>
#include <vexa/colour_effects/HighlightsEffectHDR.h>
#include <vexa/colour_effects/WhiteBalanceEffect.h>

namespace vexa {

namespace {

// White balance comes last here, so it works on pixels the five tone steps have already changed.
EffectsArray<6>::Children hdrBasicChildren() {
    return {std::make_unique<ExposureEffectHDR>(),    std::make_unique<ContrastEffectHDR>(),
            std::make_unique<DynBrightnessEffectHDR>(), std::make_unique<HighlightsEffectHDR>(),
            std::make_unique<BlackWhiteEffect>(),      std::make_unique<WhiteBalanceEffect>()};
}

}  // namespace

HDRBasicCommonEffect::HDRBasicCommonEffect() : DescribedEffect(hdrBasicChildren()) {}

// The rows must follow the order of hdrBasicChildren. The bound is written out, not derived from
// the children, so a changed step calls for new figures; each sits above its measured value, as
// 6.2 does over 5.62.
const EffectDescription& HDRBasicCommonEffect::description() {
    // Its look on the sweep's pictures: up to 5.62 times the input's top (stlouis-merge), 0.15 of it below its bottom
    // (IMG_0960.JPG), 0.19 % specks (stlouis-merge).
    static const EffectDescription d{"VEXAHDRBasicCommonEffectID",
                                     1,
                                     joinedRows({&ExposureEffectHDR::description(), &ContrastEffectHDR::description(),
                                                 &DynBrightnessEffectHDR::description(), &HighlightsEffectHDR::description(),
                                                 &BlackWhiteEffect::description(), &WhiteBalanceEffect::description()}),
                                     OutputBound{.headroom = 6.2f, .undershoot = 0.19f, .specks = 0.003f}};
    return d;
}

}  // namespace vexa
