#include <vexa/imaging/Exposure.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/LibraryCurves.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

constexpr int kTableSize = 65535;

struct ExposureTables {
    std::vector<float> darkness = std::vector<float>(size_t(kTableSize));
    std::vector<float> exposure = std::vector<float>(size_t(kTableSize));

    // Lagrange polynomial through the first 17 points of the darkness curve.
    static float darknessCurve(float x) {
        static const float kPoints[17][2] = {
            {-1.0f / 13, -1.0f / 315},  {0.0f, 0.0f},             {0.3f / 13, 0.0f},        {1.0f / 13, 1.5f / 315},
            {2.0f / 13, 6.0f / 315},    {3.0f / 13, 13.5f / 315}, {4.0f / 13, 25.0f / 315}, {5.0f / 13, 51.0f / 315},
            {6.0f / 13, 106.0f / 315},  {7.0f / 13, 182.5f / 315}, {8.0f / 13, 253.5f / 315}, {9.0f / 13, 295.0f / 315},
            {10.0f / 13, 308.5f / 315}, {11.0f / 13, 313.0f / 315}, {12.0f / 13, 314.0f / 315}, {12.5f / 13, 314.5f / 315},
            {1.0f, 1.0f}};
        float sum = 0.0f;
        for (int j = 0; j < 17; ++j) {
            float term = kPoints[j][1];
            for (int k = 0; k < 17; ++k)
                if (k != j) term *= (x - kPoints[k][0]) / (kPoints[j][0] - kPoints[k][0]);
            sum += term;
        }
        return sum;
    }

    ExposureTables() {
        const float step = vexa::kOneOver65535;
        for (int i = 0; i < kTableSize; ++i) darkness[size_t(i)] = std::clamp(darknessCurve(float(i) * step), 0.0f, 1.0f);
        std::fill(exposure.begin(), exposure.end(), -1.0f);
        for (int i = 0; i < kTableSize; ++i) exposure[size_t(int(darkness[size_t(i)] * 65534.0f))] = float(i) * step;
        float carried = 0.0f;
        for (float& e : exposure) {
            if (e < 0.0f) e = carried;
            carried = e;
        }
    }
};

const ExposureTables& tables() {
    // Never destroyed: a merge still running on a worker thread (a stopped batch item) may read
    // the tables while the process exits.
    static const ExposureTables& t = *new ExposureTables;
    return t;
}
[[maybe_unused]] const ExposureTables& builtAtLoad = tables();

int clampedIndex(float p) {
    return !(p >= 0.0f) ? 0 : p >= 65534.0f ? 65534 : int(p);
}

int tableIndex(float v) { return clampedIndex(v * 65535.0f); }

// How far the contrast curve moves w at full contrast.
float contrastPull(float w) {
    constexpr double kPi = 3.14159265358979323846;
    return 0.5f + 0.5f * std::cos(float(kPi * double(w) + kPi)) - w;
}

float contrastCurve(float w, float contrast) { return w + contrastPull(w) * contrast; }

// The grid of cell means autoExposure* compare: at most 512 cells wide.
constexpr int kMaxGridWidth = 512;
bool gridShape(int width, int height, int& gw, int& gh) {
    if (width < 1 || height < 1) return false;
    gw = std::min(width, kMaxGridWidth);
    gh = std::max(1, int(int64_t(height) * gw / width));  // a one-row grid for very flat images
    return true;
}

// The rows of a picture held whole.
struct PlainRows {
    const float* pixels;
    size_t rowFloats;
    const float* operator()(int y, float*) const { return pixels + size_t(y) * rowFloats; }
};

#if defined(__x86_64__)
// The sums and counts of a row's cells, eight cells side by side with AVX2: lane c adds its
// cell's values in column order, as the plain loop does (a lane whose cell is done adds nothing).
// Returns the first cell not done.
[[gnu::target("avx2")]] int addCellsOfEights(const float* luma, const int* begin, const int* width, const int* widest,
                                             int gw, float* sum, float* count) {
    const __m256 one = _mm256_set1_ps(1.0f);
    int c = 0;
    for (; c + 8 <= gw; c += 8) {
        __m256 s = _mm256_loadu_ps(sum + c), n = _mm256_loadu_ps(count + c);
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + c));
        const __m256i cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(width + c));
        for (int k = 0, last = widest[c / 8]; k < last; ++k) {
            const __m256 in = _mm256_castsi256_ps(_mm256_cmpgt_epi32(cells, _mm256_set1_epi32(k)));
            const __m256 v = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), luma, _mm256_add_epi32(at, _mm256_set1_epi32(k)), in, 4);
            s = _mm256_blendv_ps(s, _mm256_add_ps(s, v), in);
            n = _mm256_blendv_ps(n, _mm256_add_ps(n, one), in);
        }
        _mm256_storeu_ps(sum + c, s);
        _mm256_storeu_ps(count + c, n);
    }
    return c;
}
#endif

// Where a picture's columns fall in a grid gw cells wide, and the picture rows each grid row
// sums. Each grid row sums its own band of image rows, in the same order as a single pass would,
// so the sums do not depend on the split.
struct CellColumns {
    int width = 0, height = 0, gw = 0, gh = 0;
    // Where each cell's columns end: the cell of column x is x * gw / width, a 64-bit division a
    // pixel otherwise. Every cell holds at least one column, as gw is at most width.
    std::vector<int> cellEnd;
#if defined(__x86_64__)
    // Each cell's first column and width, and the widest of each eight cells.
    bool eights = false;
    std::vector<int> cellBegin, cellWidth, widest;
#endif

    CellColumns(int width_, int height_, int gw_, int gh_)
        : width(width_), height(height_), gw(gw_), gh(gh_), cellEnd(size_t(gw_), 0) {
        for (int x = 0; x < width; ++x) cellEnd[size_t(int64_t(x) * gw / width)] = x + 1;
#if defined(__x86_64__)
        eights = vexa::lanes8::available() && gw >= 8;
        cellBegin.resize(size_t(gw)), cellWidth.resize(size_t(gw)), widest.resize(size_t(gw) / 8);
        for (int c = 0; c < gw; ++c) {
            cellBegin[size_t(c)] = c == 0 ? 0 : cellEnd[size_t(c) - 1];
            cellWidth[size_t(c)] = cellEnd[size_t(c)] - cellBegin[size_t(c)];
            if (c / 8 < gw / 8) widest[size_t(c / 8)] = std::max(widest[size_t(c / 8)], cellWidth[size_t(c)]);
        }
#endif
    }

