#include <vexa/hdr/HDRCompression.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/denoise/BilateralGrid.h>
#include <vexa/hdr/HDRFusion.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

using RGB = PixelRGB<float>;

constexpr int kStripRows = 512;
constexpr float kSmoothingEps = 0.11559999f;  // the compression passes' guided filter

inline float positive(float v) { return v > 0.0f ? v : 0.0f; }  // NaN becomes 0 as well

float gainFunction(float x) {
    if (x >= 1.0f) return 1.0f;
    const float v = std::pow(x, (x - 1.0f) * 0.18524998f);
    return std::isfinite(v) ? v : 0.0f;
}

// Sampled once for the process: 16,383 powers, a parallel loop each time it was made anew.
const zaze::curve_ext_t& gainCurve() {
    static const zaze::curve_ext_t curve(gainFunction);
    return curve;
}

// A small, very bright area (a lamp shade on a dark wall) must not darken the wall round it. The
// guided filter's smoothing of plain luminance spreads such an area into the level of its dark
// surround as far as the filter reaches; the gain drops there and a dark ring forms. The ring is
// measured rather than masked: on a grid of cells the same filter smooths the picture once as it
// is and once with its small, very bright areas replaced by their surround, and the wall's
// smoothed level is scaled by the ratio of the two. Far from such an area both smoothings see
// the same cells and the ratio is 1 exactly; near one it falls only as far as the spread it takes
// out and as smoothly, so the mended wall has no edge of its own. Broad bright areas (a lit
// facade, a window, the sky) are their own surround and keep their halo, which is part of the
// compression's contrast.
constexpr int kMinCell = 4;               // the filter's fast form smooths at this scale
constexpr float kCellsPerRadius = 16.0f;  // the ring is as smooth as the filter: finer cells only cost time
constexpr float kSurroundFloor = 1e-4f;   // keeps the ratio to a black surround finite
constexpr double kBrightFrom = 30.0;      // a cell 30x its surround starts to count: daylight contrast stays
constexpr double kBrightTo = 60.0;        // from 60x it is replaced whole: a lamp against its wall
constexpr double kWallUpTo = 2.0;         // a pixel up to 2x the surround is wall and is mended whole,
constexpr double kOwnFrom = 5.0;          // from 5x it is the bright area's, or a lit thing's, and keeps its level
constexpr float kGrainCells = 2.0f;       // the softening of the cells before the opening
constexpr int kEdgeCells = 2;             // how far into a bright area the wall's ratio is carried
constexpr float kSameLevel = 1.0f - 1e-5f;  // ratios above this are rounding, not a ring
constexpr size_t kInlineCells = size_t(1) << 16;  // grids below this are worked on the calling thread

// Running minimum or maximum over 2 * reach + 1 values of a strided line, in place, in a
// constant number of steps per value whatever the reach (prefix and suffix runs per block).
// `scratch` holds 3 * (n + 2 * reach) floats.
template <bool Maximum>
void runningExtreme(float* v, int n, size_t stride, int reach, float* scratch) {
    const int k = 2 * reach + 1, m = n + 2 * reach;
    float *pad = scratch, *g = pad + m, *h = g + m;
    const float fill = Maximum ? -FLT_MAX : FLT_MAX;
    auto pick = [](float a, float b) { return Maximum ? std::max(a, b) : std::min(a, b); };
    for (int i = 0; i < reach; ++i) pad[i] = pad[reach + n + i] = fill;
    for (int i = 0; i < n; ++i) pad[reach + i] = v[size_t(i) * stride];
    // Blocks of k values from the line's start: g runs forward from each block's first value, h
    // back from its last (or the line's last).
    for (int b = 0; b < m; b += k) {
        const int e = std::min(b + k, m);
        g[b] = pad[b];
        for (int i = b + 1; i < e; ++i) g[i] = pick(g[i - 1], pad[i]);
        h[e - 1] = pad[e - 1];
        for (int i = e - 2; i >= b; --i) h[i] = pick(h[i + 1], pad[i]);
    }
    for (int i = 0; i < n; ++i) v[size_t(i) * stride] = pick(h[i], g[std::min(i + 2 * reach, m - 1)]);
}

// std::lround of v in [0, 255], inline: v - floor(v) is exact there, so halves round up as
// lround rounds them.
inline uint8_t roundedCode(float v) {
    const float f = std::floor(v);
    return uint8_t(int(f) + (v - f >= 0.5f ? 1 : 0));
}

// 0 up to `from`, 1 from `to`, smooth in the logarithm of `ratio` between.
float smoothRamp(float ratio, double from, double to) {
    if (!(ratio > float(from))) return 0.0f;
    if (ratio >= float(to)) return 1.0f;
    const float t = float(std::log(ratio / from) / std::log(to / from));
    return t * t * (3.0f - 2.0f * t);
}

#if defined(__x86_64__)
// SmallBrightAreas::keepFromDarkening's four-lane steps on eight lanes, for processors with AVX2
// (built without FMA): the same operations in the same order, so the same bits. The ratio of a
// pixel is above[x] + (below[x] - above[x]) * t. Returns where it stopped, under eight pixels
// from w.
[[gnu::target("avx2")]] int keptFromDarkeningEights(const float* above, const float* below, float t, const uint8_t* own,
                                                    float* Ls, int w) {
    const __m256 one = _mm256_set1_ps(1.0f), inv255 = _mm256_set1_ps(1.0f / 255.0f), rowT = _mm256_set1_ps(t);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256 top = _mm256_loadu_ps(above + x), bottom = _mm256_loadu_ps(below + x);
        const __m256 ratio = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), rowT));
        const __m256 under = _mm256_cmp_ps(ratio, one, _CMP_LT_OQ);
        if (_mm256_movemask_ps(under) == 0) continue;
        const __m256 owned =
            _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(own + x))));
        const __m256 factor =
            _mm256_add_ps(ratio, _mm256_mul_ps(_mm256_sub_ps(one, ratio), _mm256_mul_ps(owned, inv255)));
        const __m256 smoothed = _mm256_loadu_ps(Ls + x);
        _mm256_storeu_ps(Ls + x, lanes8::select(under, _mm256_mul_ps(smoothed, factor), smoothed));
    }
    return x;
}

// Eight whole cells of a row side by side, a lane each, from cell gx on: every lane adds its
// cell's pixels (their positive part) to its running sum in the plain loop's order, as the
// four-lane loop does. Returns the first cell left, fewer than eight whole cells from `whole`.
[[gnu::target("avx2")]] int cellSumsEights(const float* row, int cell, int gx, int whole, float* sums) {
    const __m256 zero = _mm256_setzero_ps();
    for (; gx + 8 <= whole; gx += 8) {
        const float* p = row + size_t(gx) * cell;
        const size_t c = size_t(cell);
        __m256 sum = _mm256_loadu_ps(sums + gx);
        for (size_t q = 0; q < c; ++q) {
            const __m256 v = _mm256_setr_ps(p[q], p[c + q], p[2 * c + q], p[3 * c + q], p[4 * c + q], p[5 * c + q],
                                            p[6 * c + q], p[7 * c + q]);
            sum = _mm256_add_ps(sum, _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GT_OQ), v));
        }
        _mm256_storeu_ps(sums + gx, sum);
    }
    return gx;
}
#endif

#if defined(__x86_64__)
// SmallBrightAreas::decide's four-lane steps for a pixel row on eight lanes: each lane's ratio to
// the softened surround (between the cell rows above and below, at t) by the same operations,
// and a block of eight whose lanes are each wall (0) or its own (255) written whole. Stops at the
// first block with a lane between the two, which goes through the plain steps; returns where it
// stopped (under eight pixels from w, or that block).
[[gnu::target("avx2")]] int ownEights(const float* L, const float* above, const float* below, float t, uint8_t* own,
                                      int x, int w) {
    const __m256 zero = _mm256_setzero_ps(), floor = _mm256_set1_ps(kSurroundFloor), rowT = _mm256_set1_ps(t);
    const __m256 wall = _mm256_set1_ps(float(kWallUpTo)), owned = _mm256_set1_ps(float(kOwnFrom));
    for (; x + 8 <= w; x += 8) {
        const __m256 l = _mm256_loadu_ps(L + x);
        const __m256 top = _mm256_loadu_ps(above + x), bottom = _mm256_loadu_ps(below + x);
        const __m256 surround = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), rowT));
        const __m256 ratio = _mm256_div_ps(_mm256_and_ps(_mm256_cmp_ps(l, zero, _CMP_GT_OQ), l), _mm256_add_ps(surround, floor));
        const int over = _mm256_movemask_ps(_mm256_cmp_ps(ratio, wall, _CMP_GT_OQ));
        const int whole = _mm256_movemask_ps(_mm256_cmp_ps(ratio, owned, _CMP_GE_OQ));
        if (over != whole) return x;
        uint64_t bytes = 0;
        for (int q = 0; q < 8; ++q)
            if (whole >> q & 1) bytes |= uint64_t(255) << (8 * q);
        std::memcpy(own + x, &bytes, sizeof bytes);
    }
    return x;
}
#endif

// The rings of one compression's passes, on a grid of square cells kCellsPerRadius to the first
// pass's radius. The small, very bright areas are found once, on the first pass, in the radiance:
// each pass lifts the wall, so later passes would see the lamp at a lower ratio to it and let the
// ring come back.
class SmallBrightAreas {
public:
    SmallBrightAreas(int w, int h, float firstRadius)
        : w_(w), h_(h), cell_(cellFor(firstRadius, std::max(w, h))),
          gw_((w + cell_ - 1) / cell_), gh_((h + cell_ - 1) / cell_),
          means_(size_t(gw_) * gh_), surround_(means_.size()), bright_(means_.size()), without_(means_.size()),
          ratio_(means_.size()), scratch_(means_.size()), mended_(size_t(gh_)), columns_(columnsFor(w, cell_, gw_)) {}

    // Measures the spread of the small, very bright areas into L smoothed at `radius` pixels;
    // false when there is none to take out on this pass.
    bool measure(const float* L, float radius) {
        if (decided_ && !any_) return false;
        return measuring_ = measureRing(L, radius);
    }
    // Scales row y of that smoothing (Ls, w floats) down by the spread measured, on the wall's
    // pixels; the areas' own pixels keep their level, so a lamp is not lifted.
    // Floats from `from` on.
    void keepFromDarkening(float* Ls, int y, int from = 0) const {
        if (!measuring_) return;
        const Row row = rowAt(y);
        if (!mended_[size_t(row.upper)] && !mended_[size_t(row.lower)]) return;
        const uint8_t* own = own_.data() + size_t(y) * w_;
        const WideRow ratios = wideRow(wide_, row);
        int x = from;
#if defined(__x86_64__)
        if (from == 0 && lanes8::available()) x = keptFromDarkeningEights(ratios.above, ratios.below, ratios.t, own, Ls, w_);
#endif
#if defined(__SSE2__)
        // Four pixels at a time, lane for lane the steps of the plain loop below.
        const __m128 one = _mm_set1_ps(1.0f), inv255 = _mm_set1_ps(1.0f / 255.0f);
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= w_; x += 4) {
            const __m128 ratio = ratios.at4(x);
            const __m128 below = _mm_cmplt_ps(ratio, one);
            if (_mm_movemask_ps(below) == 0) continue;
            int32_t bytes;
            std::memcpy(&bytes, own + x, sizeof bytes);
            const __m128 owned = _mm_cvtepi32_ps(
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
            const __m128 factor = _mm_add_ps(ratio, _mm_mul_ps(_mm_sub_ps(one, ratio), _mm_mul_ps(owned, inv255)));
            const __m128 smoothed = _mm_loadu_ps(Ls + x);
            _mm_storeu_ps(Ls + x, lanes::select(below, _mm_mul_ps(smoothed, factor), smoothed));
        }
#endif
        for (; x < w_; ++x) {
            const float ratio = ratios.at(x);
            if (!(ratio < 1.0f)) continue;
            Ls[x] *= ratio + (1.0f - ratio) * (float(own[x]) * (1.0f / 255.0f));
        }
    }

    // What keepFromDarkening would do to row y, for loops that take it value by value: no `own`
    // where it leaves the row as it is.
    struct Guard {
        const float *above = nullptr, *below = nullptr;
        float t = 0.0f;
        const uint8_t* own = nullptr;
    };
    Guard guardOf(int y) const {
        if (!measuring_) return {};
        const Row row = rowAt(y);
        if (!mended_[size_t(row.upper)] && !mended_[size_t(row.lower)]) return {};
        const WideRow ratios = wideRow(wide_, row);
        return {ratios.above, ratios.below, ratios.t, own_.data() + size_t(y) * w_};
    }

