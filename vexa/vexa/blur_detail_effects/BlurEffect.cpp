#include <vexa/blur_detail_effects/BlurEffect.h>

#include <stdexcept>

#include <Platform/IPP/IppFilters.h>
#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

BlurEffect::BlurEffect() {
    setParametersDefault();
    identifier = "VEXASimpleBlurEffect";
    if (CLContextsManager::instance().contextsCount() > 0) {
        processWithOpenCL = vexasettings()->get<bool>("OpenCLprocessing.enable", false);
        if (processWithOpenCL) LogComment("BlurEffect processing with OpenCL");
    }
}

std::vector<Parameter> BlurEffect::getDefaultParameters() const {
    return {Parameter("radius", 1, 55, 35, false), Parameter("blurType", 1, 3, 1, false)};
}

int BlurEffect::boxSize(int inputWidth, int pictureWidth, float radius) {
    const float r = pictureWidth > 0 ? float(inputWidth) / float(pictureWidth) * radius : radius;
    return r >= 1.0f ? (r < 1e6f ? int(r) : 1000000) : 1;
}

bool BlurEffect::processImage(EffectCallContext& ctx) {
    // The box covers r x r pixels here; the OpenCL kernel's box is 2r + 1 wide.
    if (processWithOpenCL) throw std::runtime_error("OpenCL box blur is not available in this build");
    const float radius = parameters.empty() ? 1.0f : parameters.front().value;
    bool done = false;
    if (ctx.input) {
        const int r = boxSize(ctx.input->width(), look::pictureSize(ctx).width, radius);
        if (!ctx.output || ctx.output->size() != ctx.input->size())
            ctx.output = std::make_shared<ImageData>(ctx.input->size(), ctx.input->colorProfileType());
        const int w = ctx.output->width(), h = ctx.output->height();
        const int step = w * int(sizeof(PixelRGB<float>));
        const auto* src = reinterpret_cast<const float*>(ctx.input->data());
        auto* dst = reinterpret_cast<float*>(ctx.output->data());
        done = ipp::filterBox32f(src, step, dst, step, {w, h}, 3, {r, r}) == ipp::ippStsNoErr;
    }
    if (!done)
        writeDiagnosticAs("virtual bool vexa::BlurEffect::processImage(vexa::EffectCallContext &)",
                          "Incorrect blur settings!");
    return done;
}

}  // namespace vexa
