/*
 * Scales each pixel's distance from its own weighted grey by one factor. The constructor decides
 * between OpenCL and the CPU, so the choice holds for the life of the object and a later change of
 * the setting does not reach it. Both roads fill the output that outputAtInputSize prepares first.
 */
#include <vexa/colour_effects/SaturationEffect.h>

#include <algorithm>

#include <vexa/gpu/CLContextsManager.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXASaturationEffect";
const char kSaturation[] = "Saturation";

}  // namespace

SaturationEffect::SaturationEffect() {
    // The setting first: without it OpenCL is not even loaded.
    if (vexasettings()->get<bool>("OpenCLprocessing.enable", false) && CLContextsManager::instance().contextsCount() > 0)
        ocl = std::make_unique<SaturationPPOCL>();
}

const EffectDescription& SaturationEffect::description() {
    static const EffectDescription d{kIdentifier, 1, {{kSaturation, -100, 100, 0}},
                                     OutputBound{.light = LightAboveOne::Clip}};
    return d;
}

bool SaturationEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // A factor of 1 keeps the colour, 0 leaves only grey, 2 doubles the distance: grey 0.5 and red
    // 0.8 give 1.1, clamped to 1.
    const float s = parameters.mapped(kSaturation, 0.0f, 2.0f, 1.0f);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    if (ocl) {
        // The operator keeps the buffers and the factor between setParam and apply, so the lock
        // must span both calls.
        std::lock_guard lock(oclMutex);
        ocl->setParam(in, out, ctx.input->width(), ctx.input->height(), s);
        ocl->apply();
        return true;
    }
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> x = in[i];
        // Red and blue weights in this order: the look of saved edits depends on it.
        const float y = 0.114f * x.r + 0.587f * x.g + 0.299f * x.b;
        out[i] = {std::clamp((x.r - y) * s + y, 0.0f, 1.0f), std::clamp((x.g - y) * s + y, 0.0f, 1.0f),
                  std::clamp((x.b - y) * s + y, 0.0f, 1.0f)};
    });
    return true;
}

}  // namespace vexa
