/*
 * Finds preset groups in the user's "Presets" folder and in the list shipped with the app, loads
 * their presets, and installs packs as further folders. Lookups build new group objects from a
 * folder or a list entry; a group holds preset names without extension, and presetPaths turns them
 * into full paths when presets are loaded. Setting a group's path starts a folder monitor whose
 * notices are passed on to the group's observers. A pack is unpacked and prepared in a hidden
 * folder beside the groups, then moved to its final name.
 */
#include "VXCore/Model/Entities/VXPresetGroup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <signal.h>
#include <unistd.h>

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSFileManager+VXAdditions.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Helpers/VXZipArchiveHelper.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"

// Serves as group identifier, as folder name, and as the group of a preset whose dictionary names
// none.
const char* const kVXCustomPresetGroupIdentifier = "Custom";

namespace {

namespace fs = std::filesystem;

const char* const kGroupInfoFile = "PresetsInfo.plist";

std::string presetExtension() { return VXPresetConstants::presetFileExtension().value_or("vrp"); }

// "Custom" for its own folder, else the "GroupName" of the folder's descriptor.
std::optional<std::string> groupNameOfFolder(const std::string& folder) {
    if (ns::path::lastPathComponent(folder) == kVXCustomPresetGroupIdentifier) return std::string(kVXCustomPresetGroupIdentifier);
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        ns::path::appendingPathComponent(folder, kGroupInfoFile));
    // A folder without a readable descriptor is no group: the walk below passes over it, and the
    // installer treats its name as taken.
    if (!info || !info->asDictionary()) return std::nullopt;
    const auto* name = ns::find(*info->asDictionary(), "GroupName");
    if (!name || !name->asString()) return std::nullopt;
    return *name->asString();
}

// Walks the user groups in folder order; stops at the first the visitor accepts.
std::shared_ptr<VXPresetGroup> eachUserGroup(const std::function<bool(const std::shared_ptr<VXPresetGroup>&)>& visit) {
    // Called for its side effect: it creates "Custom", and "Presets" with it, before the listing.
    VXPresetGroup::userFolder();
    auto& fm = ns::FileManager::defaultManager();
    for (const auto& entry : VXFileManagerAdditions::filesSortedByModDateFromDir(VXPresetGroup::containerPresetsFolder())) {
        bool isFolder = false;
        if (!fm.fileExistsAtPath(entry, &isFolder) || !isFolder) continue;
        if (ns::path::lastPathComponent(entry).starts_with(".")) continue;  // a pack being installed
        const auto name = groupNameOfFolder(entry);
        if (!name) continue;
        // Building a group lists its folder and starts a monitor, even for one the visitor then
        // refuses; the destructor stops it again. A lookup is therefore not cheap.
        auto group = VXPresetGroup::initWithPath(entry, *name);
        if (visit(group)) return group;
    }
    return nullptr;
}

ns::Array bundleGroupList() {
    const std::string p = VXBundleAdditions::appBundle().pathForResource("BundlePresetGroupInfo", "plist");
    // Without the list there are simply no bundle groups, and the user's folders still work.
    if (p.empty()) return {};
    const auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(p);
    return list && list->asArray() ? *list->asArray() : ns::Array();
}

}  // namespace

std::string VXPresetGroup::containerPresetsFolder() {
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "Presets");
}

std::string VXPresetGroup::userFolder() {
    const std::string folder = ns::path::appendingPathComponent(containerPresetsFolder(), kVXCustomPresetGroupIdentifier);
    ns::FileManager::defaultManager().createDirectoryAtPath(folder, true);
    return folder;
}

std::string VXPresetGroup::bundlePresetsFolder() {
    return ns::path::appendingPathComponent(VXBundleAdditions::appBundle().resourcePath(), "Presets");
}

VXPresetGroup::Groups VXPresetGroup::allGroupsWithoutUserPresets(bool withoutUserPresets) {
    Groups out;
    eachUserGroup([&](const std::shared_ptr<VXPresetGroup>& group) {
        if (!(withoutUserPresets && group->isUser())) out.push_back(group);
        // Accepting none makes the walk go through to the end. The user's groups thus come first,
        // in folder order, followed by the bundle groups in list order.
        return false;
    });
    for (const auto& entry : bundleGroupList())
        if (const auto* d = entry.asDictionary()) out.push_back(initWithDic(*d));
    return out;
}