    // The next measure's cell means made from L while its caller writes it: rowFinished(y) once
    // for each row of L whose values are final, from parallel tasks in any order; the task that
    // finishes a cell row's last pixel row sums the cell row, while its rows are in its cache.
    // Nothing where no later pass measures.
    void meansAsFinished(const float* L) {
        ahead_ = nullptr;
        if (decided_ && !any_) return;
        if (!pendingRows_) {
            pendingRows_.reset(new std::atomic<int>[size_t(gh_)]);
            madeAhead_.assign(size_t(gh_), 0);
        }
        for (int gy = 0; gy < gh_; ++gy) {
            pendingRows_[size_t(gy)].store(std::min(cell_, h_ - gy * cell_), std::memory_order_relaxed);
            madeAhead_[size_t(gy)] = 0;
        }
        ahead_ = L;
    }
    void rowFinished(int y) {
        if (!ahead_ || y < 0 || y >= h_) return;
        const int gy = y / cell_;
        if (pendingRows_[size_t(gy)].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        cellRow(ahead_, gy);
        madeAhead_[size_t(gy)] = 1;
    }

private:
    struct Row {
        int upper, lower;  // the cell rows above and below
        float t;
    };

    static int cellFor(float radius, int side) {
        const float cell = radius / kCellsPerRadius;  // NaN fails both tests
        if (!(cell > float(kMinCell))) return kMinCell;
        return cell < float(side) ? int(cell) : std::max(side, kMinCell);
    }

    // Fills ratio_ with the smoothing without the small, very bright areas over the smoothing
    // with them; false when the picture has none.
    bool measureRing(const float* L, float radius) {
        cellMeans(L);
        // The surround: what an opening at the filter's reach leaves, which takes out whatever
        // is narrower than the filter. It opens the cells softened a little, so the darkest grain
        // of a rough wall does not set the floor that bright things are measured against.
        const int reach = std::max(1, int(std::lround(radius / float(cell_))));
        legacy::LGFX_GaussianBlurF(surround_.data(), means_.data(), gw_, gh_, kGrainCells);
        extreme(surround_.data(), reach, false);
        extreme(surround_.data(), reach, true);
        if (!decided_) decide(L, reach);
        if (!any_) return false;
        eachCell([&](size_t i) {
            const float m = means_[i], b = bright_[i];
            without_[i] = b > 0 ? m + (surround_[i] - m) * b : m;
        });
        // The same filter as the full-size pass, at the scale its fast form works at.
        const float cellRadius = radius / float(cell_);
        zaze_guided_filter_gray(means_.data(), ratio_.data(), uint64_t(gw_), uint64_t(gh_), cellRadius, kSmoothingEps);
        zaze_guided_filter_gray(without_.data(), without_.data(), uint64_t(gw_), uint64_t(gh_), cellRadius,
                                kSmoothingEps);
        eachCell([&](size_t i) {
            const float with = ratio_[i], r = with > 0.0f ? positive(without_[i]) / with : 1.0f;
            ratio_[i] = r < kSameLevel ? r : 1.0f;  // never a lift above the level
        });
        // A bright area's own cells take the ratio of the wall beside them: theirs is far lower
        // (the smoothing there follows the lamp), and the wall's pixels at the area's edge read
        // it between cell centres.
        std::memcpy(scratch_.data(), ratio_.data(), means_.size() * sizeof(float));
        extreme(scratch_.data(), kEdgeCells, true);
        forEachRowOf(Rect(0, 0, gw_, gh_), [&](int gy) {
            bool mended = false;
            for (size_t i = size_t(gy) * gw_, end = i + gw_; i < end; ++i) {
                if (bright_[i] > 0) ratio_[i] = scratch_[i];
                mended |= ratio_[i] < 1.0f;
            }
            mended_[size_t(gy)] = mended;
        }, !smallGrid());
        widen(ratio_);
        return true;
    }

    // Which cells are small, very bright areas, and how far each pixel is wall.
    void decide(const float* L, int reach) {
        decided_ = true;
        std::atomic<bool> any{false};
        eachCell([&](size_t i) {
            const float b = smoothRamp(means_[i] / (surround_[i] + kSurroundFloor), kBrightFrom, kBrightTo);
            bright_[i] = b;
            if (b > 0 && !any.load(std::memory_order_relaxed)) any.store(true, std::memory_order_relaxed);
        });
        any_ = any;
        if (!any_) return;
        // Pixels are measured against the surround softened, so the opening's square steps do
        // not show as the edges of a patch on a lit facade.
        softened_ = ManagedBuffer<float>(means_.size());
        legacy::LGFX_FastGaussianBlurPlanarF(softened_.data(), surround_.data(), gw_, gh_, std::max(1, reach / 2));
        own_ = ManagedBuffer<uint8_t>(size_t(w_) * h_);
        wide_ = ManagedBuffer<float>(size_t(gh_) * w_);  // the ratios
        static std::atomic<uint64_t> made{0};
        ownPicture_ = ++made;
        ownFrom_ = L;
    }

public:
    // Row y's share of each pixel in the small, very bright areas, from the luminance the first
    // measure read, made by the pass that measured it as it takes the row (before it changes it):
    // one trip over the luminance less. Every row once, before that pass's keepFromDarkening or
    // guardOf reads it.
    void makeOwnRow(int y) {
        if (!ownFrom_ || y < 0 || y >= h_) return;
        {
            // The softened surround's two cell rows about y taken to every column, as widen
            // takes them, in a thread's own rows: a task's rows share their cell rows, so each
            // is widened about once a task instead of into a plane of fresh pages.
            struct Held {
                std::vector<float> rows;
                uint64_t picture = 0;
                int cellRow[2] = {-1, -1};
            };
            thread_local Held held;
            if (held.picture != ownPicture_ || held.rows.size() < 2 * size_t(w_)) {
                held.rows.assign(2 * size_t(w_), 0.0f);
                held.picture = ownPicture_;
                held.cellRow[0] = held.cellRow[1] = -1;
            }
            const Row at = rowAt(y);
            auto slot = [&](int gy, int keep) -> const float* {
                for (int s = 0; s < 2; ++s)
                    if (held.cellRow[s] == gy) return held.rows.data() + size_t(s) * w_;
                const int s = held.cellRow[0] == keep ? 1 : 0;
                widenRow(softened_.data() + size_t(gy) * gw_, held.rows.data() + size_t(s) * w_);
                held.cellRow[s] = gy;
                return held.rows.data() + size_t(s) * w_;
            };
            const float* above = slot(at.upper, at.lower);
            const float* below = slot(at.lower, at.upper);
            const WideRow surround{above, below, at.t};
            const size_t first = size_t(y) * w_;
            const float* Lrow = ownFrom_ + first;
            uint8_t* own = own_.data() + first;
            auto plain = [&](int x) {
                const float ratio = positive(Lrow[x]) / (surround.at(x) + kSurroundFloor);
                own[x] = roundedCode(smoothRamp(ratio, kWallUpTo, kOwnFrom) * 255.0f);
            };
            int x = 0;
#if defined(__x86_64__)
            // Eight at a time, a block with a lane between wall and own through the plain steps.
            if (lanes8::available()) {
                while ((x = ownEights(Lrow, surround.above, surround.below, surround.t, own, x, w_)) + 8 <= w_)
                    for (const int end = x + 8; x < end; ++x) plain(x);
            }
#endif
#if defined(__SSE2__)
            // Four pixels at a time by the plain steps; a lane between wall and own goes through
            // them one by one, the logarithm being the plain loop's.
            const __m128 zero = _mm_setzero_ps(), floor = _mm_set1_ps(kSurroundFloor);
            const __m128 wall = _mm_set1_ps(float(kWallUpTo)), owned = _mm_set1_ps(float(kOwnFrom));
            for (; x + 4 <= w_; x += 4) {
                const __m128 l = _mm_loadu_ps(Lrow + x);
                const __m128 ratio = _mm_div_ps(_mm_and_ps(_mm_cmpgt_ps(l, zero), l), _mm_add_ps(surround.at4(x), floor));
                const int above = _mm_movemask_ps(_mm_cmpgt_ps(ratio, wall));
                const int whole = _mm_movemask_ps(_mm_cmpge_ps(ratio, owned));
                if (above != whole) {
                    for (int q = 0; q < 4; ++q) plain(x + q);
                    continue;
                }
                // Each lane is wall (0) or its own (255): smoothRamp's two ends.
                uint32_t bytes = 0;
                for (int q = 0; q < 4; ++q)
                    if (whole >> q & 1) bytes |= uint32_t(255) << (8 * q);
                std::memcpy(own + x, &bytes, sizeof bytes);
            }
#endif
            for (; x < w_; ++x) plain(x);
        }
    }
    // After the first measuring pass has made every row's share.
    void ownRowsMade() {
        ownFrom_ = nullptr;
        softened_ = ManagedBuffer<float>();
    }

private:
    // The cell means from L as made ahead (meansAsFinished), the cell rows left over made now.
    void cellMeans(const float* L) {
        const bool made = ahead_ == L;
        ahead_ = nullptr;
        if (!made) return forEachRow(gh_, [&](int gy) { cellRow(L, gy); });
        std::vector<int> left;
        for (int gy = 0; gy < gh_; ++gy)
            if (!madeAhead_[size_t(gy)]) left.push_back(gy);
        forEachIndex(left.size(), [&](size_t i) { cellRow(L, left[i]); }, left.size() > 8);
    }

    // Each cell sums its pixels row by row, left to right; the rows of a band of cells are read
    // whole, one after another, every cell of the band keeping its own running sum in that order.
    void cellRow(const float* L, int gy) {
        {
            const int y0 = gy * cell_, y1 = std::min(y0 + cell_, h_);
            std::vector<float> sums(size_t(gw_), 0.0f);
            const int whole = w_ / cell_;  // the cells cell_ pixels wide
            for (int y = y0; y < y1; ++y) {
                const float* row = L + size_t(y) * w_;
                int gx = 0;
#if defined(__x86_64__)
                if (lanes8::available()) gx = cellSumsEights(row, cell_, gx, whole, sums.data());
#endif
#if defined(__SSE2__)
                // Four whole cells side by side, a lane each: every lane adds its cell's pixels
                // in the plain loop's order.
                const __m128 zero = _mm_setzero_ps();
                for (; gx + 4 <= whole; gx += 4) {
                    const float* p = row + size_t(gx) * cell_;
                    const int c = cell_;
                    __m128 sum = _mm_loadu_ps(sums.data() + gx);
                    for (int q = 0; q < c; ++q) {
                        const __m128 v = _mm_set_ps(p[3 * c + q], p[2 * c + q], p[c + q], p[q]);
                        sum = _mm_add_ps(sum, _mm_and_ps(_mm_cmpgt_ps(v, zero), v));
                    }
                    _mm_storeu_ps(sums.data() + gx, sum);
                }
#endif
                for (; gx < gw_; ++gx) {
                    const int x0 = gx * cell_, x1 = std::min(x0 + cell_, w_);
                    float sum = sums[size_t(gx)];
                    for (int x = x0; x < x1; ++x) sum += positive(row[x]);
                    sums[size_t(gx)] = sum;
                }
            }
            for (int gx = 0; gx < gw_; ++gx) {
                const int x0 = gx * cell_, x1 = std::min(x0 + cell_, w_);
                means_[size_t(gy) * gw_ + gx] = sums[size_t(gx)] / float((y1 - y0) * (x1 - x0));
            }
        }
    }

    void extreme(float* cells, int reach, bool maximum) {
        if (maximum) return extremeOf<true>(cells, reach);
        extremeOf<false>(cells, reach);
    }
    template <bool Maximum>
    void extremeOf(float* cells, int reach) {
        // The rows, then the columns; a line's scratch is the calling thread's on a small grid.
        auto lines = [&](int count, int n, size_t stride, size_t step) {
            const size_t floats = 3 * (size_t(n) + 2 * size_t(reach));
            if (!smallGrid()) {
                return forEachRow(count, [&](int i) {
                    std::vector<float> scratch(floats);
                    runningExtreme<Maximum>(cells + size_t(i) * step, n, stride, reach, scratch.data());
                });
            }
            if (extremeScratch_.size() < floats) extremeScratch_.resize(floats);
            for (int i = 0; i < count; ++i)
                runningExtreme<Maximum>(cells + size_t(i) * step, n, stride, reach, extremeScratch_.data());
        };
        lines(gh_, gw_, 1, size_t(gw_));
        lines(gw_, gh_, size_t(gw_), 1);
    }

    // The grid has some 200 cells a row whatever the picture's size, so its loops are short: on
    // the calling thread they cost less than the wake-up and spin of the pool's workers.
    bool smallGrid() const { return means_.size() < kInlineCells; }
    template <typename F>
    void eachCell(F&& perCell) const {
        forEachIndex(means_.size(), perCell, !smallGrid());
    }

    // Bilinear between cell centres, clamped at the picture's edges.
    Row rowAt(int y) const {
        const float fy = std::clamp((float(y) + 0.5f) / float(cell_) - 0.5f, 0.0f, float(gh_ - 1));
        const int cy0 = int(fy), cy1 = std::min(cy0 + 1, gh_ - 1);
        return {cy0, cy1, fy - float(cy0)};
    }
    struct Column {
        int left, right;  // cell columns
        float t;
    };
    // The columns' cells and weights are the same on every row: worked out once, by the steps a
    // row would take.
    static ManagedBuffer<Column> columnsFor(int w, int cell, int gw) {
        ManagedBuffer<Column> columns{size_t(w)};
        for (int x = 0; x < w; ++x) {
            const float fx = std::clamp((float(x) + 0.5f) / float(cell) - 0.5f, 0.0f, float(gw - 1));
            const int cx0 = int(fx), cx1 = std::min(cx0 + 1, gw - 1);
            columns[size_t(x)] = {cx0, cx1, fx - float(cx0)};
        }
        return columns;
    }
    // Bilinear sampling takes the cells between two columns first, the same on every row between
    // two cell rows: so each cell row is taken to every column once (`wide_`, w_ floats a cell
    // row), and a pixel's row then takes only the last step, between the cell rows above and
    // below, in the same operations.
    // On a small grid this runs on the calling thread with the grid's other steps: a few hundred
    // thousand multiply-adds, beside the fit that works the other threads meanwhile.
    void widen(const ManagedBuffer<float>& cells) {
        forEachRowOf(Rect(0, 0, w_, gh_), [&](int gy) {
            widenRow(cells.data() + size_t(gy) * gw_, wide_.data() + size_t(gy) * w_);
        }, !smallGrid());
    }
    void widenRow(const float* line, float* out) const {
        for (int x = 0; x < w_; ++x) {
            const Column& c = columns_[size_t(x)];
            out[x] = line[c.left] + (line[c.right] - line[c.left]) * c.t;
        }
    }
    struct WideRow {
        const float *above, *below;
        float t;
        float at(int x) const { return above[x] + (below[x] - above[x]) * t; }
#if defined(__SSE2__)
        __m128 at4(int x) const {
            const __m128 top = _mm_loadu_ps(above + x), bottom = _mm_loadu_ps(below + x);
            return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), _mm_set1_ps(t)));
        }
#endif
    };
    WideRow wideRow(const ManagedBuffer<float>& wide, const Row& row) const {
        return {wide.data() + size_t(row.upper) * w_, wide.data() + size_t(row.lower) * w_, row.t};
    }

    int w_, h_, cell_, gw_, gh_;
    bool decided_ = false, any_ = false, measuring_ = false;
    ManagedBuffer<float> means_, surround_, bright_, without_, ratio_, scratch_;
    ManagedBuffer<char> mended_;  // per cell row: some ratio below 1
    ManagedBuffer<uint8_t> own_;  // per pixel: how far it belongs to a small, very bright area
    ManagedBuffer<float> wide_;   // the cell rows widened to every column
    ManagedBuffer<float> softened_;   // the softened surround's cells, until every row's share is made
    const float* ownFrom_ = nullptr;  // the luminance whose rows' shares are still to make
    uint64_t ownPicture_ = 0;         // which compression's shares, for the threads' widened rows
    ManagedBuffer<Column> columns_;
    std::vector<float> extremeScratch_;
    const float* ahead_ = nullptr;  // the luminance whose cell means rowFinished makes
    std::unique_ptr<std::atomic<int>[]> pendingRows_;  // per cell row: its pixel rows still to finish
    std::vector<char> madeAhead_;
};

}  // namespace

