/*
 * Builds the library's merge options by reading the settings through the protocol's getters, so it
 * takes any implementation of the protocol, and the result is a separate value that later changes
 * to the settings do not reach.
 */
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings+VEXASettings.h"

namespace VXHDRSettingsVEXASettings {

vexa::HDRSettings vexaHDRSettings(const VXHDRSettingsProtocol& s) {
    return vexa::HDRSettings{.alignment = s.alignment(),
                             .ghostReduction = s.ghostReduction(),
                             .ghostRefImageIdx = int32_t(s.ghostRefImageIdx()),
                             .ghostAmount = int32_t(s.ghostAmount()),
                             .colorDenoise = s.colorDenoise(),
                             .chromaticAbberationReduction = s.chromaticAbberationReduction(),
                             .singleImageToneMapping = s.singleImageToneMapping(),
                             .fullOpen = s.fullOpen()};
}

}  // namespace VXHDRSettingsVEXASettings
