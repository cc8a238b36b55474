/*
 * Applies the raw denoise as a separate effect, described by a static table of four sliders.
 * processImage holds a mutex shared by all instances from start to finish and copies the input. A
 * picture whose metadata rules the denoise out gets that copy as its output; otherwise, with a
 * luminosity strength above zero, the copy goes through denoiseRawWorkingCopy. The cache belongs
 * to the instance, and clearCache empties it without replacing it.
 */
#include <vexa/raw_effects/RawDevelopDenoiseEffect.h>

#include <mutex>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

namespace vexa {

namespace {

// A function-local static is constructed on the first call, and the language guards that
// construction against concurrent callers.
std::mutex& processMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

RawDevelopDenoiseEffect::RawDevelopDenoiseEffect() : denoiseCache(std::make_unique<RawDenoiseCache>()) {}

RawDevelopDenoiseEffect::~RawDevelopDenoiseEffect() = default;

void RawDevelopDenoiseEffect::clearCache() { denoiseCache->clear(); }

const EffectDescription& RawDevelopDenoiseEffect::description() {
    // Each row gives name, minimum, maximum and default. Luminosity starts at 0, so the defaults
    // ask for no denoise.
    static const EffectDescription d{"VEXARawDevelopDenoiseEffect",
                                     {{"Denoise_Luminosity", 0, 100, 0},
                                      {"Denoise_Color", 0, 100, 0},
                                      {"Denoise_Boost", 0, 100, 50},
                                      {"Denoise_Denoise", 0, 100, 16}}};
    return d;
}

bool RawDevelopDenoiseEffect::processImage(EffectCallContext& ctx) {
    std::lock_guard lock(processMutex());
    if (!ctx.input || !ctx.output) {
        writeDiagnostic("no input or output image");
        return false;
    }
    ImageDataPtr working = ctx.input->copy();
    if (!working) return false;
    if (ctx.image) {
        const auto source = ctx.image->imageSource();
        const ImageMetadataPtr metadata = source ? source->metadata() : nullptr;
        // A source without metadata counts like one without a camera profile: the input is handed
        // on unchanged.
        if (!metadata || !metadata->exif.hasCameraProfile || metadata->exif.isHDR) {
            working->copyTo(ctx.output);
            return true;
        }
    }
    // An export bypasses the cache even when the context allows it, and so does a call without an
    // effect context.
    const bool useCache = effectContext && effectContext->useCache && !effectContext->exportMode;
    // Falling back to the working width keeps the division below away from zero and makes the
    // scale 1.
    const float roiWidth = ctx.roi.width > 0 ? float(ctx.roi.width) : float(working->width());
    const float scale = float(working->width()) / roiWidth;
    const RawDenoiseStrengths denoise = rawDenoiseStrengths(parameters);
    if (denoise.luminosity <= 0.0f) return true;
    const ImageDataPtr denoised = denoiseRawWorkingCopy(*denoiseCache, useCache, working, ctx.roi, denoise, scale);
    if (denoised) denoised->copyTo(ctx.output);
    return true;
}

}  // namespace vexa
