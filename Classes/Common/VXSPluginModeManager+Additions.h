#pragma once

#include "Platform/VXServices/VXSPluginModeManager.h"

namespace VXSPluginModeManagerAdditions {
// Whether the application was started as a host's plug-in.
inline bool isPluginRunning() { return VXSPluginModeManager::sharedManager().isPluginMode(); }
}  // namespace VXSPluginModeManagerAdditions