std::shared_ptr<VXPresetGroup> VXPresetGroup::groupWithId(const std::string& identifier) {
    // The app's own list is searched first, so a bundle group wins over a user folder with the
    // same identifier, and no folder is walked for it.
    for (const auto& entry : bundleGroupList()) {
        const auto* d = entry.asDictionary();
        if (!d) continue;
        const auto* id = ns::find(*d, "Identifier");
        if (id && id->stringValue() == identifier) return initWithDic(*d);
    }
    // eachUserGroup makes "Custom" first, so its folder exists when it is the one asked for.
    return eachUserGroup([&](const std::shared_ptr<VXPresetGroup>& group) { return group->identifier() == identifier; });
}

std::shared_ptr<VXPresetGroup> VXPresetGroup::initWithPath(const std::string& path, const std::optional<std::string>& realName) {
    std::shared_ptr<VXPresetGroup> group(new VXPresetGroup());
    group->setPath(path);
    // The descriptor's name counts, not the folder's: a pack of the group "Film" that had to go
    // into the folder "Film 2" is still the group "Film".
    group->identifier_ = realName.value_or(ns::path::lastPathComponent(path));
    group->name_ = group->identifier_;
    group->editable_ = true;
    const std::string extension = presetExtension();
    // The listing is read once, here, and "Look.vrp" is kept as "Look". Single files and bundle
    // folders are treated alike, as only the extension is tested.
    std::vector<std::string> names;
    if (const auto entries = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(path))
        for (const auto& e : *entries)
            if (ns::path::pathExtension(e) == extension) names.push_back(ns::path::deletingPathExtension(e));
    group->filenames_ = std::move(names);
    return group;
}

std::shared_ptr<VXPresetGroup> VXPresetGroup::initWithDic(const ns::Dictionary& dictionary) {
    std::shared_ptr<VXPresetGroup> group(new VXPresetGroup());
    if (const auto* v = ns::find(dictionary, "Identifier")) group->identifier_ = v->stringValue();
    if (const auto* v = ns::find(dictionary, "Name")) group->name_ = v->stringValue();
    if (const auto* v = ns::find(dictionary, "PresetsIdentifier"); v && v->asArray())
        for (const auto& name : *v->asArray())
            if (name.asString()) group->filenames_.push_back(*name.asString());
    if (const auto* v = ns::find(dictionary, "Editable")) group->editable_ = v->boolValue();
    // Comes after the identifier has been read: setPath starts the monitor, which also watches the
    // app's folder for this group if the identifier is known by then. A group without a "Path"
    // gets no monitor here.
    if (const auto* v = ns::find(dictionary, "Path"); v && v->asString()) group->setPath(*v->asString());
    return group;
}

VXPresetGroup::~VXPresetGroup() {
    // The shared pointers to the group have expired at this point, so it signs off from the
    // monitor by its raw address.
    if (contentObserver_) {
        contentObserver_->stopObserving();
        contentObserver_->removeObserver(this);
    }
}

bool VXPresetGroup::isInContainers() const {
    // A group without a path, such as a bundle group listed without one, does not count as lying
    // in the container.
    return path_ && path_->find(containerPresetsFolder()) != std::string::npos;
}

void VXPresetGroup::setPath(const std::optional<std::string>& path) {
    // The same path does not restart the monitor, and a null one is ignored, so a path once set
    // cannot be cleared this way.
    if (path == path_ || !path) return;
    path_ = path;
    refreshContentObserver();
}

void VXPresetGroup::refreshContentObserver() {
    std::vector<std::string> paths;
    if (path_) paths.push_back(*path_);
    if (!identifier_.empty()) paths.push_back(ns::path::appendingPathComponent(bundlePresetsFolder(), identifier_));
    auto monitor = VXFoldersMonitor::create();
    monitor->setAvailableFileExtensions({presetExtension()});
    monitor->setLatency(0.5);
    monitor->observePaths(paths);
    // Handed over last because setContentObserver starts the monitor, which should have its paths,
    // extensions and latency by then.
    setContentObserver(monitor);
}

