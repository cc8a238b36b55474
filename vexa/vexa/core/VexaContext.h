#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vexa {

// Which host application has loaded the library; some effects pick their defaults by it.
enum ApplicationContext : std::int32_t {
    ApplicationContextCorvaneHDR = 0,
    ApplicationContextVelmora2018 = 1,
    ApplicationContextBrightsy = 2,
    ApplicationContextVelmora = 3,
};

// The host's choice from its application name (case-sensitive substrings, first hit wins):
// "CorvaneHDR2018" 0, "Velmora2018" 1, "Velmora" 3, "Brightsy" 2, anything else 1.
ApplicationContext applicationContextForName(std::string_view applicationName);

// What the host tells the library at start-up: where it lives and who it is.
struct SVexaContext {
    // In order: the per-camera profile list file, the folder of profiles supplied from
    // outside the library, the folder of the library's own profiles.
    struct CameraProfilesPaths {
        std::string profilesListFile;
        std::string externalProfilesFolder;
        std::string internalProfilesFolder;
        bool operator==(const CameraProfilesPaths&) const = default;
    };

    SVexaContext() = default;
    SVexaContext(std::string basePath, std::string resourcePath, CameraProfilesPaths cameraProfilesPaths,
                 ApplicationContext applicationContext)
        : basePath(std::move(basePath)), resourcePath(std::move(resourcePath)),
          cameraProfilesPaths(std::move(cameraProfilesPaths)), applicationContext(applicationContext) {}

    // The host's per-user data folder: "settings.json" and the "Logs" folder live here.
    std::string basePath;
    // The library's read-only resources.
    std::string resourcePath;
    CameraProfilesPaths cameraProfilesPaths;
    ApplicationContext applicationContext = ApplicationContextCorvaneHDR;

    bool operator==(const SVexaContext&) const = default;
};

// The context installed by the last start-up; empty before the first. The pointer stays
// valid on any thread even if start-up runs again.
std::shared_ptr<SVexaContext> getVexaContext();
// The installed context's application; before start-up, this application's.
ApplicationContext currentApplicationContext();

// Only start-up installs a context (a new shared copy; earlier copies live on with their holders).
void installVexaContext(const SVexaContext& context);

double vexaVersionNumber();        // 0.37
std::string vexaVersionString();   // "0.370000"

}  // namespace vexa
