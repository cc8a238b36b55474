#include <vexa/denoise/BilateralGrid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace {

// round() then the clamp to [lo, hi] applied as min first; NaN ends at hi, never in an int.
int cells(float v, float lo, float hi) { return int(std::fmax(std::fmin(std::round(v), hi), lo)); }

// std::clamp for a grid coordinate, with NaN sent to the low end: std::clamp passes NaN
// through, and a NaN truncated to int indexes anywhere.
inline float clampToGrid(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

struct Position {
    int i, j, k;
    float fx, fy, fz;
};

inline Position locate(const dt_bilateral_t* b, int x, int y, float u, float invStep, float invRange) {
    const float gx = clampToGrid(x * invStep, 0.0f, float(b->grid_x - 1));
    const float gy = clampToGrid(y * invStep, 0.0f, float(b->grid_y - 1));
    const float gz = clampToGrid(u * invRange, 0.0f, float(b->grid_z - 1));
    Position p;
    p.i = int(std::min(gx, float(b->grid_x - 2)));  // non-negative: truncation rounds down
    p.j = int(std::min(gy, float(b->grid_y - 2)));
    p.k = int(std::min(gz, float(b->grid_z - 2)));
    p.fx = gx - p.i;
    p.fy = gy - p.j;
    p.fz = gz - p.k;
    return p;
}

inline float trilinear(const dt_bilateral_t* b, const Position& p) {
    const size_t ox = 1, oy = size_t(b->grid_x), oz = size_t(b->grid_x) * b->grid_y;
    const float* c = b->data + p.i + oy * p.j + oz * p.k;
    const float x0 = 1 - p.fx, y0 = 1 - p.fy, z0 = 1 - p.fz;
    return c[0] * x0 * y0 * z0 + c[ox] * p.fx * y0 * z0 + c[oy] * x0 * p.fy * z0 + c[ox + oy] * p.fx * p.fy * z0 +
           c[oz] * x0 * y0 * p.fz + c[ox + oz] * p.fx * y0 * p.fz + c[oy + oz] * x0 * p.fy * p.fz +
           c[ox + oy + oz] * p.fx * p.fy * p.fz;
}

// One line of n cells, `stride` apart, through the kernel [1 4 6 4 1] / 16; zero outside.
// `old` is scratch whose padding alone is zeroed: the rest is written before it is read.
void blurLine(float* line, size_t n, size_t stride, std::vector<float>& old) {
    if (old.size() < n + 4) old.resize(n + 4);
    old[0] = old[1] = old[n + 2] = old[n + 3] = 0.0f;
    for (size_t i = 0; i < n; ++i) old[i + 2] = line[i * stride];
    for (size_t i = 0; i < n; ++i) {
        const float* o = old.data() + i + 2;
        line[i * stride] = 0.375f * o[0] + 0.25f * (o[-1] + o[1]) + 0.0625f * (o[-2] + o[2]);
    }
}

// Columns i0..i1 of one slice of gx x gy cells through the same kernel, side by side: each
// cell gets the very sums blurLine gives it, with the rows read in order instead of strided.
void blurColumns(float* slice, size_t gx, size_t gy, size_t i0, size_t i1, std::vector<float>& old) {
    const size_t B = i1 - i0;
    if (old.size() < (gy + 4) * B) old.resize((gy + 4) * B);
    std::fill_n(old.begin(), 2 * B, 0.0f);
    std::fill_n(old.begin() + std::ptrdiff_t((gy + 2) * B), 2 * B, 0.0f);
    for (size_t j = 0; j < gy; ++j) std::memcpy(old.data() + (j + 2) * B, slice + j * gx + i0, B * sizeof(float));
    for (size_t j = 0; j < gy; ++j) {
        const float* m2 = old.data() + j * B;
        const float *m1 = m2 + B, *c = m1 + B, *p1 = c + B, *p2 = p1 + B;
        float* line = slice + j * gx + i0;
        for (size_t b = 0; b < B; ++b) line[b] = 0.375f * c[b] + 0.25f * (m1[b] + p1[b]) + 0.0625f * (m2[b] + p2[b]);
    }
}

// Grid row j of every slice through the derivative kernel [-1 -2 0 2 1] / 8 across the slices
// (zero outside), the row's cells side by side: each cell gets the very sums a line of its own
// down the slices would give it, with the rows read whole instead of a slice apart.
void derivativeAcrossSlices(float* data, size_t gx, size_t gz, size_t slice, size_t j, std::vector<float>& old) {
    if (old.size() < (gz + 4) * gx) old.resize((gz + 4) * gx);
    std::fill_n(old.begin(), 2 * gx, 0.0f);
    std::fill_n(old.begin() + std::ptrdiff_t((gz + 2) * gx), 2 * gx, 0.0f);
    for (size_t k = 0; k < gz; ++k) std::memcpy(old.data() + (k + 2) * gx, data + k * slice + j * gx, gx * sizeof(float));
    for (size_t k = 0; k < gz; ++k) {
        const float* m2 = old.data() + k * gx;
        const float *m1 = m2 + gx, *p1 = m1 + 2 * gx, *p2 = p1 + gx;
        float* line = data + k * slice + j * gx;
        for (size_t i = 0; i < gx; ++i) line[i] = 0.25f * (p1[i] - m1[i]) + 0.125f * (p2[i] - m2[i]);
    }
}

}  // namespace

