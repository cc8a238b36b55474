// The on-disk side of the history: the texture cache, the one-step folder, the dictionary a
// document stores, the migration of old images and the size report.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSFileManager+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXVexaService.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace {

// A missing key reads as an empty string, the same as an empty value. Callers rely on this: an
// empty uuid then fails isStateName and an empty texture name fails the file name check, so a
// damaged record is skipped without a separate test.
std::string textOf(const ns::Dictionary& r, const char* key) {
    const ns::Value* v = ns::find(r, key);
    return v ? v->stringValue() : std::string();
}

ns::FileManager& files() { return ns::FileManager::defaultManager(); }

// Inside the folder: the folder itself followed by a separator.
bool isInside(const std::string& path, const std::string& folder) {
    // The added separator keeps a sibling folder with a longer name out: "/h/resources2/a.png" is
    // not inside "/h/resources". The folder itself is not inside either, and an empty folder
    // contains nothing.
    return !folder.empty() && path.starts_with(folder + "/");
}

// The uuid goes into the path unchecked, so callers that take it from a record or a document must
// pass it through isStateName first.
std::string statePath(const std::string& folder, const std::string& uuid) {
    return ns::path::appendingPathComponent(folder, uuid + ".state");
}

// Yields nothing when the level is absent, not a number or negative, since the conversion to
// unsigned would turn -1 into a huge level. No upper bound is applied here; restoreHistory clamps
// the level against the records.
std::optional<uint64_t> levelIn(const ns::Dictionary& info) {
    const ns::Value* v = ns::find(info, "currentLevelOfHistory");
    if (!v || !v->isNumber() || v->doubleValue() < 0) return std::nullopt;
    return uint64_t(v->integerValue());
}

ns::Dictionary dictionaryIn(const ns::Dictionary& info, const char* key) {
    const ns::Value* v = ns::find(info, key);
    const ns::Dictionary* d = v ? v->asDictionary() : nullptr;
    return d ? *d : ns::Dictionary{};
}

// Entries that are not dictionaries are dropped and the others keep their order. That order
// matters, because a record's position in the list is its level.
std::vector<ns::Dictionary> recordsIn(const ns::Dictionary& info) {
    std::vector<ns::Dictionary> out;
    const ns::Value* v = ns::find(info, "historyDicts");
    if (const ns::Array* a = v ? v->asArray() : nullptr)
        for (const ns::Value& r : *a)
            if (const ns::Dictionary* d = r.asDictionary()) out.push_back(*d);
    return out;
}

std::optional<std::string> compressVexaimagedataAtPath(const std::string& path) {
    return VXVexaService::compressVexaimagedataAtPath(path);
}

}  // namespace

// Accepts the 8-4-4-4-12 form: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either
// case elsewhere. A name that passes holds no separator or dot, so it can be joined to a folder
// without leading out of it. This is the gate for uuids and identificators that come from records,
// documents and directory listings.
bool VXHistoryManager::isStateName(const std::string& uuid) {
    if (uuid.size() != 36) return false;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(uuid[i]))) return false;
    }
    return true;
}

// Takes the whole folder whoever owns the histories in it, unlike the two removals by process
// below. A folder that does not exist counts as success.
bool VXHistoryManager::clearAllHistories() {
    const std::string root = ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "History");
    return !files().fileExistsAtPath(root) || files().removeItemAtPath(root);
}

namespace {

// Next to a history's folder lies a file with the same identificator and this suffix, whose text
// is the id of the owning process. The removals by process find histories through it alone.
constexpr const char* kOwnerSuffix = ".owner";

constexpr const char* kOneStepSuffix = "_one_step";

std::string historiesRoot() { return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "History"); }

