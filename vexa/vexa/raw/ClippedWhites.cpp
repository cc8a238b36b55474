// The clip mask, the clip levels and the clipped-highlight finishing of the sensor containers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <tbb/enumerable_thread_specific.h>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/RawImageDataCFA.h>
#include <vexa/raw/RawImageDataRGB.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

constexpr int kGridSide = 512;
constexpr int kMedianRadius = 3;

// Whether some window of `radius` (edges repeated) holds at least `need` samples at `level` or
// above, that is whether its median reaches `level`: the counts of each column's window slide
// down the rows and each row's windows sum 2r + 1 of them, sixteen bytes at a time.
bool someMedianReaches(const uint8_t* plane, int w, int h, int radius, int need, uint8_t level, uint8_t* columns,
                       uint8_t* padded) {
    auto at = [&](int y) { return plane + size_t(std::clamp(y, 0, h - 1)) * size_t(w); };
    std::fill(columns, columns + w, uint8_t(0));
    for (int j = -radius; j <= radius; ++j) {
        const uint8_t* row = at(j);
        for (int x = 0; x < w; ++x) columns[x] = uint8_t(columns[x] + (row[x] >= level));
    }
    const int side = 2 * radius + 1;
    for (int y = 0;; ++y) {
        std::fill(padded, padded + radius, columns[0]);
        std::copy(columns, columns + w, padded + radius);
        std::fill(padded + radius + w, padded + 2 * radius + w, columns[w - 1]);
        int x = 0;
#if defined(__SSE2__)
        const __m128i enough = _mm_set1_epi8(char(need));
        for (; x + 16 <= w; x += 16) {
            __m128i sum = _mm_setzero_si128();
            for (int i = 0; i < side; ++i)
                sum = _mm_add_epi8(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + x + i)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(sum, enough), sum))) return true;
        }
#endif
        for (; x < w; ++x) {
            int sum = 0;
            for (int i = 0; i < side; ++i) sum += padded[x + i];
            if (sum >= need) return true;
        }
        if (y + 1 == h) return false;
        const uint8_t* leaving = at(y - radius);
        const uint8_t* entering = at(y + 1 + radius);
        for (int i = 0; i < w; ++i) columns[i] = uint8_t(columns[i] + (entering[i] >= level) - (leaving[i] >= level));
    }
}

// The first sensor row or column that falls into grid cell `cell` of `cells` over `side`.
int firstOfCell(int cell, int cells, int side) { return int((int64_t(cell) * side + cells - 1) / cells); }

// A fresh, empty clip mask of `count` samples; with no samples there are no clip levels either.
bool startClipMask(RawImageData& raw, size_t count) {
    raw.clipMask.reset();
    raw.clipMask = makeLargeArray<RawImageData::_masked_t>(count, true);
    if (count == 0) {
        raw.setClippedWhite({0.0f, 0.0f, 0.0f});
        return false;
    }
    return true;
}

// Per-channel sensor maxima over a grid of at most kGridSide cells a side: three planes of n.
struct MaximaGrid {
    MaximaGrid(int width, int height)
        : dw(std::min(width, kGridSide)), dh(std::min(height, kGridSide)), n(size_t(dw) * size_t(dh)), maxima(3 * n, 0) {}

    // The cell of sensor column x within its grid row.
    size_t column(int x, int width) const { return size_t(int64_t(x) * dw / width); }
    // Hands addRow(y, cells) every sensor row with the first cell of its grid row. Whole grid
    // rows per task, so that no two tasks update one cell.
    template <typename AddRow>
    void fill(int height, AddRow&& addRow) {
        forEachRow(dh, [&](int j) {
            uint8_t* cells = maxima.data() + size_t(j) * size_t(dw);
            for (int y = firstOfCell(j, dh, height), end = firstOfCell(j + 1, dh, height); y < end; ++y) addRow(y, cells);
        });
    }

    const int dw, dh;
    const size_t n;
    std::vector<uint8_t> maxima;
};

}  // namespace

int largestWindowMedian(const uint8_t* plane, int width, int height, int radius) {
    if (radius < 0 || radius > 7) throw std::invalid_argument("largestWindowMedian: radius outside 0..7");
    if (!plane || width <= 0 || height <= 0) return 0;
    const int side = 2 * radius + 1, need = (side * side) / 2 + 1;
    std::vector<uint8_t> columns(static_cast<size_t>(width)), padded(static_cast<size_t>(width) + size_t(2 * radius));
    // No median lies above the largest sample; every one reaches 0. The largest median is the
    // highest level some window's median reaches, found by halving.
    int reached = 0, missed = int(*std::max_element(plane, plane + size_t(width) * size_t(height))) + 1;
    while (missed - reached > 1) {
        const int level = (reached + missed) / 2;
        if (someMedianReaches(plane, width, height, radius, need, uint8_t(level), columns.data(), padded.data()))
            reached = level;
        else
            missed = level;
    }
    return reached;
}

