#pragma once

#include <cstdint>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {
class EffectSettings;
class Parameter;
}

// The sun itself: a disc frayed by a random crown, its glow, a burnt-out core and the lens-flare
// spikes, drawn in a square box around the sun.
namespace vexa::sunrays {

struct SunTuning {
    float thresholdSoftness = 0.1f;
    float crownThickness = 1.0f;
    float crownRandomness = 1.0f;
    float artefactLength = 5.0f;
    int artefactCount = 8;
    float angularPower = 12.0f;
    float glowRadius = 0.75f * 1.5f;
    float glowAmount = 0.75f;
    float burnRadius = 0.001f;
    float burnAmount = 2.0f;
    float artefactsAmount = 0.4f;
    float innerRadius = 3.0f;
    float innerDecay = 0.2f;
    float angleParam = 5.0f;
    uint64_t lutSize = 0;
    bool lutInterpolate = true;
    float glowCoefficient = 0.1f;
    float burnReminder = 0.5f;
    float sunCoefficient = 1.1f;
};
// Settings keys, with the parameters found by name winning over them.
SunTuning sunTuningFrom(const EffectSettings& settings, const std::vector<Parameter>& parameters);

struct SunPlacement {
    Rect region;       // the part of the full picture the output shows, in full-size pixels
    Size full;         // the full picture
    float sunX = 0.0f; // fractions of the full size less one pixel
    float sunY = 0.0f;
    float radius = 0.0f;  // fraction of the full width less one pixel
    float threshold = 0.5f;
};

// Draws the sun over `output` (which holds a copy of `input`, same size). A non-zero
// `intermediateMode` shows, on black, the crown (1), the scaled glow (2), the scaled spikes (3)
// or the sun blended over the input (any other value).
void drawSun(const ImageData& input, ImageData& output, const SunPlacement& sun, const float raysColour[3],
             const float sunColour[3], const std::vector<float>& brightnessSamples, int intermediateMode,
             const SunTuning& tuning);

}  // namespace vexa::sunrays
