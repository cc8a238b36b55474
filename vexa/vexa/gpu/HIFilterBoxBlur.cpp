/*
 * Blurs a float plane with a box mean on the CPU or an OpenCL device. Each tile is loaded with its
 * margin, blurred in place through an interface both processors share, and its inner rectangle is
 * copied out. The OpenCL processor uploads to one device buffer, lets the kernel write a second
 * and reads that back.
 */
#include <vexa/gpu/HIFilterBoxBlur.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace riri {

HIFilterBoxBlur::HIFilterBoxBlur(const float* s, float* d, int w, int h, int r)
    : HIFilter(w, h), src(s), dst(d), radius(std::max(r, 0)) {
    // The border reaches as far as the window: radius 5 means 11 x 11 squares, which need 5 pixels
    // beyond the tile on each side.
    border = radius;
}

// Tiles read their margins from src while others may already be writing dst, so the two planes
// must not overlap.
void HIFilterBoxBlur::processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) {
    auto* blur = dynamic_cast<IBaseProcessor*>(processor);
    if (!blur) throw std::runtime_error("processor '" + processor->name + "' cannot box blur");
    fillTileBuffer(*processor, tile, src, width, height);
    blur->applyBoxBlur(radius);
    storeTileBuffer(*processor, tile, dst, width);
}

void HIFilterBoxBlur::CPU::applyBoxBlur(int r) {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    const size_t n = size_t(t->bufferWidth) * size_t(t->bufferHeight);
    vexa::ManagedBuffer<float> copy(n);
    std::copy_n(buffer.data(), n, copy.data());
    zaze_fast_blur_planar(buffer.data(), copy.data(), t->bufferWidth, t->bufferHeight, r);
}

// The argument is moved into the base class, so the body must use the member context, not c.
HIFilterBoxBlur::OCL::OCL(std::shared_ptr<vexa::CLContext> c) : TiledProcessorCL(std::move(c)) {
    name = "BoxBlurOCL | " + context->device->name;
    kernel = createKernel({"box_blur.cl_source", 32, 8});
}

void HIFilterBoxBlur::OCL::onBeginProcess(vexa::ImageProcessingStatus* s) {
    TiledProcessorCL::onBeginProcess(s);
    initDataCL();
}

void HIFilterBoxBlur::OCL::onEndProcess() { releaseDataCL(); }

void HIFilterBoxBlur::OCL::initDataCL() {
    maxTileWidth = maxTileHeight = 2048;
    // Room for the largest tile with its border on both sides: border 5 gives 2058 x 2058 floats.
    const size_t side = size_t(2048 + 2 * std::max(border, 0));
    tileBuffer = vexa::CLContext::mem_t(context.get(), side * side * sizeof(float), CL_MEM_READ_WRITE);
    outputBuffer = vexa::CLContext::mem_t(context.get(), side * side * sizeof(float), CL_MEM_READ_WRITE);
}

void HIFilterBoxBlur::OCL::releaseDataCL() {
    tileBuffer.release();
    outputBuffer.release();
}

void HIFilterBoxBlur::OCL::applyBoxBlur(int r) {
    vexa::ImageProcessingStatus::throwIfCancelled(status);
    const tile_t* t = currentTile;
    const size_t bytes = size_t(t->bufferWidth) * size_t(t->bufferHeight) * sizeof(float);
    // Both device buffers have the same size, so this one check covers the upload and the read
    // back.
    if (bytes > tileBuffer.size) throw std::runtime_error("box blur tile larger than its device buffer");
    context->writeBuffer(buffer.data(), bytes, tileBuffer, true);
    kernel->resetArgumentIndex();
    kernel->pushInt(t->bufferWidth);
    kernel->pushInt(t->bufferHeight);
    kernel->pushInt(r);
    kernel->pushMemObject(tileBuffer.mem);
    kernel->pushMemObject(outputBuffer.mem);
    // The global size has to be a multiple of the local size, so a 100 x 50 buffer runs as 128 x
    // 56 work items; the true size reaches the kernel as its first two arguments.
    context->enqueueKernel(kernel.get(), {32, 8},
                           {roundUp(size_t(t->bufferWidth), 32), roundUp(size_t(t->bufferHeight), 8)});
    context->readBuffer(buffer.data(), bytes, outputBuffer);
}

void HIFilterBoxBlur::registerFilter() {
    HIFilter::registerFilter<OCL, CPU>("HIFilterBoxBlur");
}

}  // namespace riri
