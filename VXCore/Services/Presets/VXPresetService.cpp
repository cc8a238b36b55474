/*
 * Lists, finds, creates, imports and deletes presets, and tells the user how an import went. No
 * presets are cached here: a search loads them through VXPresetGroup each time, so it sees the
 * folders as they are but costs a full read. savePreset and deletePreset post a notification once
 * the change has succeeded, while importPresetWithPath only returns its result and leaves the
 * telling to reportImportedPresets. Alerts and folder windows go through hooks that the
 * application sets; an unset hook is skipped.
 */
#include "VXCore/Services/Presets/VXPresetService.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXFavoritePresetService.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"

const char* const kVXAddPresetNotification = "kVXAddPresetNotification";
const char* const kVXRemovePresetNotification = "kVXRemovePresetNotification";
const char* const VXPresetPackDidAddNotification = "VXPresetPackDidAddNotification";

namespace {

// Guards both gHooks and gSupportEmail.
std::mutex gHooksMutex;
VXPresetServiceUIHooks gHooks;
std::optional<std::string> gSupportEmail;

// Hands out a copy so that a hook is called with the mutex released. A hook that itself calls
// setUIHooks or supportEmailAddress would otherwise deadlock.
VXPresetServiceUIHooks hooks() {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    return gHooks;
}

// "vrp" stands in when no extension is found for the document type "Preset".
std::string presetExtension() { return VXPresetConstants::presetFileExtension().value_or("vrp"); }

// A missing key gives empty text, so callers cannot tell it from an empty value.
std::string infoString(const char* key) {
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const auto* v = ns::find(info, key);
    return v ? v->stringValue() : std::string();
}

}  // namespace

void VXPresetService::setUIHooks(VXPresetServiceUIHooks h) {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    gHooks = std::move(h);
}

void VXPresetService::setSupportEmailAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    gSupportEmail = address;
}

// An address that was set wins, even an empty one; the information dictionary is asked only when
// none was set. The inner block releases the mutex before that lookup.
std::string VXPresetService::supportEmailAddress() {
    {
        std::lock_guard<std::mutex> lock(gHooksMutex);
        if (gSupportEmail) return *gSupportEmail;
    }
    return infoString("VXSupportEmailAddress");
}

VXPresetService::Groups VXPresetService::loadGroupsExcludingUserPresets(bool exclude) {
    return VXPresetGroup::allGroupsWithoutUserPresets(exclude);
}

// Nothing means that there is no such group; a group without presets gives an empty list instead.
std::optional<VXPresetService::Presets> VXPresetService::loadPresetsFromGroupIdentifier(const std::string& identifier) {
    const auto group = VXPresetGroup::groupWithId(identifier);
    if (!group) return std::nullopt;
    return group->loadPresets();
}

VXPresetService::Presets VXPresetService::allPresetsExcludingUser(bool exclude) {
    Presets out;
    // Each group is looked up again by its identifier, so one that has vanished since the listing
    // is skipped.
    for (const auto& group : loadGroupsExcludingUserPresets(exclude))
        if (const auto presets = loadPresetsFromGroupIdentifier(group->identifier()))
            out.insert(out.end(), presets->begin(), presets->end());
    return out;
}

// The first match in the order of allPresets() wins.
std::shared_ptr<VXPreset> VXPresetService::extractPresetWithUUID(const std::optional<std::string>& uuid) {
    if (!uuid) return nullptr;
    for (const auto& preset : allPresets())
        if (preset->isAssociatedWithUUID(*uuid)) return preset;
    return nullptr;
}

// A missing or empty name counts as taken, so one test is enough for a caller to turn down every
// unusable name.
bool VXPresetService::isPresetNameAlreadyTaken(const std::optional<std::string>& name) {
    if (!name || name->empty()) return true;
    for (const auto& preset : allPresets())
        if (preset->isAssociatedWithName(*name)) return true;
    return false;
}

// Returns nothing when the dictionary lists no layers or when an equal preset exists already. The
// layer test comes first because the comparison has to load all presets.
std::optional<std::string> VXPresetService::createPresetWithDic(const ns::Dictionary& dictionary) {
    const auto* layers = ns::find(dictionary, kVXAdjustmentLayersKey);
    if (!layers || !layers->asArray() || layers->asArray()->empty()) return std::nullopt;
    const auto preset = VXPreset::initWithDic(dictionary);
    for (const auto& existing : allPresets())
        if (existing->isEqualTo(preset.get())) return std::nullopt;
    savePreset(preset);
    return preset->uuid();
}