namespace {

// The ratio a pixel of luminance Y moved to d scales its colour's difference from grey by
// (each side capped at 0.85).
[[gnu::always_inline]] inline float luminanceRatio(float Y, float d) {
    constexpr float eps = 1.5259022e-05f;
    const float cd = std::clamp(d, 0.0f, 1.0f), cy = std::clamp(Y, 0.0f, 1.0f);
    if (d > 0.85f && Y > 0.85f) return 1.0f;
    if (d < 0.85f && Y < 0.85f) return (cd + eps) / (cy + eps);
    if (Y >= d) return (cd + eps) * 1.1764494f;
    return 0.8500153f / (cy + eps);
}

// The body of rescaleToLuminance.
[[gnu::always_inline]] inline PixelRGB<float> rescaled(float r, float g, float b, float d) {
    const float Y = luma(r, g, b);
    const float m = luminanceRatio(Y, d);
    const float dr = m * (r - Y), dg = m * (g - Y), db = m * (b - Y);
    const float n = std::clamp(0.9f * std::sqrt(dr * dr + dg * dg + db * db), 0.0f, 1.0f);
    const float sc = std::min((1.0f - m) * n + m, m);
    return {(r - Y) * sc + d, (g - Y) * sc + d, (b - Y) * sc + d};
}

}  // namespace

PixelRGB<float> rescaleToLuminance(float r, float g, float b, float d) { return rescaled(r, g, b, d); }

namespace {

#if defined(__x86_64__)
// lanes::luma and positive on eight lanes (select and clamp are lanes8's).
[[VX_LANES8]] inline __m256 luma8(__m256 r, __m256 g, __m256 b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), r), _mm256_mul_ps(_mm256_set1_ps(0.587f), g)),
                         _mm256_mul_ps(_mm256_set1_ps(0.114f), b));
}
[[VX_LANES8]] inline __m256 positive8(__m256 v) { return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ), v); }
// std::max(v, lo): v < lo ? lo : v, so NaN and -0 stay.
[[VX_LANES8]] inline __m256 atLeast8(__m256 v, __m256 lo) { return lanes8::select(_mm256_cmp_ps(v, lo, _CMP_LT_OQ), lo, v); }

// A pass's row for processors with AVX2: eight values of the smoothed luminance made from the
// filter's widened rows (blendApply8's steps), kept from darkening (keptFromDarkeningEights'
// steps) where `guard` has an `own`, and the step taken on them at once.
// The row's pointers and factors held apart, so the loop keeps them in registers.
struct SmoothedRow8 {
    const float *a0, *a1, *b0, *b1, *L, *above, *below;
    const uint8_t* own;
    __m256 U, V, t;
};

template <bool Guarded>
[[VX_LANES8]] inline __m256 smoothedEight(const SmoothedRow8& s, int x) {
    const __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(s.a0 + x), s.U), _mm256_mul_ps(_mm256_loadu_ps(s.a1 + x), s.V));
    const __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(s.b0 + x), s.U), _mm256_mul_ps(_mm256_loadu_ps(s.b1 + x), s.V));
    const __m256 smoothed = _mm256_add_ps(_mm256_mul_ps(a, _mm256_loadu_ps(s.L + x)), b);
    if constexpr (!Guarded) return smoothed;
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 top = _mm256_loadu_ps(s.above + x), bottom = _mm256_loadu_ps(s.below + x);
    const __m256 ratio = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), s.t));
    const __m256 under = _mm256_cmp_ps(ratio, one, _CMP_LT_OQ);
    if (_mm256_movemask_ps(under) == 0) return smoothed;
    const __m256 owned =
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.own + x))));
    const __m256 factor = _mm256_add_ps(
        ratio, _mm256_mul_ps(_mm256_sub_ps(one, ratio), _mm256_mul_ps(owned, _mm256_set1_ps(1.0f / 255.0f))));
    return lanes8::select(under, _mm256_mul_ps(smoothed, factor), smoothed);
}

// A pass's move of the luminance and spread (plainPass's) on eight lanes, G groups side by side
// (their divisions overlap): the luminance l and spread k of lanes that are `on` move to d and
// k * sc, the others keep theirs. The same operations in the same order as the plain loop, compared and picked as std::clamp and
// std::min pick, built without FMA: the same bits.
template <int G>
[[VX_LANES8]] inline void movedSpread8(__m256 (&l)[G], __m256 (&k)[G], const __m256 (&e)[G], const __m256 (&on)[G],
                                       const zaze::curve_ext_t& gain) {
    const __m256 lift = _mm256_set1_ps(0.0001f), zero = _mm256_setzero_ps(), eps = _mm256_set1_ps(1.5259022e-05f),
                 one = _mm256_set1_ps(1.0f), k85 = _mm256_set1_ps(0.85f);
    __m256 d[G], cd[G], cy[G], quotient[G];
#pragma GCC unroll 2
    for (int q = 0; q < G; ++q) {
        d[q] = _mm256_and_ps(on[q], _mm256_mul_ps(_mm256_add_ps(l[q], lift), zaze::curve_ext_lookup8(gain, e[q])));
        cd[q] = lanes8::clamp(d[q], zero, one);
        cy[q] = lanes8::clamp(l[q], zero, one);
    }
#pragma GCC unroll 2
    for (int q = 0; q < G; ++q) {
        const __m256 bothLow = _mm256_and_ps(_mm256_cmp_ps(d[q], k85, _CMP_LT_OQ), _mm256_cmp_ps(l[q], k85, _CMP_LT_OQ));
        quotient[q] = _mm256_div_ps(lanes8::select(bothLow, _mm256_add_ps(cd[q], eps), _mm256_set1_ps(0.8500153f)),
                                    _mm256_add_ps(cy[q], eps));
    }
#pragma GCC unroll 2
    for (int q = 0; q < G; ++q) {
        const __m256 bothHigh = _mm256_and_ps(_mm256_cmp_ps(d[q], k85, _CMP_GT_OQ), _mm256_cmp_ps(l[q], k85, _CMP_GT_OQ));
        const __m256 bothLow = _mm256_and_ps(_mm256_cmp_ps(d[q], k85, _CMP_LT_OQ), _mm256_cmp_ps(l[q], k85, _CMP_LT_OQ));
        const __m256 brighter = _mm256_cmp_ps(l[q], d[q], _CMP_GE_OQ);
        const __m256 lifted = _mm256_mul_ps(_mm256_add_ps(cd[q], eps), _mm256_set1_ps(1.1764494f));
        const __m256 m = lanes8::select(bothHigh, one,
                                        lanes8::select(bothLow, quotient[q], lanes8::select(brighter, lifted, quotient[q])));
        const __m256 n = lanes8::clamp(_mm256_mul_ps(_mm256_set1_ps(0.9f), _mm256_mul_ps(m, k[q])), zero, one);
        const __m256 t = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, m), n), m);
        const __m256 sc = lanes8::select(_mm256_cmp_ps(m, t, _CMP_LT_OQ), m, t);
        l[q] = lanes8::select(on[q], d[q], l[q]);
        k[q] = lanes8::select(on[q], _mm256_mul_ps(k[q], sc), k[q]);
    }
}

// The pixels given their colour back (colouredFromSpread's steps), eight at a time.
[[VX_LANES8]] inline void colouredFromSpread8(float* at, __m256 l, __m256 k) {
    const __m256 zero = _mm256_setzero_ps();
    __m256 r, g, b;
    lanes8::loadRGB8(at, r, g, b);
    const __m256 Y = luma8(r, g, b);
    const __m256 cr = _mm256_sub_ps(r, Y), cg = _mm256_sub_ps(g, Y), cb = _mm256_sub_ps(b, Y);
    const __m256 spread = _mm256_sqrt_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cr, cr), _mm256_mul_ps(cg, cg)), _mm256_mul_ps(cb, cb)));
    const __m256 s = _mm256_and_ps(_mm256_cmp_ps(spread, zero, _CMP_GT_OQ), _mm256_div_ps(k, spread));
    lanes8::storeRGB8(at, positive8(_mm256_add_ps(_mm256_mul_ps(cr, s), l)), positive8(_mm256_add_ps(_mm256_mul_ps(cg, s), l)),
                      positive8(_mm256_add_ps(_mm256_mul_ps(cb, s), l)));
}

// The eight smoothed luminances from x on: made from the filter's widened rows, or stored.
template <bool Guarded>
struct SmoothedEights {
    const SmoothedRow8& s;
    [[VX_LANES8]] __m256 operator()(size_t x) const { return smoothedEight<Guarded>(s, int(x)); }
};
struct StoredEights {
    const float* Ls;
    [[VX_LANES8]] __m256 operator()(size_t x) const { return _mm256_loadu_ps(Ls + x); }
};

// A pass on G groups of eight from x (movedSpread8); a pass before the last leaves the luminance
// and spread, the last gives `pixels` their colour from them.
template <int G, bool Last, class Eights>
[[VX_LANES8]] inline void passGroups8(RGB* pixels, float* L, float* K, const Eights& eight, const zaze::curve_ext_t& gain,
                                      size_t x) {
    const __m256 tiny = _mm256_set1_ps(FLT_MIN);
    __m256 e[G], on[G], l[G], k[G];
    int any = 0;
#pragma GCC unroll 2
    for (int q = 0; q < G; ++q) {
        e[q] = eight(x + 8 * size_t(q));
        on[q] = _mm256_cmp_ps(e[q], tiny, _CMP_GT_OQ);
        any |= _mm256_movemask_ps(on[q]);
    }
    if (!Last && any == 0) return;
#pragma GCC unroll 2
    for (int q = 0; q < G; ++q) {
        l[q] = _mm256_loadu_ps(L + x + 8 * size_t(q));
        k[q] = _mm256_loadu_ps(K + x + 8 * size_t(q));
    }
    if (any != 0) movedSpread8<G>(l, k, e, on, gain);
#pragma GCC unroll 2
    for (int q = 0; q < G; ++q) {
        if constexpr (Last) {
            colouredFromSpread8(&pixels[x + 8 * size_t(q)].r, l[q], k[q]);
        } else {
            _mm256_storeu_ps(L + x + 8 * size_t(q), l[q]);
            _mm256_storeu_ps(K + x + 8 * size_t(q), k[q]);
        }
    }
}

// A pass on n values, sixteen then eight at a time; returns where it stopped (under eight from n).
template <bool Last, class Eights>
[[VX_LANES8]] inline size_t passOf8(RGB* pixels, float* L, float* K, const Eights& eight, const zaze::curve_ext_t& gain,
                                    size_t n) {
    size_t x = 0;
    for (; x + 16 <= n; x += 16) passGroups8<2, Last>(pixels, L, K, eight, gain, x);
    for (; x + 8 <= n; x += 8) passGroups8<1, Last>(pixels, L, K, eight, gain, x);
    return x;
}

[[VX_LANES8]] inline SmoothedRow8 smoothedRow8(const zaze::widened_row& row, const float* L,
                                                const SmallBrightAreas::Guard& guard) {
    return {row.a0, row.a1, row.b0, row.b1, L, guard.above, guard.below, guard.own,
            _mm256_set1_ps(row.u), _mm256_set1_ps(row.v), _mm256_set1_ps(guard.t)};
}

// A pass on a row, its smoothed luminance made from the filter's widened row; `last` is the
// row's pixels on the last pass, else null.
[[gnu::target("avx2")]] int passRow8(RGB* last, float* L, float* K, const zaze::widened_row& row,
                                     const SmallBrightAreas::Guard& guard, const zaze::curve_ext_t& gain, int w) {
    const SmoothedRow8 s = smoothedRow8(row, L, guard);
    const size_t n = size_t(w);
    if (guard.own) {
        const SmoothedEights<true> eight{s};
        return int(last ? passOf8<true>(last, L, K, eight, gain, n) : passOf8<false>(last, L, K, eight, gain, n));
    }
    const SmoothedEights<false> eight{s};
    return int(last ? passOf8<true>(last, L, K, eight, gain, n) : passOf8<false>(last, L, K, eight, gain, n));
}

// The same on stored smoothed luminances.
[[gnu::target("avx2")]] size_t storedPass8(RGB* last, float* L, float* K, const float* Ls, const zaze::curve_ext_t& gain,
                                           size_t n) {
    const StoredEights eight{Ls};
    return last ? passOf8<true>(last, L, K, eight, gain, n) : passOf8<false>(last, L, K, eight, gain, n);
}

// The luminance and the spread of pixels [first, last), eight at a time.
[[gnu::target("avx2")]] size_t lumaAndSpreadEights(const RGB* pixels, float* L, float* K, size_t first, size_t last) {
    size_t k = first;
    for (; k + 8 <= last; k += 8) {
        __m256 r, g, b;
        lanes8::loadRGB8(&pixels[k].r, r, g, b);
        const __m256 Y = luma8(r, g, b);
        const __m256 cr = _mm256_sub_ps(r, Y), cg = _mm256_sub_ps(g, Y), cb = _mm256_sub_ps(b, Y);
        _mm256_storeu_ps(L + k, Y);
        _mm256_storeu_ps(K + k, _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cr, cr), _mm256_mul_ps(cg, cg)),
                                                             _mm256_mul_ps(cb, cb))));
    }
    return k;
}

#endif

#if defined(__x86_64__)
// Two of HDRCompressionEffect's per-pixel passes on pixels [first, last), eight at a time, in the
// plain loops' operations and order (std::max of a list keeps the first of equals); they return
// where they stopped, under eight pixels from last. The luminance:
[[gnu::target("avx2")]] size_t lumaEights(const RGB* pixels, float* L, size_t first, size_t last) {
    size_t k = first;
    for (; k + 8 <= last; k += 8) {
        __m256 r, g, b;
        lanes8::loadRGB8(&pixels[k].r, r, g, b);
        _mm256_storeu_ps(L + k, luma8(r, g, b));
    }
    return k;
}
// Whether a pixel's largest channel is below the brightest bracket's weight, as 1 or 0:
[[gnu::target("avx2")]] size_t belowWeightEights(const RGB* pixels, const float* weights, float weightFactor, float* out,
                                                 size_t first, size_t last) {
    const __m256 one = _mm256_set1_ps(1.0f), factor = _mm256_set1_ps(weightFactor);
    size_t k = first;
    for (; k + 8 <= last; k += 8) {
        __m256 r, g, b;
        lanes8::loadRGB8(&pixels[k].r, r, g, b);
        __m256 top = r;
        top = lanes8::select(_mm256_cmp_ps(top, g, _CMP_LT_OQ), g, top);
        top = lanes8::select(_mm256_cmp_ps(top, b, _CMP_LT_OQ), b, top);
        const __m256 limit = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(weights + k), one), factor), one);
        _mm256_storeu_ps(out + k, _mm256_and_ps(_mm256_cmp_ps(top, limit, _CMP_LT_OQ), one));
    }
    return k;
}
#endif

