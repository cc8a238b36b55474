/*
 * Averages the picture over a square box, on the CPU through IPP or on an OpenCL device. The
 * constructor picks the path, and processImage hands over to processImageOCL when the flag is set.
 * Both paths take their size from boxSize, which scales the radius to the resolution being
 * processed, and both set the output's size before writing to it.
 */
#include <vexa/blur_detail_effects/BlurEffect.h>

#include <stdexcept>

#include <Platform/IPP/IppFilters.h>
#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/gpu/CLContext.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

BlurEffect::BlurEffect() {
    if (CLContextsManager::instance().contextsCount() > 0) {
        // The setting is read only when there is an OpenCL context; without one the flag keeps its
        // initial false and the CPU path is used.
        processWithOpenCL = vexasettings()->get<bool>("OpenCLprocessing.enable", false);
        if (processWithOpenCL) LogComment("BlurEffect processing with OpenCL");
    }
}

const EffectDescription& BlurEffect::description() {
    static const EffectDescription d{"VEXASimpleBlurEffect", 1, {{"radius", 1, 55, 35}, {"blurType", 1, 3, 1}},
                                     OutputBound{.light = LightAboveOne::Bound}};
    return d;
}

// An input 1500 wide of a picture 6000 wide turns radius 35 into 8.75, cut to 8. With no known
// picture width the radius is used as it is. A NaN fails the first test and gives 1, and the cap
// at a million comes before the cast because converting a float too large for int is undefined.
int BlurEffect::boxSize(int inputWidth, int pictureWidth, float radius) {
    const float r = pictureWidth > 0 ? float(inputWidth) / float(pictureWidth) * radius : radius;
    return r >= 1.0f ? (r < 1e6f ? int(r) : 1000000) : 1;
}

// The first parameter is taken to be the radius, which ties this test to the order in description.
// The limit is 2 because the fraction is cut off: 1.9 still gives a box of one pixel.
bool BlurEffect::isNeedProcessing() const {
    // A box of one pixel leaves the picture as it was.
    return Effect::isNeedProcessing() || (!parameters.empty() && parameters.front().value >= 2.0f);
}

bool BlurEffect::processImage(EffectCallContext& ctx) {
    // The box covers r x r pixels here; the OpenCL kernel's box is 2r + 1 wide.
    if (processWithOpenCL) return processImageOCL(ctx);
    const float radius = parameters.empty() ? 1.0f : parameters.front().value;
    bool done = false;
    if (ctx.input) {
        const int r = boxSize(ctx.input->width(), look::pictureSize(ctx).width, radius);
        outputAtInputSize(ctx);
        const int w = ctx.output->width(), h = ctx.output->height();
        // Row steps are in bytes, and rows are taken to follow each other without padding.
        const int step = w * int(sizeof(PixelRGB<float>));
        const auto* src = reinterpret_cast<const float*>(ctx.input->data());
        auto* dst = reinterpret_cast<float*>(ctx.output->data());
        // A missing input leaves done false as well, so it ends in the same diagnostic as a failed
        // filter call.
        done = ipp::filterBox32f(src, step, dst, step, {w, h}, 3, {r, r}) == ipp::ippStsNoErr;
    }
    if (!done)
        writeDiagnosticAs("virtual bool vexa::BlurEffect::processImage(vexa::EffectCallContext &)",
                          "Incorrect blur settings!");
    return done;
}

bool BlurEffect::processImageOCL(EffectCallContext& ctx) {
    if (!ctx.input) return false;
    const float radius = parameters.empty() ? 1.0f : parameters.front().value;
    const int r = boxSize(ctx.input->width(), look::pictureSize(ctx).width, radius);
    outputAtInputSize(ctx);
    const int w = ctx.input->width(), h = ctx.input->height();
    if (w <= 0 || h <= 0) return true;
    std::shared_ptr<CLContext> context = CLContextsManager::instance().getNextContext();
    // The lock is held until the function returns: the kernel is cached in the context, and
    // another thread could otherwise replace its arguments between the pushes and the enqueue.
    std::lock_guard lock(context->useMutex);
    const size_t bytes = size_t(w) * size_t(h) * sizeof(PixelRGB<float>);
    CLContext::mem_t in(context.get(), bytes, CL_MEM_READ_ONLY, const_cast<PixelRGB<float>*>(ctx.input->data()));
    CLContext::mem_t out(context.get(), bytes, CL_MEM_WRITE_ONLY);
    auto kernel = context->cachedKernelFromSource("grain_fliter.cl_source", "boxBlurRGB");
    // The cached kernel may have been used before, so its argument index starts over; the pushes
    // that follow must keep the order of the kernel's parameters.
    kernel->resetArgumentIndex();
    kernel->pushMemObject(in.mem);
    kernel->pushMemObject(out.mem);
    kernel->pushInt(w);
    kernel->pushInt(h);
    // A box size of 8 becomes 17 here, so the width is always odd and centred on a pixel.
    kernel->pushInt(2 * r + 1);
    CLContext::event_list_t done(context->enqueueKernelEvRet(kernel.get(), {size_t(w), size_t(h)}));
    CLContext::event_list_t read(context->readBufferEvRet(ctx.output->data(), bytes, out, done));
    // Waiting here guarantees that the pixels have reached the output before the buffers are
    // released and the caller goes on.
    read.waitNrelease();
    return true;
}

}  // namespace vexa