// Unlike the overload without a folder, this one does not look for an equal preset, and it
// bypasses savePreset, so kVXAddPresetNotification is not posted here.
std::optional<std::string> VXPresetService::createPresetWithDic(const ns::Dictionary& dictionary, const std::string& folder) {
    const auto* layers = ns::find(dictionary, kVXAdjustmentLayersKey);
    if (!layers || !layers->asArray() || layers->asArray()->empty()) return std::nullopt;
    const auto preset = VXPreset::initWithDic(dictionary);
    ns::Error error;
    if (!preset->saveAtFolder(folder, &error)) VXSLOG("%s", error.message.c_str());
    return preset->uuid();
}

void VXPresetService::savePreset(const std::shared_ptr<VXPreset>& preset) {
    if (!preset) return;
    ns::Error error;
    if (preset->save(&error))
        ns::NotificationCenter::defaultCenter().post(kVXAddPresetNotification, preset.get());
    else
        VXSLOG("%s", error.message.c_str());
}

void VXPresetService::deletePreset(const std::shared_ptr<VXPreset>& preset) {
    if (!preset) return;
    ns::Error error;
    // A failed removal is only logged; a notification then would announce a removal that did not
    // happen.
    if (preset->remove(&error))
        ns::NotificationCenter::defaultCenter().post(kVXRemovePresetNotification, preset.get());
    else
        VXSLOG("%s", error.message.c_str());
}

// Nothing is returned or posted here, so a caller learns of a failed rename only from the log.
void VXPresetService::updatePreset(const std::shared_ptr<VXPreset>& preset, const std::optional<std::string>& newName) {
    if (!preset) return;
    ns::Error error;
    if (!preset->updateName(newName, &error)) VXSLOG("%s", error.message.c_str());
}

// Removes the group's folder with everything in it. A group without a path has no folder to remove
// and is left alone.
void VXPresetService::deleteGroup(const std::shared_ptr<VXPresetGroup>& group) {
    if (!group || !group->path()) return;
    ns::Error error;
    if (!ns::FileManager::defaultManager().removeItemAtPath(*group->path(), &error))
        VXSLOG("cannot remove the preset group %s: %s", group->path()->c_str(), error.message.c_str());
}

namespace {

// Why the bytes are no preset that the presets bar could show; none when they are one. The
// listing drops what does not read as a preset with layers, so such a file is not copied.
std::optional<std::string> refusalOfPresetBytes(const ns::Data& bytes) {
    if (bytes.empty()) return vxLocalized("The file is empty.");
    const auto read = ns::PropertyListSerialization::propertyListWithData(bytes);
    if (!read) {
        // Unreadable bytes that begin like a property list are reported as damaged, others as no
        // preset at all: a cut-off file starting with "<?xml" is damaged, a text starting with
        // "Hello" is not a preset.
        static const std::string kStarts[] = {"<?xml", "<plist", "bplist"};
        // Six bytes are enough for the longest of the starts. A shorter file gives a shorter head,
        // which then matches only a start that it holds in full.
        const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 6));
        for (const std::string& start : kStarts)
            if (head.compare(0, start.size(), start) == 0) return vxLocalized("The preset is damaged or incomplete.");
        return vxLocalized("The file is not a preset.");
    }
    const ns::Dictionary* dictionary = read->asDictionary();
    const ns::Value* layers = dictionary ? ns::find(*dictionary, kVXAdjustmentLayersKey) : nullptr;
    if (!layers || !layers->asArray() || layers->asArray()->empty()) return vxLocalized("The preset holds no adjustments.");
    return std::nullopt;
}

}  // namespace

