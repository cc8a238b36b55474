#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <vexa/hdr/HDRTypes.h>

namespace vexa {

// Fuses brackets sorted by ascending exposure value into one radiance image on the darkest
// bracket's exposure scale, weighted towards brighter pixels, with its robust white point at 1.
// `out` receives frames[0]'s width x height pixels; `weights`, when given, the luma of the
// most exposed bracket normalised to [0, 1].
void computeFusionDebevec(const std::vector<hdr_frame_t>& frames, PixelRGB<float>* out, float* weights);

// Robust black and white point of interleaved RGB pixels from a 65535-bin histogram of the
// per-pixel maximum over [0, 2]: `kept` of the pixels lie at or below `high`.
std::pair<float, float> min_max_value_filtered_rgb(const float* pixels, size_t width, size_t height, double kept);

}  // namespace vexa