// Pixels [first, last): 1 where the largest channel is below the brightest bracket's weight.
void belowWeight(const RGB* pixels, const float* weights, float weightFactor, float* out, size_t first, size_t last) {
    size_t k = first;
#if defined(__x86_64__)
    if (vexa::lanes8::available()) k = belowWeightEights(pixels, weights, weightFactor, out, first, last);
#endif
    for (; k < last; ++k) {
        const RGB& p = pixels[k];
        out[k] = std::max({p.r, p.g, p.b}) < (weights[k] - 1.0f) * weightFactor + 1.0f ? 1.0f : 0.0f;
    }
}

// How far each highlight moves toward the brightest bracket: the share of the pixels round it,
// over a Gaussian about a tenth of the picture wide (three box means, each repeating its
// input's edge outward), whose largest channel is below that bracket's weight. So wide a blur
// of a mask is a smooth field, so it is made on the mask reduced three to five times each way
// (the share of each cell), the cell chosen so that its boxes span the full-size boxes' width,
// and read back a row at a time by linear interpolation: a tenth to a twenty-fifth of the
// blur's work, and no full-size planes for the mask and the field. The first box's repeated
// edge is the mask's edge pixels, which a cell's share would not give where the mask changes
// along the edge (a lamp against the ceiling's edge): that box reads the cells padded with the
// edge rows' and columns' own shares as far as it reaches. A small picture's boxes, a few
// cells wide, would not span its boxes closely: it is blurred at full size, on cells of one
// pixel.
class SmoothPulls {
public:
    // `radius` is the Gaussian's, in full-size pixels, as LGFX_FastGaussianBlurPlanarF takes it.
    SmoothPulls(int w, int h, int radius)
        : w_(w), h_(h), cell_(cellFor(fullBox(radius))), cw_((w + cell_ - 1) / cell_), ch_((h + cell_ - 1) / cell_),
          box_(cellBox(fullBox(radius), cell_)), pad_(std::max(box_, 0) + 1),
          counts_(size_t(cw_ + 2) * size_t(std::max(h, 0))) {}

    // The side of the cells, in pixels.
    int cell() const { return cell_; }

    // Row y's count of pixels below the weight in each cell's columns, then its first and its
    // last pixel's (1 or 0).
    uint8_t* countsRow(int y) { return counts_.data() + size_t(y) * size_t(cw_ + 2); }

    // The cells' shares, blurred.
    void blur() {
        const int pw = cw_ + 2 * pad_, ph = ch_ + 2 * pad_;
        ManagedBuffer<float> padded(size_t(pw) * size_t(ph));
        const size_t stride = size_t(cw_ + 2);
        auto count = [&](int y, int X) { return unsigned(counts_[size_t(y) * stride + size_t(X)]); };
        auto cellWidth = [&](int X) { return std::min(w_, (X + 1) * cell_) - X * cell_; };
        // The shares of rows [y0, y1) of the picture in padded row Y: the cells', then the edge
        // pixels' out to the pads.
        auto fill = [&](int Y, int y0, int y1) {
            float* out = padded.data() + size_t(Y) * size_t(pw);
            const float rows = float(y1 - y0);
            unsigned first = 0, last = 0;
            for (int y = y0; y < y1; ++y) first += count(y, cw_), last += count(y, cw_ + 1);
            for (int X = 0; X < cw_; ++X) {
                unsigned sum = 0;
                for (int y = y0; y < y1; ++y) sum += count(y, X);
                out[pad_ + X] = float(sum) / (float(cellWidth(X)) * rows);
            }
            std::fill_n(out, pad_, float(first) / rows);
            std::fill_n(out + pad_ + cw_, pad_, float(last) / rows);
        };
        forEachIndex(size_t(ch_), [&](size_t Y) {
            const int y0 = int(Y) * cell_;
            fill(pad_ + int(Y), y0, std::min(h_, y0 + cell_));
        });
        for (int Y = 0; Y < pad_; ++Y) {
            fill(Y, 0, 1);
            fill(pad_ + ch_ + Y, h_ - 1, h_);
        }
        counts_.reset();
        ManagedBuffer<float> once(padded.size());
        zaze::fast_blur<zaze::pixel_gray_t>(once.data(), padded.data(), pw, ph, box_);
        padded.reset();
        field_ = ManagedBuffer<float>(size_t(cw_) * size_t(ch_));
        ManagedBuffer<float> scratch(field_.size());
        for (int Y = 0; Y < ch_; ++Y)
            std::memcpy(scratch.data() + size_t(Y) * size_t(cw_), once.data() + size_t(pad_ + Y) * size_t(pw) + size_t(pad_),
                        size_t(cw_) * sizeof(float));
        once.reset();
        zaze::fast_blur<zaze::pixel_gray_t>(field_.data(), scratch.data(), cw_, ch_, box_);
        zaze::fast_blur<zaze::pixel_gray_t>(scratch.data(), field_.data(), cw_, ch_, box_);
        std::swap(field_, scratch);
        // Each full-size column's two cells and its place between them.
        column_.resize(size_t(w_));
        share_.resize(size_t(w_));
        for (int x = 0; x < w_; ++x) placed(x, cw_, column_[size_t(x)], share_[size_t(x)]);
    }

    // Row y of the field at full size.
    void row(int y, float* out) const {
        int Y;
        float t;
        placed(y, ch_, Y, t);
        const float* a = field_.data() + size_t(Y) * size_t(cw_);
        const float* b = a + (Y + 1 < ch_ ? cw_ : 0);
        thread_local std::vector<float> mixed;
        mixed.resize(size_t(cw_) + 1);
        for (int X = 0; X < cw_; ++X) mixed[size_t(X)] = a[X] + (b[X] - a[X]) * t;
        mixed[size_t(cw_)] = mixed[size_t(cw_) - 1];  // a single cell's neighbour, at a share of 0
        // A share lies in [0, 1]; the line past the edge cells' centres may go a little beyond.
        for (int x = 0; x < w_; ++x) {
            const int X = column_[size_t(x)];
            const float s = share_[size_t(x)];
            out[x] = std::clamp(mixed[size_t(X)] + (mixed[size_t(X) + 1] - mixed[size_t(X)]) * s, 0.0f, 1.0f);
        }
    }

private:
    // The full-size box's radius, as the full-size blur takes it.
    static int fullBox(int radius) { return int(float(radius) * 0.39f); }
    // The box radius on cells of `cell` pixels whose width (2 r + 1 cells) comes nearest the
    // full-size box's (2 b + 1 pixels).
    static int cellBox(int b, int cell) { return std::max(0, int(std::lround((float(2 * b + 1) / float(cell) - 1.0f) * 0.5f))); }
    static int cellFor(int b) {
        if (b < 64) return 1;
        int best = 5;
        for (const int cell : {5, 4, 3})
            if (std::abs(cell * (2 * cellBox(b, cell) + 1) - (2 * b + 1)) <
                std::abs(best * (2 * cellBox(b, best) + 1) - (2 * b + 1)))
                best = cell;
        return best;
    }

    // Full-size pixel i between cells k and k + 1, at t; past the first or the last cell's
    // centre the line through the two nearest goes on (the field's slope reaches the edge).
    void placed(int i, int cells, int& k, float& t) const {
        const float at = (float(i) + 0.5f) / float(cell_) - 0.5f;
        if (cells < 2) {
            k = 0, t = 0.0f;
            return;
        }
        k = std::clamp(int(std::floor(at)), 0, cells - 2);
        t = at - float(k);
    }

    int w_, h_, cell_, cw_, ch_, box_, pad_;
    ManagedBuffer<uint8_t> counts_;
    ManagedBuffer<float> field_;
    std::vector<int> column_;
    std::vector<float> share_;
};

// Row `first`..`first + w` of the pixels: each cell's count of those whose largest channel is
// below the brightest bracket's weight (1 or 0, as belowWeight finds them), then the first and
// the last pixel's, into `counts`.
void countBelow(const RGB* pixels, const float* weights, float weightFactor, size_t first, int w, int cell,
                uint8_t* counts) {
    thread_local std::vector<float> row;
    row.resize(size_t(w));
    belowWeight(pixels + first, weights + first, weightFactor, row.data(), 0, size_t(w));
    int X = 0;
    for (int x = 0; x < w; ++X) {
        const int end = std::min(w, x + cell);
        int n = 0;
        for (; x < end; ++x) n += row[size_t(x)] != 0.0f;
        counts[X] = uint8_t(n);
    }
    counts[X] = row[0] != 0.0f;
    counts[X + 1] = row[size_t(w) - 1] != 0.0f;
}

// The passes carry each pixel as its luminance L and its spread K, the length of its colour's
// difference from grey (r - L, g - L, b - L). rescaleToLuminance moves a pixel to luminance d
// and scales that difference by sc, whose only term from the colour is the difference's
// length; the gain never darkens, so no channel goes below 0 on the way (the clip to 0 takes
// only rounding), and a pixel's colour after any number of passes is its first difference
// scaled by its spread's growth, about its last luminance. So the passes move L and K alone,
// and the last gives each pixel its colour once, from the pixel as the details left it: the
// passes read and write 8 bytes a pixel instead of 32 (the picture and L).
//
// sc for a pixel of luminance Y and spread K moved to d: rescaled's m and its chroma scale,
// |m (c - Y)| taken as m K.
inline float spreadScale(float Y, float d, float K) {
    const float m = luminanceRatio(Y, d);
    const float n = std::clamp(0.9f * (m * K), 0.0f, 1.0f);
    return std::min((1.0f - m) * n + m, m);
}

// A pixel as the details left it, given luminance l and spread k in its own colour.
inline RGB colouredFromSpread(const RGB& p, float l, float k) {
    const float Y = luma(p), cr = p.r - Y, cg = p.g - Y, cb = p.b - Y;
    const float spread = std::sqrt(cr * cr + cg * cg + cb * cb);
    const float s = spread > 0.0f ? k / spread : 0.0f;
    return {positive(cr * s + l), positive(cg * s + l), positive(cb * s + l)};
}

// A pass on n pixels' luminance and spread, Ls their smoothed luminance: those whose Ls is no
// more than FLT_MIN keep theirs. On the last pass `last` (the pixels, as the details left them)
// then takes its colour from them; before it, L and K take them.
void plainPass(RGB* last, float* L, float* K, const float* Ls, const zaze::curve_ext_t& gain, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        float l = L[k], spread = K[k];
        const float e = Ls[k];
        if (e > FLT_MIN) {
            const float d = (l + 0.0001f) * gain(e);
            spread = spread * spreadScale(l, d, spread);
            l = d;
        }
        if (last) {
            last[k] = colouredFromSpread(last[k], l, spread);
        } else {
            L[k] = l;
            K[k] = spread;
        }
    }
}

// The largest channel among a row's pixels after a pass, of those that may reach `from`
// (a channel is at most L + K); 0 when none may.
float spreadRowPeak(const RGB* pixels, const float* L, const float* K, int w, float from) {
    float peak = 0.0f;
    for (int x = 0; x < w; ++x) {
        if (!(L[x] + K[x] >= from)) continue;
        const RGB p = colouredFromSpread(pixels[x], L[x], K[x]);
        peak = std::max(peak, std::max({p.r, p.g, p.b}));
    }
    return peak;
}

}  // namespace

void compressionPass(float* L, float* K, const float* Ls, size_t n, PixelRGB<float>* last, bool wide) {
    const zaze::curve_ext_t& gain = gainCurve();
    size_t k = 0;
#if defined(__x86_64__)
    if (wide && vexa::lanes8::available()) k = storedPass8(last, L, K, Ls, gain, n);
#endif
    plainPass(last ? last + k : nullptr, L + k, K + k, Ls + k, gain, n - k);
}

