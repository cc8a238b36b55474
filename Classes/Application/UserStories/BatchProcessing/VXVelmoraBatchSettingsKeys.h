#pragma once

// Keys of the batch options' image-processing settings: the options step writes them, the engine
// reads them.
extern const char* const kVXBatchSettingsPresetGroupId;                        // "presetGroupId"
extern const char* const kVXBatchSettingsPresetName;                           // "presetName"
extern const char* const kVXBatchSettingsPresetUUID;                           // "presetUUID"
extern const char* const kVXBatchSettingsPresetAmount;                         // "presetAmount"
extern const char* const kVXVelmoraBatchSettingsSharpeningLevel;               // "velmoraSharpeningLevel"
extern const char* const kVXVelmoraBatchSettingsAlignment;                     // "velmoraAlignment"
extern const char* const kVXVelmoraBatchSettingsGhostReduction;                // "velmoraGhostReduction"
extern const char* const kVXVelmoraBatchSettingsChromaticAberrationReduction;  // "velmoraChromaticAberrationReduction"
extern const char* const kVXVelmoraBatchSettingsColorDenoise;                  // "velmoraColorDenoise"
extern const char* const kVXVelmoraBatchSettingsReferenceImage;                // "velmoraReferenceImage"
extern const char* const kVXVelmoraBatchSettingsAmount;                        // "velmoraAmount"
extern const char* const kVXVelmoraBatchSettingsResolution;                    // "velmoraResolution"
extern const char* const kVXVelmoraBatchSettingsResolutionUnit;                // "velmoraResolutionUnit"
extern const char* const kVXVelmoraBatchSettingsNewSize;                       // "velmoraNewSize"