std::array<int, 3> RawImageData::medianWhites(const std::vector<uint8_t>& maxima, int dw, int dh) const {
    const size_t n = size_t(std::max(dw, 0)) * size_t(std::max(dh, 0));
    std::array<int, 3> best{0, 0, 0};
    if (maxima.size() < 3 * n) throw std::invalid_argument("medianWhites: fewer maxima than three planes of cells");
    // Only the largest median of each plane is wanted: found from counts of the samples at a
    // level or above instead of every cell's median (the median filter's histograms were a
    // twentieth of a development's instructions).
    forEachIndex(3, [&](size_t c) {
        best[c] = largestWindowMedian(maxima.data() + c * n, dw, dh, kMedianRadius);
        throwIfCancelled();
    });
    return best;
}

namespace {

// Whether any of n bytes is set.
bool anySet(const uint8_t* p, int n) {
    int x = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) return true;
#endif
    for (; x < n; ++x)
        if (p[x]) return true;
    return false;
}

// out[x] = the OR of in[x - reach] to in[x + reach] (cut at the row's ends), masked by `keep`;
// sixteen samples at a time away from the ends.
template <int reach>
void spreadAlongRow(const uint8_t* in, uint8_t* out, int width, uint8_t keep) {
    auto one = [&](int x) {
        uint8_t bits = 0;
        for (int i = std::max(x - reach, 0); i <= std::min(x + reach, width - 1); ++i) bits |= in[i];
        out[x] = bits & keep;
    };
    int x = 0;
    for (; x < std::min(reach, width); ++x) one(x);
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi8(char(keep));
    for (; x + 16 + reach <= width; x += 16) {
        __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x - reach));
        for (int i = 1 - reach; i <= reach; ++i)
            bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(bits, mask));
    }
#endif
    for (; x < width; ++x) one(x);
}

// out[x] |= in[x] over a row.
void orIntoRow(uint8_t* out, const uint8_t* in, int width) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= width; x += 16) {
        __m128i* o = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(o, _mm_or_si128(_mm_loadu_si128(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x))));
    }
#endif
    for (; x < width; ++x) out[x] |= in[x];
}

// Whether a colour-filter layout repeats every two samples across and down (Bayer).
bool repeatsEveryTwo(const std::array<std::array<uint8_t, 6>, 6>& pattern) {
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 0; x < 6; ++x)
            if (pattern[y][x] != pattern[y & 1][x & 1]) return false;
    return true;
}

// The clip marks of a row whose even samples are of colour c0 and odd ones of c1, sixteen
// samples at a time: kClipped and the colour's bit where a sample reaches its colour's level (a
// level of 0 clips nothing). Answers the samples done, a multiple of sixteen.
int markClippedPairs(const uint16_t* row, uint8_t* out, int width, int level0, int c0, int level1, int c1) {
    int x = 0;
#if defined(__SSE2__)
    // A level past every sample clips nothing either; the others lie in 1..65535, where
    // sample >= level is a saturated level - sample of 0.
    auto bits = [](int level, int c) { return level > 0 && level <= 65535 ? char(RawImageData::kClipped | (1 << c)) : char(0); };
    auto clampLevel = [](int level) { return short(uint16_t(std::clamp(level, 1, 65535))); };
    const __m128i levels = _mm_setr_epi16(clampLevel(level0), clampLevel(level1), clampLevel(level0), clampLevel(level1),
                                          clampLevel(level0), clampLevel(level1), clampLevel(level0), clampLevel(level1));
    const char b0 = bits(level0, c0), b1 = bits(level1, c1);
    const __m128i marks = _mm_setr_epi8(b0, b1, b0, b1, b0, b1, b0, b1, b0, b1, b0, b1, b0, b1, b0, b1);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 8));
        const __m128i reachedLo = _mm_cmpeq_epi16(_mm_subs_epu16(levels, lo), zero);
        const __m128i reachedHi = _mm_cmpeq_epi16(_mm_subs_epu16(levels, hi), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(_mm_packs_epi16(reachedLo, reachedHi), marks));
    }
#else
    (void)row, (void)out, (void)width, (void)level0, (void)c0, (void)level1, (void)c1;
#endif
    return x;
}
}  // namespace

void RawImageData::spreadClipColours() {
    const size_t n = sampleCount();
    if (n == 0) return;
    // Three passes of the 3 x 3 neighbourhood (edges repeated) reach every sample within three
    // in each direction: one pass along the rows and one along the columns, 7 wide, give the
    // same bits for a ninth of the work.
    constexpr int kReach = 3;
    constexpr _masked_t kColours = kRedNear | kGreenNear | kBlueNear;
    // Only the marked rows of it are written and read.
    ManagedBuffer<_masked_t> across(n);
    // Most rows of most pictures hold no clipped sample: their rows spread nothing.
    std::vector<uint8_t> rowMarked(size_t(height), 0);
    forEachRow(height, [&](int y) {
        const _masked_t* in = clipMask.get() + size_t(y) * size_t(width);
        if (anySet(in, width)) {
            rowMarked[size_t(y)] = 1;
            spreadAlongRow<kReach>(in, across.data() + size_t(y) * size_t(width), width, kColours);
        }
        throwIfCancelled();
    });
    forEachRow(height, [&](int y) {
        _masked_t* out = clipMask.get() + size_t(y) * size_t(width);
        const int top = std::max(y - kReach, 0), bottom = std::min(y + kReach, height - 1);
        for (int j = top; j <= bottom; ++j)
            if (rowMarked[size_t(j)]) orIntoRow(out, across.data() + size_t(j) * size_t(width), width);
        throwIfCancelled();
    });
}

