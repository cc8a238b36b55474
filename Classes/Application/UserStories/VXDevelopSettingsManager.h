#pragma once

#include <optional>

#include "Platform/Foundation/Value.h"

// The developer settings: "settings.json" in the application-group container, read on first use.
// A missing or unreadable file is read again at the next request. Main thread.
class VXDevelopSettingsManager {
public:
    static VXDevelopSettingsManager& sharedInstance();

    // The file's JSON object, or nothing.
    const std::optional<ns::Dictionary>& jsonContent();
    // "ShowDebugWindow"; NO when the file, the key or the object is missing.
    bool showDebugWindow();

    void resetForTesting() { content_.reset(); }

private:
    std::optional<ns::Dictionary> content_;
};
