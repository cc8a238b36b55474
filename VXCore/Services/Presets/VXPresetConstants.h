#pragma once

#include <optional>
#include <string>

// File extensions of presets and preset packs, as the application declares its document types
// "Preset" and "PresetPack" in its information dictionary. Kept once found.
class VXPresetConstants {
public:
    static std::optional<std::string> presetFileExtension();
    static std::optional<std::string> presetPackFileExtension();
    // The first extension of the last declared document type of that name.
    static std::optional<std::string> extensionForDocumentType(const std::string& typeName);
};
