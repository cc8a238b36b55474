#pragma once

#include <cstddef>
#include <utility>

namespace vexa {

// Robust black and white point of interleaved RGB pixels from a 65535-bin histogram of the
// per-pixel maximum over [0, 2]: `kept` of the pixels lie at or below `high`.
std::pair<float, float> min_max_value_filtered_rgb(const float* pixels, size_t width, size_t height, double kept);

}  // namespace vexa
