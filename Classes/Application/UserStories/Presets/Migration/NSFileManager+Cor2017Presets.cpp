/*
 * Finds the preset files that the previous version left in its application-group containers. The
 * identifier from the Info.plist is extended for each edition, each container that exists yields a
 * folder, and each folder is searched for preset files. A missing setting or container leads to an
 * empty result, not to an error.
 */
#include "Classes/Application/UserStories/Presets/Migration/NSFileManager+Cor2017Presets.h"

#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Preset.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "VXCore/Categories/NSFileManager+Additions.h"

namespace NSFileManagerCor2017Presets {

std::string cor2017ApplicationGroupIdentifier() {
    const ns::Dictionary info = ns::Bundle::mainBundle().infoDictionary();
    const ns::Value* team = ns::find(info, "VXDeveloperTeamIdentifier");
    const ns::Value* bundle = ns::find(info, "VXPreviousVersionBundleIdentifier");
    // Both entries must be strings, since half an identifier would name a different group. "T1"
    // and "app.old" give "T1.app.old".
    if (!team || !team->asString() || !bundle || !bundle->asString()) return {};
    return *team->asString() + "." + *bundle->asString();
}

std::vector<std::string> cor2017PresetsPaths() {
    std::vector<std::string> out;
    for (const std::string& folder : allCorvane2017PresetsFolderPaths())
        for (std::string& path : cor2017PresetsPathsInDirectory(folder)) out.push_back(std::move(path));
    return out;
}

std::vector<std::string> cor2017PresetsPathsInDirectory(const std::string& folder) {
    std::vector<std::string> out;
    // A folder without entries stands for itself in the listing: only real preset files count.
    for (std::string& path : NSFileManagerAdditions::filePathsInDirectory(folder, {kVXCor2017PresetPathExtension})) {
        bool isFolder = false;
        // The extension alone is not enough: an empty folder named "x.map" would pass it, so the
        // folder test is needed too.
        if (ns::FileManager::defaultManager().fileExistsAtPath(path, &isFolder) && !isFolder &&
            ns::path::pathExtension(path) == kVXCor2017PresetPathExtension)
            out.push_back(std::move(path));
    }
    return out;
}

std::vector<std::string> allCorvane2017PresetsFolderPaths() {
    const std::string group = cor2017ApplicationGroupIdentifier();
    std::vector<std::string> out;
    if (group.empty()) return out;
    // The suffix is joined without a separator, as in "T1.app.oldna". This order is also the order
    // of the files in cor2017PresetsPaths.
    for (const char* edition : {"", "na", "basic"}) {
        std::string folder = corvane2017PresetsFolderPathWithGroupID(group + edition);
        if (!folder.empty()) out.push_back(std::move(folder));
    }
    return out;
}

std::string corvane2017PresetsFolderPathWithGroupID(const std::string& groupIdentifier) {
    auto& fm = ns::FileManager::defaultManager();
    const std::string container = fm.containerPathForSecurityApplicationGroupIdentifier(groupIdentifier);
    bool isFolder = false;
    if (container.empty() || !fm.fileExistsAtPath(container, &isFolder) || !isFolder) return {};
    // Only the container has been checked; the "Presets" folder inside it may still be absent.
    return ns::path::appendingPathComponent(container, "Presets");
}

}  // namespace NSFileManagerCor2017Presets
