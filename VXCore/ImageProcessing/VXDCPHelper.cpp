/*
 * Finds camera profiles on disk and keeps one default profile per camera. System profiles are
 * matched by name: the camera name is canonised, expanded into synonyms and compared with
 * canonised directory entries. The user's profiles come from one container folder, whose listing
 * is cached until reloadUserDCPs drops it, as copyDcpAtPath does after a successful copy. Defaults
 * live in a property list that is read again for each query and rewritten whole for each change.
 * To import a profile without replacing a different one, take the name from
 * freeUserDcpNameForProfile and hand it to copyDcpAtPath.
 */
#include "VXCore/ImageProcessing/VXDCPHelper.h"

#include <cstdlib>
#include <sstream>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/Utils/VXImageUtils.h"

const char* const VXDCPPathKey = "VXDCPPathKey";
const char* const VXDCPNameKey = "VXDCPNameKey";

namespace {

std::vector<VXDCPHelper::DcpInfo>& userDCPsCache() {
    static std::vector<VXDCPHelper::DcpInfo> list;
    return list;
}
// Kept apart from the list because an empty list is a valid loaded result; testing the list for
// emptiness would scan the disk again on each call for a user without profiles.
bool& userDCPsLoaded() {
    static bool loaded = false;
    return loaded;
}

VXDCPHelper::DcpInfo makeInfo(const std::string& path, const std::string& name) {
    return {{VXDCPPathKey, path}, {VXDCPNameKey, name}};
}

// An unset or empty variable falls back to the two standard folders. Empty components are dropped,
// so "/a::/b" gives "/a" and "/b". The order is kept because systemDCPsPath takes the first folder
// that fits.
std::vector<std::string> systemDataDirectories() {
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string list = env && *env ? env : "/usr/local/share:/usr/share";
    std::vector<std::string> dirs;
    std::stringstream ss(list);
    for (std::string dir; std::getline(ss, dir, ':');)
        if (!dir.empty()) dirs.push_back(dir);
    return dirs;
}

bool isDirectory(const std::string& path) {
    bool dir = false;
    return ns::FileManager::defaultManager().fileExistsAtPath(path, &dir) && dir;
}

// A missing file, or one whose root is not a dictionary, reads as no defaults at all, so the first
// default ever set starts from an empty dictionary.
ns::Dictionary readDefaults() {
    auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(VXDCPHelper::defaultDCPsPath());
    if (value && value->asDictionary()) return *value->asDictionary();
    return {};
}

}  // namespace

std::optional<std::string> VXDCPHelper::systemDCPsPath() {
    for (const std::string& dir : systemDataDirectories()) {
        const std::string path = ns::path::appendingPathComponent(dir, "Adobe/CameraRaw/CameraProfiles");
        if (isDirectory(path)) return path;
    }
    return std::nullopt;
}

std::optional<std::string> VXDCPHelper::userDCPsPath() {
    ns::FileManager& fm = ns::FileManager::defaultManager();
    const auto container = NSFileManagerContainerDirectory::containerDirectory();
    ns::Error error;
    // Listing the container is the access test: its path can be known while its contents are not
    // readable.
    if (!container || !fm.contentsOfDirectoryAtPath(*container, &error)) {
        VXSLOG("the shared profile folder %s cannot be listed: %s",
               container ? container->c_str() : "(null)", error.message.c_str());
        return std::nullopt;
    }
    const std::string folder = ns::path::appendingPathComponent(*container, "CameraProfiles");
    if (!fm.fileExistsAtPath(folder) && !fm.createDirectoryAtPath(folder, false, &error)) {
        VXSLOG("cannot create the profile folder %s: %s",
               folder.c_str(), error.message.c_str());
        return std::nullopt;
    }
    return folder;
}

// Only composes the path. Neither access to the container nor the file's existence is checked, so
// a reader must cope with a missing file, as readDefaults does.
std::string VXDCPHelper::defaultDCPsPath() {
    const auto container = NSFileManagerContainerDirectory::containerDirectory();
    return ns::path::appendingPathComponent(container.value_or(""), "defaultDCPs.plist");
}

