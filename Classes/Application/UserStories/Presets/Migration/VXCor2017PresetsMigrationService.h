#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"
#include "VXCore/Services/Presets/VXPresetService.h"

class VXCor2017Preset;
class VXIPLayer;

extern const char* const kVXCor2017PresetPackPathExtension;  // "vxcorpack"
// User defaults, spelt as the previous version's settings spell them.
extern const char* const kVXCor2017PresetMigtaitionLastImportedPathsKey;
extern const char* const kVXCor2017PresetMigraitionAlertWasShownKey;

// Brings the previous version's presets over: once at launch it offers the presets found in the
// previous version's folders, and from the menu the user picks preset files, folders or a pack.
// Each previous-version preset becomes a preset of this version made from a fresh layer of the
// "default" workspace filled through the effect map. State lives in the standard user defaults
// only; everything runs on the main thread, but a pack is unpacked and read in the background.
class VXCor2017PresetsMigrationService {
public:
    VXCor2017PresetsMigrationService() = delete;

    // At launch: asks about the presets found unless the question was shown before.
    static void migrateIfNeeded();
    static void migrate();
    static void showOpenDialogAndDoMigration();
    static void showPresetPakOpenDialogAndDoMigration();
    // The previous-version files and the current-format presets under what the user chose.
    static void showOpenDialog(const std::function<void(const std::vector<std::string>& cor2017Paths,
                                                        const std::vector<std::string>& presetPaths)>& completion);
    // The chosen pack as a previous-version one or a current-format one (by exact extension).
    static void showPresetPakOpenDialog(
        const std::function<void(const std::optional<ns::URL>& cor2017Pack, const std::optional<ns::URL>& pack)>& completion);

    // How many presets were made.
    // Files that could not be read go into `refused`, when given, with their reason.
    static size_t doMigrationWithPaths(const std::vector<std::string>& paths,
                                       std::vector<VXPresetService::RefusedPreset>* refused = nullptr);
    // With the progress sheet over the main window, the result alert and then
    // VXPresetPackDidAddNotification; nothing for no URL.
    static void doMigrationPresetPackWithPath(const std::optional<ns::URL>& url);
    // Unpacks into a fresh private folder and imports into the pack's group folder; true also
    // when that folder exists already (nothing is imported then).
    static bool addPresetPackWithContentOfURL(const ns::URL& url);
    // How many presets were copied; whether the one was.
    static size_t copyC18PresetsWithPaths(const std::vector<std::string>& paths,
                                          std::vector<VXPresetService::RefusedPreset>* refused = nullptr);
    static bool copyC18PresetWithPath(const std::string& path, std::string* reason = nullptr);
    static void addCustomPresetPack(const std::optional<ns::URL>& url);

    static void checkNewPathsToImport(const std::function<void(const std::vector<std::string>&)>& completion);
    static std::vector<std::string> newPresetsToImport();
    static void saveImportedPaths(const std::vector<std::string>& paths);
    static std::vector<std::string> lastImportedPaths();
    static bool migrationAlertWasShown();
    static void saveAlertWasShownFlag();
    // Files that cannot be read are left out, each with a line in the log.
    static std::vector<std::shared_ptr<VXCor2017Preset>> cor2017PresetsFromPaths(
        const std::vector<std::string>& paths, std::vector<VXPresetService::RefusedPreset>* refused = nullptr);
    static std::shared_ptr<VXIPLayer> layerWithCor2017Preset(const VXCor2017Preset& preset);
    // True when the user answers Import.
    static bool showFoundNewPresetsAlert();
};
