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
    border = radius;
}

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

void HIFilterBoxBlur::registerFilter() {
    HIFilter::registerFilter("HIFilterBoxBlur", {}, [] { return std::make_shared<CPU>(); });
}

}  // namespace riri