// Every history named in the root with the process that owns it; histories without an owner
// file (made before owners were written) are left out.
std::vector<std::pair<std::string, int>> ownedHistories() {
    std::vector<std::pair<std::string, int>> out;
    const auto names = files().contentsOfDirectoryAtPath(historiesRoot());
    if (!names) return out;
    for (const std::string& name : *names) {
        if (!name.ends_with(kOwnerSuffix)) continue;
        const std::string identificator = name.substr(0, name.size() - std::strlen(kOwnerSuffix));
        if (!VXHistoryManager::isStateName(identificator)) continue;
        const auto bytes = files().contentsAtPath(ns::path::appendingPathComponent(historiesRoot(), name), nullptr, 64);
        // An owner file that cannot be read or does not start with a number gives 0. The removal
        // of ended histories treats 0 as a process that is not running.
        const int pid = bytes ? std::atoi(std::string(bytes->begin(), bytes->end()).c_str()) : 0;
        out.emplace_back(identificator, pid);
    }
    return out;
}

void removeHistory(const std::string& identificator) {
    const std::string root = historiesRoot();
    for (const std::string& name : {identificator, identificator + kOneStepSuffix})
        if (const std::string p = ns::path::appendingPathComponent(root, name); files().fileExistsAtPath(p))
            files().removeItemAtPath(p);
    // The owner goes last: a removal cut short is found again at the next launch.
    files().removeItemAtPath(ns::path::appendingPathComponent(root, identificator + kOwnerSuffix));
}

}  // namespace

// Keeps what this process owns without asking isRunning, and what a running process owns.
// Everything else listed goes, including histories whose owner reads as 0 or less: for these
// isRunning is not called at all. With our pid 50 and owners 50, 70 (running), 80 (ended) and 0,
// the last two are removed.
void VXHistoryManager::removeHistoriesOfEndedProcesses(const std::function<bool(int pid)>& isRunning) {
    for (const auto& [identificator, pid] : ownedHistories())
        if (pid != int(::getpid()) && !(pid > 0 && isRunning(pid))) removeHistory(identificator);
}

void VXHistoryManager::removeHistoriesOfThisProcess() {
    for (const auto& [identificator, pid] : ownedHistories())
        if (pid == int(::getpid())) removeHistory(identificator);
    // The folder itself once nobody's history is left in it.
    ::rmdir(historiesRoot().c_str());
}

// The level stored in the dictionary is left pending because restore is false. The caller has to
// set up what a restore needs, such as the delegate, and then call restoreHistory.
std::shared_ptr<VXHistoryManager> VXHistoryManager::initHistoryInfoDict(const ns::Dictionary& info) {
    auto manager = create();
    manager->applyHistoryDict(info, false);
    return manager;
}

// ---- bookmarks

std::optional<ns::Data> VXHistoryManager::bookmarkForPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::string bundle = VXBundleAdditions::appBundle().resourcePath();
    // Files that ship with the application get no bookmark. The test looks for the bundle path
    // anywhere in the path, not just at its start.
    if (!bundle.empty() && path.find(bundle) != std::string::npos) return std::nullopt;
    // Linux has no sandbox: the bookmark of a file is where it is.
    const std::string absolute = ns::path::standardize(path);
    if (!ns::path::isAbsolute(absolute)) {
        VXSLOG("no bookmark for %s: not an absolute path", path.c_str());
        return std::nullopt;
    }
    return ns::Data(absolute.begin(), absolute.end());
}

// The counterpart of bookmarkForPath: the bytes are the absolute path itself. Whether a file still
// exists there is not checked, so callers learn it from the copy that follows.
std::optional<std::string> VXHistoryManager::resolveBookmark(const ns::Data* bookmark) {
    if (!bookmark || bookmark->empty()) return std::nullopt;
    return std::string(bookmark->begin(), bookmark->end());
}

// A path that yields no bookmark leaves an earlier entry for it untouched.
void VXHistoryManager::saveBookmarkForPath(const std::string& path) {
    if (auto bookmark = bookmarkForPath(path)) cachedTexturesAccessoryBookmarks_[path] = std::move(*bookmark);
}

// ---- texture cache