uint64_t dt_bilateral_memory_use(int width, int height, float sigma_s, float sigma_r) {
    const float r = 1.0f / sigma_s;
    const uint64_t cx = uint64_t(cells(width * r, 4, 900)), cy = uint64_t(cells(r * height, 4, 900));
    const uint64_t cz = uint64_t(cells(100.0f / sigma_r, 4, 50));
    return (cx + 1) * (cy + 1) * (cz + 1) * sizeof(float);
}

uint64_t dt_bilateral_singlebuffer_size(int width, int height, float sigma_s, float sigma_r) {
    return dt_bilateral_memory_use(width, height, sigma_s, sigma_r);
}

namespace {
std::atomic<dt_bilateral_allocator> gridAllocator{nullptr};
}  // namespace

void dt_bilateral_set_allocator(dt_bilateral_allocator allocate) { gridAllocator = allocate; }

namespace {

// The cells along one side that pixels 0 .. pixels - 1 reach: the last one's lower cell and the
// cell after it, as locate() finds them.
int32_t reachedCells(int pixels, int32_t cells, float invStep) {
    const float last = clampToGrid(float(pixels - 1) * invStep, 0.0f, float(cells - 1));
    return std::min(cells, int32_t(std::min(last, float(cells - 2))) + 2);
}

dt_bilateral_t* makeGrid(int width, int height, float sigma_s, float sigma_r, bool reachedOnly, bool clear = true) {
    auto* b = new (std::nothrow) dt_bilateral_t;
    if (!b) return nullptr;
    const float r = 1.0f / sigma_s;
    b->grid_x = cells(width * r, 4, 900) + 1;
    b->grid_y = cells(r * height, 4, 900) + 1;
    b->grid_z = cells(1.0f / sigma_r, 4, 50) + 1;
    b->image_width = width;
    b->image_height = height;
    b->spatial_step = std::max(float(height) / float(b->grid_y - 1), float(width) / float(b->grid_x - 1));
    b->range_step = 1.0f / float(b->grid_z - 1);
    if (reachedOnly && width > 0 && height > 0) {
        // The spatial step is the larger side's, so the other side's pixels reach only part of
        // its cells (a strip of a wide picture: a tenth of the rows). Cells beyond stay zero
        // through the splat, and the blur reads zero past a side's end as well, so every cell a
        // pixel reads keeps its value.
        const float invStep = 1.0f / b->spatial_step;
        b->grid_x = reachedCells(width, b->grid_x, invStep);
        b->grid_y = reachedCells(height, b->grid_y, invStep);
    }
    const size_t bytes = size_t(b->grid_x) * b->grid_y * b->grid_z * sizeof(float);
    const size_t rounded = (bytes + 15) / 16 * 16;
    const dt_bilateral_allocator allocate = gridAllocator;
    b->pooled = !allocate;
    try {
        b->data = allocate ? static_cast<float*>(allocate(16, rounded))
                           : reinterpret_cast<float*>(vexa::MemoryManager::instance()->allocate(rounded, false));
    } catch (const std::bad_alloc&) {
        b->data = nullptr;
    }
    if (!b->data) {
        delete b;
        return nullptr;
    }
    if (!clear) return b;
    // Cleared in parallel blocks: for a large grid this is also where its pages are first touched.
    constexpr size_t kClearBlock = size_t(1) << 20;
    loops::parallelFor(tbb::blocked_range<size_t>(0, (bytes + kClearBlock - 1) / kClearBlock, 1),
                      [&](const tbb::blocked_range<size_t>& r) {
                          for (size_t blk = r.begin(); blk != r.end(); ++blk) {
                              const size_t at = blk * kClearBlock;
                              std::memset(reinterpret_cast<char*>(b->data) + at, 0, std::min(kClearBlock, bytes - at));
                          }
                      });
    return b;
}

}  // namespace

