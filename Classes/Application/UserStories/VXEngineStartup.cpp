#include "Classes/Application/UserStories/VXEngineStartup.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXVexaProcessorConfigManager.h"
#include "VXCore/ImageProcessing/VXVexaService.h"
#include "VXCore/Services/Presets/VXPresetService.h"

VXEngineStartup& VXEngineStartup::shared() {
    static VXEngineStartup s = defaults();
    return s;
}

VXEngineStartup VXEngineStartup::defaults() {
    VXEngineStartup s;
    // The engine keeps its defaults when the resource is missing or unreadable; it logs why.
    s.loadProcessorConfiguration = [](const std::string& path) { return VXVexaProcessorConfigManager::loadFromFile(path); };
    s.configureContainer = [](const std::string& identifier) {
        NSFileManagerContainerDirectory::configureWithContainerIdentifier(identifier);
    };
    s.storePresetsInfo = [](const std::string& path) { return VXPresetService::storePresetsInfoToPath(path); };
    s.initLibrary = [](const std::string& resourcePath) { VXVexaService::vexaInitWithResourcePath(resourcePath); };
    // The history lives in the container's "History" folder, where the framework's history
    // manager keeps one folder per document.
    s.clearHistory = [] {
        const std::string p = ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "History");
        auto& fm = ns::FileManager::defaultManager();
        return !fm.fileExistsAtPath(p) || fm.removeItemAtPath(p);
    };
    return s;
}