std::optional<std::string> VXHistoryManager::cachedPathForTextureWithPath(const std::string& path) {
    const std::string resources = resourcesPath();
    // A path already in the resources folder is its own cached path and is returned without
    // checking that the file exists.
    if (isInside(path, resources)) return path;
    const std::string last = ns::path::lastPathComponent(path);
    std::string name;
    if (const ns::Value* v = ns::find(cachedTexturesDict_, path)) {
        name = v->stringValue();
    } else {
        // The path may not be a key and yet end in the name of a copy, for instance when it points
        // at that copy under another folder. The last component is then matched against the
        // recorded names.
        for (const auto& [key, value] : cachedTexturesDict_)
            if (value.stringValue() == last) name = last;
    }
    if (name.empty()) return std::nullopt;
    // The names may have come from a stored document, so one with a separator in it must not be
    // joined to the resources folder.
    if (!ns::path::isPlainFileName(name)) {
        VXSLOG("Skipped the cached texture name %s: not a file name", name.c_str());
        return std::nullopt;
    }
    const std::string cached = ns::path::appendingPathComponent(resources, name);
    if (files().fileExistsAtPath(cached)) return cached;
    // The copy is gone: forget it and copy the outside file again.
    cachedTexturesDict_.erase(path);
    for (auto it = cachedTexturesDict_.begin(); it != cachedTexturesDict_.end();)
        it = it->second.stringValue() == last ? cachedTexturesDict_.erase(it) : std::next(it);
    return updateCacheTextureWithPath(path);
}

// Copies the outside file into the resources folder under a fresh uuid, keeping the extension:
// "/a/photo.png" becomes "<uuid>.png". Two files of the same name therefore do not collide.
// Nothing is returned when the copy fails, the path is empty or picture copies are switched off; a
// copy that already exists is still found in that last case.
std::optional<std::string> VXHistoryManager::updateCacheTextureWithPath(const std::string& path) {
    if (auto cached = cachedPathForTextureWithPath(path)) return cached;
    if (path.empty() || !keepsPictureCopies_) return std::nullopt;
    std::string name = VXStringAdditions::stringWithUUID();
    const std::string extension = ns::path::pathExtension(path);
    if (!extension.empty()) name = ns::path::appendingPathExtension(name, extension);
    const std::string destination = ns::path::appendingPathComponent(resourcesPath(), name);
    bool copied;
    // A known bookmark decides where to read from, which can differ from the path used as key. If
    // it cannot be resolved, the call ends without trying the path itself. A bookmark is saved
    // after a direct copy has succeeded, so a failed one leaves no entry behind.
    if (const ns::Value* bookmark = ns::find(cachedTexturesAccessoryBookmarks_, path)) {
        const auto resolved = resolveBookmark(bookmark->asData());
        if (!resolved) return std::nullopt;
        copied = files().copyItemAtPath(*resolved, destination);
    } else {
        copied = files().copyItemAtPath(path, destination);
        if (copied) saveBookmarkForPath(path);
    }
    if (!copied) return std::nullopt;
    // Recorded after the copy succeeded, so that the cache does not name a file that was not
    // written.
    cachedTexturesDict_[path] = name;
    return destination;
}

// The reverse of the cache lookup: from a copy in the resources folder back to the outside file.
// The first entry with that name decides. Its key is used while the file exists there, otherwise
// the bookmark, whose path is returned without an existence check.
std::optional<std::string> VXHistoryManager::originalResolvedPathForTextureWithPath(const std::string& path) const {
    if (!isInside(path, resourcesPath())) return std::nullopt;
    const std::string last = ns::path::lastPathComponent(path);
    for (const auto& [key, value] : cachedTexturesDict_) {
        if (value.stringValue() != last) continue;
        if (files().fileExistsAtPath(key)) return key;
        const ns::Value* bookmark = ns::find(cachedTexturesAccessoryBookmarks_, key);
        return resolveBookmark(bookmark ? bookmark->asData() : nullptr);
    }
    return std::nullopt;
}

