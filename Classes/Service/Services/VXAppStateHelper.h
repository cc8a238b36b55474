#pragma once

#include <string>

#include "Platform/Foundation/Value.h"

// Remembers which panels of the editing window were visible, in "panels.plist" of the
// application's container. All stores of the process share one dictionary: each document's own
// copy would overwrite the others' changes whenever it writes the file.
class VXAppStateHelper {
public:
    static constexpr const char* kPresetVisibilityKey = "VXPresetVisibilityKey";
    static constexpr const char* kAdjusterVisibilityKey = "VXAdjusterVisibilityKey";
    static constexpr const char* kLayersVisibilityKey = "kVXLayersVisibilityKey";
    static constexpr const char* kHistogramVisibilityKey = "kVXHistogramVisibilityKey";
    static constexpr const char* kShowImageInfoKey = "VXShowImageInfoKey";
    static constexpr const char* kSingleViewModeKey = "kVXSingleViewModeKey";

    bool presetVisibilityValue() const { return panelStateForKey(kPresetVisibilityKey); }
    void updatePresetVisibilityValue(bool v) { setPanelState(v, kPresetVisibilityKey); }
    bool adjusterVisibilityValue() const { return panelStateForKey(kAdjusterVisibilityKey); }
    void updateAdjusterVisibilityValue(bool v) { setPanelState(v, kAdjusterVisibilityKey); }
    bool layersVisibilityValue() const { return panelStateForKey(kLayersVisibilityKey); }
    void updateLayersVisibilityValue(bool v) { setPanelState(v, kLayersVisibilityKey); }
    bool histogramVisibilityValue() const { return panelStateForKey(kHistogramVisibilityKey); }
    void updatehistogramVisibilityValue(bool v) { setPanelState(v, kHistogramVisibilityKey); }
    bool imageInfoVisibilityValue() const { return panelStateForKey(kShowImageInfoKey); }
    void updateImageInfoVisibilityValue(bool v) { setPanelState(v, kShowImageInfoKey); }
    // Off unless it was switched on: a missing entry is stored as off first.
    bool singleViewModeValue();
    void updateSingleViewModeValue(bool v) { setPanelState(v, kSingleViewModeKey); }

    // The stored value, else the user default of that key, else visible.
    bool panelStateForKey(const std::string& key) const;
    void setPanelState(bool state, const std::string& key);

    const ns::Dictionary& savedPanelsState() const;
    // Installs the dictionary and writes it whole, atomically, when it differs.
    void setSavedPanelsState(const ns::Dictionary& state);
    static std::string panelsPlistPath();
    // Forgets what was read, so the file is read again on next use (the container may move).
    static void reloadSavedPanelsState();
};
