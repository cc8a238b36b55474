#include "Classes/Service/Services/VXUIConst.h"

#include "Classes/Service/Services/VXModes.h"

std::map<VXMode, std::string> VXUIConst::modeDict() {
    return {
        {VXModeUnknown, "VXModeUnknown"},
        {VXModeBrush, "VXModeBrush"},
        {VXModeHand, "VXModeHand"},
        {VXModeClone, "VXModeClone"},
        {VXModeTransform, "VXModeTransform"},
        {VXModeErase, "VXModeErase"},
        {VXModeDenoise, "VXModeDenoise"},
        {VXModeCrop, "VXModeCrop"},
        {VXModeGradient, "VXModeGradient"},
        {VXModeRadial, "VXModeRadial"},
        {VXModeOnboarding, "VXModeOnboarding"},
        {VXModeLoad, "VXModeLoad"},
        {VXModeHDRMerge, "VXModeHDRMerge"},
        {VXModeDocumentSwitch, "VXModeDocumentSwitch"},
        {VXModeTransit, "VXModeTransit"},
        {VXModeVingette, "VXModeVingette"},
        {VXModeBiColor, "VXModeBiColor"},
        {VXModeDodgeBurn, "VXModeDodgeBurn"},
        {VXModeAdjGradient, "VXModeAdjGradient"},
        {VXModePipette, "VXModePipette"},
        {VXModeFilterLensCorrection, "VXModeFilterLensCorrection"},
        {VXModeFilterTransform, "VXModeFilterTransform"},
        {VXModeSunLightRays, "VXModeSunLightRays"},
    };
}