void VXHistoryManager::deleteTextureWithName(const std::string& name) {
    // Names come from stored documents: one that is not a plain file name could reach outside.
    if (!ns::path::isPlainFileName(name)) {
        VXSLOG("Skipped deleting %s: not a file name", name.c_str());
        return;
    }
    files().removeItemAtPath(ns::path::appendingPathComponent(resourcesPath(), name));
    for (auto it = cachedTexturesDict_.begin(); it != cachedTexturesDict_.end();) {
        if (it->second.stringValue() == name) {
            // The bookmark goes first because its key is read through the iterator, which the next
            // line invalidates. Several outside paths can share one copy, so the loop runs on
            // after a match.
            cachedTexturesAccessoryBookmarks_.erase(it->first);
            it = cachedTexturesDict_.erase(it);
        } else {
            ++it;
        }
    }
}

// Answers from disk, not from the live state: the last record must be a forced save with a valid
// uuid, and its state file must name the texture under InitialLayerDictionary. Any missing link in
// that chain, including a texture file that is gone, gives nothing.
std::optional<std::string> VXHistoryManager::cachedInitialTexturePath() const {
    if (historyDicts_.empty()) return std::nullopt;
    const ns::Dictionary& last = historyDicts_.back();
    const std::string uuid = textOf(last, "uuid");
    if (textOf(last, "actionName") != kVXHistoryForceSaveActionName || !isStateName(uuid)) return std::nullopt;
    const auto state = ns::PropertyListSerialization::propertyListWithContentsOfFile(statePath(historyPath(), uuid));
    const ns::Dictionary* d = state ? state->asDictionary() : nullptr;
    const ns::Value* initial = d ? ns::find(*d, "InitialLayerDictionary") : nullptr;
    const ns::Dictionary* layer = initial ? initial->asDictionary() : nullptr;
    const std::string name = layer ? textOf(*layer, "HistoryTextureName") : std::string();
    if (!ns::path::isPlainFileName(name)) return std::nullopt;
    const std::string path = ns::path::appendingPathComponent(resourcesPath(), name);
    return files().fileExistsAtPath(path) ? std::optional<std::string>(path) : std::nullopt;
}

// ---- one-step folder

void VXHistoryManager::makeOneStepHistoryFolderIfNeaded() {
    const std::string folder = oneStepHistoryPath();
    if (files().fileExistsAtPath(folder)) return;
    // Saving comes first because the current level may have no record or state file yet, and the
    // copy below needs both.
    saveCurrentSatateIfNeaded();
    files().createDirectoryAtPath(folder, true);
    if (currentLevelOfHistory_ >= historyDicts_.size()) return;
    const std::string uuid = textOf(historyDicts_[currentLevelOfHistory_], "uuid");
    if (!isStateName(uuid)) return;
    if (!files().copyItemAtPath(statePath(historyPath(), uuid), statePath(folder, uuid))) return;
    const std::string resources = ns::path::appendingPathComponent(folder, "resources");
    if (!files().fileExistsAtPath(resources)) files().createDirectoryAtPath(resources, true);
    const auto d = delegate();
    // Which resources belong to the state is known to the delegate alone. Without a delegate or an
    // answer from it, the folder keeps the state file and an empty resources folder.
    const auto names = d ? d->historyManagerAllTexturesFromStateUUID(*this, uuid) : std::nullopt;
    if (!names) return;
    const std::string source = resourcesPath();
    for (const std::string& name : *names)
        if (ns::path::isPlainFileName(name))
            files().copyItemAtPath(ns::path::appendingPathComponent(source, name),
                                   ns::path::appendingPathComponent(resources, name));
}

// ---- persistence

