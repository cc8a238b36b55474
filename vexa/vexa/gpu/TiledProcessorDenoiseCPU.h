#pragma once

#include <cstdint>
#include <vector>

#include <vexa/gpu/ITiledProcessorDenoise.h>
#include <vexa/gpu/TiledProcessor.h>

namespace riri {

// The CPU processor of the denoise filters: block matching on the guide, then per plane the
// 8 x 8 DCT of every block, a 16-point Walsh-Hadamard transform across each group with hard
// thresholding, and aggregation with Kaiser weights. Used only when no OpenCL processor is.
class TiledProcessorDenoiseCPU : public TiledProcessor, public ITiledProcessorDenoise {
public:
    TiledProcessorDenoiseCPU();

    bool isFallback() const override { return true; }
    std::vector<tile_t> getTiles(int width, int rowBegin, int rowEnd) override;
    void beginTile(tile_t* tile) override;
    void blocksMatch(float unused) override;
    void applyDenoise(float thresholdFactor, float sigma) override;

    // Reference block columns and rows of the current tile's buffer, and 16 block offsets
    // (y * bufferWidth + x) per reference, reference (c, r) at (r * nx + c) * 16.
    std::vector<uint32_t> xPositions;
    std::vector<uint32_t> yPositions;
    std::vector<uint32_t> matches;
};

// The kernels, each a parallel loop over rows; bw x bh is the buffer size.

// The 15 blocks nearest to each reference (and the reference in slot 0) among the 16 x 16
// displacements of its 24 x 24 window, by squared distance on the guide.
void _denoise_BM_CPU(const uint32_t* xPositions, const uint32_t* yPositions, int nx, int ny, const float* guide,
                     int bw, uint32_t* matches);
// Orthonormal 8 x 8 DCT-II of the block at every position x < bw - 8, y < bh - 8, 64 values per
// position at (y * bw + x) * 64, index 8u + v (u vertical frequency).
void _dct_CPU(const float* buffer, int bw, int bh, float* coefficients);
// Its first half: the 8-point transform of the horizontal run at every x < bw - 8 of every
// row, 8 values per position at (y * bw + x) * 8.
void _dct_rows_CPU(const float* buffer, int bw, int bh, float* rows);
// Group filtering in the transform domain into the stack (1024 values per reference).
void _denoise_stack_dct_CPU(int nx, int ny, const uint32_t* matches, const float* coefficients,
                            float thresholdFactor, float sigma, float* stack);
// Inverse DCT of every 64-value block of the stack, in place: `rows` rows of `blocksPerRow`.
void _idct_CPU(float* stack, int blocksPerRow, int rows);
// Adds the filtered blocks of pass (px, py) with Kaiser weights into the accumulator
// (weighted sum, weight per pixel).
void _apply_stack_CPU(int px, int py, int nx, int ny, const uint32_t* matches, const float* stack, int bw,
                      float* accumulator);
// The three steps above for the references of pass (px, py) at once, without the stack.
void _denoise_apply_groups_CPU(int px, int py, int nx, int ny, const uint32_t* matches, const float* coefficients,
                               float thresholdFactor, float sigma, int bw, float* accumulator);
// The same with each matched block's coefficients made from the row transforms as it is read.
void _denoise_apply_groups_rows_CPU(int px, int py, int nx, int ny, const uint32_t* matches, const float* rows,
                                    float thresholdFactor, float sigma, int bw, float* accumulator);
// Every pixel with a positive weight becomes its weighted mean.
void _aggregate_CPU(const float* accumulator, float* buffer, int bw, int bh);

// The aggregation weights: the 8-point Kaiser window (beta 2) times itself, row-major.
extern const float kDenoiseKaiser[64];

}  // namespace riri
