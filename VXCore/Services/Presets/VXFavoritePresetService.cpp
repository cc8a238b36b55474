/*
 * Keeps the favourite marks in one property list, read whole for each query and rewritten whole
 * for each change, with no copy held in memory. Both setting and testing a mark go through
 * favorites(), which first moves marks left in the shared defaults into the file.
 */
#include "VXCore/Services/Presets/VXFavoritePresetService.h"

#include <mutex>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXAssistant.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace {

// Marks kept by the previous version in the shared defaults move into the file. Looked for on
// every read: once moved the key is gone, so later reads find nothing to do.
void migrateOnce() {
    // Held over both the check and the move, so that two threads cannot both pick up the old
    // marks.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    ns::UserDefaults& defaults = VXPresetService::presetsSharedDefaults();
    const auto old = defaults.dictionaryForKey(VXPresetFavoriteKey);
    if (!old || old->empty()) return;
    defaults.removeObjectForKey(VXPresetFavoriteKey);
    ns::PropertyListSerialization::writePropertyList(*old, VXFavoritePresetService::favoritesPath(), true);
}

}  // namespace

std::string VXFavoritePresetService::favoritesPath() {
    const std::string folder = ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "Favorites");
    ns::FileManager::defaultManager().createDirectoryAtPath(folder, true);
    return ns::path::appendingPathComponent(folder, "FavoritePresets.plist");
}

ns::Dictionary VXFavoritePresetService::favorites() {
    migrateOnce();
    const auto read = ns::PropertyListSerialization::propertyListWithContentsOfFile(favoritesPath());
    // A file whose root is not a dictionary counts as having no marks.
    return read && read->asDictionary() ? *read->asDictionary() : ns::Dictionary();
}

void VXFavoritePresetService::setFavorite(bool favorite, const std::string& presetUUID) {
    ns::Dictionary marks = favorites();
    // Unmarking stores false instead of erasing the key, so a reader must test the value and not
    // just the key's presence.
    marks[presetUUID] = favorite;
    ns::PropertyListSerialization::writePropertyList(marks, favoritesPath(), true);
}

bool VXFavoritePresetService::isFavoritePresetWithUUID(const std::string& presetUUID) {
    const ns::Dictionary marks = favorites();
    const auto* v = ns::find(marks, presetUUID);
    return v && v->boolValue();
}
