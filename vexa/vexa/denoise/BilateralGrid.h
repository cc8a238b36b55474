#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A coarse (x, y, value) grid over one float plane with values nominally in 0..1. Pixels
// splat a density, the grid is smoothed along x and y and differentiated along the value
// axis, and each pixel then moves along that derivative at its own grid position; with
// detail -1 the result is the edge-preserving base of the plane.
struct dt_bilateral_t {
    int32_t grid_x;        // 5..901 cells (as few as 2 in a grid cut to the pixels' reach)
    int32_t grid_y;        // 5..901
    int32_t grid_z;        // 5..51
    int32_t image_width;
    int32_t image_height;
    float spatial_step;    // pixels per cell along x and y
    float range_step;      // value units per cell, 1 / (grid_z - 1)
    float* data;           // grid_x * grid_y * grid_z floats, x fastest, then y, then value
    bool pooled;           // data is the memory pool's, not the allocator's
};

// Bytes of a grid for these arguments (value axis sized from 100 / sigma_r).
uint64_t dt_bilateral_memory_use(int width, int height, float sigma_s, float sigma_r);
uint64_t dt_bilateral_singlebuffer_size(int width, int height, float sigma_s, float sigma_r);

// A new zeroed grid; null when the record or its data cannot be allocated.
dt_bilateral_t* dt_bilateral_init(int width, int height, float sigma_s, float sigma_r);
// The same grid with only the cells the picture's pixels reach along x and y (and the blur's
// zeros past them): every step then gives the very values of the full grid, in less memory and
// time where the picture is much longer one way than the other.
dt_bilateral_t* dt_bilateral_init_reached(int width, int height, float sigma_s, float sigma_r);
void dt_bilateral_splat(dt_bilateral_t* b, const float* in);
// dt_bilateral_init_reached's grid with its cells left unset, for dt_bilateral_splat_unset alone,
// which sets every cell as dt_bilateral_splat sets a zeroed grid's: the grid is written once
// instead of twice, and not in a loop of its own.
dt_bilateral_t* dt_bilateral_init_reached_unset(int width, int height, float sigma_s, float sigma_r);
void dt_bilateral_splat_unset(dt_bilateral_t* b, const float* in);
void dt_bilateral_blur(dt_bilateral_t* b);
// out = max(0, clamp(in, 0, 1) + range_step * detail * -0.04 * grid term).
void dt_bilateral_slice(const dt_bilateral_t* b, const float* in, float* out, float detail);
// The same, added to the values already in out.
void dt_bilateral_slice_to_output(const dt_bilateral_t* b, const float* in, float* out, float detail);
// dt_bilateral_slice one row at a time, with the same values: for a caller that takes a row's
// slice where it uses it rather than keeping a plane of them. The grid must outlive it.
class BilateralRowSlice {
public:
    BilateralRowSlice(const dt_bilateral_t* b, float detail);
    // Row y's image_width values `in` (the row's own) sliced into `out`.
    void operator()(int y, const float* in, float* out) const;

private:
    const dt_bilateral_t* b_;
    float invStep_, invRange_, norm_;
    std::vector<int> cell_;
    std::vector<float> fx_;
    bool eights_ = false;
};
void dt_bilateral_free(dt_bilateral_t* b);

// Where grids get their cells: memory with that alignment that std::free releases, or null.
// Null restores the memory pool (a picture's strips take grids of one size one after another);
// tests install one that fails to reach the out-of-memory path.
using dt_bilateral_allocator = void* (*)(size_t alignment, size_t bytes);
void dt_bilateral_set_allocator(dt_bilateral_allocator allocate);

// Edge-preserving smoothing of one plane. When the grid cannot be allocated it says so on
// standard error and writes the input clamped to 0..1 (the unfiltered result).
void dt_bilateral_gray(float* in, float* out, unsigned long width, unsigned long height, float sigma_s, float sigma_r);
// The same smoothing of the whole plane, written only to the rows [firstRow, lastRow) of out.
void dt_bilateral_gray_rows(const float* in, float* out, unsigned long width, unsigned long height, float sigma_s,
                            float sigma_r, unsigned long firstRow, unsigned long lastRow);

void LG_MultiplyVectorF(float* values, unsigned long count, float factor);
// Each bin becomes the (upper) median of the bins [n - r, n + r) around it, r = ceil(fraction
// x count); a radius of 0 or less leaves the bins as they are.
void filter_histogram(int* bins, int count, float fraction);
