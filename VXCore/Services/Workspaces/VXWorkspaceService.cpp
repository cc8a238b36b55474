/*
 * Finds, reads, repairs, saves and deletes workspaces kept as property lists, some shipped in the
 * bundle and some in the user's folder, and stores the choice of default. Files become
 * dictionaries, dictionaries become short infos for the lists, and a lookup by identifier goes
 * from the index of an info back to its dictionary and on to a VXWorkspace. That path needs infos
 * and dictionaries in the same order. The shipped lists and the local infos stay in process-wide
 * statics without a lock. The local infos are not refreshed by save or deleteById, so call
 * reloadLocalWorkspaceInfos after either.
 */
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/Services/Workspaces/VXWorkspaceMigrator.h"

const char* const VXWorkspaceInfoNameKey = "VXWorkspaceInfoNameKey";
const char* const VXWorkspaceInfoIdKey = "VXWorkspaceInfoIdKey";
const char* const VXWorkspaceInfoLayersKey = "VXWorkspaceInfoLayersKey";
const char* const kVXEmptyWorkspaceIdentifier = "empty";

namespace {

// The key inside the default workspace file. The two below it are looked up in the standard user
// defaults instead, and only to carry an older choice over.
const char* const kDefaultWorkspaceKey = "DefaultWorkspaceSince1_1_5";
const char* const kOldestDefaultKey = "DefaultWorkspace";
const char* const kMiddleDefaultKey = "DefaultWorkspaceSince1_1_4";

std::string slashesReplaced(std::string s) {
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

// Gives nothing both for a file that cannot be read and for a property list whose root is not a
// dictionary, so callers need a single test. The result is a copy, because the parsed value ends
// with this function.
std::optional<ns::Dictionary> readDictionary(const std::string& path) {
    const auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

std::string stringAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->stringValue() : std::string();
}

// The first match wins. An identifier stored as anything but a string never matches, even if its
// text would be equal.
std::optional<std::size_t> indexOfIdentifier(const std::vector<ns::Dictionary>& infos, const std::string& identifier) {
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const ns::Value* v = ns::find(infos[i], VXWorkspaceInfoIdKey);
        if (v && v->asString() && *v->asString() == identifier) return i;
    }
    return std::nullopt;
}

// The shipped lists belong to one bundle folder; a different folder (tests) reads anew.
struct BundleCache {
    std::string folder;
    bool loaded = false;
    VXWorkspaceService::Dictionaries dictionaries;
    std::vector<ns::Dictionary> infos;
};
// Allocated once and never freed, so references handed out by the service are not cut off by the
// destruction of statics at exit. The two holders below work the same way.
BundleCache& bundleCache() {
    static auto* cache = new BundleCache;
    return *cache;
}

// An unset optional means the folder has not been read yet; a set but empty vector means it was
// read and held no workspaces. Without the difference an empty folder would be read again on every
// call.
std::optional<std::vector<ns::Dictionary>>& localInfosCache() {
    static auto* cache = new std::optional<std::vector<ns::Dictionary>>;
    return *cache;
}

std::function<void(const std::string&)>& showFolderHandler() {
    static auto* handler = new std::function<void(const std::string&)>;
    return *handler;
}

std::string bundleWorkspacesFolder() {
    return ns::path::appendingPathComponent(VXBundleAdditions::appBundle().resourcePath(), "BundleWorkspaces");
}

BundleCache& loadedBundle() {
    BundleCache& cache = bundleCache();
    const std::string folder = bundleWorkspacesFolder();
    // Both tests are needed: the flag alone would keep the lists of an earlier folder, and the
    // folder alone could not tell a fresh cache from a loaded one.
    if (cache.loaded && cache.folder == folder) return cache;
    // Marked as loaded before anything is read, so a missing folder is remembered as empty lists
    // and not tried again. When the folder changes, this also replaces the contents behind
    // references given out earlier.
    cache = BundleCache{folder, true, {}, {}};
    if (const auto entries = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(folder))
        for (const std::string& entry : *entries)
            if (auto d = readDictionary(ns::path::appendingPathComponent(folder, entry)))
                cache.dictionaries.push_back(std::move(*d));
    // A dictionary without an order counts as 0 and so comes before one with order 1. The stable
    // sort leaves equal orders in the sequence in which the folder listed them.
    std::stable_sort(cache.dictionaries.begin(), cache.dictionaries.end(), [](const auto& a, const auto& b) {
        const ns::Value* x = ns::find(a, kVXWorkspaceOrderKey);
        const ns::Value* y = ns::find(b, kVXWorkspaceOrderKey);
        return (x ? x->integerValue() : 0) < (y ? y->integerValue() : 0);
    });
    // Must follow the sort: dictionaryForWorkspaceWithId finds an index in the infos and uses it
    // in the dictionaries.
    cache.infos = VXWorkspaceService::workspaceInfosForWorkspaceDictionaries(cache.dictionaries);
    return cache;
}

}  // namespace

