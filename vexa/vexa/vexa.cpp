#include <vexa/vexa.h>

#include <cstdlib>
#include <exception>

#include <malloc.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/StartupRegistry.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

// glibc gives each thread that allocates an arena of its own, up to eight per core, and reserves
// 64 MB of address space for each: with the worker pool, the queues and the drivers' threads that
// reservation alone passes a 6 GB address-space limit before a merge of six 36-MP frames, whose
// memory in use stays near 3.5 GB. A few arenas serve the pool as well. A value the user set in
// MALLOC_ARENA_MAX stands.
constexpr int kMallocArenas = 8;

// glibc raises its mmap threshold to the size of each large block freed, up to 32 MB, after which
// frame-sized blocks (LibRaw's decode buffers among them) come from the heap and stay resident
// once freed: the next picture's buffers were counted on top of them, and a raw development's
// peak was 12 to 30 bytes per sensor pixel higher. A fixed threshold hands every block of 1 MiB
// or more back to the system when it is freed. A value the user set in MALLOC_MMAP_THRESHOLD_
// stands.
constexpr int kMmapThreshold = 1 << 20;

void capMallocArenas() {
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, kMallocArenas);
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

}  // namespace

InitErrorCode vexaInit(const SVexaContext& context) {
    capMallocArenas();
    installVexaContext(context);
    vexasettings()->setFromFile(appendPathWithString(context.basePath, "settings.json"), true);
    try {
        InitLog(context);
    } catch (const std::exception& e) {
        writeDiagnosticAs("vexa::InitErrorCode vexa::vexaInit(const vexa::SVexaContext &)", e.what());
    }
    runStartupStep(StartupStep::CameraProfiles);
    // The lens store finds its database through the context installed above.
    runStartupStep(StartupStep::LensStore);
    runStartupStep(StartupStep::TiledFilters);
    return InitErrorCodeOK;
}

InitErrorCode vexaInit() {
    capMallocArenas();
    runStartupStep(StartupStep::LensStore);
    runStartupStep(StartupStep::TiledFilters);
    return InitErrorCodeOK;
}

void InitLog(const SVexaContext& context) {
    std::string folder = appendPathWithString(context.basePath, "Logs");
    if (!folder.empty()) folder += "/";
    Profiler::Initialize(folder);
}

void UnInitLog() { Profiler::ShutDown(); }

void vexaTearDown() {
    runStartupStep(StartupStep::TiledFiltersReset);
    runStartupStep(StartupStep::OpenCLDevices);
    runStartupStep(StartupStep::OpenCLContexts);
}

std::string pathNorm(const std::string& path) {
    std::string out = path;
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    return out;
}

}  // namespace vexa
