#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <vexa/hdr/HDRTypes.h>
#include <vexa/imaging/RobustLevels.h>

namespace vexa {

// Fuses brackets sorted by ascending exposure value into one radiance image on the darkest
// bracket's exposure scale, weighted towards brighter pixels, with its robust white point at 1.
// `out` receives frames[0]'s width x height pixels; `weights`, when given, the luma of the
// most exposed bracket normalised to [0, 1]. `out` may be frames[0]'s own pixels when there are
// two brackets or more: each pixel is read from every bracket before it is written.
void computeFusionDebevec(const std::vector<hdr_frame_t>& frames, PixelRGB<float>* out, float* weights);

}  // namespace vexa