namespace {

// A highlight's value moved toward the brightest bracket's luminance `weight` as far as `pull`,
// its saturation eased with it, in HSV; a pixel without a finite hue, saturation or value stays.
void towardBrightest(RGB& p, float weight, float pull) {
    float hue, sat, val;
    Rgb2Hsv(&hue, &sat, &val, p.r, p.g, p.b);
    if (!std::isfinite(hue) || !std::isfinite(sat) || !std::isfinite(val)) return;
    const float v2 = (val - weight) * pull + weight;
    const float s2 = (v2 * sat - sat) * 0.36f + sat;
    if (s2 > 0.0f) Hsv2Rgb(&p.r, &p.g, &p.b, hue, s2, v2);
    else p = {v2, v2, v2};
}

#if defined(__SSE2__)
using lanes::select;

// std::floor of finite values under 2^31 in magnitude.
inline __m128 floorLanes(__m128 x) {
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
}

// towardBrightest of four neighbouring pixels, lane for lane Rgb2Hsv's and Hsv2Rgb's steps with
// their branches and the sector switch as masks.
void towardBrightest4(RGB* px, const float* weight, const float* pull) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const lanes::RGB4 p = lanes::loadRGB4(&px->r);
    // Rgb2Hsv: std::max and std::min of the three keep the first of equals.
    __m128 mx = p.r, mn = p.r;
    mx = select(_mm_cmplt_ps(mx, p.g), p.g, mx);
    mx = select(_mm_cmplt_ps(mx, p.b), p.b, mx);
    mn = select(_mm_cmplt_ps(p.g, mn), p.g, mn);
    mn = select(_mm_cmplt_ps(p.b, mn), p.b, mn);
    const __m128 c = _mm_sub_ps(mx, mn), chroma = _mm_cmpgt_ps(c, zero);
    const __m128 fromRed = _mm_add_ps(_mm_div_ps(_mm_sub_ps(p.g, p.b), c),
                                      _mm_and_ps(_mm_cmpgt_ps(p.b, p.g), _mm_set1_ps(6.0f)));
    const __m128 fromGreen = _mm_add_ps(_mm_div_ps(_mm_sub_ps(p.b, p.r), c), _mm_set1_ps(2.0f));
    const __m128 fromBlue = _mm_add_ps(_mm_div_ps(_mm_sub_ps(p.r, p.g), c), _mm_set1_ps(4.0f));
    const __m128 sector = _mm_and_ps(
        chroma, select(_mm_cmpeq_ps(p.r, mx), fromRed, select(_mm_cmpeq_ps(p.g, mx), fromGreen, fromBlue)));
    const __m128 hue = _mm_mul_ps(sector, _mm_set1_ps(60.0f)), val = mx;
    const __m128 sat = _mm_and_ps(chroma, _mm_div_ps(c, mx));
    auto finite = [](__m128 v) { return _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps()); };
    const __m128 keep = _mm_and_ps(_mm_and_ps(finite(hue), finite(sat)), finite(val));
    if (_mm_movemask_ps(keep) == 0) return;
    const __m128 wk = _mm_loadu_ps(weight);
    const __m128 v2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(val, wk), _mm_loadu_ps(pull)), wk);
    const __m128 s2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(v2, sat), sat), _mm_set1_ps(0.36f)), sat);
    // Hsv2Rgb: the hue wrapped, then the sector's colour; a hue that rounds to sector 6 takes
    // sector 5's.
    const __m128 cc = _mm_mul_ps(s2, v2), m = _mm_sub_ps(v2, cc);
    const __m128 h = _mm_sub_ps(hue, _mm_mul_ps(_mm_set1_ps(360.0f), floorLanes(_mm_mul_ps(hue, _mm_set1_ps(0.0027777778f)))));
    const __m128 sixth = _mm_mul_ps(h, _mm_set1_ps(0.016666668f));
    const __m128 folded = _mm_sub_ps(
        _mm_sub_ps(sixth, _mm_mul_ps(_mm_set1_ps(2.0f), floorLanes(_mm_mul_ps(h, _mm_set1_ps(0.008333334f))))), one);
    const __m128 x = _mm_mul_ps(cc, _mm_sub_ps(one, _mm_andnot_ps(_mm_set1_ps(-0.0f), folded)));
    const __m128 V = _mm_add_ps(cc, m), xm = _mm_add_ps(x, m);
    const __m128 i = floorLanes(sixth);
    auto is = [&](float n) { return _mm_cmpeq_ps(i, _mm_set1_ps(n)); };
    const __m128 s0 = is(0), s1 = is(1), s2m = is(2), s3 = is(3), s4 = is(4), s5 = _mm_or_ps(is(5), is(6));
    auto pick = [&](__m128 a0, __m128 a1, __m128 a2, __m128 a3, __m128 a4, __m128 a5) {
        __m128 r = _mm_and_ps(s0, a0);
        r = _mm_or_ps(r, _mm_and_ps(s1, a1));
        r = _mm_or_ps(r, _mm_and_ps(s2m, a2));
        r = _mm_or_ps(r, _mm_and_ps(s3, a3));
        r = _mm_or_ps(r, _mm_and_ps(s4, a4));
        return _mm_or_ps(r, _mm_and_ps(s5, a5));
    };
    const __m128 coloured = _mm_cmpgt_ps(s2, zero);
    const __m128 r = select(coloured, pick(V, xm, m, m, xm, V), v2);
    const __m128 g = select(coloured, pick(xm, V, V, xm, m, m), v2);
    const __m128 b = select(coloured, pick(m, m, xm, V, V, xm), v2);
    lanes::storeRGB4(&px->r, {select(keep, r, p.r), select(keep, g, p.g), select(keep, b, p.b)});
}
#endif

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 floor8(__m256 x) {
    const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x));
    return _mm256_sub_ps(t, _mm256_and_ps(_mm256_cmp_ps(t, x, _CMP_GT_OQ), _mm256_set1_ps(1.0f)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 finite8(__m256 v) {
    return _mm256_cmp_ps(_mm256_sub_ps(v, v), _mm256_setzero_ps(), _CMP_EQ_OQ);
}

// towardBrightest4 on eight pixels at a time, for processors with AVX2, built without FMA: its
// operations packed, in its order, with the same masks. The hue's sector takes one division: the
// numerator and offset of the sector the lane picks are picked first, then divided and added as
// that sector alone would be. Returns where it stopped (under eight pixels from n).
[[gnu::target("avx2")]] size_t towardBrightestEights(RGB* px, const float* weight, const float* pull, size_t n) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 pr, pg, pb;
        lanes8::loadRGB8(&px[k].r, pr, pg, pb);
        __m256 mx = pr, mn = pr;
        mx = lanes8::select(_mm256_cmp_ps(mx, pg, _CMP_LT_OQ), pg, mx);
        mx = lanes8::select(_mm256_cmp_ps(mx, pb, _CMP_LT_OQ), pb, mx);
        mn = lanes8::select(_mm256_cmp_ps(pg, mn, _CMP_LT_OQ), pg, mn);
        mn = lanes8::select(_mm256_cmp_ps(pb, mn, _CMP_LT_OQ), pb, mn);
        const __m256 c = _mm256_sub_ps(mx, mn), chroma = _mm256_cmp_ps(c, zero, _CMP_GT_OQ);
        const __m256 isRed = _mm256_cmp_ps(pr, mx, _CMP_EQ_OQ), isGreen = _mm256_cmp_ps(pg, mx, _CMP_EQ_OQ);
        const __m256 numerator = lanes8::select(isRed, _mm256_sub_ps(pg, pb),
                                                lanes8::select(isGreen, _mm256_sub_ps(pb, pr), _mm256_sub_ps(pr, pg)));
        const __m256 offset = lanes8::select(
            isRed, _mm256_and_ps(_mm256_cmp_ps(pb, pg, _CMP_GT_OQ), _mm256_set1_ps(6.0f)),
            lanes8::select(isGreen, _mm256_set1_ps(2.0f), _mm256_set1_ps(4.0f)));
        const __m256 sector = _mm256_and_ps(chroma, _mm256_add_ps(_mm256_div_ps(numerator, c), offset));
        const __m256 hue = _mm256_mul_ps(sector, _mm256_set1_ps(60.0f)), val = mx;
        const __m256 sat = _mm256_and_ps(chroma, _mm256_div_ps(c, mx));
        const __m256 keep = _mm256_and_ps(_mm256_and_ps(finite8(hue), finite8(sat)), finite8(val));
        if (_mm256_movemask_ps(keep) == 0) continue;
        const __m256 wk = _mm256_loadu_ps(weight + k);
        const __m256 v2 = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(val, wk), _mm256_loadu_ps(pull + k)), wk);
        const __m256 s2 = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(v2, sat), sat), _mm256_set1_ps(0.36f)), sat);
        const __m256 cc = _mm256_mul_ps(s2, v2), m = _mm256_sub_ps(v2, cc);
        const __m256 h = _mm256_sub_ps(
            hue, _mm256_mul_ps(_mm256_set1_ps(360.0f), floor8(_mm256_mul_ps(hue, _mm256_set1_ps(0.0027777778f)))));
        const __m256 sixth = _mm256_mul_ps(h, _mm256_set1_ps(0.016666668f));
        const __m256 folded = _mm256_sub_ps(
            _mm256_sub_ps(sixth, _mm256_mul_ps(_mm256_set1_ps(2.0f), floor8(_mm256_mul_ps(h, _mm256_set1_ps(0.008333334f))))),
            one);
        const __m256 x = _mm256_mul_ps(cc, _mm256_sub_ps(one, _mm256_andnot_ps(_mm256_set1_ps(-0.0f), folded)));
        const __m256 V = _mm256_add_ps(cc, m), xm = _mm256_add_ps(x, m);
        const __m256 i = floor8(sixth);
        const __m256 s0 = _mm256_cmp_ps(i, zero, _CMP_EQ_OQ), s1 = _mm256_cmp_ps(i, one, _CMP_EQ_OQ),
                     s2m = _mm256_cmp_ps(i, _mm256_set1_ps(2.0f), _CMP_EQ_OQ),
                     s3 = _mm256_cmp_ps(i, _mm256_set1_ps(3.0f), _CMP_EQ_OQ),
                     s4 = _mm256_cmp_ps(i, _mm256_set1_ps(4.0f), _CMP_EQ_OQ),
                     s5 = _mm256_or_ps(_mm256_cmp_ps(i, _mm256_set1_ps(5.0f), _CMP_EQ_OQ),
                                       _mm256_cmp_ps(i, _mm256_set1_ps(6.0f), _CMP_EQ_OQ));
        const __m256 sectors[6] = {s0, s1, s2m, s3, s4, s5};
        const __m256 coloured = _mm256_cmp_ps(s2, zero, _CMP_GT_OQ);
        const __m256 redOf[6] = {V, xm, m, m, xm, V}, greenOf[6] = {xm, V, V, xm, m, m}, blueOf[6] = {m, m, xm, V, V, xm};
        __m256 r = zero, g = zero, b = zero;
        for (int q = 0; q < 6; ++q) {
            r = _mm256_or_ps(r, _mm256_and_ps(sectors[q], redOf[q]));
            g = _mm256_or_ps(g, _mm256_and_ps(sectors[q], greenOf[q]));
            b = _mm256_or_ps(b, _mm256_and_ps(sectors[q], blueOf[q]));
        }
        r = lanes8::select(coloured, r, v2);
        g = lanes8::select(coloured, g, v2);
        b = lanes8::select(coloured, b, v2);
        lanes8::storeRGB8(&px[k].r, lanes8::select(keep, r, pr), lanes8::select(keep, g, pg), lanes8::select(keep, b, pb));
    }
    return k;
}
#endif

}  // namespace

void moveTowardBrightest(PixelRGB<float>* pixels, const float* weights, const float* pulls, size_t n) {
    size_t k = 0;
#if defined(__x86_64__)
    if (vexa::lanes8::available()) k = towardBrightestEights(pixels, weights, pulls, n);
#endif
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) towardBrightest4(pixels + k, weights + k, pulls + k);
#endif
    for (; k < n; ++k) towardBrightest(pixels[k], weights[k], pulls[k]);
}

namespace {

// A detail boost darkens a pixel by its difference from a smoothing that reaches across edges:
// beside a small bright object the dark side's pixels are pulled down, most at the rim, and the
// picture falls below the wall and rises again a few pixels out (a thin dark outline). So a
// boosted pixel goes no lower than the least of its 5 x 5 neighbours: a slope or a flat wall gets
// no new valley. A pixel below all of them (a dark speck of texture) is a valley already and may
// deepen by the boost's gain times its depth, which keeps every slope's direction.
constexpr int kFloorReach = 2;
constexpr float kDetailGain = 1.14f;  // applyDetails' boost of Y - base, at a full edge mask
constexpr float kBoostGain = 1.0f;    // the compression's final boost of x - smoothed

// Scratch floats detailFloorRow needs for a row of w.
constexpr size_t floorScratch(int w) { return 2 * (size_t(w) + 2 * kFloorReach); }

// One column's least value of the rows around it: the rows above first, then those below.
inline float columnLeast(const float* const* rows, int aboveCount, int count, int x) {
    float above = FLT_MAX, below = FLT_MAX;
    for (int k = 0; k < aboveCount; ++k) above = std::min(above, rows[k][x]);
    for (int k = aboveCount; k < count; ++k) below = std::min(below, rows[k][x]);
    return std::min(above, below);
}

// One pixel's floor from the padded columns' least values `c` and the padded row `b`.
inline float floorAt(const float* c, const float* b, const float* own, int x, float gain) {
    constexpr int R = kFloorReach;
    float least = FLT_MAX;
    for (int u = 0; u <= 2 * R; ++u) {
        least = std::min(least, c[x + u]);
        if (u != R) least = std::min(least, b[x + u]);
    }
    const float v = own[x];
    return v < least ? v - gain * (least - v) : least;
}

#if defined(__x86_64__)
// detailFloorRow's two loops from the padded rows on, eight pixels at a time (the rest one at a
// time), for processors with AVX2: _mm256_min_ps(v, least) is std::min(least, v) as
// _mm_min_ps is, so each pixel gets the bits of the four-lane and plain loops.
[[gnu::target("avx2")]] void detailFloorEights(const float* const* rows, int aboveCount, int count, const float* own, int w,
                                               float gain, float* col, const float* c, const float* b, float* floor) {
    constexpr int R = kFloorReach;
    const __m256 big = _mm256_set1_ps(FLT_MAX);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256 above = big, below = big;
        for (int k = 0; k < aboveCount; ++k) above = _mm256_min_ps(_mm256_loadu_ps(rows[k] + x), above);
        for (int k = aboveCount; k < count; ++k) below = _mm256_min_ps(_mm256_loadu_ps(rows[k] + x), below);
        _mm256_storeu_ps(col + x, _mm256_min_ps(below, above));
    }
    for (; x < w; ++x) col[x] = columnLeast(rows, aboveCount, count, x);
    const __m256 g = _mm256_set1_ps(gain);
    x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256 least = big;
        for (int u = 0; u <= 2 * R; ++u) {
            least = _mm256_min_ps(_mm256_loadu_ps(c + x + u), least);
            if (u != R) least = _mm256_min_ps(_mm256_loadu_ps(b + x + u), least);
        }
        const __m256 v = _mm256_loadu_ps(own + x);
        const __m256 deeper = _mm256_sub_ps(v, _mm256_mul_ps(g, _mm256_sub_ps(least, v)));
        _mm256_storeu_ps(floor + x, lanes8::select(_mm256_cmp_ps(v, least, _CMP_LT_OQ), deeper, least));
    }
    for (; x < w; ++x) floor[x] = floorAt(c, b, own, x, gain);
}
#endif