void raw_detail::raiseCellMaxima(const uint16_t* row, const std::array<uint8_t, 6>& colours, const int* cellStart,
                                 int cells, size_t n, uint8_t* maxima, bool straight) {
    bool alternating = straight;
    for (size_t k = 2; k < 6; ++k) alternating = alternating && colours[k] == colours[k & 1];
    if (alternating) {
        // Each cell's even and odd columns on their own, each a colour.
        uint8_t* even = maxima + colours[0] * n;
        uint8_t* odd = maxima + colours[1] * n;
        for (int i = 0; i < cells; ++i) {
            const int x0 = cellStart[i], x1 = cellStart[i + 1];
            uint8_t first = 0, second = 0;  // the columns of x0's parity and of the other
            int x = x0;
            for (; x + 1 < x1; x += 2) {
                first = std::max(first, uint8_t(row[x] >> 8));
                second = std::max(second, uint8_t(row[x + 1] >> 8));
            }
            if (x < x1) first = std::max(first, uint8_t(row[x] >> 8));
            even[i] = std::max(even[i], x0 & 1 ? second : first);
            odd[i] = std::max(odd[i], x0 & 1 ? first : second);
        }
        return;
    }
    for (int i = 0, x = cellStart[0], k = x % 6; i < cells; ++i)
        for (; x < cellStart[i + 1]; ++x, k = k == 5 ? 0 : k + 1) {
            uint8_t& cell = maxima[colours[size_t(k)] * n + size_t(i)];
            cell = std::max(cell, uint8_t(row[x] >> 8));
        }
}

void RawImageDataCFA::extractClippedWhitesMask(float factor) {
    if (!startClipMask(*this, sampleCount())) return;
    MaximaGrid grid(width, height);
    const auto pattern = filterPattern();
    // The first column of every grid cell, worked out once rather than by a division per sample.
    std::vector<int> cellStart(size_t(grid.dw) + 1);
    for (int i = 0; i <= grid.dw; ++i) cellStart[size_t(i)] = firstOfCell(i, grid.dw, width);
    grid.fill(height, [&](int y, uint8_t* cells) {
        raw_detail::raiseCellMaxima(rawValues.get() + size_t(y) * size_t(width), pattern[size_t(y % 6)], cellStart.data(),
                                    grid.dw, grid.n, cells);
        throwIfCancelled();
    });
    const std::array<int, 3> medianMax = medianWhites(grid.maxima, grid.dw, grid.dh);
    clipFactor = factor;
    int threshold[3];
    std::array<float, 3> white{};
    const int lowest = int(std::ceil(kLowestClip * sensorWhite * 65535.0f));
    for (int c = 0; c < 3; ++c) {
        // In single precision, so that 65280 * 0.95 gives 62016.
        const int measured = 256 * medianMax[size_t(c)];
        threshold[c] = measured > 0 ? int(float(std::max(measured, lowest)) * factor) : 0;
        white[size_t(c)] = float(threshold[c]) / 65535.0f;
    }
    setClippedWhite(white);
    const bool periodTwo = repeatsEveryTwo(pattern);
    forEachRow(height, [&](int y) {
        const uint16_t* row = rawValues.get() + size_t(y) * size_t(width);
        _masked_t* out = clipMask.get() + size_t(y) * size_t(width);
        const auto& colours = pattern[size_t(y % 6)];
        int x = 0;
        if (periodTwo) x = markClippedPairs(row, out, width, threshold[colours[0]], colours[0], threshold[colours[1]], colours[1]);
        for (int k = x % 6; x < width; ++x, k = k == 5 ? 0 : k + 1) {
            const int c = colours[size_t(k)];
            // A level of 0 (nothing bright enough to measure) clips nothing.
            out[x] = threshold[c] > 0 && row[x] >= threshold[c] ? _masked_t(kClipped | (1 << c)) : 0;
        }
        throwIfCancelled();
    });
    spreadClipColours();
}

