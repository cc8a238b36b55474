/*
 * Finds file extensions among the application's declared document types and keeps each in a static
 * slot of its own. The two getters go through cached, which does the lookup only while its slot is
 * empty.
 */
#include "VXCore/Services/Presets/VXPresetConstants.h"

#include <mutex>

#include "Platform/VXClasses/NSBundle+VXAdditions.h"

namespace {

// A value not found yet is looked up again: the bundle may be pointed elsewhere first.
std::optional<std::string> cached(std::optional<std::string>& slot, const char* typeName) {
    // One mutex serves both slots and stays locked during the lookup, so extensionForDocumentType
    // must not call a getter: the mutex is not recursive.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!slot) slot = VXPresetConstants::extensionForDocumentType(typeName);
    return slot;
}

}  // namespace

std::optional<std::string> VXPresetConstants::extensionForDocumentType(const std::string& typeName) {
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const auto* types = ns::find(info, "CFBundleDocumentTypes");
    if (!types || !types->asArray()) return std::nullopt;
    std::optional<std::string> found;
    // The loop runs on after a match, so a later entry wins: "Preset" declared with "a", "b" and
    // again with "c" gives "c".
    for (const auto& entry : *types->asArray()) {
        const auto* d = entry.asDictionary();
        if (!d) continue;
        const auto* name = ns::find(*d, "CFBundleTypeName");
        const auto* extensions = ns::find(*d, "CFBundleTypeExtensions");
        if (!name || name->stringValue() != typeName || !extensions || !extensions->asArray() ||
            extensions->asArray()->empty())
            continue;
        found = extensions->asArray()->front().stringValue();
    }
    return found;
}

std::optional<std::string> VXPresetConstants::presetFileExtension() {
    static std::optional<std::string> slot;
    return cached(slot, "Preset");
}

std::optional<std::string> VXPresetConstants::presetPackFileExtension() {
    static std::optional<std::string> slot;
    return cached(slot, "PresetPack");
}