    // The first picture row grid row r sums; firstRow(gh) is the picture's height.
    int firstRow(int r) const { return std::min(height, int((int64_t(r) * height + gh - 1) / gh)); }

    // Grid row r's gw means into out. `rowAt(y, scratch)` gives row y of the picture, in
    // `scratch` (width x stride floats) or its own; rowLuma holds `width` floats.
    template <typename RowAt, typename Luma>
    void gridRow(int r, RowAt&& rowAt, int stride, Luma&& luma, float* rowLuma, float* scratch, float* out) const {
        std::array<float, kMaxGridWidth> sum{}, count{};
        for (int y = firstRow(r), y1 = firstRow(r + 1); y < y1; ++y) {
            const float* row = rowAt(y, scratch);
            if constexpr (requires { luma.row(row, width, stride, rowLuma); }) {
                luma.row(row, width, stride, rowLuma);
            } else {
                for (int x = 0; x < width; ++x) rowLuma[x] = luma(row + size_t(x) * size_t(stride));
            }
            // Each cell's columns in turn, added in the order a pass over the row adds them.
            int c = 0, x = 0;
#if defined(__x86_64__)
            if (eights) c = addCellsOfEights(rowLuma, cellBegin.data(), cellWidth.data(), widest.data(), gw, sum.data(),
                                             count.data());
            if (c > 0) x = cellEnd[size_t(c) - 1];
#endif
            for (; c < gw; ++c) {
                float s = sum[size_t(c)], n = count[size_t(c)];
                for (const int end = cellEnd[size_t(c)]; x < end; ++x) {
                    s += rowLuma[x];
                    n += 1.0f;
                }
                sum[size_t(c)] = s, count[size_t(c)] = n;
            }
        }
        for (int c = 0; c < gw; ++c) out[c] = count[size_t(c)] > 0.0f ? sum[size_t(c)] / count[size_t(c)] : sum[size_t(c)];
    }
};

// One picture's cell means of `luma` on a gw x gh grid. A row is summed on the stack and written
// out once: adding into fresh zeroed pages would read them first, and every page's copy-on-write
// then stops all the threads for a TLB flush.
template <typename RowAt, typename Luma>
vexa::ManagedBuffer<float> cellMeansOfRows(RowAt&& rowAt, int width, int height, int stride, int gw, int gh, Luma&& luma) {
    const size_t cells = size_t(gw) * size_t(gh);
    vexa::ManagedBuffer<float> means(cells);
    const CellColumns columns(width, height, gw, gh);
    vexa::forEachRow(gh, [&](int r) {
        std::vector<float> rowLuma(static_cast<size_t>(width));
        std::vector<float> scratch;
        if constexpr (!std::is_same_v<std::decay_t<RowAt>, PlainRows>) scratch.resize(size_t(width) * size_t(stride));
        columns.gridRow(r, rowAt, stride, luma, rowLuma.data(), scratch.data(), means.data() + size_t(r) * size_t(gw));
    });
    return means;
}

template <typename Luma>
vexa::ManagedBuffer<float> cellMeans(const float* pixels, int width, int height, int stride, int gw, int gh, Luma&& luma) {
    return cellMeansOfRows(PlainRows{pixels, size_t(width) * size_t(stride)}, width, height, stride, gw, gh, luma);
}

// What the exposure fit reads of a pixel: its luminance after gamma encoding, clipped to [0, 1].
// Red is channel R of a triple and blue channel 2 - R: 0 for RGB, 2 for BGR.
template <int R>
struct EncodedLumaOf {
    static constexpr int B = 2 - R;
    static float of(const zaze::curve_ext_t& enc, const float* p) {
        return vexa::luma(std::clamp(enc(p[R]), 0.0f, 1.0f), std::clamp(enc(p[1]), 0.0f, 1.0f),
                          std::clamp(enc(p[B]), 0.0f, 1.0f));
    }
    // A row of `width` pixels `stride` floats apart; four at a time where SSE2 is there, with
    // the same bits.
    void row(const float* p, int width, int stride, float* out) const {
        const auto& enc = zaze::gammaEncodeCurve();
        int x = 0;
#if defined(__x86_64__)
        if (stride == 3 && vexa::lanes8::available()) x = rowOfEights(enc, p, width, out);
#endif
#if defined(__SSE2__)
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        auto channel = [&](const float* q, int c) {
            return vexa::lanes::clamp(enc(_mm_set_ps(q[3 * stride + c], q[2 * stride + c], q[stride + c], q[c])), zero, one);
        };
        for (; x + 4 <= width; x += 4) {
            const float* q = p + size_t(x) * size_t(stride);
            _mm_storeu_ps(out + x, vexa::lanes::luma(channel(q, R), channel(q, 1), channel(q, B)));
        }
#endif
        for (; x < width; ++x) out[x] = of(enc, p + size_t(x) * size_t(stride));
    }
#if defined(__x86_64__)
    // row() of triples, eight pixels at a time with AVX2 by the four-pixel steps; returns the
    // first pixel not done.
    [[gnu::target("avx2")]] static int rowOfEights(const zaze::curve_ext_t& enc, const float* p, int width,
                                                   float* out) {
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
        const __m256 wr = _mm256_set1_ps(0.299f), wg = _mm256_set1_ps(0.587f), wb = _mm256_set1_ps(0.114f);
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            __m256 first, green, last;
            vexa::lanes8::loadRGB8(p + size_t(x) * 3, first, green, last);
            const __m256 r = vexa::lanes8::clamp(zaze::curve_ext_lookup8(enc, R == 0 ? first : last), zero, one);
            const __m256 g = vexa::lanes8::clamp(zaze::curve_ext_lookup8(enc, green), zero, one);
            const __m256 b = vexa::lanes8::clamp(zaze::curve_ext_lookup8(enc, R == 0 ? last : first), zero, one);
            // vexa::luma's order of operations.
            _mm256_storeu_ps(out + x, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wr, r), _mm256_mul_ps(wg, g)),
                                                    _mm256_mul_ps(wb, b)));
        }
        return x;
    }