void RawImageDataRGB::extractClippedWhitesMask(float factor) {
    if (!startClipMask(*this, sampleCount())) return;
    MaximaGrid grid(width, height);
    const size_t n = grid.n;
    auto quantised = [](float v) { return uint8_t((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f); };
    grid.fill(height, [&](int y, uint8_t* cells) {
        const PixelRGB<float>* row = pixels.get() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const size_t i = grid.column(x, width);
            cells[i] = std::max(cells[i], quantised(row[x].r));
            cells[n + i] = std::max(cells[n + i], quantised(row[x].g));
            cells[2 * n + i] = std::max(cells[2 * n + i], quantised(row[x].b));
        }
        throwIfCancelled();
    });
    const std::array<int, 3> medianMax = medianWhites(grid.maxima, grid.dw, grid.dh);
    clipFactor = factor;
    std::array<float, 3> threshold{};
    for (int c = 0; c < 3; ++c)
        threshold[size_t(c)] =
            medianMax[size_t(c)] > 0 ? std::max(float(medianMax[size_t(c)]) / 255.0f, kLowestClip * sensorWhite) * factor : 0.0f;
    setClippedWhite(threshold);
    char line[96];
    std::snprintf(line, sizeof line, "maxR %f maxG %f maxB %f\n", double(threshold[0]), double(threshold[1]), double(threshold[2]));
    zaze::cout << line;
    forEachRow(height, [&](int y) {
        const PixelRGB<float>* row = pixels.get() + size_t(y) * size_t(width);
        _masked_t* out = clipMask.get() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            _masked_t m = 0;
            if (threshold[0] > 0.0f && row[x].r >= threshold[0]) m |= kClipped | kRedNear;
            if (threshold[1] > 0.0f && row[x].g >= threshold[1]) m |= kClipped | kGreenNear;
            if (threshold[2] > 0.0f && row[x].b >= threshold[2]) m |= kClipped | kBlueNear;
            out[x] = m;
        }
        throwIfCancelled();
    });
    spreadClipColours();
}

ManagedBuffer<float> RawImageData::greenPlane(const PixelRGB<float>* image, int width, int height) {
    ManagedBuffer<float> green(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    forEachRow(height, [&](int y) {
        const PixelRGB<float>* row = image + size_t(y) * size_t(width);
        float* out = green.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) out[x] = row[x].g;
    });
    return green;
}

namespace {

// The scalar finish of samples [x, width) of a row.
void finishClippedPlain(PixelRGB<float>* f, const float* c, const uint8_t* m, int x, int width, raw_detail::ClipSums& s) {
    for (; x < width; ++x) {
        PixelRGB<float>& p = f[x];
        if ((m[x] & RawImageData::kFullyClipped) == RawImageData::kFullyClipped) {
            s.r += p.r;
            s.g += p.g;
            s.b += p.b;
            ++s.count;
        }
        const float t = std::min(std::max(3.0f * std::fabs(p.g - c[x]), 0.0f), 1.0f) * p.r;
        const float Y = luma(p.r, p.g, p.b);
        p.r += t * (Y - p.r);
        p.g += t * (Y - p.g);
        p.b += t * (Y - p.b);
    }
}

#if defined(__x86_64__)
// The same eight pixels at a time in AVX2 lanes, in the scalar order of operations (no fused
// multiply-add): the same bits. The fully clipped pixels' sums are taken one by one, in order,
// before their block changes. Answers the samples done, a multiple of eight.
[[gnu::target("avx2")]] int finishClipped8(PixelRGB<float>* f, const float* c, const uint8_t* m, int width,
                                           raw_detail::ClipSums& s) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), three = _mm256_set1_ps(3.0f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        float* p = reinterpret_cast<float*>(f + x);
        uint64_t word;
        std::memcpy(&word, m + x, sizeof word);
        // A byte whose low four bits are all set (fully clipped) carries into its bit 4.
        if (((word & 0x0F0F0F0F0F0F0F0Full) + 0x0101010101010101ull) & 0x1010101010101010ull)
            for (int k = 0; k < 8; ++k)
                if ((m[x + k] & RawImageData::kFullyClipped) == RawImageData::kFullyClipped) {
                    s.r += f[x + k].r;
                    s.g += f[x + k].g;
                    s.b += f[x + k].b;
                    ++s.count;
                }
        __m256 r, g, b;
        lanes8::loadRGB8(p, r, g, b);
        __m256 a = _mm256_mul_ps(three, _mm256_and_ps(_mm256_sub_ps(g, _mm256_loadu_ps(c + x)), magnitude));
        a = lanes8::select(_mm256_cmp_ps(a, zero, _CMP_LT_OQ), zero, a);  // std::max(a, 0)
        a = lanes8::select(_mm256_cmp_ps(one, a, _CMP_LT_OQ), one, a);    // std::min(a, 1)
        const __m256 t = _mm256_mul_ps(a, r);
        const __m256 Y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), r), _mm256_mul_ps(_mm256_set1_ps(0.587f), g)),
                                       _mm256_mul_ps(_mm256_set1_ps(0.114f), b));
        r = _mm256_add_ps(r, _mm256_mul_ps(t, _mm256_sub_ps(Y, r)));
        g = _mm256_add_ps(g, _mm256_mul_ps(t, _mm256_sub_ps(Y, g)));
        b = _mm256_add_ps(b, _mm256_mul_ps(t, _mm256_sub_ps(Y, b)));
        lanes8::storeRGB8(p, r, g, b);
    }
    return x;
}
#endif

}  // namespace

void raw_detail::finishClippedRow(PixelRGB<float>* row, const float* before, const uint8_t* mask, int width, ClipSums& sums,
                                  bool lanes) {
    int x = 0;
#if defined(__x86_64__)
    if (lanes && lanes8::available()) x = finishClipped8(row, before, mask, width, sums);
#else
    (void)lanes;
#endif
    finishClippedPlain(row, before, mask, x, width, sums);
}

