#pragma once

#include <vexa/hdr/HDRTypes.h>

#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

namespace VXHDRSettingsVEXASettings {

// The library's merge options from the framework's: field for field, the two indices
// truncated to 32 bits and the stop flag clear (the framework cannot stop a merge).
vexa::HDRSettings vexaHDRSettings(const VXHDRSettingsProtocol& settings);

}  // namespace VXHDRSettingsVEXASettings