dt_bilateral_t* dt_bilateral_init(int width, int height, float sigma_s, float sigma_r) {
    return makeGrid(width, height, sigma_s, sigma_r, false);
}

dt_bilateral_t* dt_bilateral_init_reached(int width, int height, float sigma_s, float sigma_r) {
    return makeGrid(width, height, sigma_s, sigma_r, true);
}

dt_bilateral_t* dt_bilateral_init_reached_unset(int width, int height, float sigma_s, float sigma_r) {
    return makeGrid(width, height, sigma_s, sigma_r, true, false);
}

namespace {

// A run of one image row's pixels, their splat terms worked out ahead of the sums: each pixel's
// cell (its offset in the grid row) and the four products it adds there.
constexpr int kSplatRun = 256;
struct SplatTerms {
    alignas(32) int offset[kSplatRun];
    alignas(32) float t00[kSplatRun];
    alignas(32) float t10[kSplatRun];
    alignas(32) float t01[kSplatRun];
    alignas(32) float t11[kSplatRun];
};

#if defined(__x86_64__)
// The eight-lane loops are chosen at run time (the build targets any x86-64); asked once.
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#define VX_GRID_LANES8 gnu::target("avx2"), gnu::always_inline
// a where the mask is set, else b.
[[VX_GRID_LANES8]] inline __m256 select8(__m256 mask, __m256 a, __m256 b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}
// clampToGrid on eight lanes, lo being 0: v >= 0 ? (v <= hi ? v : hi) : 0.
[[VX_GRID_LANES8]] inline __m256 clampToGrid8(__m256 v, __m256 hi) {
    const __m256 inside = select8(_mm256_cmp_ps(v, hi, _CMP_LE_OQ), v, hi);
    return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GE_OQ), inside);
}
// The value's cell and fraction, as locate() finds them: std::min(gz, lastZ) is lastZ where
// lastZ < gz.
[[VX_GRID_LANES8]] inline __m256i valueCell8(__m256 gz, __m256 lastZ) {
    return _mm256_cvttps_epi32(select8(_mm256_cmp_ps(lastZ, gz, _CMP_LT_OQ), lastZ, gz));
}