void RawImageData::finishClippedHighlights(PixelRGB<float>* image, const float* before, float wbRed, float wbGreen,
                                           float wbBlue, bool checkCancel) {
    if (!clipMask || !image || !before) return;
    using Sums = raw_detail::ClipSums;
    // Per-row sums joined in row order: the mean does not depend on the thread count.
    std::vector<Sums> rows(size_t(std::max(height, 0)));
    forEachRow(height, [&](int y) {
        Sums s;
        raw_detail::finishClippedRow(image + size_t(y) * size_t(width), before + size_t(y) * size_t(width),
                                     clipMask.get() + size_t(y) * size_t(width), width, s, true);
        rows[size_t(y)] = s;
        if (checkCancel) throwIfCancelled();
    });
    Sums total;
    for (const Sums& s : rows) {
        total.r += s.r;
        total.g += s.g;
        total.b += s.b;
        total.count += s.count;
    }
    const double k = total.count > 0 ? 1.0 / double(total.count) : 1.0;
    auto level = [&](double sum, float wb) { return wb != 0.0f ? float(sum * k / double(wb)) : 0.0f; };
    setClippedWhite({level(total.r, wbRed), level(total.g, wbGreen), level(total.b, wbBlue)});
    // The clipped colour is the white itself, with no margin below it.
    clipFactor = 1.0f;
}

namespace {

// The first sample of v[0, n) that is not zero (of either sign), or n.
size_t firstNonZero(const float* v, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(v + i), _mm_setzero_ps()))) break;
    for (; i < n && v[i] == 0.0f; ++i) {
    }
    return i;
}

}  // namespace

// Rows through a row's copy, then columns a strip of kStrip at a time through the strip's copy.
// The planes blurred are zero away from clipped areas: where a run's sum has seen nothing but
// zeros it is +0 (sums from +0 of zeros of either sign stay +0) and so is every mean it gives,
// so the leading zeros of a row or a strip are written as +0 without being summed.
namespace {

#if defined(__x86_64__)
[[VX_LANES8]] inline __m256d fourOfColumn(const float* copy, int c) { return _mm256_cvtps_pd(_mm_loadu_ps(copy + 4 * size_t(c))); }

// boxMean's row pass of four rows at once, row j in lane j of double lanes, through a copy of the
// four rows with each column's four samples side by side (`copy`, 4 * width floats). The lanes
// start together at the earliest of their first columns: a lane that starts before its own adds
// and takes away only the zeros before its first sample that is not zero, which leave its sum
// at +0 and its means +0, as the one-row pass writes them: the same bits.
[[gnu::target("avx2")]] void boxRowsOfFour(float* plane, int width, int radius, float* copy) {
    float* rows[4] = {plane, plane + width, plane + 2 * size_t(width), plane + 3 * size_t(width)};
    int lead = width;
    for (float* row : rows) lead = std::min(lead, int(firstNonZero(row, size_t(width))));
    const int x0 = std::max(lead - radius, 0);
    if (lead == width) {
        for (float* row : rows) std::fill(row, row + width, 0.0f);
        return;
    }
    for (int c = std::max(x0 - radius - 1, 0); c < width; ++c)
        for (int j = 0; j < 4; ++j) copy[4 * size_t(c) + size_t(j)] = rows[j][c];
    for (float* row : rows) std::fill(row, row + x0, 0.0f);
    __m256d sum = _mm256_setzero_pd();
    if (x0 == 0)
        for (int i = 0; i < std::min(radius, width); ++i) sum = _mm256_add_pd(sum, fourOfColumn(copy, i));
    for (int x = x0; x < width; ++x) {
        if (x + radius < width) sum = _mm256_add_pd(sum, fourOfColumn(copy, x + radius));
        if (x - radius - 1 >= 0) sum = _mm256_sub_pd(sum, fourOfColumn(copy, x - radius - 1));
        const double count = double(std::min(x + radius, width - 1) - std::max(x - radius, 0) + 1);
        const __m128 mean = _mm256_cvtpd_ps(_mm256_div_pd(sum, _mm256_set1_pd(count)));
        rows[0][x] = _mm_cvtss_f32(mean);
        rows[1][x] = _mm_cvtss_f32(_mm_shuffle_ps(mean, mean, 1));
        rows[2][x] = _mm_cvtss_f32(_mm_shuffle_ps(mean, mean, 2));
        rows[3][x] = _mm_cvtss_f32(_mm_shuffle_ps(mean, mean, 3));
    }
}
#endif

}  // namespace

