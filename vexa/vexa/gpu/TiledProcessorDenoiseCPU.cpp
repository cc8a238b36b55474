#include <vexa/gpu/TiledProcessorDenoiseCPU.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace riri {

const float kDenoiseKaiser[64] = {
    0.1924f, 0.2989f, 0.3846f, 0.4325f, 0.4325f, 0.3846f, 0.2989f, 0.1924f,
    0.2989f, 0.4642f, 0.5974f, 0.6717f, 0.6717f, 0.5974f, 0.4642f, 0.2989f,
    0.3846f, 0.5974f, 0.7688f, 0.8644f, 0.8644f, 0.7688f, 0.5974f, 0.3846f,
    0.4325f, 0.6717f, 0.8644f, 0.9718f, 0.9718f, 0.8644f, 0.6717f, 0.4325f,
    0.4325f, 0.6717f, 0.8644f, 0.9718f, 0.9718f, 0.8644f, 0.6717f, 0.4325f,
    0.3846f, 0.5974f, 0.7688f, 0.8644f, 0.8644f, 0.7688f, 0.5974f, 0.3846f,
    0.2989f, 0.4642f, 0.5974f, 0.6717f, 0.6717f, 0.5974f, 0.4642f, 0.2989f,
    0.1924f, 0.2989f, 0.3846f, 0.4325f, 0.4325f, 0.3846f, 0.2989f, 0.1924f,
};