// The floors of row y of plane Y (w x h) into `floor`, for a boost of `gain`. `around` is
// scratch for floorScratch(w) floats.
//
// The columns' least values and the row's own are laid out with kFloorReach places of FLT_MAX
// on either side, so every pixel takes the same ten steps, four pixels at a time: std::min with
// FLT_MAX leaves any value below it as it was (and the running least is never NaN, which
// std::min skips), so the padded places change nothing and each pixel gets the bits of the
// plain loop over its clamped neighbourhood.
void detailFloorRow(const float* Y, int w, int h, int y, float gain, float* floor, float* around) {
    constexpr int R = kFloorReach;
    float* columns = around;                  // the least of the rows above and below, column by column
    float* beside = around + size_t(w) + 2 * R;  // the row's own values
    const float* own = Y + size_t(y) * w;
    const float* rows[2 * R];
    int count = 0;
    // The plain loop's order: the rows above nearest first, then those below.
    for (int d = 1; d <= R; ++d)
        if (y - d >= 0) rows[count++] = Y + size_t(y - d) * w;
    const int aboveCount = count;
    for (int d = 1; d <= R; ++d)
        if (y + d < h) rows[count++] = Y + size_t(y + d) * w;
    for (int k = 0; k < R; ++k) {
        columns[k] = columns[size_t(w) + R + k] = FLT_MAX;
        beside[k] = beside[size_t(w) + R + k] = FLT_MAX;
    }
    float* col = columns + R;
    std::memcpy(beside + R, own, size_t(w) * sizeof(float));
#if defined(__x86_64__)
    if (vexa::lanes8::available()) return detailFloorEights(rows, aboveCount, count, own, w, gain, col, columns, beside, floor);
#endif
    for (int x = 0; x < w; ++x) col[x] = columnLeast(rows, aboveCount, count, x);
    const float* c = columns;  // c[x + u] is column x + u - R
    const float* b = beside;
    int x = 0;
#if defined(__SSE2__)
    // _mm_min_ps(v, least) is std::min(least, v): v where v < least, else least.
    const __m128 big = _mm_set1_ps(FLT_MAX), g = _mm_set1_ps(gain);
    for (; x + 4 <= w; x += 4) {
        __m128 least = big;
        for (int u = 0; u <= 2 * R; ++u) {
            least = _mm_min_ps(_mm_loadu_ps(c + x + u), least);
            if (u != R) least = _mm_min_ps(_mm_loadu_ps(b + x + u), least);
        }
        const __m128 v = _mm_loadu_ps(own + x);
        const __m128 deeper = _mm_sub_ps(v, _mm_mul_ps(g, _mm_sub_ps(least, v)));
        _mm_storeu_ps(floor + x, lanes::select(_mm_cmplt_ps(v, least), deeper, least));
    }
#endif
    for (; x < w; ++x) floor[x] = floorAt(c, b, own, x, gain);
}

// How many rows the edge mask of a row reads above and below: its Gaussian's 5-pixel reach and
// the Scharr kernel's one.
constexpr int kEdgeMaskReach = 6;

#if defined(__x86_64__)
// The two per-pixel loops of detailRows below on eight pixels at a time, for processors with
// AVX2, built without FMA: each lane takes the plain loop's operations in its order, and its
// std::clamp, std::max and branches are masks that pick as they do (NaN and -0 alike), so the
// bits are the same. They return where they stopped: the rest is under eight pixels.
[[gnu::target("avx2")]] int clippedLumaEights(const RGB* row, float* out, int w) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256 r, g, b;
        lanes8::loadRGB8(&row[x].r, r, g, b);
        _mm256_storeu_ps(out + x, luma8(lanes8::clamp(r, zero, one), lanes8::clamp(g, zero, one), lanes8::clamp(b, zero, one)));
    }
    return x;
}

// FusionStretch's min((v - low) / range, 2) on eight lanes: 2 where 2 < the quotient, so NaN stays.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 stretched8(__m256 v, __m256 low, __m256 range) {
    const __m256 two = _mm256_set1_ps(2.0f), q = _mm256_div_ps(_mm256_sub_ps(v, low), range);
    return lanes8::select(_mm256_cmp_ps(two, q, _CMP_LT_OQ), two, q);
}

// clippedLumaEights of the row as `stretch` leaves it, without writing the row.
[[gnu::target("avx2")]] int stretchedLumaEights(const RGB* row, float* out, int w, const FusionStretch& stretch) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 low = _mm256_set1_ps(stretch.low), range = _mm256_set1_ps(stretch.range);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256 r, g, b;
        lanes8::loadRGB8(&row[x].r, r, g, b);
        r = stretched8(r, low, range), g = stretched8(g, low, range), b = stretched8(b, low, range);
        _mm256_storeu_ps(out + x, luma8(lanes8::clamp(r, zero, one), lanes8::clamp(g, zero, one), lanes8::clamp(b, zero, one)));
    }
    return x;
}

// finish4's lift of a highlight toward the brightest bracket, on eight lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 highlightLift8(__m256 x, __m256 ratio, __m256 t) {
    const __m256 candidate = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(ratio, x), x), t), x);
    return _mm256_max_ps(_mm256_setzero_ps(), lanes8::select(_mm256_cmp_ps(candidate, x, _CMP_GT_OQ), candidate, x));
}

// detailRows' raise of one channel: clipped, raised by `ratio`, its excess over 1 given back.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 raised8(__m256 c, __m256 ratio) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 excess = _mm256_and_ps(_mm256_cmp_ps(c, one, _CMP_GT_OQ), _mm256_sub_ps(c, one));
    return _mm256_add_ps(atLeast8(_mm256_mul_ps(lanes8::clamp(c, zero, one), ratio), zero), excess);
}

[[gnu::target("avx2")]] int detailRaiseEights(RGB* row, const float* Y, const float* base, const float* mask,
                                              const float* floor, int w) {
    const __m256 zero = _mm256_setzero_ps(), boost = _mm256_set1_ps(2.14f), small = _mm256_set1_ps(0.001f);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256 Yk = _mm256_loadu_ps(Y + x), Bs = _mm256_loadu_ps(base + x);
        const __m256 moved = _mm256_add_ps(
            _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(Bs, Yk), _mm256_mul_ps(_mm256_sub_ps(Yk, Bs), boost)),
                          _mm256_loadu_ps(mask + x)),
            Yk);
        const __m256 nv = atLeast8(moved, _mm256_loadu_ps(floor + x));
        const __m256 ratio = _mm256_div_ps(_mm256_add_ps(atLeast8(nv, zero), small), _mm256_add_ps(atLeast8(Yk, zero), small));
        __m256 r, g, b;
        lanes8::loadRGB8(&row[x].r, r, g, b);
        lanes8::storeRGB8(&row[x].r, raised8(r, ratio), raised8(g, ratio), raised8(b, ratio));
    }
    return x;
}
#endif

// The details of the rows [top, bottom) of the picture, written back in place to the rows
// [y0, y1) among them; the rows round those are the context the base and the mask read. Each
// written pixel is clipped to [0, 1], raised by the ratio of its raised luminance to its own and
// given its excess over 1 back, in one pass: the very steps of a clip, a raise and an unclip of
// the whole strip, for only the rows kept. The buffers are the caller's, sized for the strip.
//
// With `stretch` the rows from y0 on are still to be stretched (those above are done): their
// luminance is taken from the stretched values without writing them, and a kept row is
// stretched in place as it is raised, so the picture is read and written once for both.
// A caller's look at each of a strip's own rows once it is final, while it is in cache.
using RowDone = std::function<void(int y, const RGB* row)>;

void detailRows(RGB* pixels, int w, int top, int bottom, int y0, int y1, float sigma, float* Y,
                const FusionStretch* stretch, const RowDone* rowDone = nullptr) {
    const int rows = bottom - top;
    RGB* strip = pixels + size_t(top) * w;
    forEachRow(rows, [&](int y) {
        const RGB* row = strip + size_t(y) * w;
        float* out = Y + size_t(y) * w;
        int x = 0;
        if (stretch && top + y >= y0) {
            const FusionStretch& s = *stretch;
#if defined(__x86_64__)
            if (vexa::lanes8::available()) x = stretchedLumaEights(row, out, w, s);
#endif
            for (; x < w; ++x)
                out[x] = luma(std::clamp(s(row[x].r), 0.0f, 1.0f), std::clamp(s(row[x].g), 0.0f, 1.0f),
                              std::clamp(s(row[x].b), 0.0f, 1.0f));
            return;
        }
#if defined(__x86_64__)
        if (vexa::lanes8::available()) x = clippedLumaEights(row, out, w);
#endif
        for (; x < w; ++x)
            out[x] = luma(std::clamp(row[x].r, 0.0f, 1.0f), std::clamp(row[x].g, 0.0f, 1.0f),
                          std::clamp(row[x].b, 0.0f, 1.0f));
    });
    // The mask of the kept rows reads only kEdgeMaskReach rows round them: it is made over those
    // alone, starting at the strip's own edge where that is nearer. The base's grid and the
    // mask's blur only read the luminance, so they are made side by side: neither keeps every
    // core busy on its own. A kept row's base is sliced from the grid, and its mask made from
    // the blur, where the row is raised, while its luminance is still in cache, instead of each
    // going out to a plane of its own and back.
    const int maskTop = std::max(top, y0 - kEdgeMaskReach), maskBottom = std::min(bottom, y1 + kEdgeMaskReach);
    dt_bilateral_t* grid = nullptr;
    std::optional<legacy::EdgesMaskRows> edges;
    loops::parallelInvoke(
        [&] {
            grid = dt_bilateral_init_reached_unset(w, rows, sigma, 0.1f);
            if (!grid) return;
            dt_bilateral_splat_unset(grid, Y);
            dt_bilateral_blur(grid);
        },
        [&] { edges.emplace(Y + size_t(maskTop - top) * w, size_t(w), size_t(maskBottom - maskTop), 0.65f, 10.0f); });
    // Without its grid the base is the luminance clamped to [0, 1], as the plain smoothing gives
    // it then: the mask alone still raises the detail.
    if (!grid) writeDiagnostic("Can't allocate the bilateral grid");
    const std::optional<BilateralRowSlice> slice =
        grid ? std::optional<BilateralRowSlice>(std::in_place, grid, -1.0f) : std::nullopt;
    forEachRow(y1 - y0, [&](int r) {
        const size_t first = size_t(y0 - top + r) * w;
        RGB* row = strip + first;
        if (stretch) stretch->apply(row, 0, size_t(w));
        thread_local std::vector<float> scratch;
        scratch.resize(3 * size_t(w) + floorScratch(w));
        float* base = scratch.data();
        float* floor = base + w;
        float* mask = floor + w + floorScratch(w);
        // Sizes the mask cannot take leave no detail boost.
        if (*edges) edges->row(y0 - maskTop + r, mask);
        else std::fill_n(mask, size_t(w), 0.0f);
        if (slice) (*slice)(y0 - top + r, Y + first, base);
        else
            for (int x = 0; x < w; ++x) base[x] = std::clamp(Y[first + x], 0.0f, 1.0f);
        detailFloorRow(Y, w, rows, y0 - top + r, kDetailGain, floor, floor + w);
        int x = 0;
#if defined(__x86_64__)
        if (vexa::lanes8::available()) x = detailRaiseEights(row, Y + first, base, mask, floor, w);
#endif
        for (; x < w; ++x) {
            const float Yk = Y[first + x], Bs = base[x];
            const float nv = std::max(((Bs - Yk) + (Yk - Bs) * 2.14f) * mask[x] + Yk, floor[x]);
            const float ratio = (std::max(nv, 0.0f) + 0.001f) / (std::max(Yk, 0.0f) + 0.001f);
            auto raise = [ratio](float c) {
                const float excess = c > 1.0f ? c - 1.0f : 0.0f;
                return std::max(std::clamp(c, 0.0f, 1.0f) * ratio, 0.0f) + excess;
            };
            row[x] = {raise(row[x].r), raise(row[x].g), raise(row[x].b)};
        }
        if (rowDone) (*rowDone)(y0 + r, row);
    });
    dt_bilateral_free(grid);
}

// The radiance's highlights brought under white, in a merge of brackets (with its weight map; a
// single photo's road finishes its highlights against the photo afterwards and keeps them as the
// passes leave them). The fusion trusts each pixel to the bracket
// that holds it unclipped, so a lamp or a sky that only the shortest bracket holds comes out
// above the picture's white point, at up to many times it. The compression's gain leaves such
// light as it is, and an output clipped channel by channel turns it to another hue and flattens
// its detail; so what the compression leaves above white is brought under it by a shoulder on
// each pixel's largest channel, from kShoulderKnee up to the brightest pixel of the picture,
// which meets white. A pixel keeps its channels' ratios, and so its hue; below the knee nothing
// moves, and a picture that stays under white is left as it is.
constexpr float kShoulderKnee = 0.8f;
constexpr float kResponsePower = 1.7f;  // the fusion's response curve, x^1.7

struct HighlightShoulder {
    float over = 0.0f;  // 1 / X^2, X the brightest pixel's excess over the knee in the knee's headroom
    bool on = false;

    static HighlightShoulder toWhite(float brightest) {
        if (!(brightest > 1.0f) || !std::isfinite(brightest)) return {};
        const float X = (brightest - kShoulderKnee) / (1.0f - kShoulderKnee);
        return {1.0f / (X * X), true, std::min((brightest - 1.0f) * 2.0f, 1.0f)};
    }
    // The scale of a pixel whose largest channel is `peak`: Reinhard's curve with its white at the
    // brightest pixel, which meets the line below the knee with the same slope.
    float scale(float peak) const {
        if (!(peak > kShoulderKnee)) return 1.0f;
        const float x = (peak - kShoulderKnee) * (1.0f / (1.0f - kShoulderKnee));
        const float f = x * (1.0f + x * over) / (1.0f + x);
        return (kShoulderKnee + (1.0f - kShoulderKnee) * f) / peak;
    }
    // Light above white came from the shorter brackets alone, read through the response curve,
    // which deepens a colour's channel ratios by its power (a warm shade's 0.85 green becomes
    // 0.76); where the compression lifts a pixel it eases its colour back, but the highlights it
    // leaves as they are. So where the shoulder brings light under white, the ratios go back
    // toward those of the codes that bracket holds: the channels' ratios to the largest are
    // raised to a power that falls from 1 at the knee to the curve's inverse at white, fully
    // once the brightest pixel is half as bright again as white and in proportion below that,
    // so a picture that only just goes past white changes colour only just.
    float ease = 0.0f;
    float ratioPower(float peak) const {
        const float t = std::min((peak - kShoulderKnee) * (1.0f / (1.0f - kShoulderKnee)), 1.0f);
        return 1.0f - (1.0f - 1.0f / kResponsePower) * ease * t * t * (3.0f - 2.0f * t);
    }
    void apply(RGB* row, int w) const {
        if (!on) return;
        for (int x = 0; x < w; ++x) {
            RGB& p = row[x];
            const float peak = std::max({p.r, p.g, p.b});
            if (!(peak > kShoulderKnee)) continue;
            const float k = scale(peak), e = ratioPower(peak);
            if (e == 1.0f) {
                p = {p.r * k, p.g * k, p.b * k};
                continue;
            }
            const float top = peak * k, inv = 1.0f / peak;
            auto eased = [&](float c) { return c > 0.0f ? top * std::pow(c * inv, e) : 0.0f; };
            p = {eased(p.r), eased(p.g), eased(p.b)};
        }
    }
};

