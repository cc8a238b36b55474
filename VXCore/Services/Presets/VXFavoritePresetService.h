#pragma once

#include <string>

#include "Platform/Foundation/Value.h"

// The favourite marks of presets: "Favorites/FavoritePresets.plist" in the application-group
// container, preset UUID → boolean.
// The user-defaults key under which older versions kept the favourites; moved once and removed.
inline constexpr const char* VXPresetFavoriteKey = "VXPresetFavoriteKey";

class VXFavoritePresetService {
public:
    static void setFavorite(bool favorite, const std::string& presetUUID);
    static bool isFavoritePresetWithUUID(const std::string& presetUUID);
    // The file's path; its folder is created on the way.
    static std::string favoritesPath();
    // The marks as stored; empty when the file is missing or unreadable.
    static ns::Dictionary favorites();
};
