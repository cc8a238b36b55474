/*
 * Removes noise from tiles on an OpenCL device by grouping similar blocks, thresholding each group
 * in a transform domain and averaging the overlapping estimates. blocksMatch uploads the host
 * buffer and leaves block offsets on the device; applyDenoise uploads the buffer again, filters it
 * with those offsets and reads the result back into the same host buffer. The offsets are not
 * consumed, so one match can serve several planes of a tile. Both steps need the device buffers
 * that exist from onBeginProcess to onEndProcess.
 */
#include <vexa/gpu/TiledProcessorDenoiseWHTOCL.h>

#include <stdexcept>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/ZazeCout.h>

namespace riri {

TiledProcessorDenoiseWHTOCL::TiledProcessorDenoiseWHTOCL(std::shared_ptr<vexa::CLContext> c, bool f)
    : TiledProcessorCL(std::move(c)), fast(f) {
    border = 32;
    channels = 1;
    name = "DenoiseWHTOCL | " + context->device->name;
    zaze::cout << (fast ? "TiledProcessorDenoiseWHTOCL(fast) device selected: "
                        : "TiledProcessorDenoiseWHTOCL device selected: ")
               << context->device->name << " | " << context->device->vendor << "\n";
    // The two numbers after each file name equal the work-group sizes passed to enqueueKernel
    // below, so the two places have to change together.
    zeroKernel = createKernel({"zero_mem.cl_source", 32, 8});
    matchKernel = createKernel({fast ? "blocks_match_wht_fast8.cl_source" : "blocks_match_wht.cl_source", 8, 8});
    stackKernel = createKernel({fast ? "denoise_stack_wht_fast.cl_source" : "denoise_stack_wht.cl_source", 8, 8});
    aggregateKernel = createKernel({"aggregate.cl_source", 32, 8});
}

TiledProcessorDenoiseWHTFastOCL::TiledProcessorDenoiseWHTFastOCL(std::shared_ptr<vexa::CLContext> c)
    : TiledProcessorDenoiseWHTOCL(std::move(c), true) {
    // The base constructor has already set its own name; this replaces it.
    name = "DenoiseWHTFastOCL | " + context->device->name;
}

void TiledProcessorDenoiseWHTOCL::onBeginProcess(vexa::ImageProcessingStatus* s) {
    status = s;
    initDataCL();
}

std::vector<TiledProcessor::tile_t> TiledProcessorDenoiseWHTOCL::getTiles(int width, int rowBegin, int rowEnd) {
    return denoiseTiles(width, rowBegin, rowEnd, maxTileWidth, maxTileHeight, border);
}

void TiledProcessorDenoiseWHTOCL::onEndProcess() {
    // The release comes first because the cancellation check can throw, which would skip it.
    releaseDataCL();
    vexa::ImageProcessingStatus::throwIfCancelled(status);
}

void TiledProcessorDenoiseWHTOCL::initDataCL() {
    maxTileWidth = maxTileHeight = 2048;
    // One side of 2116 pixels gives (2116 - 16) / 5 = 420 references, so the offsets take
    // groupSize x 420 x 420 entries of 4 bytes.
    const size_t f = kLargestBufferSide, refs = (f - 16) / 5;
    tileBuffer = vexa::CLContext::mem_t(context.get(), f * f * 4, CL_MEM_READ_WRITE);
    offsetsBuffer = vexa::CLContext::mem_t(context.get(), size_t(groupSize) * refs * refs * 4, CL_MEM_READ_WRITE);
    accumulatorBuffer = vexa::CLContext::mem_t(context.get(), f * f * 8, CL_MEM_READ_WRITE);
}

void TiledProcessorDenoiseWHTOCL::releaseDataCL() {
    tileBuffer.release();
    offsetsBuffer.release();
    accumulatorBuffer.release();
}

void TiledProcessorDenoiseWHTOCL::blocksMatch(float unused) {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    const int bw = t->bufferWidth, bh = t->bufferHeight;
    if (size_t(bw) * size_t(bh) * 4 > tileBuffer.size)
        throw std::runtime_error("denoise tile larger than its device buffers");
    context->writeBuffer(buffer.data(), size_t(bw) * size_t(bh) * 4, tileBuffer, true);
    matchKernel->resetArgumentIndex();
    matchKernel->pushMemObject(tileBuffer.mem);
    matchKernel->pushInt(bw);
    matchKernel->pushInt(bh);
    matchKernel->pushFloat(unused * float(patchSide * patchSide));
    matchKernel->pushMemObject(offsetsBuffer.mem);
    // Only the references the passes use (grid indices up to (bw - 16) / 5 - 4): the windows of
    // the last four columns and rows would reach past the buffer rectangle.
    const size_t nx = size_t((bw - 16) / 5 - 4), ny = size_t((bh - 16) / 5 - 4);
    // One 8 x 8 work-group serves one reference: bw = 2112 gives 2096 / 5 - 4 = 415 columns of
    // them.
    context->enqueueKernel(matchKernel.get(), {8, 8}, {nx * 8, ny * 8});
}

void TiledProcessorDenoiseWHTOCL::applyDenoise(float thresholdFactor, float sigma) {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    const int bw = t->bufferWidth, bh = t->bufferHeight;
    // The device copy still holds the matching input or an earlier call's result, so the current
    // plane must be uploaded again.
    context->writeBuffer(buffer.data(), size_t(bw) * size_t(bh) * 4, tileBuffer, false);

    zeroKernel->resetArgumentIndex();
    // The accumulator has two floats per pixel, hence 2 * bw. The global size is rounded up to
    // whole work-groups (bw = 2100 gives 4200, enqueued as 4224), while the kernel is told the
    // exact size.
    zeroKernel->pushInt(2 * bw);
    zeroKernel->pushInt(bh);
    zeroKernel->pushMemObject(accumulatorBuffer.mem);
    context->enqueueKernel(zeroKernel.get(), {32, 8}, {roundUp(size_t(2 * bw), 32), roundUp(size_t(bh), 8)});

    // The kernel receives the squared threshold: a factor of 2.5 and a sigma of 0.01 give a root
    // of about 0.0707 and pass 0.005.
    const float root = thresholdFactor * 2.828427f * sigma;
    stackKernel->resetArgumentIndex();
    stackKernel->pushInt(0);
    stackKernel->pushInt(0);
    stackKernel->pushMemObject(offsetsBuffer.mem);
    stackKernel->pushMemObject(tileBuffer.mem);
    stackKernel->pushMemObject(accumulatorBuffer.mem);
    stackKernel->pushInt(bw);
    stackKernel->pushInt(bh);
    stackKernel->pushFloat(root * root);
    // References of one pass lie 25 pixels apart, more than the 24-pixel search window, so groups
    // running in parallel do not add to the same accumulator pixels. At bw = 2112 and px = 4, gx
    // is 83 and the last grid column is 4 + 5 * 82 = 414, the last one matched.
    for (int py = 0; py < 5; ++py)
        for (int px = 0; px < 5; ++px) {
            vexa::ImageProcessingStatus::throwIfCancelled(status);
            const size_t gx = size_t((bw - 16 - 5 * px) / 25), gy = size_t((bh - 16 - 5 * py) / 25);
            if (gx == 0 || gy == 0) continue;
            // Only arguments 0 and 1, pushed above as placeholders, differ between passes.
            stackKernel->setInt(px, 0);
            stackKernel->setInt(py, 1);
            context->enqueueKernel(stackKernel.get(), {8, 8}, {gx * 8, gy * 8});
        }
    vexa::ImageProcessingStatus::throwIfCancelled(status);

    aggregateKernel->resetArgumentIndex();
    aggregateKernel->pushInt(bw);
    aggregateKernel->pushInt(bh);
    aggregateKernel->pushMemObject(accumulatorBuffer.mem);
    aggregateKernel->pushMemObject(tileBuffer.mem);
    context->enqueueKernel(aggregateKernel.get(), {32, 8}, {roundUp(size_t(bw), 32), roundUp(size_t(bh), 8)});
    context->readBuffer(buffer.data(), size_t(bw) * size_t(bh) * 4, tileBuffer);
}

}  // namespace riri
