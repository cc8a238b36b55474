#pragma once

#include <optional>
#include <string>
#include <vector>

// Where the maker's and the hosts' plug-ins live. Application Support is $XDG_DATA_HOME; the
// system's Application Support is the first folder of $XDG_DATA_DIRS; installed applications
// are the bundles ("<name>.app" with "Contents/Info.plist") in $XDG_DATA_HOME/Applications, at
// its top or one folder down, as hosts install themselves in a folder of their own.
class VXSPluginsInstaller {
public:
    // The maker's shared folder, "Quarnel Software" under Application Support (absolute).
    static std::string VXApplicationSupportFolderPath();
    // The absolute paths of the installed applications with that bundle identifier, in name
    // order; with versions, only those whose "CFBundleShortVersionString" is one of them.
    static std::vector<std::string> pathsForAppsWithBundleID(const std::string& bundleID,
                                                             const std::optional<std::vector<std::string>>& versions);
    static std::string applicationsFolderPath();
    static std::string systemApplicationSupportFolderPath();
};
