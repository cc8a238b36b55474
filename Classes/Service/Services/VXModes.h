/*
 * Numbers the window modes and groups them into the fixed sets that mode searches and transitions
 * use. Each set is a function-local static, built on first use and then shared by reference, so it
 * does not depend on initialization order between source files.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "Classes/Service/Services/VXModeService.h"

// The modes of a document window. There is no 8 and no 1004.
enum : VXMode {
    VXModeUnknown = 0,
    VXModeBrush = 1,
    VXModeHand = 2,
    VXModeClone = 3,
    VXModeTransform = 4,
    VXModeErase = 5,
    VXModeDenoise = 6,
    VXModeCrop = 7,
    VXModeGradient = 9,
    VXModeRadial = 10,
    VXModeOnboarding = 99,
    VXModeLoad = 100,
    VXModeHDRMerge = 200,
    VXModeDocumentSwitch = 300,
    VXModeTransit = 500,
    VXModeVingette = 1001,
    VXModeBiColor = 1002,
    VXModeDodgeBurn = 1003,
    VXModeAdjGradient = 1005,
    VXModePipette = 1006,
    VXModeFilterLensCorrection = 1007,
    VXModeFilterTransform = 1008,
    VXModeSunLightRays = 1009,
};

// The fixed sets the transitions test modes against.
namespace VXModeSets {
// VXModeService::navigationMode searches with this set. The order here has no effect, because the
// search walks the history and only asks whether each mode is a member.
inline const VXModes& navigation() {
    static const VXModes s{VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial, VXModeTransform, VXModeClone, VXModeErase, VXModeDenoise, VXModeCrop};
    return s;
}
inline const VXModes& reenterable() {
    static const VXModes s{VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays};
    return s;
}
// Holds VXModeFilterTransform (1008) but not VXModeTransform (4); the two are separate modes.
inline const VXModes& panelSaving() {
    static const VXModes s{VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial, VXModeFilterLensCorrection, VXModeFilterTransform};
    return s;
}
// Exactly the union of panelSaving and reenterable, so a mode added to either of those has to be
// added here by hand to keep that relation.
inline const VXModes& panelRestoring() {
    static const VXModes s{VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial, VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays, VXModeFilterLensCorrection, VXModeFilterTransform};
    return s;
}
inline const VXModes& clipping() {
    static const VXModes s{VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial, VXModeDodgeBurn};
    return s;
}
}  // namespace VXModeSets

// An array of mode numbers from a count and the values, as the callers write their sets.
VXModes modeArray(std::size_t count, const uint32_t* modes);
inline VXModes modeArray(std::initializer_list<uint32_t> modes) { return VXModes(modes.begin(), modes.end()); }