ns::Dictionary VXHistoryManager::historyDictWithResourcesData(bool resources, bool fullHistory) {
    saveCurrentSatateIfNeaded();
    std::vector<ns::Dictionary> records;
    if (fullHistory)
        records = historyDicts_;
    else if (currentLevelOfHistory_ < historyDicts_.size())
        records.push_back(historyDicts_[currentLevelOfHistory_]);
    ns::Dictionary info;
    ns::Array list(records.begin(), records.end());
    info["historyDicts"] = list;
    info["cachedTexturesDict"] = cachedTexturesDict_;
    info["cachedTexturesBookmarksDict"] = cachedTexturesAccessoryBookmarks_;
    if (resources) {
        ns::Dictionary states;
        const std::string folder = historyPath();
        for (const auto& r : records) {
            const std::string uuid = textOf(r, "uuid");
            // A record without a valid state name stays in historyDicts but brings no state. The
            // same holds for a state file that cannot be read as a dictionary.
            if (!isStateName(uuid)) continue;
            const auto state = ns::PropertyListSerialization::propertyListWithContentsOfFile(statePath(folder, uuid));
            if (state && state->asDictionary()) states[uuid] = *state;
        }
        if (!states.empty()) info["statesDict"] = states;
        ns::Dictionary data;
        const std::string resourcesFolder = resourcesPath();
        // The whole resources folder goes in, also when just one record is stored; it is not
        // narrowed to what that record uses.
        if (const auto names = files().contentsOfDirectoryAtPath(resourcesFolder))
            for (const std::string& name : *names)
                if (auto bytes = files().contentsAtPath(ns::path::appendingPathComponent(resourcesFolder, name)))
                    data[name] = std::move(*bytes);
        if (!data.empty()) info["resourcesDict"] = data;
    }
    // A single stored record sits at index 0, whatever its level was here. With current level 4, a
    // full history stores 4 and a one-step one stores 0.
    info["currentLevelOfHistory"] = fullHistory ? uint64_t(currentLevelOfHistory_) : uint64_t(0);
    return info;
}

void VXHistoryManager::writeStatesAndResources(const ns::Dictionary& info) {
    // Keys come from the document: each must name a file of its own folder.
    const std::string folder = historyPath();
    for (const auto& [uuid, state] : dictionaryIn(info, "statesDict")) {
        if (!isStateName(uuid)) {
            VXSLOG("Skipped the history state %s: not a state name", uuid.c_str());
            continue;
        }
        ns::PropertyListSerialization::writePropertyList(state, statePath(folder, uuid), true);
    }
    const std::string resources = resourcesPath();
    for (const auto& [name, bytes] : dictionaryIn(info, "resourcesDict")) {
        const ns::Data* data = bytes.asData();
        if (!ns::path::isPlainFileName(name) || !data) {
            VXSLOG("Skipped the history resource %s: not a file name", name.c_str());
            continue;
        }
        files().writeData(*data, ns::path::appendingPathComponent(resources, name), true);
    }
}

// Replaces records, cache and bookmarks with those of the document and puts its files on disk. The
// stored level is not applied but noted in levelOfHistoryNeededToApply_; the current level is 0
// until restoreHistory goes there. Without records there is nothing to apply and the pending level
// is VXNotFound.
void VXHistoryManager::applyHistoryDict(const ns::Dictionary& info, bool restore) {
    maxLevelsOfHistory_ = 9223372036854775807ULL;
    historyDicts_ = recordsIn(info);
    cachedTexturesDict_ = dictionaryIn(info, "cachedTexturesDict");
    cachedTexturesAccessoryBookmarks_ = dictionaryIn(info, "cachedTexturesBookmarksDict");
    const auto level = levelIn(info);
    levelOfHistoryNeededToApply_ = level && !historyDicts_.empty() ? *level : VXNotFound;
    lastSavedLevel_ = levelOfHistoryNeededToApply_;
    // The state files must be on disk before a restore, which reads the snapshot of its level from
    // there.
    writeStatesAndResources(info);
    currentLevelOfHistory_ = 0;
    if (restore) restoreHistory();
}

// Appends another history after the current level. The order matters: a pending level becomes the
// current one, the redo steps after it go, and the present state is saved, so that the added
// records follow it directly.
void VXHistoryManager::addHistoryStepsFromInfoDict(const ns::Dictionary& info) {
    if (levelOfHistoryNeededToApply_ != VXNotFound) {
        currentLevelOfHistory_ = levelOfHistoryNeededToApply_;
        levelOfHistoryNeededToApply_ = VXNotFound;
    }
    removeRedoSteps();
    saveCurrentSatateIfNeaded();
    updateLastStepNameTo("Synced");
    const auto added = recordsIn(info);
    historyDicts_.insert(historyDicts_.end(), added.begin(), added.end());
    for (const auto& [k, v] : dictionaryIn(info, "cachedTexturesDict")) cachedTexturesDict_[k] = v;
    for (const auto& [k, v] : dictionaryIn(info, "cachedTexturesBookmarksDict")) cachedTexturesAccessoryBookmarks_[k] = v;
    // The stored level counts from the start of the added records, so it is shifted by those
    // before them. With current level 2 (records 0 to 2) and a stored level 1, the result is 1 + 2
    // + 1 = 4, the second added record. It stays pending until restoreHistory is called.
    if (const auto level = levelIn(info)) levelOfHistoryNeededToApply_ = *level + currentLevelOfHistory_ + 1;
    writeStatesAndResources(info);
}

