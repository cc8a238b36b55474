/*
 * Median-filters interleaved 8-bit images over a square window of side 2r + 1 whose edge samples
 * repeat outwards, and finds the largest value such a filter would give without running it. ctmf
 * checks its arguments, has medianStripes cut the width into overlapping stripes that suit the
 * memory budget, and runs filterStripe on them in turn. Inside a stripe, per-column histograms
 * slide down the rows and a window histogram slides along the columns. medianMaximum takes a
 * single channel and searches for its answer by threshold, counting the samples at or above a
 * trial value in each window until one holds enough.
 */
#include <vexa/imaging/MedianFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <vexa/core/Diagnostics.h>

namespace {

constexpr unsigned long kHistogramBytes = 544;  // 16 coarse + 256 fine 16-bit counters

// aligned_alloc memory must go back through free; the default delete[] of unique_ptr would be
// undefined behaviour.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Counters = std::unique_ptr<uint16_t[], FreeDeleter>;

// Rounds the size up to a multiple of 16, as aligned_alloc expects of a 16-byte alignment: 3
// counters take 6 bytes and get 16. The result is empty when the allocation fails, so callers test
// it before use.
Counters zeroedCounters(size_t count) {
    const size_t bytes = (count * sizeof(uint16_t) + 15) / 16 * 16;
    auto* p = static_cast<uint16_t*>(std::aligned_alloc(16, bytes));
    if (p) std::memset(p, 0, bytes);
    return Counters(p);
}

// One stripe of n columns. Column histograms: coarse[(c * n + col) * 16 + k] and, so that one
// fine segment of neighbouring columns is contiguous, fine[((c * 16 + k) * n + col) * 16 + b].
bool filterStripe(const unsigned char* src, unsigned char* dst, int n, int m, int srcStep, int dstStep, int r, int cn,
                  bool padLeft, bool padRight) {
    Counters coarse = zeroedCounters(size_t(16) * size_t(n) * size_t(cn));
    Counters fine = zeroedCounters(size_t(256) * size_t(n) * size_t(cn));
    if (!coarse || !fine) return false;
    auto colCoarse = [&](int c, int col) { return coarse.get() + (size_t(c) * size_t(n) + size_t(col)) * 16; };
    auto colFine = [&](int c, int k, int col) { return fine.get() + ((size_t(c) * 16 + size_t(k)) * size_t(n) + size_t(col)) * 16; };
    // Adds delta (1 or -1) to the coarse and fine counter of each sample of a row. The high four
    // bits pick the coarse bin and the low four the place within its fine segment: 35 goes to
    // coarse 2, fine 3.
    auto countRow = [&](int row, int delta) {
        const unsigned char* p = src + ptrdiff_t(row) * srcStep;
        for (int col = 0; col < n; ++col)
            for (int c = 0; c < cn; ++c) {
                const unsigned v = p[size_t(col) * size_t(cn) + size_t(c)];
                colCoarse(c, col)[v >> 4] = uint16_t(colCoarse(c, col)[v >> 4] + delta);
                colFine(c, int(v >> 4), col)[v & 15] = uint16_t(colFine(c, int(v >> 4), col)[v & 15] + delta);
            }
    };
    // Primes the columns with the window of an imaginary row -1: row 0 counted r + 1 times here,
    // then rows 0 to r - 1 once. The first pass below drops one copy of row 0 and adds row r,
    // which leaves the 2r + 1 rows centred on row 0.
    for (int k = 0; k <= r; ++k) countRow(0, 1);
    for (int row = 0; row < r; ++row) countRow(row, 1);

    // A side that is not the picture's edge loses r columns of output, since their windows reach
    // outside the stripe; the neighbouring stripe writes them.
    const int first = padLeft ? 0 : r, end = padRight ? n : n - r;
    // The number of samples below the median in sorted order, ((2r + 1)^2 - 1) / 2: for r = 1 it
    // is 4, so the fifth of nine is sought.
    const unsigned t = unsigned(2 * r * r + 2 * r);
    auto clampCol = [&](int col) { return std::clamp(col, 0, n - 1); };
    for (int i = 0; i < m; ++i) {
        // Drops the row leaving the window and adds the one entering. Clamping both repeats the
        // edge rows, so each column keeps 2r + 1 samples.
        countRow(std::max(0, i - r - 1), -1);
        countRow(std::min(m - 1, i + r), 1);
        for (int c = 0; c < cn; ++c) {
            uint16_t H[16] = {};
            uint16_t F[16][16];
            int luc[16];  // fine segment k holds the window of columns luc[k] - 2r - 1 .. luc[k] - 1
            auto addCoarse = [&](int col, int sign) {
                const uint16_t* h = colCoarse(c, clampCol(col));
                for (int k = 0; k < 16; ++k) H[k] = uint16_t(H[k] + sign * h[k]);
            };
            // H starts with 2r columns, one short of a window, because the loop over j adds column
            // j + r before it looks anything up. At the left edge, r of them are copies of column
            // 0.
            if (padLeft) {
                for (int k = 0; k < r; ++k) addCoarse(0, 1);
                for (int col = 0; col < r; ++col) addCoarse(col, 1);
            } else {
                for (int col = 0; col < 2 * r; ++col) addCoarse(col, 1);
            }
            for (int k = 0; k < 16; ++k) {
                const uint16_t* f0 = colFine(c, k, 0);
                for (int b = 0; b < 16; ++b) F[k][b] = uint16_t(f0[b] * (2 * r + 1));
                luc[k] = first - r;
            }
            unsigned char* out = dst + ptrdiff_t(i) * dstStep;
            for (int j = first; j < end; ++j) {
                addCoarse(j + r, 1);
                unsigned sum = 0;
                int k = 0;
                // Finds the coarse bin holding the median, leaving in sum the samples below it.
                // With r = 1 and 10, 12, 20, 21, 35, 40, 50, 60, 70, bins 0 and 1 hold two each,
                // sum reaches 4 and k stops at 2; the fine search then passes 4 at b = 3, giving
                // 35.
                for (; k < 15 && sum + H[k] <= t; ++k) sum += H[k];
                // Bring fine segment k to the window j - r .. j + r: afresh when it shares no
                // column with it, else by sliding.
                if (luc[k] <= j - r) {
                    std::fill(std::begin(F[k]), std::end(F[k]), uint16_t(0));
                    for (int col = j - r; col <= j + r; ++col) {
                        const uint16_t* add = colFine(c, k, clampCol(col));
                        for (int b = 0; b < 16; ++b) F[k][b] = uint16_t(F[k][b] + add[b]);
                    }
                    luc[k] = j + r + 1;
                }
                // Only the segment the median falls in is brought up to date, so the others may
                // lag by many columns. Each step adds column luc[k] and removes the one 2r + 1
                // before it, both clamped as in the coarse histogram so that the two agree.
                for (; luc[k] <= j + r; ++luc[k]) {
                    const uint16_t* add = colFine(c, k, clampCol(luc[k]));
                    const uint16_t* sub = colFine(c, k, clampCol(luc[k] - 2 * r - 1));
                    for (int b = 0; b < 16; ++b) F[k][b] = uint16_t(F[k][b] + add[b] - sub[b]);
                }
                // Takes out the leftmost column now, leaving the 2r columns that the next j
                // expects.
                addCoarse(std::max(j - r, 0), -1);
                int b = 0;
                for (; b < 15; ++b) {
                    sum += F[k][b];
                    if (sum > t) break;
                }
                out[size_t(j) * size_t(cn) + size_t(c)] = static_cast<unsigned char>(16 * k + b);
            }
        }
    }
    return true;
}

// Half-open ranges compared as integers, so buffers that merely touch do not overlap.
bool overlaps(const unsigned char* a, size_t aLen, const unsigned char* b, size_t bLen) {
    const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bLen && pb < pa + aLen;
}

}  // namespace

