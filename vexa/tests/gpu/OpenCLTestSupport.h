#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <vexa/gpu/CLContext.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/gpu/HIFilter.h>
#include <vexa/utils/Settings/Settings.h>

namespace cltest {

// Admits the CPU driver's devices before the device list is first built, and registers the
// tiled filters again so that they get their OpenCL processors. False when this process has
// no OpenCL context (no platform, a failing driver, or a list built earlier without them).
// The CPU driver gets three devices (round robin, per-context caches), two threads each since
// many test programs run at once, and a kernel cache of this process's own under the temporary
// folder: test programs that build the same kernel at once into one empty cache make the driver
// fail the build (pocl's cache has no lock), which drops that context's processor.
inline bool openCLReady() {
    static const bool ready = [] {
        setenv("POCL_DEVICES", "pthread pthread pthread", 0);
        setenv("POCL_MAX_PTHREAD_COUNT", "2", 0);
        static const struct OwnCache {
            std::filesystem::path path;
            OwnCache() {
                std::error_code ec;
                const auto temp = std::filesystem::temp_directory_path(ec);
                if (!ec) path = temp / ("vx-tests-pocl-cache-" + std::to_string(::getpid()));
            }
            ~OwnCache() {
                std::error_code ec;
                if (!path.empty()) std::filesystem::remove_all(path, ec);
            }
        } cache;
        if (!cache.path.empty()) setenv("POCL_CACHE_DIR", cache.path.c_str(), 0);
        vexa::vexasettings()->set("OpenCLprocessing.allowCPUDevices", "true", true);
        const bool any = vexa::CLContextsManager::instance().contextsCount() > 0;
        riri::HIFiltersReset();
        riri::HIFiltersRegister(false);
        return any;
    }();
    return ready;
}

// Effects made after this take their OpenCL roads.
struct OpenCLEffects {
    OpenCLEffects() { vexa::vexasettings()->set("OpenCLprocessing.enable", "true", true); }
    ~OpenCLEffects() { vexa::vexasettings()->set("OpenCLprocessing.enable", "false", true); }
};

}  // namespace cltest

#define VX_REQUIRE_OPENCL() \
    if (!::cltest::openCLReady()) GTEST_SKIP() << "no OpenCL device in this process"