// An absent result and an empty list differ: absent means there is no system folder, empty means
// the camera name was empty or no profile fits.
std::optional<std::vector<VXDCPHelper::DcpInfo>> VXDCPHelper::getSystemDCPsForCameraName(
    const std::string& cameraName, const std::string& model) {
    const auto system = systemDCPsPath();
    if (!system) return std::nullopt;
    std::vector<DcpInfo> result;
    const auto key = canonizeCameraName(cameraName, model);
    if (!key) return result;
    ns::FileManager& fm = ns::FileManager::defaultManager();
    const std::string standardFolder = ns::path::appendingPathComponent(*system, "Adobe Standard");
    const std::string cameraFolder = ns::path::appendingPathComponent(*system, "Camera");
    const std::string standard = VXImageUtils::canonizeDcpName("Adobe Standard");
    const std::string cameraDefault = VXImageUtils::canonizeDcpName("Camera Default");
    // Synonyms are tried in order, and the first one that yields a profile from either folder ends
    // the search, so profiles found under two synonyms are not mixed.
    for (const std::string& synonym : VXImageUtils::dcpSynonymsForName(*key).value_or(std::vector<std::string>{})) {
        if (!result.empty()) break;
        ns::Error error;
        if (auto entries = fm.contentsOfDirectoryAtPath(standardFolder, &error)) {
            for (const std::string& entry : *entries) {
                if (!VXDCPHelper::hasDcpExtension(entry)) continue;
                const std::string canonical = VXImageUtils::canonizeDcpName(entry);
                const std::string path = ns::path::appendingPathComponent(standardFolder, entry);
                // Here the camera is only part of the file name, so the canonical entry must
                // contain the synonym directly followed by the canonical profile name. An entry
                // that fits both tests is listed once, under the first.
                if (canonical.find(synonym + standard) != std::string::npos)
                    result.push_back(makeInfo(path, dcpNameWithPrefix("Adobe Standard", entry)));
                else if (canonical.find(synonym + cameraDefault) != std::string::npos)
                    result.push_back(makeInfo(path, dcpNameWithPrefix("Camera Default", entry)));
            }
        } else {
            VXSLOG("cannot list the profile folder %s: %s", standardFolder.c_str(),
                   error.message.c_str());
        }
        if (auto cameras = fm.contentsOfDirectoryAtPath(cameraFolder, &error)) {
            for (const std::string& camera : *cameras) {
                // In this folder each camera has a subfolder of its own, so the whole canonical
                // name must be equal; a substring test would also accept longer model names.
                if (VXImageUtils::canonizeDcpName(camera) != synonym) continue;
                const std::string folder = ns::path::appendingPathComponent(cameraFolder, camera);
                if (auto entries = fm.contentsOfDirectoryAtPath(folder, &error)) {
                    for (const std::string& entry : *entries)
                        if (VXDCPHelper::hasDcpExtension(entry))
                            result.push_back(makeInfo(ns::path::appendingPathComponent(folder, entry),
                                                      dcpNameWithPrefix("Camera", entry)));
                } else {
                    VXSLOG("cannot list the profile folder %s: %s", folder.c_str(),
                           error.message.c_str());
                }
                break;
            }
        } else {
            VXSLOG("cannot list the camera's profile folder %s: %s", cameraFolder.c_str(),
                   error.message.c_str());
        }
    }
    return result;
}

// Reads the disk and leaves the cache alone. An unavailable folder gives the same empty list as
// one without profiles.
std::vector<VXDCPHelper::DcpInfo> VXDCPHelper::getUserDCPs() {
    std::vector<DcpInfo> result;
    const auto folder = userDCPsPath();
    if (!folder) return result;
    ns::Error error;
    const auto entries = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(*folder, &error);
    if (!entries) {
        VXSLOG("cannot list the profile folder %s: %s", folder->c_str(),
               error.message.c_str());
        return result;
    }
    for (const std::string& entry : *entries)
        if (hasDcpExtension(entry))
            result.push_back(makeInfo(ns::path::appendingPathComponent(*folder, entry),
                                      ns::path::deletingPathExtension(entry)));
    return result;
}

// The reference is to the shared cache itself: reloadUserDCPs, and with it a successful
// copyDcpAtPath, empties the list under a caller that still holds it.
const std::vector<VXDCPHelper::DcpInfo>& VXDCPHelper::userDCPs() {
    if (!userDCPsLoaded()) {
        userDCPsCache() = getUserDCPs();
        userDCPsLoaded() = true;
    }
    return userDCPsCache();
}

// Reads nothing itself; the next userDCPs call scans the folder.
void VXDCPHelper::reloadUserDCPs() {
    userDCPsCache().clear();
    userDCPsLoaded() = false;
}