void VXPresetGroup::setContentObserver(const std::shared_ptr<VXFoldersMonitor>& monitor) {
    if (monitor == contentObserver_) return;
    // The old monitor is stopped and forgets this group before it is replaced, so the group does
    // not hear from two monitors at once.
    if (contentObserver_) {
        contentObserver_->stopObserving();
        contentObserver_->removeObserver(this);
    }
    contentObserver_ = monitor;
    if (!monitor) return;
    // Made inside initWithPath before anyone holds the group: it joins once it is shared.
    if (const auto self = weak_from_this().lock()) monitor->addObserver(self);
    monitor->startObserving();
}

void VXPresetGroup::foldersMonitor(VXFoldersMonitor& /*monitor*/, const std::vector<VXFolderChange>& /*changes*/) {
    // The changes are not looked at: each notice is passed on as a change of the whole group. The
    // names read at creation are not refreshed here, so an observer needs a newly built group to
    // see added files.
    notifyObserversWithSelector<VXPresetGroupObserver, VXPresetGroup>(&VXPresetGroupObserver::didChangePresetGroupContents);
}

std::vector<std::string> VXPresetGroup::presetPaths() const {
    std::vector<std::string> out;
    const std::string extension = presetExtension();
    // Gives one entry for each name. With a path, "Look" becomes "<path>/Look.vrp"; without one it
    // is looked for under the app's "Presets" in the folder named by the identifier; with neither,
    // an empty string holds its place.
    for (const auto& name : filenames_) {
        const std::string file = ns::path::appendingPathExtension(name, extension);
        if (path_)
            out.push_back(ns::path::appendingPathComponent(*path_, file));
        else if (!identifier_.empty())
            out.push_back(ns::path::appendingPathComponent(ns::path::appendingPathComponent(bundlePresetsFolder(), identifier_), file));
        else
            out.emplace_back();
    }
    return out;
}

VXPresetGroup::Presets VXPresetGroup::loadPresets() {
    Presets kept;
    uint8_t counter = 0;
    for (const auto& p : presetPaths()) {
        auto preset = p.empty() ? nullptr : VXPreset::initWithPath(p);
        // Bundle groups are shown in their list's order, gaps included.
        if (preset && !editable_) preset->setPriority(counter);
        // Counts paths rather than loaded presets: if the second of three cannot be read, the
        // other two get priorities 0 and 2. The counter has eight bits, so the 257th path starts
        // again at 0. Editable groups keep the priorities stored in their files.
        if (!p.empty()) ++counter;
        if (preset) kept.push_back(std::move(preset));
    }
    // A preset file copied by hand brings its UUID along. The first one in order keeps it; later
    // ones get a new UUID and are saved at once, so that the change lasts. The save is a best
    // effort: if it fails, the presets returned still differ.
    std::vector<std::string> seen;
    for (const auto& preset : kept) {
        const std::string uuid = preset->uuid().value_or("");
        if (std::find(seen.begin(), seen.end(), uuid) == seen.end()) {
            seen.push_back(uuid);
            continue;
        }
        preset->generateNewUUID();
        seen.push_back(preset->uuid().value_or(""));
        preset->save(nullptr);
    }
    return kept;
}

std::shared_ptr<VXPreset> VXPresetGroup::loadPresetWithId(const std::string& identifier) {
    // Compares with the group's own identifier and answers the last path visited.
    std::string last;
    for (const auto& p : presetPaths()) last = p;
    return identifier == identifier_ && !last.empty() ? VXPreset::initWithPath(last) : nullptr;
}

std::optional<std::string> VXPresetGroup::packFolderName(const ns::URL& url) {
    // "packs/Film%20Look.v2.zip" gives "Film%20Look.v2.zip", then "Film Look.v2.zip", and finally
    // "Film Look", since the name is cut at the first dot. The last component is taken before
    // decoding, so an encoded slash cannot shift where it begins.
    std::string last = url.absoluteString();
    if (const auto slash = last.find_last_of('/'); slash != std::string::npos) last = last.substr(slash + 1);
    last = ns::URL::percentDecode(last);
    if (const auto dot = last.find('.'); dot != std::string::npos) last = last.substr(0, dot);
    // Decoding can bring back a separator: the name must stay one folder inside "Presets".
    if (!ns::path::isPlainFileName(last) || last.find('\\') != std::string::npos) return std::nullopt;
    return last;
}

