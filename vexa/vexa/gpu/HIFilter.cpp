/*
 * Runs an image filter tile by tile on the processors registered under its name, and keeps that
 * registration. HIFiltersRegister fills the registry, and must have done so before a run; process
 * then hands the manager one callback that prepares a processor and one that works on a tile. The
 * two buffer helpers move pixels between whole planes and a processor's tile buffer. Runs and
 * registration take separate locks.
 */
#include <vexa/gpu/HIFilter.h>

#include <algorithm>
#include <exception>
#include <mutex>

#include <vexa/core/StartupRegistry.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/gpu/HIFilterGrain.h>
#include <vexa/gpu/TiledProcessorsManager.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/ZazeCout.h>

namespace riri {

namespace {
// A function-local static is built on first use, so the lock is ready even for a call made while
// other globals are still being set up.
std::mutex& runMutex() {
    static std::mutex m;
    return m;
}
std::mutex& registrationMutex() {
    static std::mutex m;
    return m;
}
// Read and written only while registrationMutex() is held.
bool registered = false;

// The filters start when first used: every entry registers them first. Started with the library,
// the OpenCL drivers and contexts took about 65 MiB before any picture was opened, and most
// sessions never denoise or add grain.
const vexa::StartupStepRegistrar registerAtStartup(vexa::StartupStep::TiledFilters, [] {});
const vexa::StartupStepRegistrar resetAtTearDown(vexa::StartupStep::TiledFiltersReset, [] { HIFiltersReset(); });
}  // namespace

// The lock is not recursive, so a filter's processTile must not start another filter's run: it
// would wait for itself.
void HIFilter::process(vexa::ImageProcessingStatus* status) {
    std::lock_guard lock(runMutex());
    TiledProcessorsManager::instance().process(
        name(), width, height, [this](TiledProcessor* p) { prepareProcessor(p); },
        [this](TiledProcessor* p, TiledProcessor::tile_t& tile) { processTile(tile, p); }, status);
}

void HIFilter::registerFilter(const std::string& name, const MakeCL& makeCL, const MakeCPU& makeCPU) {
    TiledProcessorsManager& manager = TiledProcessorsManager::instance();
    int contexts = 0;
    // If counting the contexts fails, the count stays 0, the loop below is skipped and the CPU
    // processor still gets registered.
    try {
        contexts = vexa::CLContextsManager::instance().contextsCount();
    } catch (const std::exception& e) {
        zaze::cout << e.what() << "\n";
    }
    for (int i = 0; makeCL && i < contexts; ++i) {
        try {
            manager.registerProcessor(name, makeCL(vexa::CLContextsManager::instance().getNextContext()));
        } catch (const std::exception& e) {
            zaze::cout << e.what() << "\n";
        }
    }
    manager.registerProcessor(name, makeCPU());
    zaze::cout << "HIFilter registered: '" << name << "'\n";
}

void fillTileBuffer(TiledProcessor& processor, const TiledProcessor::tile_t& tile, const float* src, int width,
                    int height, size_t pixelStep) {
    const size_t c = size_t(processor.channels);
    // With one channel and a pixelStep of 3, pixel x of a row lies at float 3x, and rows are 3 *
    // width floats apart.
    const size_t step = pixelStep > 0 ? pixelStep : c;
    float* out = processor.buffer.data();
    for (int i = 0; i < tile.bufferHeight; ++i) {
        const float* row = src + size_t(mirror(tile.bufferY + i, height)) * size_t(width) * step;
        float* o = out + size_t(i) * size_t(tile.bufferWidth) * c;
        for (int j = 0; j < tile.bufferWidth; ++j) {
            // For bufferX = -2 the first four columns read source columns 2, 1, 0 and 1.
            const float* s = row + size_t(mirror(tile.bufferX + j, width)) * step;
            std::copy_n(s, c, o + size_t(j) * c);
        }
        vexa::ImageProcessingStatus::throwIfCancelled(processor.status);
    }
}

// The tile's own pixels start border rows down and border columns in: with border 16, bufferWidth
// 116 and one channel, at float 16 * 116 + 16 = 1872. Buffer columns and rows beyond the tile and
// its border are ignored.
void storeTileBuffer(const TiledProcessor& processor, const TiledProcessor::tile_t& tile, float* dst, int width) {
    const size_t c = size_t(processor.channels);
    const int b = processor.border;
    for (int r = 0; r < tile.height; ++r) {
        const float* s = processor.buffer.data() + (size_t(b + r) * size_t(tile.bufferWidth) + size_t(b)) * c;
        std::copy_n(s, size_t(tile.width) * c, dst + (size_t(tile.y + r) * size_t(width) + size_t(tile.x)) * c);
    }
}

void HIFiltersRegister(bool force) {
    // Held through all the registrations, so a second caller waits for a filled registry instead
    // of going ahead on the flag alone.
    std::lock_guard lock(registrationMutex());
    if (registered && !force) return;
    registered = true;
    HIFilterDenoise::registerFilter();
    HIFilterDenoiseFast::registerFilter();
    HIFilterGrain::registerFilter();
    HIFilterGrainApply::registerFilter();
}

void HIFiltersReset() {
    std::lock_guard lock(registrationMutex());
    registered = false;
    TiledProcessorsManager::instance().reset();
}

}  // namespace riri