// Copies one preset, a file or a folder, into the "Custom" group under a free name. A folder is
// judged by loading it as a VXPreset, a file by its bytes. Refusals go through refuse, which logs
// the reason and hands it to a caller that asked for it; a missing path returns false with no
// reason.
bool VXPresetService::importPresetWithPath(const std::optional<std::string>& path, std::string* reason) {
    if (!path) return false;
    const auto refuse = [&](const std::string& why) {
        VXSLOG("the preset %s is not imported: %s", path->c_str(), why.c_str());
        if (reason) *reason = why;
        return false;
    };
    auto& fm = ns::FileManager::defaultManager();
    const std::string folder = ns::path::appendingPathComponent(VXPresetGroup::containerPresetsFolder(),
                                                                kVXCustomPresetGroupIdentifier);
    // Names are collected without extension, so any entry called "Look", whatever its type, makes
    // that name taken. A folder that cannot be listed leaves the set empty.
    std::set<std::string> taken;
    if (const auto entries = fm.contentsOfDirectoryAtPath(folder))
        for (const auto& e : *entries) taken.insert(ns::path::deletingPathExtension(e));
    const std::string base = ns::path::deletingPathExtension(ns::path::lastPathComponent(*path));
    std::string name = base;
    // Counting starts at 2: with "Look" and "Look 2" taken, the import becomes "Look 3".
    for (int n = 2; taken.count(name); ++n) name = base + " " + std::to_string(n);
    // The copy gets the application's preset extension, whatever the source file had.
    const std::string target = ns::path::appendingPathComponent(folder, ns::path::appendingPathExtension(name, presetExtension()));
    // With an error code the folder test does not throw. When it fails, the path is treated as a
    // file and the read below reports the trouble.
    std::error_code ec;
    if (std::filesystem::is_directory(*path, ec)) {  // a preset bundle
        const auto preset = VXPreset::initWithPath(*path);
        const auto layers = preset ? preset->layersInfo() : std::nullopt;
        const ns::Value* found = layers ? ns::find(*layers, kVXAdjustmentLayersKey) : nullptr;
        if (!found || !found->asArray() || found->asArray()->empty())
            return refuse(preset ? vxLocalized("The preset holds no adjustments.") : vxLocalized("The preset is damaged or incomplete."));
        // Created only after the preset has passed, so a refused one leaves no new folder behind.
        fm.createDirectoryAtPath(folder, true);
        return fm.copyItemAtPath(*path, target) || refuse(vxLocalized("It could not be copied into User Presets."));
    }
    // The preset's bytes, never a link: a link to a device or to a file that changes later would
    // be read at every listing.
    ns::Error error;
    const auto bytes = fm.contentsAtPath(*path, &error, ns::PropertyListSerialization::kMaxPresetBytes);
    if (!bytes) return refuse(error.message);
    // The bytes checked are the same ones written below, so a source that changes meanwhile cannot
    // put unchecked content into the group.
    if (const auto refusal = refusalOfPresetBytes(*bytes)) return refuse(*refusal);
    fm.createDirectoryAtPath(folder, true);
    if (!fm.writeData(*bytes, target, true, &error)) return refuse(error.message);
    return true;
}

// Makes one alert for a whole import. The counts choose the wording, and the refused list adds a
// line for each file.
void VXPresetService::reportImportedPresets(size_t added, size_t offered, const std::vector<RefusedPreset>& refused) {
    const auto count = [](const std::string& format, size_t n) {
        return VXStringAdditions::replacingAll(format, "%d", std::to_string(n));
    };
    std::string message, informative;
    if (added > 0) {
        message = added == 1 ? vxLocalized("1 preset has been added.")
                             : count(vxLocalized("%d presets have been added."), added);
        informative = vxLocalized("You can find them under User Presets in the presets bar.");
        // The bare count appears only when no reasons are at hand: 5 offered and 3 added gives 2
        // unread. With refused files listed, the list below takes its place. Testing offered >
        // added also keeps the unsigned subtraction from wrapping.
        if (offered > added && refused.empty())
            informative += "\n\n" + count(vxLocalized("%d could not be read."), offered - added);
    } else {
        message = vxLocalized("No presets were added.");
        informative = offered == 0 ? vxLocalized("The chosen files and folders hold no presets.")
                                   : vxLocalized("The chosen presets could not be read.");
    }
    // Each refused file by name, with why, so that the user knows what to look at.
    if (!refused.empty()) {
        informative += "\n\n" + vxLocalized("Not added:");
        for (const RefusedPreset& r : refused)
            informative += "\n" + ns::path::lastPathComponent(r.path) + ": " + r.reason;
    }
    if (const auto h = hooks(); h.showAlert) h.showAlert(message, informative);
}

bool VXPresetService::processPresetPackWithURL(const ns::URL& url) {
    const bool installed = VXPresetGroup::installGroupFromPackURL(url);
    // Posted before the alert, so observers hear of the pack even if the alert hook blocks until
    // it is dismissed.
    if (installed) ns::NotificationCenter::defaultCenter().post(VXPresetPackDidAddNotification, nullptr);
    std::string message, informative;
    if (installed) {
        // Only the last extension is cut for display, while packFolderName cuts at the first ".":
        // "My%20Pack.v2.zip" is shown as "My Pack.v2".
        const std::string packName = ns::path::deletingPathExtension(ns::URL::percentDecode(url.lastPathComponent()));
        message = VXStringAdditions::replacingAll(VXSLocalization::localizedStringForKey("'%@' has been successfully added."), "%@", packName);
        informative = VXSLocalization::localizedStringForKey("You can access these presets from the presets window.");
    } else {
        message = VXSLocalization::localizedStringForKey("Oops. Something went wrong.");
        // The texts are lookup keys, so they must match the string tables exactly, including the
        // space after "contact" that separates it from the address.
        informative = VXSLocalization::localizedStringForKey("The preset pack wasn't added to your collection") + "\n\n" +
                      VXSLocalization::localizedStringForKey(
                          "Check if you have the right preset pack, try again or contact ") +
                      supportEmailAddress() + ".";
    }
    if (const auto h = hooks(); h.showAlert) h.showAlert(message, informative);
    return installed;
}

