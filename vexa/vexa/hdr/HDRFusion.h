#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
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

// The last step of that fusion, which puts the robust white point at 1: each channel v goes to
// min((v - low) / range, 2), NaN staying NaN.
struct FusionStretch {
    float low = 0.0f, range = 1.0f;
    float operator()(float v) const { return std::min((v - low) / range, 2.0f); }
    // Pixels [first, last) stretched in place, with the bits of the one-value form.
    void apply(PixelRGB<float>* pixels, size_t first, size_t last) const;
};

// computeFusionDebevec without its last step: `out` is left unstretched and the stretch handed
// back, for a caller that applies it as it first reads each pixel instead of in a pass of its
// own over the picture. Nothing (and `out` untouched) where there was nothing to fuse.
std::optional<FusionStretch> computeFusionUnstretched(const std::vector<hdr_frame_t>& frames, PixelRGB<float>* out,
                                                      float* weights);

}  // namespace vexa
