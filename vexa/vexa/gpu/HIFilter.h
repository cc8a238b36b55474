#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <vexa/gpu/TiledProcessor.h>

namespace vexa {
class CLContext;
class ImageProcessingStatus;
}  // namespace vexa

namespace riri {

// A filter over float planes, run tile by tile on the processors registered under its name.
class HIFilter {
public:
    using MakeCL = std::function<std::shared_ptr<TiledProcessor>(std::shared_ptr<vexa::CLContext>)>;
    using MakeCPU = std::function<std::shared_ptr<TiledProcessor>()>;

    HIFilter(int w, int h) : width(w), height(h) {}
    virtual ~HIFilter() = default;

    virtual std::string name() const = 0;
    // One run at a time in the process; `status` may be null.
    virtual void process(vexa::ImageProcessingStatus* status);
    virtual void processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) = 0;
    // Called once per processor before its first tile of a run.
    virtual void prepareProcessor(TiledProcessor* processor) { processor->setBorder(border); }

    // One processor from makeCL per OpenCL context (a context whose processor cannot be made
    // is skipped), then the CPU processor from makeCPU, whose failure reaches the caller.
    // An empty makeCL registers the CPU processor only.
    static void registerFilter(const std::string& name, const MakeCL& makeCL, const MakeCPU& makeCPU);
    template <class OCL, class CPU>
    static void registerFilter(const std::string& name) {
        registerFilter(
            name, [](std::shared_ptr<vexa::CLContext> c) { return std::make_shared<OCL>(std::move(c)); },
            [] { return std::make_shared<CPU>(); });
    }

    int width = 0;
    int height = 0;
    int border = 0;
};

// Reflection about the edge pixel, which is not repeated: -1 reads 1, n reads n - 2; a
// coordinate further out than the reflection reaches reads 0. n must be positive.
inline int mirror(int t, int n) {
    int a = t < 0 ? -t : t;
    if (a >= n) a = 2 * n - 2 - a;
    return a < 0 ? 0 : a;
}

// Fills the processor's buffer over the tile's buffer rectangle from a plane of
// width x height pixels of `channels` floats, with the mirror rule; checks the processor's
// status after every row. A pixelStep above 0 reads pixels that many floats apart (one
// channel of interleaved pixels) instead of `channels` apart.
void fillTileBuffer(TiledProcessor& processor, const TiledProcessor::tile_t& tile, const float* src, int width,
                    int height, size_t pixelStep = 0);
// Copies the tile rectangle out of the processor's buffer into a plane of `width` pixels.
void storeTileBuffer(const TiledProcessor& processor, const TiledProcessor::tile_t& tile, float* dst, int width);

// Registers the tiled filters once per process (again, adding processors, with force).
void HIFiltersRegister(bool force);
// Forgets the registration and empties the registry.
void HIFiltersReset();

}  // namespace riri