#endif
};
using EncodedLuma = EncodedLumaOf<0>;
constexpr EncodedLuma encodedLuma{};

// Rows that are already what the fit reads of their pixels.
struct GivenLuma {
    void row(const float* p, int width, int, float* out) const {
        if (out != p) std::copy(p, p + width, out);
    }
};

#if defined(__SSE2__)
// double(d) * double(d) of four differences, stored at out[0 .. 3].
inline void squares4(__m128 d, double* out) {
    const __m128d lo = _mm_cvtps_pd(d), hi = _mm_cvtps_pd(_mm_movehl_ps(d, d));
    _mm_storeu_pd(out, _mm_mul_pd(lo, lo));
    _mm_storeu_pd(out + 2, _mm_mul_pd(hi, hi));
}

// Four table entries at the positions clampedIndex gives p's lanes.
inline __m128 lookup4(const std::vector<float>& table, __m128 p) {
    alignas(16) int i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), zaze::curve_t::clampedIndex(p, kTableSize - 1));
    const float* t = table.data();
    return _mm_set_ps(t[i[3]], t[i[2]], t[i[1]], t[i[0]]);
}
#endif

#if defined(__x86_64__)
// squares4 of eight differences, stored at out[0 .. 7].
[[VX_LANES8]] inline void squares8(__m256 d, double* out) {
    const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(d)), hi = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
    _mm256_storeu_pd(out, _mm256_mul_pd(lo, lo));
    _mm256_storeu_pd(out + 4, _mm256_mul_pd(hi, hi));
}

// zaze::curve_t::clampedIndex lane by lane: 0 unless p >= 0 (NaN too), the top from there on,
// else p truncated.
[[VX_LANES8]] inline __m256i clampedIndex8(__m256 p, int top) {
    __m256i index = _mm256_cvttps_epi32(p);
    const __m256i atTop = _mm256_castps_si256(_mm256_cmp_ps(p, _mm256_set1_ps(float(top)), _CMP_GE_OS));
    index = _mm256_or_si256(_mm256_and_si256(atTop, _mm256_set1_epi32(top)), _mm256_andnot_si256(atTop, index));
    return _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(p, _mm256_setzero_ps(), _CMP_GE_OS)), index);
}

// lookup4 of eight positions.
[[VX_LANES8]] inline __m256 lookup8(const std::vector<float>& table, __m256 p) {
    return vexa::lanes8::gather(table.data(), clampedIndex8(p, kTableSize - 1));
}

// lanes::positive on eight lanes.
[[VX_LANES8]] inline __m256 positive8(__m256 v) {
    return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OS), v);
}

// errorsOfCells' sums from cell c on, eight cells at a time while eight fit before `end`, for
// transfers with lanes8: each square added on its own, in cell order. Returns the first cell not
// done.
template <typename TransferA, typename TransferB>
[[gnu::target("avx2")]] size_t sumsOfEights(const float* ref, const TransferA& a, const TransferB& b, size_t c,
                                            size_t end, double& sumA, double& sumB) {
    alignas(32) double sa[8], sb[8];
    double A = sumA, B = sumB;
    for (; c + 8 <= end; c += 8) {
        const __m256 at = _mm256_loadu_ps(ref + c);
        squares8(_mm256_sub_ps(at, a.lanes8(c)), sa);
        squares8(_mm256_sub_ps(at, b.lanes8(c)), sb);
        for (int k = 0; k < 8; ++k) A += sa[k], B += sb[k];
    }
    sumA = A, sumB = B;
    return c;
}
#endif

// Cell means of two images' luminance on a grid at most 512 cells wide; the second picture's
// may be borrowed from a grid made before.
struct LumaGrid {
    int gw = 0, gh = 0;
    const float* ref = nullptr;
    const float* img = nullptr;

    template <typename Luma>
    bool build(const float* reference, const float* image, int width, int height, int stride, Luma&& luma) {
        if (!reference || !image || !gridShape(width, height, gw, gh)) return false;
        refStore_ = cellMeans(reference, width, height, stride, gw, gh, luma);
        imgStore_ = cellMeans(image, width, height, stride, gw, gh, luma);
        ref = refStore_.data();
        img = imgStore_.data();
        return true;
    }
    template <typename Luma>
    bool build(const float* reference, const float* imageMeans, int width, int height, int stride, Luma&& luma,
               int imageGw, int imageGh) {
        if (!reference) return false;
        return build(PlainRows{reference, size_t(width) * size_t(stride)}, imageMeans, width, height, stride, luma,
                     imageGw, imageGh);
    }
    template <typename RowAt, typename Luma>
    bool build(RowAt&& referenceRows, const float* imageMeans, int width, int height, int stride, Luma&& luma,
               int imageGw, int imageGh) {
        if (!imageMeans || !gridShape(width, height, gw, gh) || gw != imageGw || gh != imageGh) return false;
        refStore_ = cellMeansOfRows(referenceRows, width, height, stride, gw, gh, luma);
        ref = refStore_.data();
        img = imageMeans;
        return true;
    }

