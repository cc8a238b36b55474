#pragma once

#include <utility>
#include <vector>

// Patch-based denoise: every 17x17 neighbourhood is replaced by the best-matching one of a few
// box-averaged coarser copies of the plane when it is close enough (`amount`, a root-mean-square
// patch difference), blended with a Gaussian window and a similarity weight. `scale` in (0, 1]
// is the pyramid factor; larger values are refused (out untouched). The `second` image and
// the three further floats of the colour-only entry are not used.
extern "C" {
// ARGB float pixels: channels 1..3, each on its own; channel 0 of out is not written.
void fpbd_denoise(const float* in, const float* second, float* out, int width, int height, float scale, float smooth,
                  float amount);
// One plane; writes a log line on the console stream.
void fpbd_denoise_gray(const float* in, const float* second, float* out, int width, int height, float scale,
                       float smooth, float amount);
// Chroma only, at `chroma_scale` of the size (in (0, 1], at least 2 pixels either way), with a
// guided smoothing of radius 5 x `smooth`.
void fpbd_denoise_color_only(const float* in, const float* second, float* out, int width, int height, float scale,
                             float smooth, float unused1, float unused2, float unused3, float amount,
                             float chroma_scale);
}

namespace fpbd {

// Sizes of the coarse levels the core builds for a w x h plane (level 0 excluded).
std::vector<std::pair<int, int>> levelSizes(int w, int h, float scale100);

}  // namespace fpbd
