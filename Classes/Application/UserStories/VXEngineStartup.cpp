#include "Classes/Application/UserStories/VXEngineStartup.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"

VXEngineStartup& VXEngineStartup::shared() {
    static VXEngineStartup s = defaults();
    return s;
}

VXEngineStartup VXEngineStartup::defaults() {
    VXEngineStartup s;
    s.loadProcessorConfiguration = [](const std::string& path) {
        VXSLOG("the engine has no configuration manager yet; %s is not applied",
               path.empty() ? "no VXVexaConfig resource" : path.c_str());
        return false;
    };
    s.configureContainer = [](const std::string& identifier) {
        VXSLOG("the engine has no container setting yet; %s is not used", identifier.c_str());
    };
    s.storePresetsInfo = [](const std::string& path) {
        VXSLOG("the engine has no preset library yet; no preset list is written to %s", path.c_str());
        return false;
    };
    s.initLibrary = [](const std::string& resourcePath) {
        VXSLOG("the engine has no library start-up yet; the image library is not started (%s)", resourcePath.c_str());
    };
    // The history lives in the container's "History" folder, where the framework's history
    // manager keeps one folder per document.
    s.clearHistory = [] {
        const std::string p = ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "History");
        auto& fm = ns::FileManager::defaultManager();
        return !fm.fileExistsAtPath(p) || fm.removeItemAtPath(p);
    };
    return s;
}