    // The squares are made side by side, then summed in cell order, as a single pass would.
    template <typename Transfer>
    float error(Transfer&& transfer) const {
        return errorOfCells([&](size_t c) { return transfer(img[c]); });
    }
    // The same with the transfer given each cell's index, for parts of it worked out beforehand.
    template <typename CellTransfer>
    float errorOfCells(CellTransfer&& transfer) const {
        const size_t cells = size_t(gw) * size_t(gh);
        squaresFor(cells);
        vexa::forEachRow(gh, [&](int r) {
            for (size_t c = size_t(r) * size_t(gw); c < size_t(r + 1) * size_t(gw); ++c) {
                const float d = ref[c] - transfer(c);
                squares[c] = double(d) * double(d);
            }
        });
        double sum = 0.0;
        for (size_t c = 0; c < cells; ++c) sum += squares[c];
        return float(sum / double(cells));
    }
    // errorOfCells(a) and errorOfCells(b) in one pass over the cells, each with its bits. A
    // transfer that also has lanes(c), cells c .. c + 3 of a row in SSE2 by the same steps, is
    // taken four cells at a time, and one with lanes8(c) eight at a time where AVX2 is there.
    // On the calling thread, each square added as it is made: the sums must take the cells in
    // order anyway, and a pass of a few hundred thousand cells is less work than the pool's
    // hand-over and its workers' spinning between some thirty passes, or than writing the
    // squares out and reading them back.
    template <typename TransferA, typename TransferB>
    std::pair<float, float> errorsOfCells(TransferA&& a, TransferB&& b) const {
        const size_t cells = size_t(gw) * size_t(gh);
        double sumA = 0.0, sumB = 0.0;
        size_t c = 0;
#if defined(__x86_64__)
        if constexpr (requires {
                          a.lanes8(c);
                          b.lanes8(c);
                      }) {
            if (vexa::lanes8::available()) c = sumsOfEights(ref, a, b, c, cells, sumA, sumB);
        }
#endif
#if defined(__SSE2__)
        if constexpr (requires { a.lanes(c); b.lanes(c); }) {
            alignas(16) double sa[4], sb[4];
            for (; c + 4 <= cells; c += 4) {
                const __m128 at = _mm_loadu_ps(ref + c);
                squares4(_mm_sub_ps(at, a.lanes(c)), sa);
                squares4(_mm_sub_ps(at, b.lanes(c)), sb);
                for (int k = 0; k < 4; ++k) sumA += sa[k], sumB += sb[k];
            }
        }
#endif
        for (; c < cells; ++c) {
            const float da = ref[c] - a(c), db = ref[c] - b(c);
            sumA += double(da) * double(da);
            sumB += double(db) * double(db);
        }
        return {float(sumA / double(cells)), float(sumB / double(cells))};
    }
    size_t cells() const { return size_t(gw) * size_t(gh); }
    // f(c) for every cell, side by side: a band of some 16k cells a task, as a row of them is
    // less work than its hand-over.
    template <typename F>
    void forEachCell(F&& f) const {
        const int band = std::max(1, 16384 / std::max(gw, 1));
        loops::parallelFor(tbb::blocked_range<int>(0, gh, band), [&](const tbb::blocked_range<int>& rows) {
            for (size_t c = size_t(rows.begin()) * size_t(gw), end = size_t(rows.end()) * size_t(gw); c < end; ++c) f(c);
        });
    }
    // Every square is written before the sums read it. Pooled: each fit of a merge had its own
    // megabytes of new pages, zeroed first.
    mutable vexa::ManagedBuffer<double> squares;

private:
    void squaresFor(size_t count) const {
        if (squares.size() < count) squares = vexa::ManagedBuffer<double>(count);
    }
    vexa::ManagedBuffer<float> refStore_, imgStore_;
};

// Bisection on the sign of the error's forward difference; returns the last midpoint tried.
template <typename Error>
float bisect(float low, float high, float delta, Error&& error) {
    float mid = (low + high) * 0.5f;
    for (int step = 0; step < 64; ++step) {
        mid = (low + high) * 0.5f;
        if (!(error(mid + delta) < error(mid))) high = mid;
        else low = mid;
        if (!(high - low > delta)) break;
    }
    return mid;
}

// bisect() with the grid's error of the transfer that transferAt(v) makes, both errors of a
// step taken in one pass: half the passes (and the waits for the threads that share them).
template <typename TransferAt>
float bisectOnGrid(const LumaGrid& grid, float low, float high, float delta, TransferAt&& transferAt) {
    float mid = (low + high) * 0.5f;
    for (int step = 0; step < 64; ++step) {
        mid = (low + high) * 0.5f;
        const auto [above, here] = grid.errorsOfCells(transferAt(mid + delta), transferAt(mid));
        if (!(above < here)) high = mid;
        else low = mid;
        if (!(high - low > delta)) break;
    }
    return mid;
}

// The tables are passed in so a loop over many pixels looks them up once.
inline float exposureThrough(const ExposureTables& t, float value, float exposure, float compression, float pivot) {
    const float excess = value > 1.0f ? value - 1.0f : 0.0f;
    const float base = value - excess;
    const float e = t.exposure[size_t(tableIndex((base - pivot) * compression + pivot))];
    const float d = t.darkness[size_t(clampedIndex((exposure * 65535.0f) * e))];
    return std::max(0.0f, (excess + pivot) + (d - pivot) / compression);
}

#if defined(__x86_64__)
// ExposureApplier's four-value table steps for gamma-encoded values, eight at a time where the
// processor has AVX2: the same single-precision steps and table cells, so the same bits. Maps
// whole groups of eight from `i` on and stops at the first with a value above 1 (NaN is not),
// which the caller maps; returns where it stopped.
[[gnu::target("avx2")]] size_t mapEncodedEights(const float* from, float* p, size_t i, size_t n, float pivotValue,
                                                float compressionValue, const float* table, int top) {
    const __m256 unit = _mm256_set1_ps(1.0f), pivot = _mm256_set1_ps(pivotValue), compression = _mm256_set1_ps(compressionValue);
    const __m256 scale = _mm256_set1_ps(65535.0f);
    for (; i + 8 <= n; i += 8) {
        const __m256 value = _mm256_loadu_ps(from + i);
        if (_mm256_movemask_ps(_mm256_cmp_ps(value, unit, _CMP_GT_OS)) != 0) break;
        const __m256 at = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(value, pivot), compression), pivot), scale);
        _mm256_storeu_ps(p + i, vexa::lanes8::gather(table, clampedIndex8(at, top)));
    }
    return i;
}
#endif

// The exposure, contrast and decoding of one parameter set. A value up to 1 reaches the
// contrast curve only through one exposure-table index (which gives its darkness-table cell), so
// those results are tabulated by that index, computed exactly as the direct form would; values
// above 1 take the direct form.
class ExposureApplier {
public:
    explicit ExposureApplier(const float* prm)
        : t_(tables()), exposure_(prm[0]), compression_(prm[1]), pivot_(prm[2]), contrast_(prm[3]),
          byIndex_(size_t(kTableSize)) {
        for (int i = 0; i < kTableSize; ++i) {
            const int cell = clampedIndex((exposure_ * 65535.0f) * t_.exposure[size_t(i)]);
            byIndex_[size_t(i)] = finish(darknessToExposed(t_.darkness[size_t(cell)], 0.0f));
        }
    }