extern "C" void ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step, int dst_step,
                     int r, int cn, unsigned long memsize) {
    const auto here = std::source_location::current();
    // The radius limit keeps counts within 16 bits: r = 127 gives 255 * 255 = 65025 samples, while
    // 128 would give 66049.
    if (!src || !dst || cn < 1 || r < 0 || r > 127 || width < 2 * r + 1 || height < 2 * r + 1) {
        vexa::writeDiagnosticf(here, "radius %d does not fit a %dx%d image of %d channels (radius 0..127, sides >= 2r+1)", r,
                               width, height, cn);
        return;
    }
    const int64_t rowBytes = int64_t(width) * cn;
    if (src_step < rowBytes || dst_step < rowBytes) {
        vexa::writeDiagnosticf(here, "row steps %d and %d are shorter than a row of %lld bytes", src_step, dst_step,
                               static_cast<long long>(rowBytes));
        return;
    }
    // Lengths run to the last sample of the last row, leaving out the padding after it; padding
    // between rows does count as part of the buffer.
    const size_t srcLen = size_t(height - 1) * size_t(src_step) + size_t(rowBytes);
    const size_t dstLen = size_t(height - 1) * size_t(dst_step) + size_t(rowBytes);
    // Source rows are read again when they leave the window, and neighbouring stripes share
    // columns, so writing over the source would corrupt the counts.
    if (overlaps(src, srcLen, dst, dstLen)) {
        vexa::writeDiagnostic("source and destination overlap", here);
        return;
    }
    if (r == 0) {
        for (int y = 0; y < height; ++y) std::memcpy(dst + ptrdiff_t(y) * dst_step, src + ptrdiff_t(y) * src_step, size_t(rowBytes));
        return;
    }
    const auto stripes = vexa::medianStripes(width, r, memsize);
    if (stripes.empty()) {
        vexa::writeDiagnosticf(here, "%lu bytes hold no stripe for radius %d", memsize, r);
        return;
    }
    // Only stripes touching the picture's left or right edge are padded there. If memory runs out
    // midway, the columns of earlier stripes stay written.
    for (const auto& [first, columns] : stripes) {
        if (!filterStripe(src + ptrdiff_t(first) * cn, dst + ptrdiff_t(first) * cn, columns, height, src_step, dst_step, r, cn,
                          first == 0, first + columns == width)) {
            vexa::writeDiagnostic("no memory for the histograms", here);
            return;
        }
    }
}

