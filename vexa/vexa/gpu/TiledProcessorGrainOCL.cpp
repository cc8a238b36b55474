/*
 * Makes and blends film grain with OpenCL kernels, with OpenCL events setting the order of the
 * work. The generator creates a device buffer for each tile, runs one of two kernels and waits for
 * the result. The blending processor keeps its device buffers for a whole run, uploads picture,
 * grain and nucleus for each tile, blurs picture and grain independently, combines them and reads
 * the tile back. Its tile limits and border must be set before onBeginProcess, which sizes the
 * buffers from them.
 */
#include <vexa/gpu/TiledProcessorGrainOCL.h>

#include <cmath>
#include <stdexcept>

#include <vexa/image/ImageProcessingStatus.h>

namespace riri {

namespace {
// A radius of 1.2 gives 2; zero, negative, NaN and infinite radii give 0, which means a 1 x 1
// window.
int kernelHalf(float radius) { return radius > 0.0f && std::isfinite(radius) ? int(std::ceil(radius)) : 0; }
}  // namespace

TiledProcessorGrainOCL::TiledProcessorGrainOCL(std::shared_ptr<vexa::CLContext> c) : TiledProcessorCL(std::move(c)) {
    name = "GrainOCL | " + context->device->name + " | " + context->device->vendor;
    supersampleKernel = context->cachedKernelFromSource("make_grain.cl_source", "processA");
    pointKernel = context->cachedKernelFromSource("make_grain.cl_source", "processB");
}

void TiledProcessorGrainOCL::generateGrain() {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    // An empty tile would ask for a zero-byte device buffer, and an empty grain buffer would make
    // the scale divide by zero.
    if (t->width <= 0 || t->height <= 0 || bufferSize.width <= 0 || bufferSize.height <= 0) return;
    const float sx = float(processedRect.width) / float(bufferSize.width);
    const float sy = float(processedRect.height) / float(bufferSize.height);
    const size_t bytes = size_t(t->width) * size_t(t->height) * sizeof(float);
    vexa::CLContext::mem_t out(context.get(), bytes, CL_MEM_WRITE_ONLY);
    // Shrinking in either direction selects the averaging kernel, the same rule as in _gen_grain;
    // otherwise each pixel takes a single point value.
    vexa::CLKernel* k = (processedRect.width > bufferSize.width || processedRect.height > bufferSize.height)
                            ? supersampleKernel.get()
                            : pointKernel.get();
    k->resetArgumentIndex();
    k->pushMemObject(out.mem);
    k->pushInt(t->x);
    k->pushInt(t->y);
    k->pushInt(t->width);
    k->pushFloat(sx);
    k->pushFloat(sy);
    k->pushInt(processedRect.x);
    k->pushInt(processedRect.y);
    k->pushInt(imageSize.width);
    k->pushInt(imageSize.height);
    // The kernel is not given the tile height as an argument; the global range sets the number of
    // rows.
    vexa::CLContext::event_list_t done(context->enqueueKernelEvRet(k, {size_t(t->width), size_t(t->height)}));
    vexa::CLContext::event_list_t read(context->readBufferEvRet(buffer.data(), bytes, out, done));
    // The wait must come before the function returns: the device buffer is local, and the caller
    // may use the host buffer right away.
    read.waitNrelease();
}

TiledProcessorGrainApplyOCL::TiledProcessorGrainApplyOCL(std::shared_ptr<vexa::CLContext> c)
    : TiledProcessorCL(std::move(c)) {
    name = "GrainApplyOCL" + context->device->name + " | " + context->device->vendor;
    channels = 3;
    gaussKernel = context->cachedKernelFromSource("apply_grain.cl_source", "gausBlurF");
    boxKernel = context->cachedKernelFromSource("apply_grain.cl_source", "boxBlurRGB");
    applyKernel = context->cachedKernelFromSource("apply_grain.cl_source", "applyGrain");
}

void TiledProcessorGrainApplyOCL::onBeginProcess(vexa::ImageProcessingStatus* s) {
    status = s;
    initDataCL();
}

void TiledProcessorGrainApplyOCL::onEndProcess() {
    // The device buffers are released before the check that may throw, so a cancelled run gives
    // them up too.
    releaseDataCL();
    vexa::ImageProcessingStatus::throwIfCancelled(status);
}

// Host arrays follow the size of each tile, unlike the device buffers, which are sized once per
// run for the largest one.
void TiledProcessorGrainApplyOCL::beginTile(tile_t* tile) {
    TiledProcessor::beginTile(tile);
    grainTile.resize(size_t(tile->bufferWidth) * size_t(tile->bufferHeight));
    outputTile.resize(size_t(tile->width) * size_t(tile->height) * 3);
}

void TiledProcessorGrainApplyOCL::initDataCL() {
    // A negative border counts as 0. With W = H = 1024 and a border of 16, the inputs cover 1056 x
    // 1056 pixels, at 12 bytes each for the three-float picture and 4 for the grain, while the
    // blurred grain and the output cover 1024 x 1024.
    const size_t b = size_t(std::max(border, 0)), W = size_t(maxTileWidth), H = size_t(maxTileHeight);
    const size_t buffered = (W + 2 * b) * (H + 2 * b);
    imageMem = vexa::CLContext::mem_t(context.get(), buffered * 12, CL_MEM_READ_WRITE);
    grainMem = vexa::CLContext::mem_t(context.get(), buffered * 4, CL_MEM_READ_WRITE);
    blurredGrainMem = vexa::CLContext::mem_t(context.get(), W * H * 4, CL_MEM_READ_WRITE);
    outputMem = vexa::CLContext::mem_t(context.get(), W * H * 12, CL_MEM_READ_WRITE);
    nucleusMem = vexa::CLContext::mem_t(context.get(), W * H * 4, CL_MEM_READ_WRITE);
}

void TiledProcessorGrainApplyOCL::releaseDataCL() {
    imageMem.release();
    grainMem.release();
    blurredGrainMem.release();
    outputMem.release();
    nucleusMem.release();
}

void TiledProcessorGrainApplyOCL::applyGrain() {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    if (t->width <= 0 || t->height <= 0) return;
    // Position of the tile inside its buffer rectangle: x = 1024 with bufferX = 1008 gives bx =
    // 16. The blur kernels need it because their input has the margin and their output does not.
    const int bx = t->x - t->bufferX, by = t->y - t->bufferY;
    const size_t buffered = size_t(t->bufferWidth) * size_t(t->bufferHeight);
    const size_t area = size_t(t->width) * size_t(t->height);
    // The limits are public and may have grown since the run's buffers were made.
    if (buffered * 12 > imageMem.size || area * 12 > outputMem.size || nucleus.size() * 4 > nucleusMem.size)
        throw std::runtime_error("grain tile larger than its device buffers");
    // Events of a failed tile are released by the lists' owners on the next tile or at the end.
    imageWriteEvents.release();
    grainWriteEvents.release();
    blurEvents.release();
    applyEvents.release();
    readEvents.release();

    // The nucleus upload joins the grain's event list because the Gaussian kernel reads both and
    // must wait for both. The host vectors have to stay unchanged until the wait at the end.
    grainWriteEvents.push(context->writeBufferEvRet(nucleus.data(), nucleus.size() * 4, nucleusMem));
    imageWriteEvents.push(context->writeBufferEvRet(buffer.data(), buffered * 12, imageMem));
    grainWriteEvents.push(context->writeBufferEvRet(grainTile.data(), buffered * 4, grainMem));

    const std::vector<size_t> range{size_t(t->width), size_t(t->height)};
    const int hImage = kernelHalf(imageRadius), hGrain = kernelHalf(grainRadius);
    boxKernel->resetArgumentIndex();
    boxKernel->pushMemObject(imageMem.mem);
    boxKernel->pushMemObject(outputMem.mem);
    boxKernel->pushInt(hImage);
    // The number of pixels in the box, 25 for a half-width of 2.
    boxKernel->pushInt((2 * hImage + 1) * (2 * hImage + 1));
    boxKernel->pushInt(bx);
    boxKernel->pushInt(by);
    boxKernel->pushInt(t->bufferWidth);
    // Waits only for the picture upload, so it does not depend on the grain transfers.
    blurEvents.push(context->enqueueKernelEvRet(boxKernel.get(), range, imageWriteEvents));

    gaussKernel->resetArgumentIndex();
    gaussKernel->pushMemObject(grainMem.mem);
    gaussKernel->pushMemObject(blurredGrainMem.mem);
    gaussKernel->pushMemObject(nucleusMem.mem);
    gaussKernel->pushInt(hGrain);
    gaussKernel->pushInt(2 * hGrain + 1);
    gaussKernel->pushInt(bx);
    gaussKernel->pushInt(by);
    gaussKernel->pushInt(t->bufferWidth);
    blurEvents.push(context->enqueueKernelEvRet(gaussKernel.get(), range, grainWriteEvents));

    // This kernel takes the blurred picture in outputMem and leaves the final one there, so it
    // waits on blurEvents, which holds both blurs. Its range is one-dimensional, one work-item per
    // tile pixel.
    applyKernel->resetArgumentIndex();
    applyKernel->pushMemObject(blurredGrainMem.mem);
    applyKernel->pushMemObject(outputMem.mem);
    applyKernel->pushFloat(amount);
    applyKernel->pushFloat(roughness);
    applyEvents.push(context->enqueueKernelEvRet(applyKernel.get(), {area}, blurEvents));

    readEvents.push(context->readBufferEvRet(outputTile.data(), area * 12, outputMem, applyEvents));
    // The read depends on the blend, the blend on both blurs and these on the uploads, so waiting
    // for the read alone covers the whole chain. The other lists then only need releasing.
    readEvents.waitNrelease();
    imageWriteEvents.release();
    grainWriteEvents.release();
    blurEvents.release();
    applyEvents.release();
}

}  // namespace riri