    void row(float* p, size_t n) const { row(p, p, n); }
    // `n` values of `from` mapped into `p` (which may be `from`).
    void row(const float* from, float* p, size_t n) const { mapRow<false>(from, p, n); }
    // The same of values already gamma encoded (encodeRow), with the same bits.
    void rowEncoded(const float* encoded, float* p, size_t n) const { mapRow<true>(encoded, p, n); }
    // `n` values gamma encoded as the mapping's first step encodes them.
    static void encodeRow(const float* from, float* to, size_t n) {
        const auto& enc = zaze::gammaEncodeCurve();
        size_t i = 0;
#if defined(__x86_64__)
        if (vexa::lanes8::available()) i = encodeEights(enc, from, to, n);
#endif
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) _mm_storeu_ps(to + i, enc(_mm_loadu_ps(from + i)));
#endif
        for (; i < n; ++i) to[i] = enc(from[i]);
    }

#if defined(__x86_64__)
    // encodeRow's values eight at a time with AVX2, the curve's four-value steps lane for lane;
    // returns the first value not done.
    [[gnu::target("avx2")]] static size_t encodeEights(const zaze::curve_ext_t& enc, const float* from, float* to,
                                                       size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) _mm256_storeu_ps(to + i, zaze::curve_ext_lookup8(enc, _mm256_loadu_ps(from + i)));
        return i;
    }
#endif

    // `from` holds the values themselves, or with Encoded their gamma encoding.
    template <bool Encoded>
    void mapRow(const float* from, float* p, size_t n) const {
#if defined(__x86_64__)
        // With AVX2 the values are encoded first, a stretch at a time (encodeRow gives each its
        // encoding's bits), then mapped eight at a time as encoded values are.
        if constexpr (!Encoded) {
            if (n >= 8 && vexa::lanes8::available()) {
                constexpr size_t kStretch = 256;
                alignas(32) float encoded[kStretch];
                for (size_t i = 0; i < n; i += kStretch) {
                    const size_t m = std::min(kStretch, n - i);
                    encodeRow(from + i, encoded, m);
                    mapRow<true>(encoded, p + i, m);
                }
                return;
            }
        }
#endif
        const auto& enc = zaze::gammaEncodeCurve();
        size_t i = 0;
#if defined(__SSE2__)
        // Four values at a time by the same single-precision steps; a group with a value above 1
        // takes the direct form below, one value at a time.
        const __m128 unit = _mm_set1_ps(1.0f), pivot = _mm_set1_ps(pivot_), compression = _mm_set1_ps(compression_);
        const __m128 scale = _mm_set1_ps(65535.0f);
        const float* table = byIndex_.data();
#if defined(__x86_64__)
        if (Encoded && vexa::lanes8::available()) {
            while ((i = mapEncodedEights(from, p, i, n, pivot_, compression_, table, kTableSize - 1)) + 8 <= n) {
                for (size_t k = i; k < i + 8; ++k) p[k] = mappedEncoded(from[k]);
                i += 8;
            }
        }
#endif
        for (; i + 4 <= n; i += 4) {
            const __m128 value = Encoded ? _mm_loadu_ps(from + i) : enc(_mm_loadu_ps(from + i));
            if (_mm_movemask_ps(_mm_cmpgt_ps(value, unit)) != 0) {
                for (size_t k = i; k < i + 4; ++k) p[k] = Encoded ? mappedEncoded(from[k]) : mapped(enc, from[k]);
                continue;
            }
            const __m128 at = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(value, pivot), compression), pivot), scale);
            alignas(16) int index[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(index), zaze::curve_t::clampedIndex(at, kTableSize - 1));
            _mm_storeu_ps(p + i, _mm_set_ps(table[index[3]], table[index[2]], table[index[1]], table[index[0]]));
        }
#endif
        for (; i < n; ++i) p[i] = Encoded ? mappedEncoded(from[i]) : mapped(enc, from[i]);
    }

    float mapped(const zaze::curve_ext_t& enc, float x) const { return mappedEncoded(enc(x)); }
    float mappedEncoded(float value) const {
        if (!(value > 1.0f)) return byIndex_[size_t(tableIndex((value - pivot_) * compression_ + pivot_))];
        return finish(exposureThrough(t_, value, exposure_, compression_, pivot_));
    }

    bool tableIsFinite() const {
        return std::all_of(byIndex_.begin(), byIndex_.end(), [](float v) { return std::isfinite(v); });
    }

private:
    float darknessToExposed(float d, float excess) const {
        return std::max(0.0f, (excess + pivot_) + (d - pivot_) / compression_);
    }
    float finish(float w) const { return zaze::gammaDecodeCurve()(std::max(contrastCurve(w, contrast_), 0.0f)); }

    const ExposureTables& t_;
    float exposure_, compression_, pivot_, contrast_;
    std::vector<float> byIndex_;
};

// The transfers the fit's bisections try, each a cell at a time and, where SSE2 is there, four
// neighbouring cells at a time by the same single-precision steps.

// exposureThrough of every cell at one exposure, compression and pivot.
struct ThroughTransfer {
    const ExposureTables& t;
    const float* img;
    float exposure, compression, pivot;
    float operator()(size_t c) const { return exposureThrough(t, img[c], exposure, compression, pivot); }
#if defined(__SSE2__)
    __m128 lanes(size_t c) const {
        const __m128 value = _mm_loadu_ps(img + c), unit = _mm_set1_ps(1.0f), pv = _mm_set1_ps(pivot),
                     co = _mm_set1_ps(compression);
        const __m128 excess = _mm_and_ps(_mm_cmpgt_ps(value, unit), _mm_sub_ps(value, unit));
        const __m128 base = _mm_sub_ps(value, excess);
        const __m128 at = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(base, pv), co), pv), _mm_set1_ps(65535.0f));
        const __m128 e = lookup4(t.exposure, at);
        const __m128 d = lookup4(t.darkness, _mm_mul_ps(_mm_set1_ps(exposure * 65535.0f), e));
        return vexa::lanes::positive(_mm_add_ps(_mm_add_ps(excess, pv), _mm_div_ps(_mm_sub_ps(d, pv), co)));
    }
