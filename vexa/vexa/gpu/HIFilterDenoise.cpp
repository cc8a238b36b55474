/*
 * Denoises float planes along blocks matched on a guide plane. The entry function checks its
 * arguments, registers the filters and runs the normal or the fast class under one lock. Before
 * the tiles start, process settles where each plane is read from, copying those the run also
 * overwrites; every tile then uses these pointers, which stay fixed during the run.
 */
#include <vexa/gpu/HIFilterDenoise.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include <tbb/task_arena.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/gpu/ITiledProcessorDenoise.h>
#include <vexa/gpu/TiledProcessorDenoiseCPU.h>
#include <vexa/gpu/TiledProcessorDenoiseWHTOCL.h>
#include <vexa/imaging/PixelLoops.h>

namespace riri {

// Only the buffer sizes of the plain grid change. Each buffer keeps its origin, so the added
// pixels lie to the right and below.
std::vector<TiledProcessor::tile_t> denoiseTiles(int width, int rowBegin, int rowEnd, int maxWidth, int maxHeight,
                                                 int border) {
    std::vector<TiledProcessor::tile_t> tiles =
        TiledProcessor::tileGrid(width, rowBegin, rowEnd, maxWidth, maxHeight, border);
    // 2 * patchSide plus the smallest multiple of 5 * step that holds side + 2 * border - 16.
    auto bufferSide = [border](int side) { return 16 + 25 * ((side + 2 * border - 16 + 24) / 25); };
    // A side of 100 with border 16 needs 132 pixels: 100 + 32 - 16 = 116, rounded up to 125, plus
    // 16 gives 141. A side of 109 needs exactly 141 and gains nothing.
    for (TiledProcessor::tile_t& t : tiles) {
        t.bufferWidth = bufferSide(t.width);
        t.bufferHeight = bufferSide(t.height);
    }
    return tiles;
}

HIFilterDenoise::HIFilterDenoise(float** src, float* g, float** dst, int count, int w, int h, float s)
    : HIFilter(w, h), srcPlanes(src), guide(g), dstPlanes(dst), planeCount(count), strength(s) {}

void HIFilterDenoise::process(vexa::ImageProcessingStatus* status) {
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    const int count = std::max(planeCount, 0);
    auto written = [&](const float* p) {
        for (int q = 0; q < count; ++q)
            if (dstPlanes[q] == p) return true;
        return false;
    };
    // One copy per distinct plane that the run writes and also reads (as a source or the guide).
    std::vector<std::pair<const float*, const float*>> copied;
    // Gives the address to read a plane from: its own if the run does not write it, otherwise that
    // of its copy. Planes are compared by start address only, so two planes must be either the
    // same or fully apart.
    auto readable = [&](const float* p) -> const float* {
        if (n == 0 || !written(p)) return p;
        for (const auto& [original, copy] : copied)
            if (original == p) return copy;
        vexa::ManagedBuffer<float> copy(n);
        float* d = copy.data();
        vexa::forEachRow(height, [&](int y) {
            std::copy_n(p + size_t(y) * size_t(width), size_t(width), d + size_t(y) * size_t(width));
        });
        // The pointer d was taken before this move and is used after it, which relies on the move
        // handing over the memory instead of copying it.
        copies_.push_back(std::move(copy));
        copied.emplace_back(p, d);
        return d;
    };
    readGuide_ = readable(guide);
    readPlanes_.resize(size_t(count));
    readSteps_.resize(size_t(count));
    for (int p = 0; p < count; ++p) {
        readPlanes_[size_t(p)] = readable(srcPlanes[p]);
        // A copy is packed, so its step is 1; a plane read in place keeps sourceStep, with 0 taken
        // as 1.
        readSteps_[size_t(p)] = readPlanes_[size_t(p)] == srcPlanes[p] ? std::max<size_t>(sourceStep, 1) : 1;
    }
    try {
        HIFilter::process(status);
    } catch (...) {
        copies_.clear();
        throw;
    }
    // The read pointers may lead into the copies, so from here on they are stale until the next
    // process call sets them again.
    copies_.clear();
}

void HIFilterDenoise::processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) {
    auto* denoiser = dynamic_cast<ITiledProcessorDenoise*>(processor);
    if (!denoiser) throw std::runtime_error("processor '" + processor->name + "' cannot denoise");
    fillTileBuffer(*processor, tile, readGuide_, width, height);
    // Must come before the loop: matching needs the guide in the processor's buffer, which each
    // plane then overwrites. The groups found here serve every plane of the tile.
    denoiser->blocksMatch(0.0f);
    for (int p = 0; p < planeCount; ++p) {
        // A step of 1 is passed as 0, which fillTileBuffer takes as packed pixels.
        fillTileBuffer(*processor, tile, readPlanes_[size_t(p)], width, height,
                       readSteps_[size_t(p)] > 1 ? readSteps_[size_t(p)] : 0);
        // Strength is passed on a scale a hundred times larger, so 0.25 becomes 25.
        denoiser->applyDenoise(denoiser->thresholdFactor, 100.0f * strength);
        storeTileBuffer(*processor, tile, dstPlanes[p], width);
    }
}

void HIFilterDenoise::registerFilter() {
    HIFilter::registerFilter<TiledProcessorDenoiseWHTOCL, TiledProcessorDenoiseCPU>("HIFilterDenoise");
}

void HIFilterDenoiseFast::registerFilter() {
    HIFilter::registerFilter<TiledProcessorDenoiseWHTFastOCL, TiledProcessorDenoiseCPU>("HIFilterDenoiseFast");
}

}  // namespace riri

void vx_denoise_single_guide_gray(float** srcPlanes, float* guide, float** dstPlanes, int planeCount, int width,
                                  int height, float strength, std::shared_ptr<vexa::ImageProcessingStatus>, bool fast,
                                  size_t sourceStep) {
    static std::mutex entry;
    std::lock_guard lock(entry);
    // An empty image returns silently, while missing pointers leave a diagnostic. In both cases
    // the outputs stay untouched and no processor has been created yet.
    if (width <= 0 || height <= 0) return;
    planeCount = std::max(planeCount, 0);
    if (!guide || (planeCount > 0 && (!srcPlanes || !dstPlanes))) {
        vexa::writeDiagnostic("missing guide or plane arrays");
        return;
    }
    // Every plane is checked before any work starts, so a missing one cannot leave the earlier
    // outputs already filtered.
    for (int p = 0; p < planeCount; ++p) {
        if (!srcPlanes[p] || !dstPlanes[p]) {
            vexa::writeDiagnosticf(std::source_location::current(), "plane %d is missing", p);
            return;
        }
    }
    riri::HIFiltersRegister(false);
    // The lock is held across the filter's parallel loop: isolated, a thread waiting in that
    // loop cannot pick up another caller's task that would queue on the same lock behind itself
    // (raws rendered side by side, as the merge loads its brackets, did so).
    tbb::this_task_arena::isolate([&] {
        if (fast) {
            riri::HIFilterDenoiseFast filter(srcPlanes, guide, dstPlanes, planeCount, width, height, strength);
            // Has to be set before process, which works out each plane's read step from it.
            filter.sourceStep = sourceStep;
            filter.process(nullptr);
        } else {
            riri::HIFilterDenoise filter(srcPlanes, guide, dstPlanes, planeCount, width, height, strength);
            filter.sourceStep = sourceStep;
            filter.process(nullptr);
        }
    });
}