void raw_detail::boxMean(float* plane, int width, int height, int radius, bool skipZeros) {
    if (!plane || width <= 0 || height <= 0 || radius < 0) return;
#if defined(__x86_64__)
    if (skipZeros && height >= 4 && lanes8::available()) {
        tbb::enumerable_thread_specific<std::vector<float>> copies(4 * size_t(width));
        forEachRow(height / 4, [&](int q) {
            boxRowsOfFour(plane + 4 * size_t(q) * size_t(width), width, radius, copies.local().data());
        });
    }
    const int firstAlone = skipZeros && height >= 4 && lanes8::available() ? height / 4 * 4 : 0;
#else
    const int firstAlone = 0;
#endif
    forEachRow(height - firstAlone, [&](int k) {
        const int y = firstAlone + k;
        float* row = plane + size_t(y) * size_t(width);
        const int lead = skipZeros ? int(firstNonZero(row, size_t(width))) : 0;
        const int x0 = std::max(lead - radius, 0);
        if (lead == width) {
            std::fill(row, row + width, 0.0f);
            return;
        }
        std::vector<float> in(row, row + width);
        std::fill(row, row + x0, 0.0f);
        double sum = 0;
        if (x0 == 0)
            for (int i = 0; i < std::min(radius, width); ++i) sum += in[size_t(i)];
        for (int x = x0; x < width; ++x) {
            if (x + radius < width) sum += in[size_t(x + radius)];
            if (x - radius - 1 >= 0) sum -= in[size_t(x - radius - 1)];
            row[x] = float(sum / double(std::min(x + radius, width - 1) - std::max(x - radius, 0) + 1));
        }
    });
    constexpr int kStrip = 64;
    // One strip's copy for each thread: a copy for each strip came from fresh pages every time
    // (the C allocator gives blocks of that size back to the system when they are freed), and
    // their faults were a sixth of a development's.
    tbb::enumerable_thread_specific<std::vector<float>> copies(size_t(std::min(kStrip, width)) * size_t(height));
    forEachRun(0, size_t((width + kStrip - 1) / kStrip), [&](size_t firstStrip, size_t lastStrip) {
        std::vector<float>& in = copies.local();
        for (int strip = int(firstStrip); strip < int(lastStrip); ++strip) {
            const int x0 = strip * kStrip, n = std::min(x0 + kStrip, width) - x0;
            int lead = skipZeros ? height : 0;  // the strip's first row holding a sample that is not zero
            for (int y = 0; y < height; ++y) {
                const float* from = plane + size_t(y) * size_t(width) + size_t(x0);
                if (lead == height && firstNonZero(from, size_t(n)) < size_t(n)) lead = y;
                if (y >= lead) std::copy(from, from + n, in.begin() + std::ptrdiff_t(size_t(y) * size_t(n)));
            }
            const int y0 = std::min(std::max(lead - radius, 0), height);
            for (int y = 0; y < y0; ++y) {
                float* out = plane + size_t(y) * size_t(width) + size_t(x0);
                std::fill(out, out + n, 0.0f);
            }
            if (y0 == height) continue;
            double sums[kStrip] = {};
            // Rows above the first that holds anything add and take away zeros: left out.
            if (y0 == 0)
                for (int j = lead; j < std::min(radius, height); ++j)
                    for (int i = 0; i < n; ++i) sums[i] += in[size_t(j) * size_t(n) + size_t(i)];
            for (int y = y0; y < height; ++y) {
                const double count = double(std::min(y + radius, height - 1) - std::max(y - radius, 0) + 1);
                const float* entering = y + radius < height ? in.data() + size_t(y + radius) * size_t(n) : nullptr;
                const float* leaving = y - radius - 1 >= 0 && y - radius - 1 >= lead
                                           ? in.data() + size_t(y - radius - 1) * size_t(n)
                                           : nullptr;
                float* out = plane + size_t(y) * size_t(width) + size_t(x0);
                // Two columns at a time in double lanes: the same additions, subtractions and
                // division as one at a time, so the same bits.
                const __m128d divisor = _mm_set1_pd(count);
                auto two = [](const float* p) {
                    return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)));
                };
                int i = 0;
                for (; i + 2 <= n; i += 2) {
                    __m128d sum = _mm_loadu_pd(sums + i);
                    if (entering) sum = _mm_add_pd(sum, two(entering + i));
                    if (leaving) sum = _mm_sub_pd(sum, two(leaving + i));
                    _mm_storeu_pd(sums + i, sum);
                    _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(_mm_div_pd(sum, divisor)));
                }
                for (; i < n; ++i) {
                    if (entering) sums[i] += entering[i];
                    if (leaving) sums[i] -= leaving[i];
                    out[i] = float(sums[i] / count);
                }
            }
        }
    });
}

namespace {

// The colour of a clipped area's rim, carried inwards: the mean colour ratio (each channel over
// the largest) of the bright unclipped pixels on cells of kCell pixels, cells without any
// filled from the coarser levels of a pyramid (push and pull), so that a disc of any size takes
// the colour of the rim around it.
class RimColour {
public:
    static constexpr int kCell = 8;