#endif
#if defined(__x86_64__)
    [[VX_LANES8]] __m256 lanes8(size_t c) const {
        const __m256 value = _mm256_loadu_ps(img + c), unit = _mm256_set1_ps(1.0f), pv = _mm256_set1_ps(pivot),
                     co = _mm256_set1_ps(compression);
        const __m256 excess = _mm256_and_ps(_mm256_cmp_ps(value, unit, _CMP_GT_OS), _mm256_sub_ps(value, unit));
        const __m256 base = _mm256_sub_ps(value, excess);
        const __m256 at =
            _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(base, pv), co), pv), _mm256_set1_ps(65535.0f));
        const __m256 e = lookup8(t.exposure, at);
        const __m256 d = lookup8(t.darkness, _mm256_mul_ps(_mm256_set1_ps(exposure * 65535.0f), e));
        return positive8(_mm256_add_ps(_mm256_add_ps(excess, pv), _mm256_div_ps(_mm256_sub_ps(d, pv), co)));
    }
#endif
};

// The same while only the exposure moves: each cell's exposure-table value (`fixed`) and excess
// over 1 are worked out once, at the compression and pivot the exposure is fitted at.
struct ExposureOnlyTransfer {
    static constexpr float co = 0.9f, pv = 0.5f;
    const ExposureTables& t;
    const float* fixed;
    const float* excess;
    float exposure;
    float operator()(size_t c) const {
        const float d = t.darkness[size_t(clampedIndex((exposure * 65535.0f) * fixed[c]))];
        return std::max(0.0f, (excess[c] + pv) + (d - pv) / co);
    }
#if defined(__SSE2__)
    __m128 lanes(size_t c) const {
        const __m128 d = lookup4(t.darkness, _mm_mul_ps(_mm_set1_ps(exposure * 65535.0f), _mm_loadu_ps(fixed + c)));
        const __m128 pvs = _mm_set1_ps(pv);
        return vexa::lanes::positive(
            _mm_add_ps(_mm_add_ps(_mm_loadu_ps(excess + c), pvs), _mm_div_ps(_mm_sub_ps(d, pvs), _mm_set1_ps(co))));
    }
#endif
#if defined(__x86_64__)
    [[VX_LANES8]] __m256 lanes8(size_t c) const {
        const __m256 d =
            lookup8(t.darkness, _mm256_mul_ps(_mm256_set1_ps(exposure * 65535.0f), _mm256_loadu_ps(fixed + c)));
        const __m256 pvs = _mm256_set1_ps(pv);
        return positive8(_mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(excess + c), pvs),
                                       _mm256_div_ps(_mm256_sub_ps(d, pvs), _mm256_set1_ps(co))));
    }
#endif
};

// The same while only the contrast moves: each cell's exposed value and its curve's pull.
struct ContrastTransfer {
    const float* exposed;
    const float* pull;
    float contrast;
    float operator()(size_t c) const { return exposed[c] + pull[c] * contrast; }
#if defined(__SSE2__)
    __m128 lanes(size_t c) const {
        return _mm_add_ps(_mm_loadu_ps(exposed + c), _mm_mul_ps(_mm_loadu_ps(pull + c), _mm_set1_ps(contrast)));
    }
#endif
#if defined(__x86_64__)
    [[VX_LANES8]] __m256 lanes8(size_t c) const {
        return _mm256_add_ps(_mm256_loadu_ps(exposed + c),
                             _mm256_mul_ps(_mm256_loadu_ps(pull + c), _mm256_set1_ps(contrast)));
    }
#endif
};

// Exposure, compression, pivot and contrast, fitted one after the other.
float fitExposure(const LumaGrid& grid, float* parameters) {
    float exposure = 1.0f, compression = 0.9f, pivot = 0.5f;
    const ExposureTables& tab = tables();
    // While only the exposure moves, each cell's exposure-table value stays; while only the
    // contrast moves, each cell's exposed value and its curve's pull. Both are worked out once,
    // by the steps exposureThrough and contrastCurve take, so every error has the same bits.
    const size_t cells = grid.cells();
    // Every cell is written before it is read.
    vexa::ManagedBuffer<float> excess(cells), fixed(cells);
    {
        constexpr float co = ExposureOnlyTransfer::co, pv = ExposureOnlyTransfer::pv;
        grid.forEachCell([&](size_t c) {
            const float value = grid.img[c];
            excess[c] = value > 1.0f ? value - 1.0f : 0.0f;
            fixed[c] = tab.exposure[size_t(tableIndex((value - excess[c] - pv) * co + pv))];
        });
        exposure = bisectOnGrid(grid, 0.1f, 2.0f, 0.01f, [&](float v) {
            return ExposureOnlyTransfer{tab, fixed.data(), excess.data(), v};
        });
    }
    compression = bisectOnGrid(grid, 0.87f, 1.0f, 0.0001f, [&](float v) {
        return ThroughTransfer{tab, grid.img, exposure, v, 0.5f};
    });
    pivot = bisectOnGrid(grid, 0.4f, 0.8f, 0.01f, [&](float v) {
        return ThroughTransfer{tab, grid.img, exposure, compression, v};
    });
    vexa::ManagedBuffer<float>& exposed = excess;
    vexa::ManagedBuffer<float>& pull = fixed;
    grid.forEachCell([&](size_t c) {
        const float w = exposureThrough(tab, grid.img[c], exposure, compression, pivot);
        exposed[c] = w;
        pull[c] = contrastPull(w);
    });
    const float contrast = bisectOnGrid(grid, 0.0f, 1.0f, 0.01f, [&](float v) {
        return ContrastTransfer{exposed.data(), pull.data(), v};
    });
    parameters[0] = exposure;
    parameters[1] = compression;
    parameters[2] = pivot;
    parameters[3] = contrast;
    return contrast;
}

template <int R>
float estimateExposure(const float* reference, const float* image, int width, int height, float* parameters) {
    if (!parameters) {
        vexa::writeDiagnostic("no place for the parameters");
        return 0.0f;
    }
    LumaGrid grid;
    if (!grid.build(reference, image, width, height, 3, EncodedLumaOf<R>{})) {
        vexa::writeDiagnosticf(std::source_location::current(), "no luminance grid for a %dx%d image", width, height);
        return 0.0f;
    }
    return fitExposure(grid, parameters);
}

}  // namespace

