#pragma once

// Edge-preserving smoothing of one row-major float plane on a downsampled (x, y, value) grid
// of value and weight sums: each pixel adds itself to its nearest cell, the grid is blurred
// by [1 4 6 4 1] / 16 along each axis, and each output is value / weight interpolated at the
// pixel's own position, limited to [0, 1]. Every output sample is written; an empty plane
// returns at once, and a sigma that is not positive copies the input limited to [0, 1].
void truncated_kernel_bf_gray(float* in, float* out, unsigned long width, unsigned long height, float sigma_s,
                              float sigma_r);
