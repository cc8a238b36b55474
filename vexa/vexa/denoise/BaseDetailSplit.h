#pragma once

#include <vector>

#include <vexa/core/PixelTypes.h>

// Level 0 is the luma (0.299 R + 0.587 G + 0.114 B) of the source; level i is level i - 1
// smoothed edge-preservingly with spatialSigmas[i] and rangeSigmas[i] (the bilateral grid
// when useGrid is non-zero, else the truncated-kernel filter). Only missing levels (null
// pointers) are built; planes made here come from the memory manager and belong to the
// caller. The colour is the last three of `channels` (at least 3) floats of each pixel.
// Nothing is built for count 0 or an empty image.
void split_color_image_to_gray_details_f(const float* source, float** levels, const float* spatialSigmas,
                                         const float* rangeSigmas, unsigned long count, unsigned long width,
                                         unsigned long height, int useGrid, int channels);

namespace vexa {

// The same for RGB pixels; level i is present when `levels` holds more than i planes, and
// missing levels are appended.
void split_rgb_image_to_gray_details(const PixelRGB<float>* source, std::vector<std::vector<float>>& levels,
                                     const float* spatialSigmas, const float* rangeSigmas, unsigned long count,
                                     int width, int height, int useGrid);

}  // namespace vexa