namespace vexa {

struct ExposureTarget::Means {
    int width = 0, height = 0, gw = 0, gh = 0;
    ManagedBuffer<float> cells;
};

ExposureTarget::ExposureTarget(const float* image, int width, int height)
    : ExposureTarget(image ? RowSource(PlainRows{image, size_t(std::max(width, 0)) * 3}) : RowSource(), width, height) {}

ExposureTarget::ExposureTarget(const RowSource& rows, int width, int height) : means_(new Means) {
    if (!rows || !gridShape(width, height, means_->gw, means_->gh)) return;
    means_->width = width;
    means_->height = height;
    means_->cells = cellMeansOfRows(rows, width, height, 3, means_->gw, means_->gh, encodedLuma);
}
ExposureTarget::~ExposureTarget() = default;

float ExposureTarget::estimate(const float* reference, float* parameters) const {
    return estimate(reference ? RowSource(PlainRows{reference, size_t(std::max(means_->width, 0)) * 3}) : RowSource(),
                    parameters);
}

float ExposureTarget::estimateFromLuma(const LumaRowSource& reference, float* parameters) const {
    if (!parameters) {
        writeDiagnostic("no place for the parameters");
        return 0.0f;
    }
    LumaGrid grid;
    auto rows = [&](int y, float* scratch) -> const float* {
        reference(y, scratch);
        return scratch;
    };
    if (!means_->cells.data() || !reference ||
        !grid.build(rows, means_->cells.data(), means_->width, means_->height, 1, GivenLuma{}, means_->gw, means_->gh)) {
        writeDiagnosticf(std::source_location::current(), "no luminance grid for a %dx%d image", means_->width,
                         means_->height);
        return 0.0f;
    }
    return fitExposure(grid, parameters);
}

float ExposureTarget::estimateOwn(float* parameters) const {
    if (!parameters) {
        writeDiagnostic("no place for the parameters");
        return 0.0f;
    }
    if (!means_->cells.data()) {
        writeDiagnosticf(std::source_location::current(), "no luminance grid for a %dx%d image", means_->width,
                         means_->height);
        return 0.0f;
    }
    // The picture's own means are the ones estimate() would make of it again, row by row alike.
    LumaGrid grid;
    grid.gw = means_->gw, grid.gh = means_->gh;
    grid.ref = grid.img = means_->cells.data();
    return fitExposure(grid, parameters);
}

float exposureLuma(const float* rgb) { return EncodedLuma::of(zaze::gammaEncodeCurve(), rgb); }

float ExposureTarget::estimate(const RowSource& reference, float* parameters) const {
    if (!parameters) {
        writeDiagnostic("no place for the parameters");
        return 0.0f;
    }
    LumaGrid grid;
    if (!means_->cells.data() || !reference ||
        !grid.build(reference, means_->cells.data(), means_->width, means_->height, 3, encodedLuma, means_->gw, means_->gh)) {
        writeDiagnosticf(std::source_location::current(), "no luminance grid for a %dx%d image", means_->width,
                         means_->height);
        return 0.0f;
    }
    return fitExposure(grid, parameters);
}

struct ExposureMeansBGR::Means {
    int width = 0, height = 0, gw = 0, gh = 0;
    ManagedBuffer<float> cells;
    std::unique_ptr<const CellColumns> columns;  // while it is made band by band
};

ExposureMeansBGR::ExposureMeansBGR(int width, int height) : means_(new Means) {
    if (!gridShape(width, height, means_->gw, means_->gh)) return;
    means_->width = width;
    means_->height = height;
    means_->cells = ManagedBuffer<float>(size_t(means_->gw) * size_t(means_->gh));
    means_->columns = std::make_unique<const CellColumns>(width, height, means_->gw, means_->gh);
}

int ExposureMeansBGR::gridRows() const { return means_->columns ? means_->gh : 0; }

int ExposureMeansBGR::firstRowOf(int gridRow) const {
    return means_->columns ? means_->columns->firstRow(std::clamp(gridRow, 0, means_->gh)) : 0;
}

void ExposureMeansBGR::fillGridRows(int first, int last, const float* rows, size_t rowFloats) {
    const CellColumns* columns = means_->columns.get();
    if (!columns || !rows) return;
    first = std::clamp(first, 0, means_->gh), last = std::clamp(last, first, means_->gh);
    const int y0 = columns->firstRow(first);
    const auto rowAt = [&](int y, float*) { return rows + size_t(y - y0) * rowFloats; };
    std::vector<float> rowLuma(size_t(means_->width));
    for (int r = first; r < last; ++r)
        columns->gridRow(r, rowAt, 3, EncodedLumaOf<2>{}, rowLuma.data(), nullptr,
                         means_->cells.data() + size_t(r) * size_t(means_->gw));
}

ExposureMeansBGR::ExposureMeansBGR(const float* image, int width, int height) : means_(new Means) {
    if (!image || !gridShape(width, height, means_->gw, means_->gh)) return;
    means_->width = width;
    means_->height = height;
    means_->cells = cellMeans(image, width, height, 3, means_->gw, means_->gh, EncodedLumaOf<2>{});
}
ExposureMeansBGR::~ExposureMeansBGR() = default;

float ExposureMeansBGR::estimate(const ExposureMeansBGR& reference, const ExposureMeansBGR& image, float* parameters) {
    if (!parameters) {
        writeDiagnostic("no place for the parameters");
        return 0.0f;
    }
    const Means& r = *reference.means_;
    const Means& i = *image.means_;
    if (!r.cells.data() || !i.cells.data() || r.width != i.width || r.height != i.height) {
        writeDiagnosticf(std::source_location::current(), "no luminance grid for a %dx%d image", i.width, i.height);
        return 0.0f;
    }
    LumaGrid grid;
    grid.gw = r.gw, grid.gh = r.gh;
    grid.ref = r.cells.data();
    grid.img = i.cells.data();
    return fitExposure(grid, parameters);
}

struct ExposureAdjustment::Prepared {
    ExposureApplier applier;
};

ExposureAdjustment::ExposureAdjustment(const float* parameters)
    : prepared_(new Prepared{ExposureApplier(parameters)}),
      // With a non-finite value in the table no value is known to map finitely.
      finiteUpTo_(prepared_->applier.tableIsFinite() ? zaze::gammaEncodeCurve().knee
                                                     : -std::numeric_limits<float>::infinity()) {}
ExposureAdjustment::~ExposureAdjustment() = default;

void ExposureAdjustment::apply(float* values, size_t count) const { prepared_->applier.row(values, count); }
void ExposureAdjustment::apply(const float* from, float* to, size_t count) const { prepared_->applier.row(from, to, count); }
void ExposureAdjustment::encode(const float* from, float* to, size_t count) { ExposureApplier::encodeRow(from, to, count); }
void ExposureAdjustment::applyEncoded(const float* encoded, float* to, size_t count) const {
    prepared_->applier.rowEncoded(encoded, to, count);
}

bool ExposureAdjustment::mapsAllToFinite(float top) const {
    if (mapsToFinite(top)) return true;
    const zaze::curve_ext_t& enc = zaze::gammaEncodeCurve();
    // A table with a non-finite value makes finiteUpTo_ -infinity: nothing is known then.
    return std::isfinite(finiteUpTo_) && enc.endValue >= enc.kneeValue && enc.kneeValue <= 1.0f && top > enc.knee &&
           enc(top) <= 1.0f;
}

float ExposureAdjustment::map(float value) const {
    prepared_->applier.row(&value, 1);
    return value;
}

// A value up to 1 (NaN too) has no excess and reaches the result through its one exposure-table
// cell, so the results are tabulated by that cell, each worked out as exposureThrough does.
ExposureCurve::ExposureCurve(float exposure, float compression, float pivot)
    : exposure_(exposure), compression_(compression), pivot_(pivot), byIndex_(size_t(kTableSize)) {
    const ExposureTables& t = tables();
    for (int i = 0; i < kTableSize; ++i) {
        const float d = t.darkness[size_t(clampedIndex((exposure * 65535.0f) * t.exposure[size_t(i)]))];
        byIndex_[size_t(i)] = std::max(0.0f, (0.0f + pivot) + (d - pivot) / compression);
    }
}

void ExposureCurve::map(float* values, size_t count) const {
    const ExposureTables& t = tables();
    for (size_t i = 0; i < count; ++i) {
        const float v = values[i];
        values[i] = v > 1.0f ? exposureThrough(t, v, exposure_, compression_, pivot_)
                             : byIndex_[size_t(tableIndex((v - pivot_) * compression_ + pivot_))];
    }
}


}  // namespace vexa

