#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"

class VXPreset;
class VXPresetGroup;

extern const char* const kVXAddPresetNotification;
extern const char* const kVXRemovePresetNotification;
extern const char* const VXPresetPackDidAddNotification;

// What the service shows the user; the application sets these (nothing is shown until then).
struct VXPresetServiceUIHooks {
    // A modal alert with one "OK" button.
    std::function<void(const std::string& message, const std::string& informativeText)> showAlert;
    // Opens a folder in the file manager.
    std::function<void(const std::string& folder)> openFolder;
    // Shows a file or folder selected in a file-manager window.
    std::function<void(const std::string& path)> revealPath;
};

// The one front through which the application reaches presets and their groups. Stateless;
// file work on the caller's thread, notifications posted there.
class VXPresetService {
public:
    using Presets = std::vector<std::shared_ptr<VXPreset>>;
    using Groups = std::vector<std::shared_ptr<VXPresetGroup>>;

    static void setUIHooks(VXPresetServiceUIHooks hooks);
    // The address named in the pack failure text (the information dictionary's
    // "VXSupportEmailAddress" unless set here).
    static void setSupportEmailAddress(const std::string& address);
    static std::string supportEmailAddress();

    static Groups loadGroups() { return loadGroupsExcludingUserPresets(false); }
    static Groups loadGroupsExcludingUserPresets(bool exclude);
    static std::optional<Presets> loadPresetsFromGroupIdentifier(const std::string& identifier);
    static Presets allPresets() { return allPresetsExcludingUser(false); }
    static Presets allPresetsExcludingUser(bool exclude);
    static std::shared_ptr<VXPreset> extractPresetWithUUID(const std::optional<std::string>& uuid);
    static bool isPresetNameAlreadyTaken(const std::optional<std::string>& name);

    // The new preset's UUID; nothing without layers or when an equal preset exists.
    static std::optional<std::string> createPresetWithDic(const ns::Dictionary& dictionary);
    static std::optional<std::string> createPresetWithDic(const ns::Dictionary& dictionary, const std::string& folder);
    static void savePreset(const std::shared_ptr<VXPreset>& preset);
    static void deletePreset(const std::shared_ptr<VXPreset>& preset);
    static void updatePreset(const std::shared_ptr<VXPreset>& preset, const std::optional<std::string>& newName);
    static void updatePreset(const std::shared_ptr<VXPreset>& preset) { updatePreset(preset, std::nullopt); }
    static void deleteGroup(const std::shared_ptr<VXPresetGroup>& group);
    // Copies the file into the user group under a free name ("Sunset 2", "Sunset 3", ...);
    // whether it was copied. A file that is no preset with layers (empty, another kind of file,
    // cut short) is not copied; `reason`, when given, then says why in the user's words.
    static bool importPresetWithPath(const std::optional<std::string>& path, std::string* reason = nullptr);
    struct RefusedPreset {
        std::string path, reason;
    };
    // Tells the user how an import of `offered` presets went: how many were added and where they
    // appear (User Presets), or that none was, and each refused file with its reason.
    static void reportImportedPresets(size_t added, size_t offered, const std::vector<RefusedPreset>& refused = {});
    // Installs the pack and tells the user how it went.
    static bool processPresetPackWithURL(const ns::URL& url);
    static void showFolder();
    static void showInFinderPreset(const std::shared_ptr<VXPreset>& preset);
    static void setFavorite(bool favorite, const std::string& presetUUID);
    // By priority, then identifier.
    static Presets sortPresets(const Presets& presets);
    static bool storePresetsInfoToPath(const std::string& path);

    // Kept from the previous version.
    static ns::UserDefaults& presetsSharedDefaults();
    static std::shared_ptr<VXPreset> extractPresetWithId(const std::optional<std::string>& identifier);
    static std::shared_ptr<VXPreset> extractPresetWithId(const std::string& identifier, const std::string& groupId);
};
