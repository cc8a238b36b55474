#pragma once

#include <cstddef>

// Edge-aware local contrast by the fast local Laplacian filter, in place on interleaved RGB
// floats (pixel (x, y) at y * stride + 3 * x; stride counts floats). Luminance is the mean of
// R, G and B; the intensity axis is sampled at 10 references k / 9, each remapped plane gets a
// Laplacian pyramid and the output coefficients interpolate between the two references
// bracketing the input's Gaussian value. alpha: detail amount; beta: fades the filtering out
// towards the coarsest (> 0) or finest (< 0) level; levels: 2..10; scale: share of additive
// over multiplicative reconstruction. Colour returns as the ratio of new to old luminance.
// Sizes below 1, a stride under 3 * width or levels outside 2..10 are refused with a
// diagnostic and the buffer is left as it was.
//
// The working set stays near two planes' worth of the picture's luminance pyramid beyond the
// picture: the references are remapped and decomposed one at a time, a level at a time, and
// their coefficients folded into one interpolated pyramid as they come.
namespace zaze {
void local_laplacian_rgb(float* rgb, int width, int height, unsigned long stride, float alpha, float beta, int levels,
                         float scale);
// The same filter leaving the picture alone: ratio (width x height floats, rows packed) gets
// each pixel's factor of new to old luminance, the one local_laplacian_rgb multiplies by.
// Refusals as above, with ratio left as it was.
void local_laplacian_ratio(const float* rgb, int width, int height, unsigned long stride, float alpha, float beta,
                           int levels, float scale, float* ratio);
// Applies count factors of local_laplacian_ratio to count packed RGB pixels (in may be out):
// each pixel is multiplied by its factor, but one within a step of 8 bits of black takes the
// change of luminance as an addition, having no colour for a factor to scale.
void apply_local_laplacian_ratio(const float* in, float* out, const float* ratio, size_t count);
}