extern "C" {

float apply_exposure(float value, float exposure, float compression, float pivot) {
    return exposureThrough(tables(), value, exposure, compression, pivot);
}

float pixel_value_from_exposure(float x) { return tables().darkness[size_t(tableIndex(x))]; }
float exposure_from_pixel_value(float x) { return tables().exposure[size_t(tableIndex(x))]; }

float autoExposureEstimateRGB(const float* reference, const float* image, int width, int height, float* parameters) {
    return estimateExposure<0>(reference, image, width, height, parameters);
}

float autoExposureEstimateBGR(const float* reference, const float* image, int width, int height, float* parameters) {
    return estimateExposure<2>(reference, image, width, height, parameters);
}

void autoExposureApplyRGB(const void*, float* image, int width, int height, const float* parameters) {
    if (!image || !parameters || width < 1 || height < 1) {
        vexa::writeDiagnosticf(std::source_location::current(), "nothing to apply to a %dx%d image%s", width, height,
                               parameters ? "" : " (no parameters)");
        return;
    }
    const ExposureApplier applier(parameters);
    vexa::forEachRow(height, [&](int y) { applier.row(image + size_t(y) * size_t(width) * 3, size_t(width) * 3); });
}

void autoExposureAdjustRGB(const float* reference, float* image, int width, int height) {
    float parameters[4] = {1.0f, 0.9f, 0.5f, 0.0f};
    if (!reference || !image || width < 1 || height < 1) {
        vexa::writeDiagnosticf(std::source_location::current(), "nothing to adjust in a %dx%d image", width, height);
        return;
    }
    autoExposureEstimateRGB(reference, image, width, height, parameters);
    autoExposureApplyRGB(nullptr, image, width, height, parameters);
}

void autoExposureAdjustARGB(const float* reference, float* image, int width, int height) {
    if (!reference || !image || width < 1 || height < 1) {
        vexa::writeDiagnosticf(std::source_location::current(), "nothing to adjust in a %dx%d image", width, height);
        return;
    }
    const size_t n = size_t(width) * size_t(height);
    std::vector<float> ref(n * 3), img(n * 3);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            ref[i * 3 + size_t(c)] = reference[i * 4 + 1 + size_t(c)];
            img[i * 3 + size_t(c)] = image[i * 4 + 1 + size_t(c)];
        }
    autoExposureAdjustRGB(ref.data(), img.data(), width, height);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) image[i * 4 + 1 + size_t(c)] = img[i * 3 + size_t(c)];
}

void autoScaleEstimateARGB(const float* reference, const float* image, int width, int height, float* parameters) {
    if (!parameters) {
        vexa::writeDiagnostic("no place for the parameters");
        return;
    }
    LumaGrid grid;
    const bool built = grid.build(reference, image, width, height, 4, [](const float* p) {
        return vexa::luma(std::max(p[1], 0.0f), std::max(p[2], 0.0f), std::max(p[3], 0.0f));
    });
    if (!built) {
        vexa::writeDiagnosticf(std::source_location::current(), "no luminance grid for a %dx%d image", width, height);
        return;
    }
    auto transfer = [](float s, float b, float c) {
        const float k = b >= 0.0f ? 1.0f / (1.0f - 0.7f * std::fabs(b)) : 1.0f - 0.7f * std::fabs(b);
        const float excess = s > 1.0f ? s - 1.0f : 0.0f;
        const float y = excess + 1.0f - std::pow(1.0f - (s - excess), k);
        const float E = c > 0.0f ? std::fabs(c) + 1.0f : 1.0f / (std::fabs(c) + 1.0f);
        const float g = y > 1.0f ? y - 1.0f : y < 0.0f ? y : 0.0f;
        const float u = y - g;
        return u < 0.5f ? g + 0.5f * std::pow(2.0f * u, E) : g + 1.0f - 0.5f * std::pow(2.0f - 2.0f * u, E);
    };
    const float brightness = bisect(0.0f, 1.0f, 0.01f, [&](float b) { return grid.error([&](float s) { return transfer(s, b, 0.0f); }); });
    const float contrast = bisect(0.0f, 1.0f, 0.01f, [&](float c) { return grid.error([&](float s) { return transfer(s, brightness, c); }); });
    parameters[2] = brightness;
    parameters[3] = contrast;
}

}  // extern "C"