// Returns (first column, column count) pairs, neighbours sharing 2r columns so that their outputs
// meet without a gap. Width 100, r = 2 and room for 30 histograms give 4 stripes of 28 columns
// starting at 0, 24, 48 and 72. The list is empty when the budget holds fewer than 2r + 1 columns
// or the window is wider than the picture.
std::vector<std::pair<int, int>> vexa::medianStripes(int width, int r, unsigned long memsize) {
    std::vector<std::pair<int, int>> out;
    const unsigned long histograms = memsize / kHistogramBytes;
    if (r < 0 || width < 2 * r + 1 || histograms <= static_cast<unsigned long>(2 * r)) return out;
    if (r == 0) return {{0, width}};
    const double stripes = std::ceil(double(width - 2 * r) / double(uint64_t(histograms) - uint64_t(2 * r)));
    const int stripeSize = int(std::ceil(double(width + stripes * 2 * r - 2 * r) / stripes));
    for (int i = 0; i < width; i += stripeSize - 2 * r) {
        int stripe = stripeSize;
        // A remainder narrower than a full window cannot be a stripe of its own, so the current
        // stripe takes it in.
        if (i + stripeSize - 2 * r >= width || width - (i + stripeSize) < 2 * r + 1) stripe = width - i;
        out.emplace_back(i, stripe);
        if (stripe == width - i) break;
    }
    return out;
}

