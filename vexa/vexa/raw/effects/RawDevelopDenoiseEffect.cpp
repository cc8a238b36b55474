/*
 * Denoises a raw picture without developing it. A call copies the input, decides from the
 * picture's metadata whether the denoise applies, turns the four sliders into strengths and lets
 * denoiseRawWorkingCopy produce the result that goes to the output. One mutex covers the whole
 * call for every instance, so an instance's cache serves one processImage at a time.
 */
#include <vexa/raw/effects/RawDevelopDenoiseEffect.h>

#include <cmath>
#include <mutex>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

namespace vexa {

namespace {

std::mutex& processMutex() {
    static std::mutex m;
    return m;
}

// A name absent from the list reads as 0, which for the luminosity strength means no denoise.
float valueOf(const std::vector<Parameter>& list, const char* name) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : 0.0f;
}

}  // namespace

RawDevelopDenoiseEffect::RawDevelopDenoiseEffect() : denoiseCache(std::make_unique<RawDenoiseCache>()) {
    setParametersDefault();
    identifier = "VEXARawDevelopDenoiseEffect";
}

RawDevelopDenoiseEffect::~RawDevelopDenoiseEffect() = default;

void RawDevelopDenoiseEffect::clearCache() { denoiseCache->clear(); }

std::vector<Parameter> RawDevelopDenoiseEffect::getDefaultParameters() const {
    return {Parameter("Denoise_Luminosity", 0, 100, 0, false), Parameter("Denoise_Color", 0, 100, 0, false),
            Parameter("Denoise_Boost", 0, 100, 50, false), Parameter("Denoise_Denoise", 0, 100, 16, false)};
}

bool RawDevelopDenoiseEffect::processImage(EffectCallContext& ctx) {
    std::lock_guard lock(processMutex());
    if (!ctx.input || !ctx.output) {
        writeDiagnostic("no input or output image");
        return false;
    }
    ImageDataPtr working = ctx.input->copy();
    if (!working) return false;
    // With no image attached there is no metadata to test, and the denoise goes ahead on the input
    // alone.
    if (ctx.image) {
        const auto source = ctx.image->imageSource();
        const ImageMetadataPtr metadata = source ? source->metadata() : nullptr;
        if (!metadata || !metadata->exif.hasCameraProfile || metadata->exif.isHDR) {
            working->copyTo(ctx.output);
            return true;
        }
    }
    const bool useCache = effectContext && effectContext->useCache && !effectContext->exportMode;
    const float roiWidth = ctx.roi.width > 0 ? float(ctx.roi.width) : float(working->width());
    // Working pixels per region pixel: 1000 working columns for a region 4000 wide give 0.25. A
    // region without width counts as the whole working picture and gives 1.
    const float scale = float(working->width()) / roiWidth;
    // The square root lifts low settings: 25 becomes 0.5, while 0 and 100 map to 0 and 1.
    const float luminosity = std::sqrt(valueOf(parameters, "Denoise_Luminosity") * 0.01f);
    const float colour = std::sqrt(valueOf(parameters, "Denoise_Color") * 0.01f);
    const float amount =
        std::pow(Parameters::_mapParameter(Parameters::get(parameters, "Denoise_Denoise"), 0.0f, 1.0f, 0.5f), 1.5f);
    const float boost = Parameters::_mapParameter(Parameters::get(parameters, "Denoise_Boost"), 0.0f, 3.0f, 2.0f);
    if (luminosity <= 0.0f) return true;
    const ImageDataPtr denoised =
        denoiseRawWorkingCopy(*denoiseCache, useCache, working, ctx.roi, luminosity, colour, amount, boost, scale);
    if (denoised) denoised->copyTo(ctx.output);
    return true;
}

}  // namespace vexa