std::optional<std::string> VXDCPHelper::copyDcpAtPath(const std::string& sourcePath,
                                                      const std::string& toUserFolderWithName) {
    // The name comes from the user or a document: it must stay one file inside the user folder.
    const std::string& name = toUserFolderWithName;
    if (!ns::path::isPlainFileName(name)) {
        VXSLOG("refused profile name \"%s\": not a plain file name", name.c_str());
        return std::nullopt;
    }
    const auto folder = userDCPsPath();
    if (!folder) return std::nullopt;
    // The name must come without its extension: "Look" is stored as "Look.dcp", while "Look.dcp"
    // would become "Look.dcp.dcp".
    const std::string target = ns::path::appendingPathComponent(*folder, name + ".dcp");
    ns::FileManager& fm = ns::FileManager::defaultManager();
    ns::Error error;
    if (fm.fileExistsAtPath(target) && !fm.removeItemAtPath(target, &error)) {
        VXSLOG("cannot remove the old profile %s: %s", target.c_str(),
               error.message.c_str());
        return std::nullopt;
    }
    if (!fm.copyItemAtPath(sourcePath, target, &error)) {
        VXSLOG("cannot copy the profile %s to %s: %s", sourcePath.c_str(),
               target.c_str(), error.message.c_str());
        return std::nullopt;
    }
    // Without this, userDCPs would go on returning the list from before the copy.
    reloadUserDCPs();
    return target;
}

bool VXDCPHelper::hasDcpExtension(const std::string& path) {
    return VXStringAdditions::lowercased(ns::path::pathExtension(path)) == "dcp";
}

std::string VXDCPHelper::freeUserDcpNameForProfile(const std::string& sourcePath, const std::string& fromName) {
    // "presets/My Look.DCP" becomes "My Look": the last component first, then the extension,
    // whatever its case.
    std::string base = ns::path::lastPathComponent(fromName);
    if (hasDcpExtension(base)) base = ns::path::deletingPathExtension(base);
    // "." and ".." denote folders and cannot name a profile. The source's own file name is the
    // second choice, a fixed word the last.
    if (base.empty() || base == "." || base == "..") base = ns::path::deletingPathExtension(ns::path::lastPathComponent(sourcePath));
    if (base.empty() || base == "." || base == "..") base = "Profile";
    const auto folder = userDCPsPath();
    if (!folder) return base;
    ns::FileManager& fm = ns::FileManager::defaultManager();
    // Read once before the loop. If the source is unreadable no existing file counts as the same
    // profile, and only an unused name ends the loop.
    const auto source = fm.contentsAtPath(sourcePath);
    std::string name = base;
    for (int n = 2;; ++n) {
        const std::string target = ns::path::appendingPathComponent(*folder, name + ".dcp");
        if (!fm.fileExistsAtPath(target)) return name;
        // The same profile again is replaced by itself.
        if (source && fm.contentsAtPath(target) == source) return name;
        // Numbers are added to the base, not to the previous try: "Look", "Look 2", "Look 3".
        name = base + " " + std::to_string(n);
    }
}

// The whole file is read, one entry replaced and everything written back, which keeps the other
// cameras' defaults. An absent info leaves the stored default as it is.
void VXDCPHelper::setAsDefaultDcpInfo(const std::optional<DcpInfo>& info, const std::string& forCameraName,
                                      const std::string& model) {
    if (!info) return;
    ns::Dictionary defaults = readDefaults();
    if (const auto key = canonizeCameraName(forCameraName, model)) defaults[*key] = *info;
    ns::PropertyListSerialization::writePropertyList(ns::Value(std::move(defaults)), defaultDCPsPath(), true);
}

// Absent when the camera has no entry or the entry is not a dictionary. The stored path is
// returned as saved, without looking whether the file still exists.
std::optional<VXDCPHelper::DcpInfo> VXDCPHelper::getDefaultDcpInfoForCameraName(const std::string& cameraName,
                                                                                const std::string& model) {
    const auto key = canonizeCameraName(cameraName, model);
    if (!key) return std::nullopt;
    const ns::Dictionary defaults = readDefaults();
    const ns::Value* entry = ns::find(defaults, *key);
    if (!entry || !entry->asDictionary()) return std::nullopt;
    return *entry->asDictionary();
}

// Setting a default, reading it and searching the system folder all build their key here, so the
// same name and model meet the same entry.
std::optional<std::string> VXDCPHelper::canonizeCameraName(const std::string& cameraName, const std::string& model) {
    if (cameraName.empty()) return std::nullopt;
    return VXImageUtils::canonizeDcpName(cameraName + model);
}

// Cuts off what precedes the last occurrence of the prefix, then the four characters of the
// extension: "Model Camera Portrait.dcp" with "Camera" gives "Camera Portrait". A name without the
// prefix comes back whole, extension included.
std::string VXDCPHelper::dcpNameWithPrefix(const std::string& prefix, const std::string& fromFileName) {
    const size_t at = fromFileName.rfind(prefix);
    if (at == std::string::npos) return fromFileName;
    std::string name = fromFileName.substr(at);
    // The length test keeps the unsigned subtraction from wrapping around on a very short name.
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}