    RimColour(int width, int height) : w_((width + kCell - 1) / kCell), h_((height + kCell - 1) / kCell) {
        level_.emplace_back(size_t(w_) * size_t(h_));
    }
    // Rows of one grid row are added by one thread only.
    void add(int x, int y, const PixelRGB<float>& ratio) {
        Cell& c = level_[0][size_t(y / kCell) * size_t(w_) + size_t(x / kCell)];
        c.r += ratio.r, c.g += ratio.g, c.b += ratio.b, c.n += 1.0f;
    }
    bool empty() const {
        return std::none_of(level_[0].begin(), level_[0].end(), [](const Cell& c) { return c.n > 0; });
    }
    void fill() {
        std::vector<std::pair<int, int>> sizes{{w_, h_}};
        while (sizes.back().first > 1 || sizes.back().second > 1) {
            const auto [pw, ph] = sizes.back();
            const int cw = (pw + 1) / 2, ch = (ph + 1) / 2;
            std::vector<Cell> coarse(size_t(cw) * size_t(ch));
            const std::vector<Cell>& fine = level_.back();
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    const Cell& f = fine[size_t(y) * size_t(pw) + size_t(x)];
                    Cell& c = coarse[size_t(y / 2) * size_t(cw) + size_t(x / 2)];
                    c.r += f.r, c.g += f.g, c.b += f.b, c.n += f.n;
                }
            level_.push_back(std::move(coarse));
            sizes.emplace_back(cw, ch);
        }
        for (size_t l = level_.size() - 1; l-- > 0;) {
            const int pw = sizes[l].first, ph = sizes[l].second, cw = sizes[l + 1].first;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    Cell& f = level_[l][size_t(y) * size_t(pw) + size_t(x)];
                    const Cell& c = level_[l + 1][size_t(y / 2) * size_t(cw) + size_t(x / 2)];
                    // A cell with a few samples leans on its parent, one without any is its parent.
                    if (f.n < 4.0f && c.n > 0) {
                        const float k = (4.0f - f.n) / c.n;
                        f.r += k * c.r, f.g += k * c.g, f.b += k * c.b, f.n += k * c.n;
                    }
                }
        }
        level_.resize(1);
    }
    // The filled colour ratio near pixel (x, y), bilinear between cell centres.
    PixelRGB<float> at(int x, int y) const {
        const float fx = std::clamp((float(x) + 0.5f) / kCell - 0.5f, 0.0f, float(w_ - 1));
        const float fy = std::clamp((float(y) + 0.5f) / kCell - 0.5f, 0.0f, float(h_ - 1));
        const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
        const float ax = fx - float(x0), ay = fy - float(y0);
        PixelRGB<float> out{0, 0, 0};
        auto take = [&](int cx, int cy, float weight) {
            const Cell& c = level_[0][size_t(cy) * size_t(w_) + size_t(cx)];
            if (!(c.n > 0)) return;
            out.r += weight * c.r / c.n, out.g += weight * c.g / c.n, out.b += weight * c.b / c.n;
        };
        take(x0, y0, (1 - ax) * (1 - ay));
        take(x1, y0, ax * (1 - ay));
        take(x0, y1, (1 - ax) * ay);
        take(x1, y1, ax * ay);
        return out;
    }

private:
    struct Cell {
        float r = 0, g = 0, b = 0, n = 0;
    };
    int w_, h_;
    std::vector<std::vector<Cell>> level_;
};

}  // namespace

