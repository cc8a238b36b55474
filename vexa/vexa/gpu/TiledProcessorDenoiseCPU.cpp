#include <vexa/gpu/TiledProcessorDenoiseCPU.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/utils/MemoryManager/MemoryManager.h>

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
    tbb::parallel_for(tbb::blocked_range<int>(begin, end, 1), [&](const tbb::blocked_range<int>& r) {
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
// Its transpose, so that the row pass reads one contiguous row per sample.
struct DctTransposed {
    float c[8][8];
    DctTransposed() {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n) c[n][k] = kDct.c[k][n];
    }
};
const DctTransposed kDctT;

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
void filterGroup(const uint32_t* group, const float* coefficients, float T, float* out) {
    float v[kGroup][kBlock];
    for (int m = 0; m < kGroup; ++m) std::memcpy(v[m], coefficients + size_t(group[m]) * kBlock, sizeof(v[m]));
    hadamard16(v);
    for (int m = 0; m < kGroup; ++m)
        for (int q = 0; q < kBlock; ++q)
            if (!(v[m][q] * v[m][q] > T)) v[m][q] = 0.0f;
    hadamard16(v);
    for (int m = 0; m < kGroup; ++m)
        for (int q = 0; q < kBlock; ++q) out[m * kBlock + q] = v[m][q] * (1.0f / 16.0f);
}

// Inverse orthonormal 8 x 8 DCT of one block in place: columns, then rows.
void idctBlock(float* block) {
    float tmp[8][8];
    for (int m = 0; m < 8; ++m) {
        float acc[8] = {};
        for (int u = 0; u < 8; ++u) {
            const float c = kDct.c[u][m];
            for (int v = 0; v < 8; ++v) acc[v] += c * block[8 * u + v];
        }
        std::memcpy(tmp[m], acc, sizeof(acc));
    }
    for (int m = 0; m < 8; ++m) {
        float acc[8] = {};
        for (int v = 0; v < 8; ++v) {
            const float t = tmp[m][v];
            for (int n = 0; n < 8; ++n) acc[n] += kDct.c[v][n] * t;
        }
        std::memcpy(block + 8 * m, acc, sizeof(acc));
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
            // All 256 distances first, 16 displacements along x side by side.
            float d[16][16] = {};
            for (int dy = 0; dy < 16; ++dy)
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j) {
                        const float ref = area[8 + i][8 + j];
                        const float* row = area[dy + i] + j;
                        for (int dx = 0; dx < 16; ++dx) {
                            const float diff = row[dx] - ref;
                            d[dy][dx] += diff * diff;
                        }
                    }
            // Visiting order: columns of four rows, the 16 columns, then the next four rows.
            for (int I = 0; I < 64; ++I) {
                const int dx = I % 16;
                for (int k = 0; k < 4; ++k) {
                    const int dy = 4 * (I / 16) + k;
                    const float dist2 = d[dy][dx];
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

void _dct_CPU(const float* buffer, int bw, int bh, float* coefficients) {
    const int positionsX = bw - 8, positionsY = bh - 8;
    if (positionsX <= 0 || positionsY <= 0) return;
    // Row transforms of every horizontal 8-sample run first: each is shared by 8 blocks.
    vexa::ManagedBuffer<float> rows(size_t(bw) * size_t(bh) * 8);
    float* R = rows.data();
    parallelRows(0, bh, [&](int y) {
        const float* s = buffer + size_t(y) * size_t(bw);
        float* o = R + size_t(y) * size_t(bw) * 8;
        for (int x = 0; x < positionsX; ++x) {
            float acc[8] = {};
            for (int n = 0; n < 8; ++n) {
                const float sample = s[x + n];
                for (int v = 0; v < 8; ++v) acc[v] += kDctT.c[n][v] * sample;
            }
            std::memcpy(o + size_t(x) * 8, acc, sizeof(acc));
        }
    });
    parallelRows(0, positionsY, [&](int y) {
        for (int x = 0; x < positionsX; ++x) {
            float* out = coefficients + (size_t(y) * size_t(bw) + size_t(x)) * kBlock;
            float col[8][8];
            for (int m = 0; m < 8; ++m) std::memcpy(col[m], R + (size_t(y + m) * size_t(bw) + size_t(x)) * 8, sizeof(col[m]));
            for (int u = 0; u < 8; ++u) {
                float acc[8] = {};
                for (int m = 0; m < 8; ++m) {
                    const float c = kDct.c[u][m];
                    for (int v = 0; v < 8; ++v) acc[v] += c * col[m][v];
                }
                std::memcpy(out + 8 * u, acc, sizeof(acc));
            }
        }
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
    vexa::ManagedBuffer<float> coefficients(size_t(bw) * size_t(bh) * kBlock);
    _dct_CPU(buffer.data(), bw, bh, coefficients.data());
    // Each group is filtered, transformed back and added in one go, so the filtered stack never
    // goes through memory; the result is that of the separate kernels, bit for bit.
    for (int py = 0; py < 5; ++py)
        for (int px = 0; px < 5; ++px)
            _denoise_apply_groups_CPU(px, py, nx, ny, matches.data(), coefficients.data(), factor, sigma, bw,
                                      accumulator.data());
    _aggregate_CPU(accumulator.data(), buffer.data(), bw, bh);
}

}  // namespace riri