namespace {

constexpr int kGroup = 16;
constexpr int kBlock = 64;

template <typename F>
void parallelRows(int begin, int end, F&& f) {
    if (end <= begin) return;
    loops::parallelFor(tbb::blocked_range<int>(begin, end, 1), [&](const tbb::blocked_range<int>& r) {
        for (int i = r.begin(); i != r.end(); ++i) f(i);
    });
}

// C[k][n] of the orthonormal 8-point DCT-II.
struct DctMatrix {
    float c[8][8];
    DctMatrix() {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                c[k][n] = float((k == 0 ? 1.0 / std::sqrt(8.0) : 0.5) * std::cos((2 * n + 1) * k * M_PI / 16.0));
    }
};
const DctMatrix kDct;


// Unnormalised 16-point Walsh-Hadamard transform in Sylvester order across the 16 rows of
// v[16][64], every column at once.
inline void hadamard16(float (&v)[kGroup][kBlock]) {
    for (int h = 1; h < kGroup; h *= 2)
        for (int i = 0; i < kGroup; i += 2 * h)
            for (int j = i; j < i + h; ++j)
                for (int q = 0; q < kBlock; ++q) {
                    const float a = v[j][q], b = v[j + h][q];
                    v[j][q] = a + b;
                    v[j + h][q] = a - b;
                }
}

// Square of the hard threshold on the unnormalised transform across a group.
inline float threshold(float factor, float sigma) {
    const float t = 4.0f * factor * sigma;
    return t * t;
}

// One group: the 16 blocks' coefficients, transformed across the group, hard-thresholded and
// transformed back, into out[64 m + q].
// `load(position, block)` puts the 64 coefficients of the block at buffer index `position`.
template <typename Load>
void filterGroupOf(const uint32_t* group, Load&& load, float T, float* out) {
    float v[kGroup][kBlock];
    for (int m = 0; m < kGroup; ++m) load(group[m], v[m]);
    hadamard16(v);
    for (int m = 0; m < kGroup; ++m)
        for (int q = 0; q < kBlock; ++q)
            if (!(v[m][q] * v[m][q] > T)) v[m][q] = 0.0f;
    hadamard16(v);
    for (int m = 0; m < kGroup; ++m)
        for (int q = 0; q < kBlock; ++q) out[m * kBlock + q] = v[m][q] * (1.0f / 16.0f);
}

void filterGroup(const uint32_t* group, const float* coefficients, float T, float* out) {
    filterGroupOf(
        group,
        [coefficients](uint32_t position, float* block) {
            std::memcpy(block, coefficients + size_t(position) * kBlock, kBlock * sizeof(float));
        },
        T, out);
}

// The column transforms of the block at (x, y) from the row transforms of its eight rows
// (8 values a position, as _dct_rows_CPU leaves them): the block's 64 coefficients.
inline void dctBlockFromRows(const float* R, int bw, int x, int y, float* out) {
    float col[8][8];
    for (int m = 0; m < 8; ++m) std::memcpy(col[m], R + (size_t(y + m) * size_t(bw) + size_t(x)) * 8, sizeof(col[m]));
    float sum[4][8], diff[4][8];
    for (int m = 0; m < 4; ++m)
        for (int v = 0; v < 8; ++v) {
            sum[m][v] = col[m][v] + col[7 - m][v];
            diff[m][v] = col[m][v] - col[7 - m][v];
        }
    for (int u = 0; u < 8; ++u) {
        const float(&half)[4][8] = (u & 1) ? diff : sum;
        float acc[8] = {};
        for (int m = 0; m < 4; ++m) {
            const float c = kDct.c[u][m];
            for (int v = 0; v < 8; ++v) acc[v] += c * half[m][v];
        }
        std::memcpy(out + 8 * u, acc, sizeof(acc));
    }
}

// Inverse orthonormal 8 x 8 DCT of one block in place: columns, then rows. Basis vector k is
// symmetric about the middle for even k and antisymmetric for odd k, so outputs n and 7 - n
// share their even and odd partial sums.
void idctBlock(float* block) {
    float tmp[8][8];
    for (int m = 0; m < 4; ++m) {
        float even[8] = {}, odd[8] = {};
        for (int u = 0; u < 8; u += 2) {
            const float ce = kDct.c[u][m], co = kDct.c[u + 1][m];
            for (int v = 0; v < 8; ++v) {
                even[v] += ce * block[8 * u + v];
                odd[v] += co * block[8 * (u + 1) + v];
            }
        }
        for (int v = 0; v < 8; ++v) {
            tmp[m][v] = even[v] + odd[v];
            tmp[7 - m][v] = even[v] - odd[v];
        }
    }
    for (int m = 0; m < 8; ++m) {
        float even[4] = {}, odd[4] = {};
        for (int v = 0; v < 8; v += 2) {
            const float te = tmp[m][v], to = tmp[m][v + 1];
            for (int n = 0; n < 4; ++n) {
                even[n] += kDct.c[v][n] * te;
                odd[n] += kDct.c[v + 1][n] * to;
            }
        }
        for (int n = 0; n < 4; ++n) {
            block[8 * m + n] = even[n] + odd[n];
            block[8 * m + 7 - n] = even[n] - odd[n];
        }
    }
}

// The references of pass (px, py), rows in parallel. Rows of one pass are 25 pixels apart,
// except the last reference row, which sits 3 pixels off the grid at bh - 16 and so only 22
// below the row five before it: its window would share accumulator rows with that one, so it
// runs after the parallel rows.
template <typename PerReference>
void forPass(int px, int py, int nx, int ny, PerReference&& perReference) {
    const int last = ny - 1;
    const int count = py < ny ? (ny - 1 - py) / 5 + 1 : 0;
    auto row = [&](int r) {
        for (int c = px; c < nx; c += 5) perReference(r * nx + c);
    };
    parallelRows(0, count, [&](int k) {
        const int r = py + 5 * k;
        if (r != last) row(r);
    });
    if (last >= 0 && last % 5 == py) row(last);
}

// Aggregation of one reference's 16 filtered blocks into the accumulator.
void applyReference(int ref, const uint32_t* matches, const float* blocks, int bw, float* accumulator) {
    const uint32_t* group = matches + size_t(ref) * kGroup;
    const int x = int(group[0] % uint32_t(bw)), y = int(group[0] / uint32_t(bw));
    float window[24][24][2];
    for (int r = 0; r < 24; ++r)
        std::memcpy(window[r], accumulator + (size_t(y - 8 + r) * size_t(bw) + size_t(x - 8)) * 2, sizeof(window[r]));
    for (int m = 0; m < kGroup; ++m) {
        const int xm = int(group[m] % uint32_t(bw)) - x + 8, ym = int(group[m] / uint32_t(bw)) - y + 8;
        const float* block = blocks + m * kBlock;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                const float w = kDenoiseKaiser[8 * i + j];
                float* pair = window[ym + i][xm + j];
                pair[0] += w * block[8 * i + j];
                pair[1] += w;
            }
    }
    for (int r = 0; r < 24; ++r)
        std::memcpy(accumulator + (size_t(y - 8 + r) * size_t(bw) + size_t(x - 8)) * 2, window[r], sizeof(window[r]));
}

}  // namespace