// The splat's terms of n pixels eight at a time, for processors with AVX2, built without FMA:
// the plain loop's clamps, truncation, products and offsets lane by lane, so the same bits.
// Returns where it stopped, under eight pixels from n.
[[gnu::target("avx2")]] int splatTermsEights(const float* from, const int* column, const float* wx0, const float* wfx,
                                             float fy, int n, float invRange, float topZ, float lastZ, int oz,
                                             SplatTerms& t) {
    const __m256 one = _mm256_set1_ps(1.0f), inv = _mm256_set1_ps(invRange), top = _mm256_set1_ps(topZ),
                 last = _mm256_set1_ps(lastZ), FY = _mm256_set1_ps(fy);
    const __m256i OZ = _mm256_set1_epi32(oz);
    int q = 0;
    for (; q + 8 <= n; q += 8) {
        const __m256 u = clampToGrid8(_mm256_loadu_ps(from + q), one);
        const __m256 gz = clampToGrid8(_mm256_mul_ps(u, inv), top);
        const __m256i k = valueCell8(gz, last);
        const __m256 fz = _mm256_sub_ps(gz, _mm256_cvtepi32_ps(k)), z0 = _mm256_sub_ps(one, fz);
        const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(wx0 + q), FY), e = _mm256_mul_ps(_mm256_loadu_ps(wfx + q), FY);
        const __m256i cell = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + q));
        _mm256_store_si256(reinterpret_cast<__m256i*>(t.offset + q), _mm256_add_epi32(cell, _mm256_mullo_epi32(OZ, k)));
        _mm256_store_ps(t.t00 + q, _mm256_mul_ps(a, z0));
        _mm256_store_ps(t.t10 + q, _mm256_mul_ps(e, z0));
        _mm256_store_ps(t.t01 + q, _mm256_mul_ps(a, fz));
        _mm256_store_ps(t.t11 + q, _mm256_mul_ps(e, fz));
    }
    return q;
}
#endif

}  // namespace

