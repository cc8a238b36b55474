#pragma once

#include <functional>
#include <string>

// The engine calls the application makes while it starts, in one place, bound to the framework's
// operations. Tests put recorders in their place.
struct VXEngineStartup {
    // The engine configuration file; whether it was applied.
    std::function<bool(const std::string& path)> loadProcessorConfiguration;
    // The application group whose container the framework uses from now on.
    std::function<void(const std::string& identifier)> configureContainer;
    // The preset list for a host, written to the path; whether it was written.
    std::function<bool(const std::string& path)> storePresetsInfo;
    // Starts the image library with its resource folder.
    std::function<void(const std::string& resourcePath)> initLibrary;
    // Deletes the shared history folder; whether it is gone.
    std::function<bool()> clearHistory;

    static VXEngineStartup& shared();
    // The bindings of this build.
    static VXEngineStartup defaults();
};