// A pixel whose largest channel still goes past kRollOffFrom after the last boosts is rolled
// off toward white, scaled whole, so it keeps its hue where a clip of each channel would shift
// it: the largest channel's excess e becomes e / (1 + e / headroom), which never reaches white.
constexpr float kRollOffFrom = 0.95f;
inline float rolledOff(float peak) {
    const float excess = peak - kRollOffFrom;
    return kRollOffFrom + (1.0f - kRollOffFrom) * excess / ((1.0f - kRollOffFrom) + excess);
}
inline RGB underWhite(const RGB& p) {
    const float peak = std::max({p.r, p.g, p.b});
    if (!(peak > kRollOffFrom)) return p;
    const float k = rolledOff(peak) / peak;
    return {p.r * k, p.g * k, p.b * k};
}

// The shoulder needs the brightest pixel only when it is past white, so a row's peak is looked
// for among the pixels whose luminance and spread could reach white (rounding aside).
constexpr float kPeakFrom = 0.999f;

#if defined(__x86_64__)
// HDRCompressionEffect's last step (its finish4) on a row's pixels eight at a time, for
// processors with AVX2, built without FMA: the packed forms of finish4's operations in its order
// with the same masks, so the bits are the same. `smooth` is the row's smoothing (RGB), the other
// pointers the row's own; returns where it stopped (under eight pixels from w).
[[gnu::target("avx2")]] int finishEights(RGB* pixels, const float* smooth, const float* floors, const float* weights,
                                         const RGB* middle, int w) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
    const __m256 small = _mm256_set1_ps(0.0001f), share = _mm256_set1_ps(0.3f), quarter = _mm256_set1_ps(0.25f);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        float* at = &pixels[x].r;
        __m256 r0, g0, b0, sr, sg, sb;
        lanes8::loadRGB8(at, r0, g0, b0);
        lanes8::loadRGB8(smooth + 3 * size_t(x), sr, sg, sb);
        __m256 r = _mm256_max_ps(zero, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(r0, sr), two), sr));
        __m256 g = _mm256_max_ps(zero, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(g0, sg), two), sg));
        __m256 b = _mm256_max_ps(zero, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(b0, sb), two), sb));
        const __m256 boosted = luma8(r, g, b), floor = _mm256_loadu_ps(floors + x);
        const __m256 below =
            _mm256_and_ps(_mm256_cmp_ps(boosted, floor, _CMP_LT_OQ), _mm256_cmp_ps(floor, zero, _CMP_GT_OQ));
        if (_mm256_movemask_ps(below) != 0) {
            const __m256 up = _mm256_div_ps(floor, boosted);
            const __m256 was = luma8(r0, g0, b0);
            const __m256 upWas = _mm256_and_ps(_mm256_cmp_ps(was, zero, _CMP_GT_OQ), _mm256_div_ps(floor, was));
            const __m256 fromBoost = _mm256_cmp_ps(boosted, zero, _CMP_GT_OQ);
            r = lanes8::select(below, lanes8::select(fromBoost, _mm256_mul_ps(r, up), _mm256_mul_ps(r0, upWas)), r);
            g = lanes8::select(below, lanes8::select(fromBoost, _mm256_mul_ps(g, up), _mm256_mul_ps(g0, upWas)), g);
            b = lanes8::select(below, lanes8::select(fromBoost, _mm256_mul_ps(b, up), _mm256_mul_ps(b0, upWas)), b);
        }
        if (weights) {
            const __m256 wk = _mm256_loadu_ps(weights + x);
            __m256 mx = g;
            mx = lanes8::select(_mm256_cmp_ps(mx, b, _CMP_LT_OQ), b, mx);
            const __m256 rp = _mm256_max_ps(zero, r);
            mx = lanes8::select(_mm256_cmp_ps(mx, rp, _CMP_LT_OQ), rp, mx);
            const __m256 alpha = lanes8::clamp(wk, zero, one);
            const __m256 ratio = _mm256_div_ps(_mm256_add_ps(wk, small), _mm256_add_ps(mx, small));
            const __m256 t = _mm256_mul_ps(_mm256_sub_ps(one, alpha), share);
            r = highlightLift8(r, ratio, t);
            g = highlightLift8(g, ratio, t);
            b = highlightLift8(b, ratio, t);
        }
        if (weights) {
            // underWhite's steps.
            __m256 peak = r;
            peak = lanes8::select(_mm256_cmp_ps(peak, g, _CMP_LT_OQ), g, peak);
            peak = lanes8::select(_mm256_cmp_ps(peak, b, _CMP_LT_OQ), b, peak);
            const __m256 from = _mm256_set1_ps(kRollOffFrom), headroom = _mm256_set1_ps(1.0f - kRollOffFrom);
            const __m256 over = _mm256_cmp_ps(peak, from, _CMP_GT_OQ);
            if (_mm256_movemask_ps(over) != 0) {
                const __m256 excess = _mm256_sub_ps(peak, from);
                const __m256 rolled =
                    _mm256_add_ps(from, _mm256_div_ps(_mm256_mul_ps(headroom, excess), _mm256_add_ps(headroom, excess)));
                const __m256 toWhite = _mm256_div_ps(rolled, peak);
                r = lanes8::select(over, _mm256_mul_ps(r, toWhite), r);
                g = lanes8::select(over, _mm256_mul_ps(g, toWhite), g);
                b = lanes8::select(over, _mm256_mul_ps(b, toWhite), b);
            }
        }
        if (middle) {
            __m256 mr, mg, mb;
            lanes8::loadRGB8(&middle[x].r, mr, mg, mb);
            __m256 m = mr;
            m = lanes8::select(_mm256_cmp_ps(m, mg, _CMP_LT_OQ), mg, m);
            m = lanes8::select(_mm256_cmp_ps(m, mb, _CMP_LT_OQ), mb, m);
            r = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(r, m), r), quarter), r);
            g = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(g, m), g), quarter), g);
            b = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(b, m), b), quarter), b);
        }
        lanes8::storeRGB8(at, r, g, b);
    }
    return x;
}
#endif

// Rows [y0, y1), a strip's own, about to be made.
using StripStart = std::function<void(int y0, int y1)>;

// applyDetails, handing each row to `rowDone` (when given) once it is final, and each strip's
// rows to `stripStart` (when given) before it starts.
void detailsInStrips(PixelRGB<float>* pixels, int w, int h, const FusionStretch* unstretched, const RowDone* rowDone,
                     const StripStart* stripStart = nullptr) {
    if (w <= 0 || h <= 0) return;
    const float sigma = float(w) * 0.00013779529f;
    const int margin = int(std::ceil(std::max(float(w) * 0.020389382f, sigma)));
    const int strip = std::min(h, kStripRows);
    // Each strip reads its margins from the picture as the strips before it left it, so the
    // strips go in order; a strip keeps only its own rows, and the mask is made for them alone.
    const size_t capacity = size_t(std::min(h, strip + 2 * margin)) * w;
    ManagedBuffer<float> Y(capacity);
    for (int y0 = 0; y0 < h; y0 += strip) {
        const int top = std::max(y0 - margin, 0), bottom = std::min(y0 + strip + margin, h);
        if (stripStart) (*stripStart)(y0, std::min(y0 + strip, h));
        detailRows(pixels, w, top, bottom, y0, std::min(y0 + strip, h), sigma, Y.data(), unstretched, rowDone);
    }
}

}  // namespace

void _applyDetails(PixelRGB<float>* in, PixelRGB<float>* out, int w, int h, float sigma, float /*unused*/) {
    const size_t n = size_t(w) * h;
    if (w <= 0 || h <= 0) return;
    std::memcpy(static_cast<void*>(out), in, n * sizeof(RGB));
    ManagedBuffer<float> Y(n);
    detailRows(out, w, 0, h, 0, h, sigma, Y.data(), nullptr);
    forEachPixel(w, h, [&](size_t k) {
        in[k] = {std::clamp(in[k].r, 0.0f, 1.0f), std::clamp(in[k].g, 0.0f, 1.0f), std::clamp(in[k].b, 0.0f, 1.0f)};
    });
}

void applyDetails(PixelRGB<float>* pixels, int w, int h, const FusionStretch* unstretched) {
    detailsInStrips(pixels, w, h, unstretched, nullptr);
}

float HDRCompressionPassRadius(float radius, float sizeScale, int pass) {
    const float s = std::abs(radius) * 0.01f;
    const float K = (radius < 0 ? 3.38f : -2.4199998f) * s + 3.12f;
    const float o = s * (radius > 0 ? -0.5f : 0.5f);
    const float base = o + 0.5f;
    const float step = 0.16666667f * (0.5f - o);
    const float H = 23.04f * sizeScale * K;
    return (float(pass) * step + base) * H;
}