void _denoise_BM_CPU(const uint32_t* xPositions, const uint32_t* yPositions, int nx, int ny, const float* guide,
                     int bw, uint32_t* matches) {
    parallelRows(0, ny, [&](int r) {
        float area[24][24];
        for (int c = 0; c < nx; ++c) {
            const int x = int(xPositions[c]), y = int(yPositions[r]);
            for (int i = 0; i < 24; ++i)
                std::memcpy(area[i], guide + size_t(y - 8 + i) * size_t(bw) + size_t(x - 8), sizeof(area[i]));
            // Slot 0 is the reference and is never compared; slots 1..15 keep the smallest
            // distances in ascending order, ties in visiting order.
            uint32_t offset[kGroup];
            float dist[kGroup];
            int size = 1;
            // All 256 distances first, 16 displacements along x side by side; every distance
            // adds its 64 squares in the same order on either road.
            float d[16][16];
            for (int dy = 0; dy < 16; ++dy) {
#if defined(__SSE2__)
                __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j) {
                        const __m128 ref = _mm_set1_ps(area[8 + i][8 + j]);
                        const float* row = area[dy + i] + j;
                        for (int k = 0; k < 4; ++k) {
                            const __m128 diff = _mm_sub_ps(_mm_loadu_ps(row + 4 * k), ref);
                            acc[k] = _mm_add_ps(acc[k], _mm_mul_ps(diff, diff));
                        }
                    }
                for (int k = 0; k < 4; ++k) _mm_storeu_ps(d[dy] + 4 * k, acc[k]);
#else
                for (int dx = 0; dx < 16; ++dx) d[dy][dx] = 0.0f;
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j) {
                        const float ref = area[8 + i][8 + j];
                        const float* row = area[dy + i] + j;
                        for (int dx = 0; dx < 16; ++dx) {
                            const float diff = row[dx] - ref;
                            d[dy][dx] += diff * diff;
                        }
                    }
#endif
            }
            // Visiting order: columns of four rows, the 16 columns, then the next four rows.
            for (int I = 0; I < 64; ++I) {
                const int dx = I % 16;
                for (int k = 0; k < 4; ++k) {
                    const int dy = 4 * (I / 16) + k;
                    const float dist2 = d[dy][dx];
                    // Most candidates lose to a full list at once.
                    if (size == kGroup && !(dist[kGroup - 1] > dist2)) continue;
                    int at = 1;
                    while (at < size && !(dist[at] > dist2)) ++at;
                    if (at == size) {
                        if (size == kGroup) continue;
                        ++size;
                    } else if (size < kGroup) {
                        ++size;
                    }
                    for (int s = size - 1; s > at; --s) {
                        dist[s] = dist[s - 1];
                        offset[s] = offset[s - 1];
                    }
                    dist[at] = dist2;
                    offset[at] = uint32_t((y - 8 + dy) * bw + (x - 8 + dx));
                }
            }
            uint32_t* group = matches + (size_t(r) * size_t(nx) + size_t(c)) * kGroup;
            group[0] = uint32_t(y * bw + x);
            for (int s = 1; s < kGroup; ++s) group[s] = s < size ? offset[s] : group[0];
        }
    });
}

