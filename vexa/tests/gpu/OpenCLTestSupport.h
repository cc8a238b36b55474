#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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
// many test programs run at once, and its kernel cache under the temporary folder.
inline bool openCLReady() {
    static const bool ready = [] {
        setenv("POCL_DEVICES", "pthread pthread pthread", 0);
        setenv("POCL_MAX_PTHREAD_COUNT", "2", 0);
        std::error_code ec;
        const std::filesystem::path cache = std::filesystem::temp_directory_path(ec) / "vx-tests-pocl-cache";
        if (!ec) setenv("POCL_CACHE_DIR", cache.c_str(), 0);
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
