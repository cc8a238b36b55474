#pragma once

// Keys of VXBatchOptions::imageProcessingSettings: written by the options step, read by the
// engine. Plain constants without Qt so the engine can include them.

// Group identifier of the image preset; "" for none.
inline constexpr const char* kVXBatchSettingsPresetGroupId = "presetGroupId";
inline constexpr const char* kVXBatchSettingsPresetName = "presetName";
// UUID of the image preset; "" for none.
inline constexpr const char* kVXBatchSettingsPresetUUID = "presetUUID";
// 0 to 1.
inline constexpr const char* kVXBatchSettingsPresetAmount = "presetAmount";
// 0 none, 1 low, 2 medium, 3 high.
inline constexpr const char* kVXVelmoraBatchSettingsSharpeningLevel = "velmoraSharpeningLevel";
inline constexpr const char* kVXVelmoraBatchSettingsAlignment = "velmoraAlignment";
inline constexpr const char* kVXVelmoraBatchSettingsGhostReduction = "velmoraGhostReduction";
inline constexpr const char* kVXVelmoraBatchSettingsChromaticAberrationReduction = "velmoraChromaticAberrationReduction";
inline constexpr const char* kVXVelmoraBatchSettingsColorDenoise = "velmoraColorDenoise";
// Index in the reference popup: 0 first, 1 middle, 2 last frame (the engine maps it).
inline constexpr const char* kVXVelmoraBatchSettingsReferenceImage = "velmoraReferenceImage";
// Index in the ghost-reduction amount popup.
inline constexpr const char* kVXVelmoraBatchSettingsAmount = "velmoraAmount";
// Whole pixels per inch, whatever unit is shown.
inline constexpr const char* kVXVelmoraBatchSettingsResolution = "velmoraResolution";
// 0 pixels per inch, 1 pixels per centimetre.
inline constexpr const char* kVXVelmoraBatchSettingsResolutionUnit = "velmoraResolutionUnit";
inline constexpr const char* kVXVelmoraBatchSettingsNewSize = "velmoraNewSize";