// Returns -1 for arguments it refuses. A window's median is at least v exactly when `need` of its
// samples are (5 of 9 for r = 1), and raising v can only lower that count, which is what makes a
// binary search valid.
int vexa::medianMaximum(const unsigned char* src, int width, int height, int step, int r) {
    if (!src || r < 0 || r > 127 || width < 2 * r + 1 || height < 2 * r + 1 || step < width) return -1;
    const unsigned char* last = src;
    int top = 0;
    for (int y = 0; y < height; ++y, last += step) top = std::max(top, int(*std::max_element(last, last + width)));
    if (r == 0) return top;
    const int side = 2 * r + 1, need = (side * side + 1) / 2;
    std::vector<int> columns(static_cast<size_t>(width)), padded(static_cast<size_t>(width + 2 * r));
    auto row = [&](int y) { return src + ptrdiff_t(std::clamp(y, 0, height - 1)) * step; };
    // Whether some window (rows and columns past the edges repeating the edge ones) holds `need`
    // samples of at least v.
    auto reaches = [&](int v) {
        std::fill(columns.begin(), columns.end(), 0);
        for (int dy = -r; dy <= r; ++dy) {
            const unsigned char* p = row(dy);
            for (int x = 0; x < width; ++x) columns[size_t(x)] += p[x] >= v;
        }
        for (int y = 0;; ++y) {
            for (int k = 0; k < r; ++k) padded[size_t(k)] = columns[0];
            std::copy(columns.begin(), columns.end(), padded.begin() + r);
            for (int k = 0; k < r; ++k) padded[size_t(width + r + k)] = columns[size_t(width - 1)];
            int sum = 0;
            for (int k = 0; k < side; ++k) sum += padded[size_t(k)];
            if (sum >= need) return true;
            for (int x = 1; x < width; ++x) {
                // Entry x - 1 leaves and x + 2r enters; in padded coordinates the window centred
                // on column x starts at index x.
                sum += padded[size_t(x + 2 * r)] - padded[size_t(x - 1)];
                if (sum >= need) return true;
            }
            if (y + 1 == height) return false;
            const unsigned char* in = row(y + 1 + r);
            const unsigned char* out = row(y - r);
            for (int x = 0; x < width; ++x) columns[size_t(x)] += int(in[x] >= v) - int(out[x] >= v);
        }
    };
#if defined(__SSE2__)
    // Sixteen columns a step while a window's count fits in a byte (radius 7 at most).
    std::vector<unsigned char> counts;
    auto reachesBytes = [&](int v) {
        unsigned char* col = counts.data() + r;
        // The count needed is at most 113 here, since side is no more than 15, so it fits in a
        // byte.
        const __m128i level = _mm_set1_epi8(char(v)), half = _mm_set1_epi8(char(need));
        // 0xFF where x >= at, unsigned.
        auto atLeast = [](__m128i x, __m128i at) { return _mm_cmpeq_epi8(_mm_max_epu8(x, at), x); };
        auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        auto store = [](unsigned char* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); };
        std::fill(col, col + width, 0);
        for (int dy = -r; dy <= r; ++dy) {
            const unsigned char* p = row(dy);
            int x = 0;
            // A matching lane is 0xFF, that is -1, so subtracting the mask adds one to the count.
            for (; x + 16 <= width; x += 16) store(col + x, _mm_sub_epi8(load(col + x), atLeast(load(p + x), level)));
            for (; x < width; ++x) col[x] = uint8_t(col[x] + (p[x] >= v));
        }
        for (int y = 0;; ++y) {
            for (int k = 0; k < r; ++k) {
                counts[size_t(k)] = col[0];
                col[width + k] = col[width - 1];
            }
            for (int x = 0; x < width; x += 16) {
                __m128i sum = load(counts.data() + x);
                for (int k = 1; k < side; ++k) sum = _mm_add_epi8(sum, load(counts.data() + x + k));
                unsigned hit = unsigned(_mm_movemask_epi8(atLeast(sum, half)));
                // Lanes past the last column hold no real window, so their bits are cleared before
                // the test.
                if (width - x < 16) hit &= (1u << (width - x)) - 1u;
                if (hit) return true;
            }
            if (y + 1 == height) return false;
            const unsigned char* in = row(y + 1 + r);
            const unsigned char* out = row(y - r);
            int x = 0;
            for (; x + 16 <= width; x += 16)
                store(col + x, _mm_add_epi8(_mm_sub_epi8(load(col + x), atLeast(load(in + x), level)), atLeast(load(out + x), level)));
            for (; x < width; ++x) col[x] = uint8_t(col[x] + int(in[x] >= v) - int(out[x] >= v));
        }
    };
    // The 16 spare bytes let the unaligned loads near the right edge stay inside the buffer.
    // Leaving counts empty for larger windows is what sends test to the integer version.
    if (side * side <= 255) counts.assign(size_t(width + 2 * r + 16), 0);
    auto test = [&](int v) { return counts.empty() ? reaches(v) : reachesBytes(v); };
#else
    auto test = reaches;
#endif
    // Every window's median is at least 0; pictures with clipped highlights mostly reach the top.
    if (test(top)) return top;
    // The answer stays within lo..hi: lo is known to be reached and everything above hi is not.
    // top = 0 never gets here, as the test above then succeeds. Rounding mid up makes lo = mid
    // advance when the two are adjacent.
    int lo = 0, hi = top - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (test(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}