void VXPresetService::showFolder() {
    // Asked for before the hook is tested, so the folder is created even when no hook is set.
    const std::string folder = VXPresetGroup::userFolder();
    if (const auto h = hooks(); h.openFolder) h.openFolder(folder);
}

void VXPresetService::showInFinderPreset(const std::shared_ptr<VXPreset>& preset) {
    if (!preset) return;
    if (const auto h = hooks(); h.revealPath) h.revealPath(preset->path());
}

void VXPresetService::setFavorite(bool favorite, const std::string& presetUUID) {
    VXFavoritePresetService::setFavorite(favorite, presetUUID);
}

// Sorts a copy by ascending priority, then by identifier, with a missing identifier treated as
// empty text. Priorities and identifiers 2 "a", 1 "b", 1 none come out as 1 none, 1 "b", 2 "a".
// Full ties keep their incoming order.
VXPresetService::Presets VXPresetService::sortPresets(const Presets& presets) {
    Presets out = presets;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a->priority() != b->priority()) return a->priority() < b->priority();
        return a->identifier().value_or("") < b->identifier().value_or("");
    });
    return out;
}

bool VXPresetService::storePresetsInfoToPath(const std::string& path) {
    ns::Array root;
    // The root array alternates between a group's name and the array of its presets, so a reader
    // must take the elements in pairs. A group without presets still adds an empty array, which
    // keeps the pairs aligned.
    for (const auto& group : loadGroups()) {
        root.emplace_back(group->isUser() ? std::string("User Presets") : group->name());
        ns::Array entries;
        for (const auto& preset : sortPresets(group->loadPresets()))
            entries.emplace_back(ns::Dictionary{{"id", preset->uuid().value_or("")}, {"name", preset->name()}});
        root.emplace_back(std::move(entries));
    }
    ns::Error error;
    // The list is turned into bytes before the target is touched, so a failure here leaves an
    // existing file as it was.
    const auto data = ns::PropertyListSerialization::dataWithPropertyList(root, &error);
    if (!data) {
        VXSLOG("the presets do not form a property list: %s", error.message.c_str());
        return false;
    }
    if (!ns::FileManager::defaultManager().writeData(*data, path, true, &error)) {
        VXSLOG("cannot write the preset list: %s", error.message.c_str());
        return false;
    }
    return true;
}

ns::UserDefaults& VXPresetService::presetsSharedDefaults() {
    // Made once, on first use, and never freed, so the returned reference stays valid until the
    // process ends.
    static ns::UserDefaults* defaults = [] {
        // Dropping the suffix lets the photo extension and the application open the same defaults:
        // with team "T1", both "com.x.app" and "com.x.app.photoextension" give
        // "T1.group.com.x.app".
        std::string bundleId = VXStringAdditions::replacingAll(infoString("CFBundleIdentifier"), ".photoextension", "");
        auto* made = new ns::UserDefaults(infoString("VXDeveloperTeamIdentifier") + ".group." + bundleId);
        made->synchronize();
        return made;
    }();
    return *defaults;
}

// Compares the identifier, not the UUID that extractPresetWithUUID goes by. A preset without an
// identifier never matches, and the first match among all groups wins.
std::shared_ptr<VXPreset> VXPresetService::extractPresetWithId(const std::optional<std::string>& identifier) {
    if (!identifier) return nullptr;
    for (const auto& preset : allPresets())
        if (preset->identifier() == identifier) return preset;
    return nullptr;
}

// Asks just the named group, which avoids loading the presets of the others. An unknown group
// gives null.
std::shared_ptr<VXPreset> VXPresetService::extractPresetWithId(const std::string& identifier, const std::string& groupId) {
    const auto group = VXPresetGroup::groupWithId(groupId);
    return group ? group->loadPresetWithId(identifier) : nullptr;
}