void _dct_rows_CPU(const float* buffer, int bw, int bh, float* rows) {
    const int positionsX = bw - 8;
    if (positionsX <= 0) return;
    parallelRows(0, bh, [&](int y) {
        const float* s = buffer + size_t(y) * size_t(bw);
        float* o = rows + size_t(y) * size_t(bw) * 8;
        for (int x = 0; x < positionsX; ++x) {
            // Even frequencies from the sums of mirrored samples, odd ones from their differences.
            float sum[4], diff[4];
            for (int n = 0; n < 4; ++n) {
                sum[n] = s[x + n] + s[x + 7 - n];
                diff[n] = s[x + n] - s[x + 7 - n];
            }
            float* out = o + size_t(x) * 8;
            for (int v = 0; v < 8; v += 2) {
                float e = 0.0f, d = 0.0f;
                for (int n = 0; n < 4; ++n) {
                    e += kDct.c[v][n] * sum[n];
                    d += kDct.c[v + 1][n] * diff[n];
                }
                out[v] = e;
                out[v + 1] = d;
            }
        }
    });
}

void _dct_CPU(const float* buffer, int bw, int bh, float* coefficients) {
    const int positionsX = bw - 8, positionsY = bh - 8;
    if (positionsX <= 0 || positionsY <= 0) return;
    // Row transforms of every horizontal 8-sample run first: each is shared by 8 blocks.
    vexa::ManagedBuffer<float> rows(size_t(bw) * size_t(bh) * 8);
    _dct_rows_CPU(buffer, bw, bh, rows.data());
    const float* R = rows.data();
    parallelRows(0, positionsY, [&](int y) {
        for (int x = 0; x < positionsX; ++x)
            dctBlockFromRows(R, bw, x, y, coefficients + (size_t(y) * size_t(bw) + size_t(x)) * kBlock);
    });
}

void _denoise_stack_dct_CPU(int nx, int ny, const uint32_t* matches, const float* coefficients,
                            float thresholdFactor, float sigma, float* stack) {
    const float T = threshold(thresholdFactor, sigma);
    parallelRows(0, ny, [&](int r) {
        for (int c = 0; c < nx; ++c) {
            const size_t ref = size_t(r) * size_t(nx) + size_t(c);
            filterGroup(matches + ref * kGroup, coefficients, T, stack + ref * kGroup * kBlock);
        }
    });
}

void _idct_CPU(float* stack, int blocksPerRow, int rows) {
    parallelRows(0, rows, [&](int r) {
        for (int b = 0; b < blocksPerRow; ++b) idctBlock(stack + (size_t(r) * size_t(blocksPerRow) + size_t(b)) * kBlock);
    });
}

void _apply_stack_CPU(int px, int py, int nx, int ny, const uint32_t* matches, const float* stack, int bw,
                      float* accumulator) {
    forPass(px, py, nx, ny, [&](int ref) { applyReference(ref, matches, stack + size_t(ref) * kGroup * kBlock, bw, accumulator); });
}

void _denoise_apply_groups_CPU(int px, int py, int nx, int ny, const uint32_t* matches, const float* coefficients,
                               float thresholdFactor, float sigma, int bw, float* accumulator) {
    const float T = threshold(thresholdFactor, sigma);
    forPass(px, py, nx, ny, [&](int ref) {
        float blocks[kGroup * kBlock];
        filterGroup(matches + size_t(ref) * kGroup, coefficients, T, blocks);
        for (int m = 0; m < kGroup; ++m) idctBlock(blocks + m * kBlock);
        applyReference(ref, matches, blocks, bw, accumulator);
    });
}