namespace {

template <bool Unset>
void splat(dt_bilateral_t* b, const float* in) {
    const float invStep = 1.0f / b->spatial_step, invRange = 1.0f / b->range_step;
    const float w = 100.0f / (b->spatial_step * b->spatial_step);
    const size_t ox = 1, oy = size_t(b->grid_x), oz = size_t(b->grid_x) * b->grid_y;
    const int height = b->image_height, width = b->image_width;
    if (height <= 0 || width <= 0) {
        if (Unset) std::memset(b->data, 0, oz * size_t(b->grid_z) * sizeof(float));
        return;
    }
    // Each grid row is filled by its own task from the image rows that reach it (those whose
    // lower cell is that row or the one before), visited in scan order: every cell then adds
    // the same terms in the same order as one pass over the image would.
    std::vector<int> lower(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) lower[size_t(y)] = locate(b, 0, y, 0.0f, invStep, invRange).j;
    // A pixel's cell and fractions along x depend on its column only: worked out once per
    // column, with the density's first products w x0 and w fx, as locate() and the weights below
    // would work them out for every pixel.
    std::vector<int> column(static_cast<size_t>(width));
    std::vector<float> wx0(column.size()), wfx(column.size());
    for (int x = 0; x < width; ++x) {
        const Position p = locate(b, x, 0, 0.0f, invStep, invRange);
        column[size_t(x)] = p.i;
        wx0[size_t(x)] = w * (1 - p.fx);
        wfx[size_t(x)] = w * p.fx;
    }
    const float topZ = float(b->grid_z - 1), lastZ = float(b->grid_z - 2);
#if defined(__x86_64__)
    const bool eights = hasAvx2();
#endif
    loops::parallelFor(tbb::blocked_range<int>(0, b->grid_y, 1), [&](const tbb::blocked_range<int>& rows) {
        SplatTerms terms;
        for (int J = rows.begin(); J != rows.end(); ++J) {
            // Grid row J of every slice is this task's alone: an unset grid's row is zeroed
            // here, where its sums are made next, instead of in a pass over the grid of its own.
            if constexpr (Unset)
                for (size_t k = 0; k < size_t(b->grid_z); ++k)
                    std::memset(b->data + oz * k + oy * size_t(J), 0, oy * sizeof(float));
            const int y0 = int(std::lower_bound(lower.begin(), lower.end(), J - 1) - lower.begin());
            const int y1 = int(std::upper_bound(lower.begin(), lower.end(), J) - lower.begin());
            for (int y = y0; y < y1; ++y) {
                const bool below = lower[size_t(y)] == J;  // else the row's upper cell is J
                const Position r = locate(b, 0, y, 0.0f, invStep, invRange);
                const float fy = below ? 1 - r.fy : r.fy;  // the row's weight in cell row J
                float* row = b->data + oy * size_t(J);
                const float* from = in + size_t(y) * width;
                // Neighbouring pixels mostly fall in the same cells: their sums are kept in
                // registers while they do, and written back before a pixel of other cells reads
                // any (those may share cells with these). The cells add the same terms in the same
                // order, without waiting on each other's stores. Each pixel's cell and four terms
                // depend on it alone: they are worked out ahead for a run of pixels, eight at a
                // time where the processor allows, and only the sums go pixel by pixel.
                float* cells = nullptr;
                float s00 = 0, s10 = 0, s01 = 0, s11 = 0;
                for (int x0 = 0; x0 < width; x0 += kSplatRun) {
                    const int n = std::min(kSplatRun, width - x0);
                    int q = 0;
#if defined(__x86_64__)
                    if (eights)
                        q = splatTermsEights(from + x0, column.data() + x0, wx0.data() + x0, wfx.data() + x0, fy, n,
                                             invRange, topZ, lastZ, int(oz), terms);
#endif
                    for (; q < n; ++q) {
                        const size_t x = size_t(x0 + q);
                        const float u = clampToGrid(from[x], 0.0f, 1.0f);
                        const float gz = clampToGrid(u * invRange, 0.0f, topZ);
                        const int k = int(std::min(gz, lastZ));
                        const float fz = gz - k, z0 = 1 - fz;
                        const float a = wx0[x] * fy, e = wfx[x] * fy;
                        terms.offset[q] = column[x] + int(oz) * k;
                        terms.t00[q] = a * z0, terms.t10[q] = e * z0, terms.t01[q] = a * fz, terms.t11[q] = e * fz;
                    }
                    for (q = 0; q < n; ++q) {
                        float* c = row + terms.offset[q];
                        if (c != cells) {
                            if (cells) cells[0] = s00, cells[ox] = s10, cells[oz] = s01, cells[ox + oz] = s11;
                            cells = c;
                            s00 = c[0], s10 = c[ox], s01 = c[oz], s11 = c[ox + oz];
                        }
                        s00 += terms.t00[q];
                        s10 += terms.t10[q];
                        s01 += terms.t01[q];
                        s11 += terms.t11[q];
                    }
                }
                if (cells) cells[0] = s00, cells[ox] = s10, cells[oz] = s01, cells[ox + oz] = s11;
            }
        }
    });
}

}  // namespace

void dt_bilateral_splat(dt_bilateral_t* b, const float* in) { splat<false>(b, in); }

void dt_bilateral_splat_unset(dt_bilateral_t* b, const float* in) { splat<true>(b, in); }