std::string VXWorkspaceService::workspacesPath() {
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "Workspaces");
}

std::string VXWorkspaceService::defaultWorkspacePlistPath() {
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "defaultWorkspace.vrws");
}

// The name alone decides the file: "Black/White" gives "Black_White.vrws".
// loadLocalWorkspaceDictionaries compares names with files by the same replacement, so the two
// must change together.
std::string VXWorkspaceService::filePathForWorkspaceName(const std::string& name) {
    return ns::path::appendingPathComponent(workspacesPath(), slashesReplaced(name) + ".vrws");
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::createWithName(const std::string& name,
                                                               const std::vector<std::shared_ptr<VXIPLayer>>& layers) {
    return VXWorkspace::workspaceWithName(name, layers);
}

void VXWorkspaceService::save(const std::shared_ptr<VXWorkspace>& workspace) {
    if (!workspace) return;
    auto& fm = ns::FileManager::defaultManager();
    bool isFolder = false;
    // The flag tells a folder from a plain file of the same name. If the folder cannot be made,
    // the failure shows up as the logged write error below.
    if (!fm.fileExistsAtPath(workspacesPath(), &isFolder) || !isFolder) fm.createDirectoryAtPath(workspacesPath(), true);
    const std::string path = filePathForWorkspaceName(workspace->name());
    if (!ns::PropertyListSerialization::writePropertyList(workspace->serialize(), path, true))
        VXSLOG("cannot write the workspace %s", path.c_str());
}

// The file is found through the name stored under the identifier, not through the identifier
// itself. An unknown identifier, or a workspace without a file in the user's folder, ends quietly;
// only a failed removal is logged.
void VXWorkspaceService::deleteById(const std::string& identifier) {
    const auto d = dictionaryForWorkspaceWithId(identifier);
    if (!d) return;
    const std::string path = filePathForWorkspaceName(stringAt(*d, kVXWorkspaceNameKey));
    auto& fm = ns::FileManager::defaultManager();
    if (!fm.fileExistsAtPath(path)) return;
    ns::Error error;
    if (!fm.removeItemAtPath(path, &error))
        VXSLOG("cannot remove the workspace %s: %s", path.c_str(), error.message.c_str());
}

const std::vector<ns::Dictionary>& VXWorkspaceService::bundleWorkspaceInfos() { return loadedBundle().infos; }

const std::vector<ns::Dictionary>& VXWorkspaceService::localWorkspaceInfos() {
    auto& cache = localInfosCache();
    if (!cache) cache = workspaceInfosForWorkspaceDictionaries(loadLocalWorkspaceDictionaries());
    return *cache;
}

// Only drops the list; the next localWorkspaceInfos call reads the folder again. A reference
// obtained from that method earlier must not be used after this.
void VXWorkspaceService::reloadLocalWorkspaceInfos() { localInfosCache().reset(); }

VXWorkspaceService::Workspaces VXWorkspaceService::loadFromBundleForProcessor(
    const std::shared_ptr<VXVexaProcessor>& processor) {
    Workspaces out;
    // The dictionaries are cached but the workspaces are not: each call builds new objects, in the
    // order of the sorted dictionaries.
    for (const auto& d : loadedBundleWorkspaceDictionaries()) out.push_back(VXWorkspace::workspaceWithWithDic(d, processor));
    return out;
}

VXWorkspaceService::Workspaces VXWorkspaceService::loadFromLocaleForProcessor(
    const std::shared_ptr<VXVexaProcessor>& processor) {
    Workspaces out;
    for (const auto& d : loadLocalWorkspaceDictionaries()) out.push_back(VXWorkspace::workspaceWithWithDic(d, processor));
    return out;
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::loadEmptyWorkspace() {
    // Builds the whole shipped set without a processor and picks one from it. The result is null
    // when the bundle holds no workspace with that identifier.
    return findWorkspace(kVXEmptyWorkspaceIdentifier, loadFromBundleForProcessor(nullptr));
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::loadWorkspaceWithIdentifier(
    const std::string& identifier, const std::shared_ptr<VXVexaProcessor>& processor) {
    return map(dictionaryForWorkspaceWithId(identifier), processor);
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::loadWorkspaceForAnyProcessor(
    const std::string& identifier, const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    return loadWorkspaceWithIdentifier(identifier, std::dynamic_pointer_cast<VXVexaProcessor>(processor));
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::loadDefaultWorkspaceForAnyProcessor(
    const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    return loadDefaultWorkspaceForProcessor(std::dynamic_pointer_cast<VXVexaProcessor>(processor));
}

// Not a plain read: it first moves a choice found under an older key into the default workspace
// file, then reads that file. A value equal to the older layout's own default is dropped, so a
// middle value of "empty" writes nothing and the user still counts as not having chosen.
std::string VXWorkspaceService::chosenDefaultWorkspaceId() {
    ns::UserDefaults& defaults = ns::UserDefaults::standardUserDefaults();
    const std::string oldest = defaults.stringForKey(kOldestDefaultKey);
    const std::string middle = defaults.stringForKey(kMiddleDefaultKey);
    // Each older layout's own default ("default", then "empty") is not carried over.
    if (!middle.empty()) {
        if (middle != kVXEmptyWorkspaceIdentifier) saveDefaultWorkspaceByIdentifier(middle);
        // Removing the key is what ends the carry over. If it stayed, every later call would write
        // the old value over a newer choice.
        defaults.removeObjectForKey(kMiddleDefaultKey);
    } else if (!oldest.empty()) {
        if (oldest != "default") saveDefaultWorkspaceByIdentifier(oldest);
        defaults.removeObjectForKey(kOldestDefaultKey);
    }
    const auto stored = readDictionary(defaultWorkspacePlistPath());
    return stored ? stringAt(*stored, kDefaultWorkspaceKey) : std::string();
}

std::string VXWorkspaceService::defaultWorkspaceId() {
    const std::string identifier = chosenDefaultWorkspaceId();
    return identifier.empty() ? std::string(kVXEmptyWorkspaceIdentifier) : identifier;
}

// Replaces the whole file with a dictionary of this one key. The identifier is not checked against
// the known workspaces, so loading a default that no longer exists gives null.
void VXWorkspaceService::saveDefaultWorkspaceByIdentifier(const std::string& identifier) {
    const std::string path = defaultWorkspacePlistPath();
    if (!ns::PropertyListSerialization::writePropertyList(ns::Dictionary{{kDefaultWorkspaceKey, identifier}}, path, true))
        VXSLOG("cannot write the default workspace %s", path.c_str());
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::loadDefaultWorkspaceForProcessor(
    const std::shared_ptr<VXVexaProcessor>& processor) {
    return loadWorkspaceWithIdentifier(defaultWorkspaceId(), processor);
}

void VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(const std::shared_ptr<VXVexaProcessor>& processor) {
    if (!processor) return;
    const auto layer = processor->activeLayer();
    if (!layer) return;
    // Until a default is chosen (the tour skipped, or the amateur level) a layer keeps the
    // workspace its processor gave it: a merged picture starts with the shipped "default", so
    // the presets bar, which only sets the filters a layer has, has filters to set.
    const std::string chosen = chosenDefaultWorkspaceId();
    if (chosen.empty() && layer->workspace()) return;
    // Reached with no choice only when the layer has no workspace at all; it then gets the empty
    // one.
    const std::string identifier = chosen.empty() ? std::string(kVXEmptyWorkspaceIdentifier) : chosen;
    // A layer already on the wanted workspace keeps its own instance, since loading would put a
    // newly built one in its place.
    if (const auto current = layer->workspace(); current && current->identifier() == identifier) return;
    // An identifier that is not found leaves the layer as it was instead of clearing its
    // workspace.
    if (auto workspace = loadWorkspaceWithIdentifier(identifier, processor)) layer->setWorkspace(workspace);
}

void VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(
    const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    // The cast pointer matches the other overload exactly, so this call does not come back here.
    if (auto vexaProcessor = std::dynamic_pointer_cast<VXVexaProcessor>(processor))
        resetActiveLayerToDefaultWorkspaceInProcessor(vexaProcessor);
}

void VXWorkspaceService::showFolder() {
    auto& fm = ns::FileManager::defaultManager();
    if (!fm.fileExistsAtPath(workspacesPath())) fm.createDirectoryAtPath(workspacesPath(), true);
    // Until a handler is set, the call does no more than make sure the folder exists.
    if (const auto& handler = showFolderHandler()) handler(workspacesPath());
}

void VXWorkspaceService::setShowFolderHandler(std::function<void(const std::string&)> handler) {
    showFolderHandler() = std::move(handler);
}

std::optional<ns::Dictionary> VXWorkspaceService::dictionaryForWorkspaceWithId(const std::string& identifier) {
    if (const auto i = indexOfIdentifier(bundleWorkspaceInfos(), identifier)) {
        // These dictionaries and the infos searched above come from the same sorted cache, so one
        // index serves both.
        const auto& dictionaries = loadedBundleWorkspaceDictionaries();
        return *i < dictionaries.size() ? std::optional<ns::Dictionary>(dictionaries[*i]) : std::nullopt;
    }
    if (const auto i = indexOfIdentifier(localWorkspaceInfos(), identifier)) {
        // Reads the folder again, with migration and repair, because only the infos of local
        // workspaces are kept. The check below turns an index past the end into no result.
        const auto dictionaries = loadLocalWorkspaceDictionaries();
        return *i < dictionaries.size() ? std::optional<ns::Dictionary>(dictionaries[*i]) : std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::map(const std::optional<ns::Dictionary>& dictionary,
                                                     const std::shared_ptr<VXVexaProcessor>& processor) {
    return dictionary ? VXWorkspace::workspaceWithWithDic(*dictionary, processor) : nullptr;
}

std::shared_ptr<VXWorkspace> VXWorkspaceService::findWorkspace(const std::string& identifier, const Workspaces& workspaces) {
    for (const auto& w : workspaces)
        if (w && w->identifier() == identifier) return w;
    return nullptr;
}

const VXWorkspaceService::Dictionaries& VXWorkspaceService::loadedBundleWorkspaceDictionaries() {
    return loadedBundle().dictionaries;
}

VXWorkspaceService::Dictionaries VXWorkspaceService::loadLocalWorkspaceDictionaries() {
    const std::string folder = workspacesPath();
    // Has to run before the folder is listed, so that files it moves to the current extension are
    // found in this same pass.
    VXWorkspaceMigrator::migrateWithPath(folder);
    Dictionaries out;
    const auto entries = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    if (!entries) return out;
    std::set<std::string> seen;
    for (const std::string& entry : *entries) {
        if (VXStringAdditions::lowercased(ns::path::pathExtension(entry)) != "vrws") continue;
        const std::string path = ns::path::appendingPathComponent(folder, entry);
        const std::string fileName = ns::path::deletingPathExtension(entry);
        const auto read = readDictionary(path);
        const ns::Value* id = read ? ns::find(*read, kVXWorkspaceIdentifierKey) : nullptr;
        const ns::Value* name = read ? ns::find(*read, kVXWorkspaceNameKey) : nullptr;
        // False for a file that cannot be read, for a missing or non-string identifier, and for
        // one already met in this pass. Among files sharing an identifier, the one listed first
        // therefore keeps it.
        const bool fresh = id && id->asString() && !seen.count(*id->asString());
        const bool matching = name && name->asString() && slashesReplaced(*name->asString()) == fileName;
        if (fresh && matching) {
            seen.insert(*id->asString());
            out.push_back(*read);
            continue;
        }
        // Repairs only what is wrong. If "Soft.vrws" is listed first and its copy "Soft 2.vrws"
        // holds the same identifier and the name "Soft", the copy gets a new UUID and the name
        // "Soft 2". A file with a good identifier and a wrong name changes its name only.
        ns::Dictionary repaired = read ? *read : ns::Dictionary();
        if (!fresh) repaired[kVXWorkspaceIdentifierKey] = VXStringAdditions::stringWithUUID();
        if (!matching) repaired[kVXWorkspaceNameKey] = fileName;
        // A repair that cannot be written is left out of the list: its new identifier would exist
        // only in memory and be different at the next read.
        if (!ns::PropertyListSerialization::writePropertyList(repaired, path, true)) continue;
        seen.insert(repaired[kVXWorkspaceIdentifierKey].stringValue());
        out.push_back(std::move(repaired));
    }
    return out;
}

// Makes exactly one info per dictionary, even when none of the three keys is there, because
// lookups rely on equal positions in both lists. A missing key stays missing and is not filled
// with an empty value.
std::vector<ns::Dictionary> VXWorkspaceService::workspaceInfosForWorkspaceDictionaries(const Dictionaries& dictionaries) {
    std::vector<ns::Dictionary> out;
    for (const auto& d : dictionaries) {
        ns::Dictionary info;
        if (const ns::Value* v = ns::find(d, kVXWorkspaceNameKey)) info[VXWorkspaceInfoNameKey] = *v;
        if (const ns::Value* v = ns::find(d, kVXWorkspaceIdentifierKey)) info[VXWorkspaceInfoIdKey] = *v;
        if (const ns::Value* v = ns::find(d, kVXWorkspaceIdentifierLayersKey)) info[VXWorkspaceInfoLayersKey] = *v;
        out.push_back(std::move(info));
    }
    return out;
}

ns::UserDefaults& VXWorkspaceService::sharedDefaults() { return VXPresetService::presetsSharedDefaults(); }