void _denoise_apply_groups_rows_CPU(int px, int py, int nx, int ny, const uint32_t* matches, const float* rows,
                                    float thresholdFactor, float sigma, int bw, float* accumulator) {
    const float T = threshold(thresholdFactor, sigma);
    const auto load = [rows, bw](uint32_t position, float* block) {
        dctBlockFromRows(rows, bw, int(position % uint32_t(bw)), int(position / uint32_t(bw)), block);
    };
    forPass(px, py, nx, ny, [&](int ref) {
        float blocks[kGroup * kBlock];
        filterGroupOf(matches + size_t(ref) * kGroup, load, T, blocks);
        for (int m = 0; m < kGroup; ++m) idctBlock(blocks + m * kBlock);
        applyReference(ref, matches, blocks, bw, accumulator);
    });
}

void _aggregate_CPU(const float* accumulator, float* buffer, int bw, int bh) {
    parallelRows(0, bh, [&](int y) {
        for (int x = 0; x < bw; ++x) {
            const float* pair = accumulator + (size_t(y) * size_t(bw) + size_t(x)) * 2;
            if (pair[1] > 0.0f) buffer[size_t(y) * size_t(bw) + size_t(x)] = pair[0] / pair[1];
        }
    });
}

TiledProcessorDenoiseCPU::TiledProcessorDenoiseCPU() {
    name = "DenoiseCPU";
    performance = 0.25;
    border = 32;
    maxTileWidth = 1024;
    maxTileHeight = 1024;
    channels = 1;
}

std::vector<TiledProcessor::tile_t> TiledProcessorDenoiseCPU::getTiles(int width, int rowBegin, int rowEnd) {
    return denoiseTiles(width, rowBegin, rowEnd, maxTileWidth, maxTileHeight, border);
}

void TiledProcessorDenoiseCPU::beginTile(tile_t* tile) {
    TiledProcessor::beginTile(tile);
    auto positions = [](std::vector<uint32_t>& v, int side) {
        v.clear();
        const int lastRef = side - 16;
        for (int p = 8; p <= lastRef; p += 5) v.push_back(uint32_t(p));
        if (v.empty() || int(v.back()) < lastRef) v.push_back(uint32_t(std::max(lastRef, 8)));
    };
    positions(xPositions, tile->bufferWidth);
    positions(yPositions, tile->bufferHeight);
    matches.resize(xPositions.size() * yPositions.size() * kGroup);
}

void TiledProcessorDenoiseCPU::blocksMatch(float) {
    const tile_t* t = currentTile;
    _denoise_BM_CPU(xPositions.data(), yPositions.data(), int(xPositions.size()), int(yPositions.size()),
                    buffer.data(), t->bufferWidth, matches.data());
}

void TiledProcessorDenoiseCPU::applyDenoise(float factor, float sigma) {
    const tile_t* t = currentTile;
    const int bw = t->bufferWidth, bh = t->bufferHeight;
    const int nx = int(xPositions.size()), ny = int(yPositions.size());
    vexa::ManagedBuffer<float> accumulator(size_t(bw) * size_t(bh) * 2, true);
    // Only the row transforms are kept (8 values a pixel): each group's blocks take their
    // column transforms from them as it is filtered, the same values as the dense transform
    // of every position, which took 64 values a pixel (200 MiB for one tile of a 6-MP raw's
    // brightness) and computed each block half again as often as the groups read it.
    vexa::ManagedBuffer<float> rows(size_t(bw) * size_t(bh) * 8);
    _dct_rows_CPU(buffer.data(), bw, bh, rows.data());
    // Each group is filtered, transformed back and added in one go, so the filtered stack never
    // goes through memory; the result is that of the separate kernels, bit for bit.
    for (int py = 0; py < 5; ++py)
        for (int px = 0; px < 5; ++px)
            _denoise_apply_groups_rows_CPU(px, py, nx, ny, matches.data(), rows.data(), factor, sigma, bw,
                                           accumulator.data());
    _aggregate_CPU(accumulator.data(), buffer.data(), bw, bh);
}

}  // namespace riri