// Rebuilds the last record from its uuid and the new name; other keys, such as additional info,
// are not carried over. The uuid must stay, since it ties the record to its state file.
void VXHistoryManager::updateLastStepNameTo(const std::string& name) {
    if (historyDicts_.empty()) return;
    const ns::Dictionary last = historyDicts_.back();
    historyDicts_.pop_back();
    // The limit is taken after the record was removed, so the insert position is valid even when
    // the current level lies beyond the list.
    const std::size_t at = std::min<std::size_t>(currentLevelOfHistory_, historyDicts_.size());
    historyDicts_.insert(historyDicts_.begin() + std::ptrdiff_t(at),
                         ns::Dictionary{{"uuid", textOf(last, "uuid")}, {"actionName", name}});
}

void VXHistoryManager::restoreHistory() {
    if (levelOfHistoryNeededToApply_ == VXNotFound) return;
    // A stored level beyond the stored steps (a damaged document) goes to the last one.
    const uint64_t pending = std::min<uint64_t>(levelOfHistoryNeededToApply_, historyDicts_.size());
    // A level equal to the record count has no record of its own. With 3 records, a stored 3 or 5
    // both arrive here as 3, while 2 skips this branch. The last record is set aside so that
    // saving and renaming work on the ones before it, then put back at the end.
    if (!historyDicts_.empty() && historyDicts_.size() == pending) {
        const ns::Dictionary taken = historyDicts_.back();
        historyDicts_.pop_back();
        saveCurrentSatateIfNeaded();
        updateLastStepNameTo("Synced");
        historyDicts_.push_back(taken);
    }
    // The pending level is at most the record count, so with VXNotFound here the current level
    // cannot equal the target when the setter is called.
    currentLevelOfHistory_ = VXNotFound;
    setCurrentLevelOfHistory(pending);
    // Set after the level change, so that a freshly restored history counts as saved and unedited
    // whatever the change did to these fields.
    lastSavedLevel_ = pending;
    levelOfHistoryNeededToApply_ = VXNotFound;
    edited_ = false;
}

// Saves the state and makes the current level the pending one, so a later restoreHistory returns
// to it.
void VXHistoryManager::unload() {
    saveCurrentSatateIfNeaded();
    levelOfHistoryNeededToApply_ = currentLevelOfHistory_;
}

// ---- migration

bool VXHistoryManager::migrateToCompressedTextures() {
    const std::string resources = resourcesPath();
    ns::Error error;
    const auto names = files().contentsOfDirectoryAtPath(resources, &error);
    if (!names) {
        VXSLOG("cannot list the history resources %s: %s", resources.c_str(),
               error.message.c_str());
        return false;
    }
    std::map<std::string, std::string> converted;
    for (const std::string& name : *names) {
        if (ns::path::pathExtension(name) != "vexaimagedata") continue;
        const std::string path = ns::path::appendingPathComponent(resources, name);
        const auto compressed = compressVexaimagedataAtPath(path);
        if (!compressed) {
            VXSLOG("the history resource %s stays uncompressed", path.c_str());
            continue;
        }
        converted[name] = *compressed;
        // The original is deleted after its compressed form exists, so a failed conversion leaves
        // the old file and its references intact. Deleting also drops the cache entry and
        // bookmark, so the outside path is no longer linked to a copy.
        deleteTextureWithName(name);
    }
    if (!converted.empty()) replaceHistoryTextureNames(converted);
    return !converted.empty();
}