void dt_bilateral_blur(dt_bilateral_t* b) {
    const size_t gx = size_t(b->grid_x), gy = size_t(b->grid_y), gz = size_t(b->grid_z);
    const size_t slice = gx * gy;
    float* data = b->data;
    // Every line is blurred on its own, so the lines may be shared out in any grouping: by
    // row, and down the columns in blocks of kColumnBlock.
    constexpr size_t kColumnBlock = 64;
    // Each thread keeps its scratch line from task to task (no task here waits on another, so
    // none runs inside another on its thread).
    auto scratch = []() -> std::vector<float>& {
        thread_local std::vector<float> old;
        return old;
    };
    loops::parallelFor(tbb::blocked_range<size_t>(0, gz * gy, 1), [&](const tbb::blocked_range<size_t>& r) {
        std::vector<float>& old = scratch();
        for (size_t line = r.begin(); line != r.end(); ++line) blurLine(data + line * gx, gx, 1, old);
    });
    const size_t blocks = (gx + kColumnBlock - 1) / kColumnBlock;
    loops::parallelFor(tbb::blocked_range<size_t>(0, gz * blocks, 1), [&](const tbb::blocked_range<size_t>& r) {
        std::vector<float>& old = scratch();
        for (size_t t = r.begin(); t != r.end(); ++t) {
            const size_t k = t / blocks, i0 = (t % blocks) * kColumnBlock;
            blurColumns(data + k * slice, gx, gy, i0, std::min(gx, i0 + kColumnBlock), old);
        }
    });
    loops::parallelFor(tbb::blocked_range<size_t>(0, gy, 1), [&](const tbb::blocked_range<size_t>& r) {
        std::vector<float>& old = scratch();
        for (size_t j = r.begin(); j != r.end(); ++j) derivativeAcrossSlices(data, gx, gz, slice, j, old);
    });
}

namespace {

// The start of a plain slice: the pixel's clamped value.
struct StartFromValue {
    float operator()(float u, float) const { return u; }
};

#if defined(__x86_64__)
// One of trilinear()'s terms: ((v p) q) r.
[[VX_GRID_LANES8]] inline __m256 term8(__m256 v, __m256 p, __m256 q, __m256 r) {
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(v, p), q), r);
}

// sliceRows' steps for a row's pixels from x on, eight at a time, where start(u, out) is u and
// the value's cell comes from u times the reciprocal: for processors with AVX2, built without
// FMA. Each lane takes locate()'s clamps and truncation as masks and trilinear()'s products and
// sums in their order, its eight cells gathered: the same bits. `cell` and `fx` are the columns'
// cells and fractions, `corner` the grid's row j, `fy` the row's fraction. Returns where it
// stopped, under eight pixels from the row's end.
[[gnu::target("avx2")]] int sliceEights(const dt_bilateral_t* b, const float* corner, float fy, const int* cell,
                                        const float* fx, const float* in, float* out, float norm, float invRange, int x,
                                        int width) {
    const int oy = b->grid_x, oz = b->grid_x * b->grid_y;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), inv = _mm256_set1_ps(invRange);
    const __m256 topZ = _mm256_set1_ps(float(b->grid_z - 1)), lastZ = _mm256_set1_ps(float(b->grid_z - 2));
    const __m256 FY = _mm256_set1_ps(fy), Y0 = _mm256_set1_ps(1 - fy), N = _mm256_set1_ps(norm);
    const __m256i OZ = _mm256_set1_epi32(oz);
    const float* c1 = corner + 1;
    const float* cy = corner + oy;
    const float* c1y = corner + 1 + oy;
    const float* cz = corner + oz;
    const float* c1z = corner + 1 + oz;
    const float* cyz = corner + oy + oz;
    const float* c1yz = corner + 1 + oy + oz;
    for (; x + 8 <= width; x += 8) {
        const __m256 u = clampToGrid8(_mm256_loadu_ps(in + x), one);
        const __m256 gz = clampToGrid8(_mm256_mul_ps(u, inv), topZ);
        const __m256i k = valueCell8(gz, lastZ);
        const __m256 FZ = _mm256_sub_ps(gz, _mm256_cvtepi32_ps(k)), Z0 = _mm256_sub_ps(one, FZ);
        const __m256 FX = _mm256_loadu_ps(fx + x), X0 = _mm256_sub_ps(one, FX);
        const __m256i at =
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + x)), _mm256_mullo_epi32(k, OZ));
        __m256 sum = term8(_mm256_i32gather_ps(corner, at, 4), X0, Y0, Z0);
        sum = _mm256_add_ps(sum, term8(_mm256_i32gather_ps(c1, at, 4), FX, Y0, Z0));
        sum = _mm256_add_ps(sum, term8(_mm256_i32gather_ps(cy, at, 4), X0, FY, Z0));
        sum = _mm256_add_ps(sum, term8(_mm256_i32gather_ps(c1y, at, 4), FX, FY, Z0));
        sum = _mm256_add_ps(sum, term8(_mm256_i32gather_ps(cz, at, 4), X0, Y0, FZ));
        sum = _mm256_add_ps(sum, term8(_mm256_i32gather_ps(c1z, at, 4), FX, Y0, FZ));
        sum = _mm256_add_ps(sum, term8(_mm256_i32gather_ps(cyz, at, 4), X0, FY, FZ));
        sum = _mm256_add_ps(sum, term8(_mm256_i32gather_ps(c1yz, at, 4), FX, FY, FZ));
        // std::max(0, v): v where 0 < v, so NaN and -0 end at +0.
        const __m256 v = _mm256_add_ps(u, _mm256_mul_ps(N, sum));
        _mm256_storeu_ps(out + x, _mm256_and_ps(_mm256_cmp_ps(zero, v, _CMP_LT_OQ), v));
    }
    return x;
}
#endif

