/*
 * Splits an RGB float image into pixel runs and sends them through OpenCL kernels on several
 * contexts at once. A setter stores the image and cuts the segments, then apply() deals them out
 * and each effect's applyToSegment picks a kernel, which runOverSegment feeds, runs and reads back
 * into dst. Effects that work through a table keep one device copy per context, at the same index
 * as the context list. So parameters must be set before apply(), and kernels are used only while
 * the context's useMutex is held.
 */
#include <vexa/gpu/PerPixelOCL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/gpu/CLContextsManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

PerPixelBaseEffect::PerPixelBaseEffect() : contexts(CLContextsManager::instance().contexts) {}

void PerPixelBaseEffect::setBaseParams(const PixelRGB<float>* s, PixelRGB<float>* d, int w, int h) {
    // Only pointers and sizes are compared, since new pixel values behind the same pointers leave
    // the split valid. A changed segmentSize takes effect only when calculateSegmets runs again.
    if (s == src && d == dst && w == width && h == height) return;
    src = s;
    dst = d;
    width = w;
    height = h;
    calculateSegmets();
}

void PerPixelBaseEffect::calculateSegmets() {
    // Integer arithmetic: a float count would round 2^26 + 1 pixels down to one segment.
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    // Rounds up, so 67108865 pixels at the default segmentSize give two segments, the second one
    // pixel long. An empty image gives none, and apply() then returns at once.
    const size_t count = (n + segmentSize - 1) / segmentSize;
    segments.assign(count, {});
    for (size_t k = 0; k < count; ++k) {
        segment_st& s = segments[k];
        s.begin = k * segmentSize;
        s.end = std::min(n, (k + 1) * segmentSize);
        s.length = s.end - s.begin;
    }
}

void PerPixelBaseEffect::apply() {
    const size_t N = contexts.size();
    if (N == 0 || segments.empty()) return;
    const size_t used = std::min(N, segments.size());
    loops::parallelFor(tbb::blocked_range<size_t>(0, used, 1), [&](const tbb::blocked_range<size_t>& r) {
        // Each context walks its own stride, so no segment is handled twice: with 3 contexts and 7
        // segments, context 0 takes 0, 3 and 6, context 1 takes 1 and 4, context 2 takes 2 and 5.
        for (size_t d = r.begin(); d != r.end(); ++d)
            for (size_t g = d; g < segments.size(); g += N) applyToSegment(contexts[d], segments[g]);
    });
}

// The caller must hold context.useMutex, because the argument index and the bound arguments are
// state of the kernel object.
void PerPixelBaseEffect::runOverSegment(CLContext& context, CLKernel& kernel, const segment_st& segment,
                                        const std::function<void(CLKernel&)>& extraArguments) {
    // OpenCL refuses to create a buffer of zero bytes.
    if (segment.length == 0) return;
    const size_t bytes = segment.length * sizeof(PixelRGB<float>);
    CLContext::mem_t input(&context, bytes, CL_MEM_READ_ONLY, const_cast<PixelRGB<float>*>(src + segment.begin));
    CLContext::mem_t output(&context, bytes, CL_MEM_WRITE_ONLY);
    kernel.resetArgumentIndex();
    kernel.pushMemObject(input.mem);
    kernel.pushMemObject(output.mem);
    extraArguments(kernel);
    CLContext::event_list_t done(context.enqueueKernelEvRet(&kernel, {segment.length}));
    CLContext::event_list_t read(context.readBufferEvRet(dst + segment.begin, bytes, output, done));
    // The read depends on the kernel's event, so this one wait covers both. It must come before
    // the return, where the device buffers go out of scope and the caller expects dst to be
    // filled.
    read.waitNrelease();
}

void SaturationPPOCL::setParam(const PixelRGB<float>* s, PixelRGB<float>* d, int w, int h, float value) {
    saturation = value;
    setBaseParams(s, d, w, h);
}

void SaturationPPOCL::applyToSegment(std::shared_ptr<CLContext> context, segment_st segment) {
    std::lock_guard lock(context->useMutex);
    auto kernel = context->cachedKernelFromSource("saturation.cl_source", "applyRGB");
    runOverSegment(*context, *kernel, segment, [this](CLKernel& k) { k.pushFloat(saturation); });
}

void LUTBaseEffectOCL::initLUT() {
    lutBuffers.resize(contexts.size());
    const size_t nodes = size_t(std::max(side, 0)) * (is3D ? size_t(std::max(side, 0)) * size_t(std::max(side, 0)) : 1);
    // Allocates storage only; makeLUT computes the contents. A 3D table of side 33 has 35937 nodes
    // of three floats, 431244 bytes per context.
    for (size_t i = 0; i < contexts.size(); ++i)
        lutBuffers[i] = CLContext::mem_t(contexts[i].get(), nodes * 3 * sizeof(float), CL_MEM_READ_WRITE);
    ready = true;
}

void LUTBaseEffectOCL::dropLUT() { lutBuffers.clear(); }

void LUTBaseEffectOCL::applyToSegment(std::shared_ptr<CLContext> context, segment_st segment) {
    if (!is3D) {
        if (segment.length && src != dst)
            std::memmove(dst + segment.begin, src + segment.begin, segment.length * sizeof(PixelRGB<float>));
        return;
    }
    // The context's index selects its table, as a cl_mem is valid only in the context that created
    // it.
    const size_t position = size_t(std::find(contexts.begin(), contexts.end(), context) - contexts.begin());
    if (position >= lutBuffers.size()) throw std::runtime_error("no table on this OpenCL context");
    std::lock_guard lock(context->useMutex);
    auto kernel = context->cachedKernelFromSource("apply_LUT.cl_source", "apply3D");
    const cl_mem table = lutBuffers[position].mem;
    runOverSegment(*context, *kernel, segment, [this, table](CLKernel& k) {
        k.pushMemObject(table);
        k.pushInt(side);
    });
}

VibranceOCL::VibranceOCL(int s) {
    side = s;
    is3D = true;
    initLUT();
}

VibranceOCL::~VibranceOCL() { dropLUT(); }

void VibranceOCL::setParams(const PixelRGB<float>* s, PixelRGB<float>* d, int w, int h, float amount) {
    // A NaN amount counts as unchanged.
    if (amount != vibrance && !std::isnan(amount)) {
        vibrance = amount;
        makeLUT();
    }
    setBaseParams(s, d, w, h);
}

void VibranceOCL::makeLUT() {
    loops::parallelFor(tbb::blocked_range<size_t>(0, contexts.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t k = r.begin(); k != r.end(); ++k) {
            CLContext& c = *contexts[k];
            std::lock_guard lock(c.useMutex);
            auto kernel = c.cachedKernelFromSource("make_LUT.cl_source", "vibranceLUT");
            kernel->resetArgumentIndex();
            kernel->pushMemObject(lutBuffers[k].mem);
            kernel->pushFloat(vibrance);
            CLContext::event_list_t done(
                c.enqueueKernelEvRet(kernel.get(), {size_t(side), size_t(side), size_t(side)}));
            // Waiting under the lock means the table is complete before a segment can use it on
            // this context.
            done.waitNrelease();
        }
    });
}

}  // namespace vexa
