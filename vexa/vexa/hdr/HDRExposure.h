#pragma once

#include <string>
#include <utility>
#include <vector>

#include <vexa/hdr/HDRTypes.h>

namespace vexa {

// Sets every frame's exposure value from its EXIF data (exposure bias, or aperture and
// shutter time at one ISO speed), checks that order against the measured brightness, falls
// back to the measured values when the EXIF data are missing or contradict the pixels, and
// sorts the frames by ascending exposure value.
void fillEVsAndSort(std::vector<hdr_frame_t>& frames);

// pixelEv = 2.2 * log2(mean luma) of every frame, each over its own pixels.
void getEVsFromImagePixels(std::vector<hdr_frame_t>& frames);

// True when no two frames share an exposure value (always for 0 or 1 frames).
bool hasDistinctEVs(const std::vector<hdr_frame_t>& frames);

}  // namespace vexa