namespace {

// The leading dot hides the folder from the walk over the user's groups while a pack is being
// prepared. The process id follows, as in ".install-4711-Ab3xYz", and lets a later install tell
// whether its maker still runs.
const char* const kInstallPrefix = ".install-";

// Folders of installs that a killed process left behind; those of running installs stay.
void removeStaleInstallFolders(const std::string& presets) {
    auto& fm = ns::FileManager::defaultManager();
    for (const auto& entry : fm.contentsOfDirectoryAtPath(presets).value_or(std::vector<std::string>())) {
        if (!entry.starts_with(kInstallPrefix)) continue;
        // strtol stops at the dash after the id and gives 0 when there are no digits, in which
        // case the folder is removed.
        const long pid = std::strtol(entry.c_str() + std::strlen(kInstallPrefix), nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists. An error other than
        // ESRCH, such as EPERM for another user's process, still means that it does, so the folder
        // stays. Ids of 0 or below are kept from kill, where they stand for groups of processes.
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
        fm.removeItemAtPath(ns::path::appendingPathComponent(presets, entry));
    }
}

// The folder a pack of this group installs into: its own name, unless a folder of that name
// holds another group (the user's "Custom" one above all); then the next free "Name 2", "Name 3".
std::string packTargetFolder(const std::string& presets, const std::string& name, const std::optional<std::string>& group) {
    auto& fm = ns::FileManager::defaultManager();
    // An existing folder is reused only if both it and the pack name a group and the names agree.
    // If "Film" holds another group, "Film 2" is tried next; a pack installed there earlier finds
    // its own folder again by the same steps.
    const auto ownedOrFree = [&](const std::string& folder) {
        if (!fm.fileExistsAtPath(folder)) return true;
        if (ns::path::lastPathComponent(folder) == kVXCustomPresetGroupIdentifier) return false;
        const auto existing = groupNameOfFolder(folder);
        return existing && group && *existing == *group;
    };
    std::string folder = ns::path::appendingPathComponent(presets, name);
    for (int n = 2; !ownedOrFree(folder); ++n)
        folder = ns::path::appendingPathComponent(presets, name + " " + std::to_string(n));
    return folder;
}

}  // namespace

bool VXPresetGroup::installGroupFromPackURL(const ns::URL& url) {
    const auto folderName = packFolderName(url);
    if (!folderName) {
        VXSLOG("no pack folder name in %s", url.absoluteString().c_str());
        return false;
    }
    auto& fm = ns::FileManager::defaultManager();
    const std::string presets = containerPresetsFolder();
    // mkdtemp does not create parent folders, so "Presets" has to exist before it is called.
    fm.createDirectoryAtPath(presets, true);
    removeStaleInstallFolders(presets);
    // Unpacked into a folder of its own first: the pass below then touches only the pack's own
    // entries, and a failed install leaves nothing behind.
    std::string staging =
        ns::path::appendingPathComponent(presets, kInstallPrefix + std::to_string(::getpid()) + "-XXXXXX");
    // mkdtemp replaces the six X characters in place, so staging holds the real name from here on.
    // Lying inside "Presets", it can be moved to its final place by a rename, which does not work
    // across volumes.
    if (!::mkdtemp(staging.data())) {
        VXSLOG("cannot make a folder in %s: %s", presets.c_str(), std::strerror(errno));
        return false;
    }
    // Removes the staging folder on each return below, including a successful re-install, unless
    // the path has been cleared.
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            if (!path.empty()) ns::FileManager::defaultManager().removeItemAtPath(path);
        }
    } cleanup{staging};
    if (!VXZipArchiveHelper::unzipFileAtPath(url.path(), staging)) return false;
    ns::Error error;
    const auto entries = fm.contentsOfDirectoryAtPath(staging, &error);
    if (!entries) {
        VXSLOG("cannot list the unpacked preset group %s: %s", staging.c_str(), error.message.c_str());
        return false;
    }
    const auto groupName = groupNameOfFolder(staging);
    const std::string folder = packTargetFolder(presets, *folderName, groupName);
    // packTargetFolder answers an existing folder only when it belongs to the same group, so
    // existence alone marks a re-install.
    const bool reinstall = fm.fileExistsAtPath(folder);
    const std::string extension = presetExtension();
    std::vector<std::string> kept;
    for (const auto& entry : *entries) {
        const std::string full = ns::path::appendingPathComponent(staging, entry);
        const std::string ext = ns::path::pathExtension(entry);
        const auto drop = [&] {
            ns::Error removeError;
            if (!fm.removeItemAtPath(full, &removeError))
                VXSLOG("cannot remove %s from the unpacked preset group: %s", full.c_str(), removeError.message.c_str());
        };
        // Only the descriptor, PNG pictures and presets stay. Others are deleted rather than just
        // left out of the list, because a first install moves the whole folder.
        if (entry != kGroupInfoFile && ext != "png" && ext != extension) {
            drop();
            continue;
        }
        // Without a group name there is nothing to assign, so the presets keep their own
        // identifiers and UUIDs.
        if (ext == extension && groupName) {
            bool isFolder = false;
            fm.fileExistsAtPath(full, &isFolder);
            const std::string file = isFolder ? full + "/Contents/preset.vrp" : full;
            ns::Error readError;
            auto read = ns::PropertyListSerialization::propertyListWithContentsOfFile(
                file, &readError, ns::PropertyListSerialization::kMaxPresetBytes);
            if (!read || !read->asDictionary()) {
                // An oversized preset, or a device or FIFO, would only cost a refused read at every listing.
                if (readError.code == EFBIG || readError.code == EINVAL) {
                    VXSLOG("the pack's preset %s is dropped: %s", entry.c_str(), readError.message.c_str());
                    drop();
                    continue;
                }
                // A preset that fails to read for another reason is kept untouched; loadPresets
                // passes over what it cannot load.
                kept.push_back(entry);
                continue;
            }
            ns::Dictionary dictionary = *read->asDictionary();
            // VXPreset::path() finds the folder through this identifier, so it has to name the
            // group being installed, whatever the preset said before. The fresh UUID keeps the
            // preset distinct from copies in other groups; a re-install assigns new ones again.
            dictionary[kVXPresetGroupIdentifierKey] = *groupName;
            dictionary[kVXPresetUUIDKey] = ns::uuidString();
            // One preset that cannot be rewritten ends the install, and the staging folder goes
            // with it.
            if (!ns::PropertyListSerialization::writePropertyList(dictionary, file, true, &error)) {
                VXSLOG("cannot write %s: %s", file.c_str(), error.message.c_str());
                return false;
            }
        }
        kept.push_back(entry);
    }
    if (!reinstall) {
        // A single move brings the group into view with its presets already rewritten, rather than
        // one entry at a time.
        if (!fm.moveItemAtPath(staging, folder, &error)) {
            VXSLOG("cannot install the pack into %s: %s", folder.c_str(), error.message.c_str());
            return false;
        }
        // The folder now lives under its final name, so there is nothing left for the cleanup to
        // remove.
        cleanup.path.clear();
        return true;
    }
    // A re-install into the pack's own folder replaces the entries it brings; the rest stay.
    for (const auto& entry : kept) {
        const std::string to = ns::path::appendingPathComponent(folder, entry);
        std::error_code ec;
        // The old entry goes first because a rename cannot replace a folder that has contents, as
        // a bundle preset does. symlink_status looks at a link itself, so a dangling one is found
        // as well, and remove_all deletes the link and not its target.
        if (fs::exists(fs::symlink_status(to, ec))) fs::remove_all(to, ec);
        fs::rename(ns::path::appendingPathComponent(staging, entry), to, ec);
        // The rename resets the error code, so this reports the move; an old entry that could not
        // be removed shows up here if it blocks the rename.
        if (ec) {
            VXSLOG("cannot install %s: %s", to.c_str(), ec.message().c_str());
            return false;
        }
    }
    return true;
}