void RawImageData::neutraliseClipped(PixelRGB<float>* image, const _masked_t* mask, int width, int height,
                                     const std::array<float, 3>& clip, const std::shared_ptr<ImageProcessingStatus>& status,
                                     float clipFactor) {
    if (!image || !mask || width <= 0 || height <= 0) return;
    float inverse[3];
    float top = 0.0f;
    for (int c = 0; c < 3; ++c) {
        inverse[c] = clip[size_t(c)] > 0.0f ? 1.0f / clip[size_t(c)] : 0.0f;
        top = std::max(top, clip[size_t(c)]);
    }
    if (!(top > 0.0f)) return;
    // The white of the channel that gives out first, white-balanced: up to it every channel is
    // known, past it only the ones that did not clip. Near a clipped sample every channel is
    // held to it, as both peers render a clipped area: a white that clipped unevenly comes out
    // white, a light whose colour is known below it keeps that colour, and the rendering is a
    // continuous function of what was recorded. Taken per pixel, a choice between keeping a
    // pixel's colour and turning it grey made a patchwork of both in white lamps; a clipped
    // area raised to its largest channel (the highest clip level) jumped 1.8 times above the
    // pixels just short of the clip beside it. The clip levels keep a margin below the white
    // (clipFactor of it): the colour a channel holds within the margin is known.
    // The whites are measured on the samples' high bytes: the white itself lies up to one step
    // of them above (65280 measured for 65535).
    const float known = clipFactor > 0.0f && clipFactor < 1.0f ? 1.0f / clipFactor : 1.0f;
    const float white = known * (256.0f / 255.0f) * std::min({clip[0] > 0.0f ? clip[0] : top, clip[1] > 0.0f ? clip[1] : top,
                                          clip[2] > 0.0f ? clip[2] : top});
    // Where every colour clipped nearby, a channel a hair short of the white sits with the clipped
    // samples (demosaicing mixes them into it): within 1 % it is the white, from 3 % on it is
    // its own, continuously between.
    constexpr float kSnapFrom = 0.01f, kSnapTo = 0.03f;
    auto held = [&](float v, bool everyColourNear) {
        v = std::min(v, white);
        if (!everyColourNear) return v;
        const float shortfall = (white - v) / white;
        const float s = std::clamp((shortfall - kSnapFrom) / (kSnapTo - kSnapFrom), 0.0f, 1.0f);
        return white - white * shortfall * (s * s * (3.0f - 2.0f * s));
    };
    // The hue lending below starts this far below the clip level: demosaicing spreads a clipped
    // edge over a few pixels.
    constexpr float kStart = 0.95f;
    // Rim pixels this close to their clip level carry the colour of the light.
    constexpr float kRim = 0.75f;
    // Rim saturation (1 - smallest / largest channel) from which the hue is lent, and fully.
    // The rim of a white lamp in a lamp-lit room is orange at 0.5 to 0.6; an LED's glow beyond.
    constexpr float kFaint = 0.6f, kSaturated = 0.9f;
    constexpr _masked_t kAllNear = kRedNear | kGreenNear | kBlueNear;
    auto nearness = [&](const PixelRGB<float>& p) { return std::max({p.r * inverse[0], p.g * inverse[1], p.b * inverse[2]}); };
    // How near the channel furthest from its clip level is to it: 1 where all three clipped.
    auto leastNear = [&](const PixelRGB<float>& p) {
        return std::min({clip[0] > 0.0f ? p.r * inverse[0] : 1.0f, clip[1] > 0.0f ? p.g * inverse[1] : 1.0f,
                         clip[2] > 0.0f ? p.b * inverse[2] : 1.0f});
    };
    auto blend = [&](float u) {
        const float s = std::clamp((u - kStart) / (1.0f - kStart), 0.0f, 1.0f);
        return s * s * (3.0f - 2.0f * s);
    };
    const size_t n = size_t(width) * size_t(height);
    RimColour rim(width, height);
    // Whole grid rows per task, so that no two tasks add to one cell.
    const int gridRows = (height + RimColour::kCell - 1) / RimColour::kCell;
    forEachRow(gridRows, [&](int gy) {
        for (int y = gy * RimColour::kCell; y < std::min((gy + 1) * RimColour::kCell, height); ++y) {
            const PixelRGB<float>* row = image + size_t(y) * size_t(width);
            const _masked_t* m = mask + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                if (!(m[x] & kAllNear)) continue;
                const PixelRGB<float>& p = row[x];
                const float u = nearness(p);
                const float hi = std::max({p.r, p.g, p.b});
                if (u >= kRim && u <= kStart && hi > 0.0f) rim.add(x, y, {p.r / hi, p.g / hi, p.b / hi});
            }
        }
        ImageProcessingStatus::throwIfCancelled(status.get());
    });
    // A rim of a saturated colour lends the clipped area inside it its hue (a coloured lamp stays
    // coloured), in step with the share of clipped pixels within kRadius, so that the hue fades
    // in over a few pixels; a faint tint does not (a white lamp in a warm room stays white).
    const bool coloured = !rim.empty();
    ManagedBuffer<float> share;
    constexpr int kRadius = 6;
    if (coloured) {
        rim.fill();
        share = ManagedBuffer<float>(n);
        forEachRow(height, [&](int y) {
            const PixelRGB<float>* row = image + size_t(y) * size_t(width);
            const _masked_t* m = mask + size_t(y) * size_t(width);
            float* w = share.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) w[x] = m[x] & kAllNear ? blend(leastNear(row[x])) : 0.0f;
        });
        raw_detail::boxMean(share.data(), width, height, kRadius);
        ImageProcessingStatus::throwIfCancelled(status.get());
    }
    forEachRow(height, [&](int y) {
        PixelRGB<float>* row = image + size_t(y) * size_t(width);
        const size_t at = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const _masked_t near = mask[at + size_t(x)] & kAllNear;
            // Far from every clipped sample the picture is as recorded.
            if (!near) continue;
            PixelRGB<float>& p = row[x];
            const bool every = near == kAllNear;
            PixelRGB<float> q{held(p.r, every), held(p.g, every), held(p.b, every)};
            if (coloured) {
                const PixelRGB<float> c = rim.at(x, y);
                const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
                const float k = hi > 0.0f ? std::clamp((1.0f - lo / hi - kFaint) / (kSaturated - kFaint), 0.0f, 1.0f) : 0.0f;
                if (k > 0.0f) {
                    const float s = std::min(2.0f * share[at + size_t(x)], 1.0f);
                    const float r = std::min(2.0f * k, 1.0f);
                    const float t = s * s * (3.0f - 2.0f * s) * r * r * (3.0f - 2.0f * r) * blend(leastNear(p));
                    const float level = white + r * (top - white);
                    const PixelRGB<float> target{level * (1.0f - k * (1.0f - c.r / hi)), level * (1.0f - k * (1.0f - c.g / hi)),
                                                 level * (1.0f - k * (1.0f - c.b / hi))};
                    q = {q.r + t * (target.r - q.r), q.g + t * (target.g - q.g), q.b + t * (target.b - q.b)};
                }
            }
            p = q;
        }
        ImageProcessingStatus::throwIfCancelled(status.get());
    });
}

RawImageDataRGB::RawImageDataRGB(int w, int h, Rect visible, std::shared_ptr<ImageProcessingStatus> s)
    : RawImageData(w, h, visible, std::move(s)), pixels(makeLargeArray<PixelRGB<float>>(sampleCount(), true)) {}

RawImageDataRGB::~RawImageDataRGB() = default;

}  // namespace vexa
