#include <vexa/vexa.h>

#include <exception>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/StartupRegistry.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

InitErrorCode vexaInit(const SVexaContext& context) {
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