// Works on the raw bytes of each state file instead of parsing it, so a name is replaced wherever
// it occurs, at any depth. A file that cannot be read or written is logged and the others still go
// on.
void VXHistoryManager::replaceHistoryTextureNames(const std::map<std::string, std::string>& names) {
    const std::string folder = historyPath();
    ns::Error error;
    const auto entries = files().contentsOfDirectoryAtPath(folder, &error);
    if (!entries) {
        VXSLOG("cannot list the history folder %s: %s", folder.c_str(),
               error.message.c_str());
        return;
    }
    for (const std::string& entry : *entries) {
        if (ns::path::pathExtension(entry) != "state") continue;
        const std::string path = ns::path::appendingPathComponent(folder, entry);
        ns::Error readError;
        const auto bytes = files().contentsAtPath(path, &readError);
        if (!bytes) {
            VXSLOG("cannot read the history file %s: %s", path.c_str(),
                   readError.message.c_str());
            continue;
        }
        std::string text(bytes->begin(), bytes->end());
        for (const auto& [from, to] : names) {
            if (from.empty()) continue;
            // The search resumes behind the inserted text, since a new name may contain the old
            // one. Replacing "ab" by "abc" in "ab-ab" matches at 0, resumes at 3, matches at 4 and
            // ends with "abc-abc"; resuming at the match would loop forever.
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        ns::Error writeError;
        if (!files().writeData(ns::Data(text.begin(), text.end()), path, true, &writeError))
            VXSLOG("cannot write the history file %s: %s", path.c_str(),
                   writeError.message.c_str());
    }
}

// ---- sizes

double VXHistoryManager::originalResourcesSize(const std::string& folder) const {
    double total = 0;
    const std::string resources = ns::path::appendingPathComponent(folder, "resources");
    for (const auto& [key, value] : cachedTexturesDict_) {
        const std::string name = value.stringValue();
        if (!ns::path::isPlainFileName(name)) continue;
        if (auto attributes = files().attributesOfItemAtPath(ns::path::appendingPathComponent(resources, name)))
            total += double(attributes->size);
    }
    return total;
}

void VXHistoryManager::historySizeInBytesAllSteps(bool all, bool withOriginalResources, const SizeHandler& handler) {
    if (!handler) return;
    // Each combination of the two flags has its own cached result, for example "Full:1,OrigRes:0".
    const std::string key = "Full:" + std::to_string(all ? 1 : 0) + ",OrigRes:" + std::to_string(withOriginalResources ? 1 : 0);
    if (cashedHistorySizes_) {
        const auto it = cashedHistorySizes_->find(key);
        if (it != cashedHistorySizes_->end()) {
            // A cached size reaches the handler before this call returns; a measured one arrives
            // later on the main queue. Callers must cope with both.
            handler(it->second);
            return;
        }
    }
    if (!all) makeOneStepHistoryFolderIfNeaded();
    const std::string folder = all ? historyPath() : oneStepHistoryPath();
    // Measured off the main thread: what the block needs is taken now.
    const double original = withOriginalResources ? 0.0 : originalResourcesSize(folder);
    // The manager may be gone before the measurement ends. The weak life pointer tells the main
    // thread block whether this may still be touched; the folder path, key and handler are
    // captured by value, so the cleanup and the answer happen either way.
    ns::DispatchQueue::global().async([this, life = std::weak_ptr<char>(life_), folder, all, original, key, handler] {
        double size = double(VXFileManagerAdditions::sizeForContentsAtPath(folder).value_or(0)) - original;
        ns::MainQueue::async([this, life, folder, all, key, size, handler] {
            // Removed on the main thread, where a package is written: a save running meanwhile
            // makes and reads the folder in one go and never finds it taken away halfway.
            if (!all) files().removeItemAtPath(folder);
            if (life.lock()) {
                if (!cashedHistorySizes_) cashedHistorySizes_.emplace();
                (*cashedHistorySizes_)[key] = size;
            }
            handler(size);
        });
    });
}