// out = max(0, start + norm x grid term) for every pixel, in parallel over rows.
template <typename Start>
void sliceRows(const dt_bilateral_t* b, const float* in, float* out, float detail, bool divideRange, Start start,
               int firstRow = 0, int lastRow = -1) {
    const float invStep = 1.0f / b->spatial_step, invRange = 1.0f / b->range_step;
    const float norm = b->range_step * (detail * -0.04f);
    if (lastRow < 0) lastRow = b->image_height;
    if (firstRow >= lastRow) return;
    // A pixel's cell and fraction along x depend on its column only, along y on its row only:
    // worked out once each, as locate() works them out for every pixel.
    std::vector<Position> columns(static_cast<size_t>(std::max(b->image_width, 0)));
    for (int x = 0; x < b->image_width; ++x) columns[size_t(x)] = locate(b, x, 0, 0.0f, invStep, invRange);
#if defined(__x86_64__)
    // The lanes take the plain start only; the columns' cells and fractions laid out apart for them.
    constexpr bool plainStart = std::is_same_v<Start, StartFromValue>;
    const bool eights = plainStart && !divideRange && hasAvx2();
    std::vector<int> cell(eights ? columns.size() : 0);
    std::vector<float> fx(cell.size());
    for (size_t x = 0; x < cell.size(); ++x) cell[x] = columns[x].i, fx[x] = columns[x].fx;
#endif
    loops::parallelFor(tbb::blocked_range<int>(firstRow, lastRow, 1), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) {
            const Position row = locate(b, 0, y, 0.0f, invStep, invRange);
            int x = 0;
#if defined(__x86_64__)
            if (eights) {
                const size_t at = size_t(y) * b->image_width;
                x = sliceEights(b, b->data + size_t(b->grid_x) * row.j, row.fy, cell.data(), fx.data(), in + at, out + at,
                                norm, invRange, 0, b->image_width);
            }
#endif
            for (; x < b->image_width; ++x) {
                const size_t idx = size_t(y) * b->image_width + x;
                const float u = clampToGrid(in[idx], 0.0f, 1.0f);
                const Position valued = locate(b, 0, 0, u, invStep, invRange);
                const Position& column = columns[size_t(x)];
                Position p{column.i, row.j, valued.k, column.fx, row.fy, valued.fz};
                if (divideRange) {  // gz as u / range_step, not u times its reciprocal
                    const float gz = clampToGrid(u / b->range_step, 0.0f, float(b->grid_z - 1));
                    p.k = int(std::min(gz, float(b->grid_z - 2)));
                    p.fz = gz - p.k;
                }
                out[idx] = std::max(0.0f, start(u, out[idx]) + norm * trilinear(b, p));
            }
        }
    });
}

}  // namespace

void dt_bilateral_slice(const dt_bilateral_t* b, const float* in, float* out, float detail) {
    sliceRows(b, in, out, detail, false, StartFromValue{});
}

