#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings+VEXASettings.h"

namespace VXHDRSettingsVEXASettings {

vexa::HDRSettings vexaHDRSettings(const VXHDRSettingsProtocol& s) {
    // Aggregate order is the library record's field order; the atomic stop flag rules out a
    // named local, so the record is built in place.
    return vexa::HDRSettings{s.alignment(),
                             s.ghostReduction(),
                             int32_t(s.ghostRefImageIdx()),
                             int32_t(s.ghostAmount()),
                             false,
                             s.colorDenoise(),
                             s.chromaticAbberationReduction(),
                             s.singleImageToneMapping(),
                             s.fullOpen()};
}

}  // namespace VXHDRSettingsVEXASettings