namespace {

// The details before the compression, when asked for: their rows' luminance is then taken as
// each row is left final, in place of a pass over the picture.
struct DetailsFirst {
    const FusionStretch* unstretched = nullptr;
};

void compressionEffect(PixelRGB<float>* pixels, const float* weights, int w, int h, float radius, float weightFactor,
                       float sizeScale, const PixelRGB<float>* middle, const DetailsFirst* details,
                       MiddleRows* middleRows = nullptr) {
    const size_t N = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    if (N == 0) return;
    // The highlights' pulls, counted by the last pass as it leaves each row.
    std::optional<SmoothPulls> pulls;
    if (weights) pulls.emplace(w, h, int(100.0f * sizeScale));
    {
        ManagedBuffer<float> L(N), K(N);
        // Beside the details, a strip's rows at a time as it starts: the whole planes' pages
        // would sit beside the details' scratch and the brackets still being let go.
        if (!details) {
            populateInParallel(L.data(), N * sizeof(float));
            populateInParallel(K.data(), N * sizeof(float));
        }
        SmallBrightAreas brightAreas(w, h, HDRCompressionPassRadius(radius, sizeScale, 0));
        const zaze::curve_ext_t& gain = gainCurve();

        // Each row's largest channel as the pass before the last leaves it, for the highlights'
        // shoulder, which the last pass applies; only a picture that goes past white has one.
        std::vector<float> peaks(size_t(h), 0.0f);
        HighlightShoulder shoulder;
        // One fit for the seven: a fresh fit's reduced planes would be fresh pages each pass. The
        // rings are measured beside the fit: both only read the luminance, and both take it
        // reduced (the fit's 4x copy, the rings' cell means) from each row as it is written, so
        // no pass reads the whole luminance for them.
        zaze::fast_guided_fit<zaze::pixel_gray_t> fit{uint64_t(w), uint64_t(h)};
        auto reduceAhead = [&] {
            fit.reduceAsFinished(L.data());
            brightAreas.meansAsFinished(L.data());
        };
        auto finished = [&](int y) {
            fit.rowFinished(y);
            brightAreas.rowFinished(y);
        };
        reduceAhead();
        auto firstLuma = [&](int y) {
            const size_t first = size_t(y) * size_t(w), last = first + size_t(w);
            size_t k = first;
#if defined(__x86_64__)
            if (vexa::lanes8::available()) k = lumaAndSpreadEights(pixels, L.data(), K.data(), first, last);
#endif
            for (; k < last; ++k) {
                const RGB& p = pixels[k];
                const float Y = luma(p), cr = p.r - Y, cg = p.g - Y, cb = p.b - Y;
                L[k] = Y;
                K[k] = std::sqrt(cr * cr + cg * cg + cb * cb);
            }
            finished(y);
        };
        if (details) {
            const RowDone rowDone = [&](int y, const RGB*) { firstLuma(y); };
            const StripStart stripStart = [&](int y0, int y1) {
                for (float* plane : {L.data(), K.data()})
                    populateInParallel(plane + size_t(y0) * size_t(w), size_t(y1 - y0) * size_t(w) * sizeof(float));
            };
            detailsInStrips(pixels, w, h, details->unstretched, &rowDone, &stripStart);
        } else {
            forEachRow(h, firstLuma);
        }
        // Each pass leaves the next one's luminance behind and takes the smoothed luminance a
        // row at a time as the filter makes it: the filter has read L's row by then, so the row
        // moves on to the next pass's luminance in place.
        constexpr int kPasses = 7;
        for (int i = 0; i < kPasses; ++i) {
            const float passRadius = HDRCompressionPassRadius(radius, sizeScale, i);
            const bool last = i + 1 == kPasses;
            loops::parallelInvoke([&] { brightAreas.measure(L.data(), passRadius); },
                                  [&] { fit.refit(L.data(), passRadius, kSmoothingEps); });
            // The highlights are brought under white as the last pass leaves each row, up to the
            // brightest pixel the pass before left: the last pass's own lift of the highlights is
            // a ten-thousandth, and what goes past white after all is rolled off at the end.
            if (last && weights) shoulder = HighlightShoulder::toWhite(*std::max_element(peaks.begin(), peaks.end()));
            if (!last) reduceAhead();
            // A row's smoothing, its guard and the step in one loop over the row; what is left of
            // the row goes through the three in turn.
            zaze::fast_guided_widened<zaze::pixel_gray_t>(fit, [&](int y, const zaze::widened_row& row) {
                const size_t first = size_t(y) * size_t(w);
                RGB* const px = pixels + first;
                float* const Ly = L.data() + first;
                float* const Ky = K.data() + first;
                brightAreas.makeOwnRow(y);
                int x = 0;
#if defined(__x86_64__)
                if (vexa::lanes8::available()) {
                    const SmallBrightAreas::Guard guard = brightAreas.guardOf(y);
                    x = passRow8(last ? px : nullptr, Ly, Ky, row, guard, gain, w);
                }
#endif
                if (x < w) {
                    thread_local std::vector<float> smoothed;
                    if (smoothed.size() < size_t(w)) smoothed.resize(size_t(w));
                    float* const Ls = smoothed.data();
                    zaze::finish_widened(row, Ly, Ls, size_t(x), size_t(w - x));
                    brightAreas.keepFromDarkening(Ls, y, x);
                    plainPass(last ? px + x : nullptr, Ly + x, Ky + x, Ls + x, gain, size_t(w - x));
                }
                if (i + 2 == kPasses && weights) peaks[size_t(y)] = spreadRowPeak(px, Ly, Ky, w, kPeakFrom);
                if (last) {
                    shoulder.apply(px, w);
                    if (weights) countBelow(pixels, weights, weightFactor, first, w, pulls->cell(), pulls->countsRow(y));
                } else {
                    finished(y);
                }
            });
            brightAreas.ownRowsMade();
        }
    }

    if (pulls) pulls->blur();

    // The medium-scale detail boost, the highlights' lift toward the brightest bracket and the
    // middle bracket's pull in one pass, each pixel through the three in turn, a row at a time as
    // the filter hands over its smoothing (it has read the row by then).
    // The boost's floors, from the luminance before it, in bands of rows that each make their
    // own rows' luminance and the few round them.
    //
    // The highlights' move toward the brightest bracket goes in the same bands: a band moves its
    // rows and takes their luminance as it does, and the smoothing's reduced copy is made from
    // each row as it is left final, so the picture is read once for the three. A band's rows
    // within the floors' reach of its edges are also read by the band beside it, which takes
    // their luminance from its own moved copy of them: so they are moved into the band's
    // scratch and written back by a second, short loop once every band has read them.
    const float smoothingRadius = sizeScale * 20.878727f;
    constexpr float kSmoothingEpsRgb = 0.04f;
    zaze::fast_guided_fit<zaze::pixel_rgb_t> smoothing{uint64_t(w), uint64_t(h)};
    smoothing.reduceAsFinished(reinterpret_cast<const float*>(pixels));
    ManagedBuffer<float> floors(N);
    {
        constexpr int kBand = 64, R = kFloorReach;
        const int bands = (h + kBand - 1) / kBand;
        // Per band, its rows by the band's edges (2 R at most), moved, until every band has read them.
        ManagedBuffer<RGB> edges = weights ? ManagedBuffer<RGB>(size_t(bands) * 2 * R * size_t(w)) : ManagedBuffer<RGB>();
        auto edgeSlot = [&](int y, int y0, int y1) -> int {  // -1: not by an edge the band beside reads
            const bool nearTop = y0 > 0 && y - y0 < R, nearBottom = y1 < h && y1 - y <= R;
            if (!nearTop && !nearBottom) return -1;
            if (y1 - y0 <= 2 * R) return y - y0;
            return y - y0 < R ? y - y0 : R + (y - (y1 - R));
        };
        // The pulls of the row starting at pixel `first`, in a row of the thread's own.
        auto pullsRow = [&](size_t first) -> const float* {
            thread_local std::vector<float> row;
            row.resize(size_t(w));
            pulls->row(int(first / size_t(w)), row.data());
            return row.data();
        };
        auto moved = [&](const RGB* from, RGB* to, size_t first) {
            std::memcpy(static_cast<void*>(to), from, size_t(w) * sizeof(RGB));
            moveTowardBrightest(to, weights + first, pullsRow(first), size_t(w));
        };
        // A thread's scratch for its bands, kept from task to task for this call: each task's own
        // was a zero-filled band of rows.
        struct Scratch {
            std::vector<float> Y, around;
            std::vector<RGB> margin;
        };
        tbb::enumerable_thread_specific<Scratch> scratch;
        loops::parallelFor(tbb::blocked_range<int>(0, bands, 1), [&](const tbb::blocked_range<int>& r) {
            Scratch& mine = scratch.local();
            std::vector<float>& Y = mine.Y;
            if (mine.around.size() < floorScratch(w)) mine.around.resize(floorScratch(w));
            if (weights && mine.margin.size() < size_t(w)) mine.margin.resize(size_t(w));
            float* around = mine.around.data();
            RGB* margin = mine.margin.data();
            for (int band = r.begin(); band != r.end(); ++band) {
                const int y0 = band * kBand, y1 = std::min(h, y0 + kBand);
                const int top = std::max(0, y0 - R), bottom = std::min(h, y1 + R);
                if (Y.size() < size_t(bottom - top) * w) Y.resize(size_t(bottom - top) * w);
                for (int y = top; y < bottom; ++y) {
                    const size_t first = size_t(y) * w;
                    const RGB* from = pixels + first;
                    const bool own = y >= y0 && y < y1;
                    if (weights) {
                        const int slot = own ? edgeSlot(y, y0, y1) : -1;
                        if (own && slot < 0) {
                            moveTowardBrightest(pixels + first, weights + first, pullsRow(first), size_t(w));
                        } else {
                            RGB* to = own ? edges.data() + (size_t(band) * 2 * R + size_t(slot)) * w : margin;
                            moved(from, to, first);
                            from = to;
                        }
                    }
                    float* to = Y.data() + size_t(y - top) * w;
                    size_t x = 0;
#if defined(__x86_64__)
                    if (vexa::lanes8::available()) x = lumaEights(from, to, 0, size_t(w));
#endif
                    for (; x < size_t(w); ++x) to[x] = luma(from[x]);
                    if (own && (!weights || edgeSlot(y, y0, y1) < 0)) smoothing.rowFinished(y);
                }
                for (int y = y0; y < y1; ++y)
                    detailFloorRow(Y.data(), w, bottom - top, y - top, kBoostGain, floors.data() + size_t(y) * w,
                                   around);
            }
        });
        if (weights) {
            forEachIndex(size_t(bands), [&](size_t band) {
                const int y0 = int(band) * kBand, y1 = std::min(h, y0 + kBand);
                for (int y = y0; y < y1; ++y) {
                    const int slot = edgeSlot(y, y0, y1);
                    if (slot < 0) continue;
                    std::memcpy(static_cast<void*>(pixels + size_t(y) * w),
                                edges.data() + (band * 2 * R + size_t(slot)) * w, size_t(w) * sizeof(RGB));
                    smoothing.rowFinished(y);
                }
            }, bands > 1);
        }
    }
    auto finish = [&](size_t k, const RGB& b, const RGB* mid) {
        RGB& p = pixels[k];
        const RGB before = p;
        p = {std::max((p.r - b.r) * 2.0f + b.r, 0.0f), std::max((p.g - b.g) * 2.0f + b.g, 0.0f),
             std::max((p.b - b.b) * 2.0f + b.b, 0.0f)};
        // Below its floor the boosted pixel takes the floor's luminance in the boost's colour,
        // or the colour it had where the boost took all of its luminance.
        const float boosted = luma(p), floor = floors[k];
        if (boosted < floor && floor > 0.0f) {
            if (boosted > 0.0f) {
                const float up = floor / boosted;
                p = {p.r * up, p.g * up, p.b * up};
            } else {
                const float was = luma(before), up = was > 0.0f ? floor / was : 0.0f;
                p = {before.r * up, before.g * up, before.b * up};
            }
        }
        if (weights) {
            const float wk = weights[k];
            const float mx = std::max({p.g, p.b, std::max(p.r, 0.0f)});
            const float alpha = std::clamp(wk, 0.0f, 1.0f);
            const float ratio = (wk + 0.0001f) / (mx + 0.0001f);
            const float t = (1.0f - alpha) * 0.3f;
            auto lift = [&](float x) {
                const float candidate = (ratio * x - x) * t + x;
                return std::max(candidate > x ? candidate : x, 0.0f);
            };
            p = {lift(p.r), lift(p.g), lift(p.b)};
        }
        if (weights) p = underWhite(p);
        if (mid) {
            const float m = std::max({mid->r, mid->g, mid->b});
            p = {(p.r * m - p.r) * 0.25f + p.r, (p.g * m - p.g) * 0.25f + p.g, (p.b * m - p.b) * 0.25f + p.b};
        }
    };
#if defined(__SSE2__)
    // finish() on four neighbouring pixels, lane for lane its steps: each branch is worked out and
    // the lanes pick as the branches would (std::max(v, 0) is _mm_max_ps(0, v), NaN and -0 alike;
    // std::max of a list keeps the first of equals), so the bits are the same.
    auto finish4 = [&](size_t k, const float* smooth, const RGB* middlePixels) {
        using lanes::select;
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
        float* at = &pixels[k].r;
        const lanes::RGB4 before = lanes::loadRGB4(at), b = lanes::loadRGB4(smooth);
        auto boost = [&](__m128 c, __m128 base) { return _mm_max_ps(zero, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(c, base), two), base)); };
        lanes::RGB4 p{boost(before.r, b.r), boost(before.g, b.g), boost(before.b, b.b)};
        const __m128 boosted = lanes::luma(p.r, p.g, p.b), floor = _mm_loadu_ps(floors.data() + k);
        const __m128 below = _mm_and_ps(_mm_cmplt_ps(boosted, floor), _mm_cmpgt_ps(floor, zero));
        if (_mm_movemask_ps(below) != 0) {
            const __m128 up = _mm_div_ps(floor, boosted);
            const __m128 was = lanes::luma(before.r, before.g, before.b);
            const __m128 upWas = _mm_and_ps(_mm_cmpgt_ps(was, zero), _mm_div_ps(floor, was));
            const __m128 fromBoost = _mm_cmpgt_ps(boosted, zero);
            auto lift = [&](__m128 c, __m128 old) {
                return select(below, select(fromBoost, _mm_mul_ps(c, up), _mm_mul_ps(old, upWas)), c);
            };
            p = {lift(p.r, before.r), lift(p.g, before.g), lift(p.b, before.b)};
        }
        if (weights) {
            const __m128 wk = _mm_loadu_ps(weights + k);
            __m128 mx = p.g;
            mx = select(_mm_cmplt_ps(mx, p.b), p.b, mx);
            const __m128 r0 = _mm_max_ps(zero, p.r);
            mx = select(_mm_cmplt_ps(mx, r0), r0, mx);
            const __m128 alpha = lanes::clamp(wk, zero, one);
            const __m128 small = _mm_set1_ps(0.0001f);
            const __m128 ratio = _mm_div_ps(_mm_add_ps(wk, small), _mm_add_ps(mx, small));
            const __m128 t = _mm_mul_ps(_mm_sub_ps(one, alpha), _mm_set1_ps(0.3f));
            auto lift = [&](__m128 x) {
                const __m128 candidate = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ratio, x), x), t), x);
                return _mm_max_ps(zero, select(_mm_cmpgt_ps(candidate, x), candidate, x));
            };
            p = {lift(p.r), lift(p.g), lift(p.b)};
        }
        if (weights) {
            // underWhite's steps.
            __m128 peak = p.r;
            peak = select(_mm_cmplt_ps(peak, p.g), p.g, peak);
            peak = select(_mm_cmplt_ps(peak, p.b), p.b, peak);
            const __m128 from = _mm_set1_ps(kRollOffFrom), headroom = _mm_set1_ps(1.0f - kRollOffFrom);
            const __m128 over = _mm_cmpgt_ps(peak, from);
            if (_mm_movemask_ps(over) != 0) {
                const __m128 excess = _mm_sub_ps(peak, from);
                const __m128 rolled = _mm_add_ps(from, _mm_div_ps(_mm_mul_ps(headroom, excess), _mm_add_ps(headroom, excess)));
                const __m128 toWhite = _mm_div_ps(rolled, peak);
                p = {select(over, _mm_mul_ps(p.r, toWhite), p.r), select(over, _mm_mul_ps(p.g, toWhite), p.g),
                     select(over, _mm_mul_ps(p.b, toWhite), p.b)};
            }
        }
        if (middlePixels) {
            const lanes::RGB4 mid = lanes::loadRGB4(&middlePixels->r);
            __m128 m = mid.r;
            m = select(_mm_cmplt_ps(m, mid.g), mid.g, m);
            m = select(_mm_cmplt_ps(m, mid.b), mid.b, m);
            const __m128 quarter = _mm_set1_ps(0.25f);
            auto pull = [&](__m128 c) { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(c, m), c), quarter), c); };
            p = {pull(p.r), pull(p.g), pull(p.b)};
        }
        lanes::storeRGB4(at, p);
    };
#endif
#if defined(__x86_64__)
    const bool eights = vexa::lanes8::available();
#endif
    // The highlights' pulls are read by the banded pass alone.
    pulls.reset();
    smoothing.refit(reinterpret_cast<const float*>(pixels), smoothingRadius, kSmoothingEpsRgb);
    if (middleRows) middleRows->begin();
    zaze::fast_guided_rows<zaze::pixel_rgb_t>(smoothing, reinterpret_cast<const float*>(pixels), [&](int y, float* smooth) {
                                          const RGB* b = reinterpret_cast<const RGB*>(smooth);
                                          const size_t first = size_t(y) * size_t(w);
                                          const RGB* mid = middleRows ? middleRows->row(y)
                                                           : middle   ? middle + first
                                                                      : nullptr;
                                          int x = 0;
#if defined(__x86_64__)
                                          if (eights)
                                              x = finishEights(pixels + first, &b[0].r, floors.data() + first,
                                                               weights ? weights + first : nullptr, mid, w);
#endif
#if defined(__SSE2__)
                                          for (; x + 4 <= w; x += 4)
                                              finish4(first + size_t(x), &b[x].r, mid ? mid + x : nullptr);
#endif
                                          for (; x < w; ++x) finish(first + size_t(x), b[x], mid ? mid + x : nullptr);
                                      });
}

}  // namespace

void HDRCompressionEffect(PixelRGB<float>* pixels, const float* weights, int w, int h, float radius, float weightFactor,
                          float sizeScale, const PixelRGB<float>* middle) {
    compressionEffect(pixels, weights, w, h, radius, weightFactor, sizeScale, middle, nullptr);
}

void applyDetailsAndCompression(PixelRGB<float>* pixels, const float* weights, int w, int h,
                                const FusionStretch* unstretched, float radius, float weightFactor, float sizeScale,
                                const PixelRGB<float>* middle) {
    if (w <= 0 || h <= 0) return;
    const DetailsFirst details{unstretched};
    compressionEffect(pixels, weights, w, h, radius, weightFactor, sizeScale, middle, &details);
}

void applyDetailsAndCompression(PixelRGB<float>* pixels, const float* weights, int w, int h,
                                const FusionStretch* unstretched, float radius, float weightFactor, float sizeScale,
                                MiddleRows& middle) {
    if (w <= 0 || h <= 0) return;
    const DetailsFirst details{unstretched};
    compressionEffect(pixels, weights, w, h, radius, weightFactor, sizeScale, nullptr, &details, &middle);
}

}  // namespace vexa