void dt_bilateral_slice_to_output(const dt_bilateral_t* b, const float* in, float* out, float detail) {
    sliceRows(b, in, out, detail, true, [](float, float current) { return current; });
}

BilateralRowSlice::BilateralRowSlice(const dt_bilateral_t* b, float detail)
    : b_(b), invStep_(1.0f / b->spatial_step), invRange_(1.0f / b->range_step),
      norm_(b->range_step * (detail * -0.04f)) {
    const size_t width = size_t(std::max(b->image_width, 0));
    cell_.resize(width);
    fx_.resize(width);
    for (size_t x = 0; x < width; ++x) {
        const Position p = locate(b, int(x), 0, 0.0f, invStep_, invRange_);
        cell_[x] = p.i;
        fx_[x] = p.fx;
    }
#if defined(__x86_64__)
    eights_ = hasAvx2();
#endif
}

void BilateralRowSlice::operator()(int y, const float* in, float* out) const {
    const dt_bilateral_t* b = b_;
    const Position row = locate(b, 0, y, 0.0f, invStep_, invRange_);
    int x = 0;
#if defined(__x86_64__)
    if (eights_)
        x = sliceEights(b, b->data + size_t(b->grid_x) * row.j, row.fy, cell_.data(), fx_.data(), in, out, norm_,
                        invRange_, 0, b->image_width);
#endif
    for (; x < b->image_width; ++x) {
        const float u = clampToGrid(in[x], 0.0f, 1.0f);
        const Position valued = locate(b, 0, 0, u, invStep_, invRange_);
        const Position p{cell_[size_t(x)], row.j, valued.k, fx_[size_t(x)], row.fy, valued.fz};
        out[x] = std::max(0.0f, u + norm_ * trilinear(b, p));
    }
}

void dt_bilateral_free(dt_bilateral_t* b) {
    if (!b) return;
    if (b->pooled) vexa::MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(b->data));
    else std::free(b->data);
    delete b;
}

void dt_bilateral_gray(float* in, float* out, unsigned long width, unsigned long height, float sigma_s,
                       float sigma_r) {
    dt_bilateral_gray_rows(in, out, width, height, sigma_s, sigma_r, 0, height);
}

void dt_bilateral_gray_rows(const float* in, float* out, unsigned long width, unsigned long height, float sigma_s,
                            float sigma_r, unsigned long firstRow, unsigned long lastRow) {
    lastRow = std::min(lastRow, height);
    if (width == 0 || height == 0 || firstRow >= lastRow) return;
    dt_bilateral_t* b = dt_bilateral_init_reached(int(width), int(height), sigma_s, sigma_r);
    if (!b) {
        vexa::writeDiagnostic("Can't allocate the bilateral grid");
        for (size_t i = firstRow * width, end = lastRow * width; i < end; ++i) out[i] = std::clamp(in[i], 0.0f, 1.0f);
        return;
    }
    dt_bilateral_splat(b, in);
    dt_bilateral_blur(b);
    sliceRows(b, in, out, -1.0f, false, StartFromValue{}, int(firstRow), int(lastRow));
    dt_bilateral_free(b);
}

void LG_MultiplyVectorF(float* values, unsigned long count, float factor) {
    for (unsigned long i = 0; i < count; ++i) values[i] *= factor;
}

void filter_histogram(int* bins, int count, float fraction) {
    if (!bins || count <= 0) return;
    const int r = int(std::ceil(fraction * float(count)));
    if (r <= 0) return;  // an empty window has no median
    const std::vector<int> copy(bins, bins + count);
    std::vector<int> window;
    for (int n = 0; n < count; ++n) {
        const int a = std::max(0, n - r), e = std::min(n + r, count);
        window.assign(copy.begin() + a, copy.begin() + e);
        std::sort(window.begin(), window.end());
        bins[n] = window[window.size() / 2];
    }
}
