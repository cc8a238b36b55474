#include <vexa/hdr/HDRFusion.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/RobustLevels.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/utils/Log/Log.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

// The camera response the brackets are linearised with, shared by every merge.
const zaze::curve_ext_t& responseCurve() {
    static std::once_flag once;
    static const zaze::curve_ext_t* curve = nullptr;
    std::call_once(once, [] { curve = new zaze::curve_ext_t([](float x) { return std::pow(std::max(0.0f, x), 1.7f); }); });
    return *curve;
}

// One row's first least and last greatest weight, as std::minmax_element finds them; `nan`
// where the row holds a NaN, whose place in the scan decides that answer.
struct WeightRow {
    float low = 0, high = 0;
    bool nan = false;
};

WeightRow rangeOfRow(const float* row, int W) {
    WeightRow r{row[0], row[0], false};
    for (int x = 0; x < W; ++x) {
        const float v = row[x];
        if (std::isnan(v)) return {0, 0, true};
        if (v < r.low) r.low = v;
        if (!(v < r.high)) r.high = v;
    }
    return r;
}

// The plane's first least and last greatest weight from its rows' (without NaN the rows'
// answers combine to the same two elements); a plane with NaN is scanned whole.
std::pair<float, float> weightRange(const std::vector<WeightRow>& rows, const float* weights, size_t count) {
    if (std::any_of(rows.begin(), rows.end(), [](const WeightRow& r) { return r.nan; })) {
        const auto [lo, hi] = std::minmax_element(weights, weights + count);
        return {*lo, *hi};
    }
    float lo = rows[0].low, hi = rows[0].high;
    for (size_t y = 1; y < rows.size(); ++y) {
        if (rows[y].low < lo) lo = rows[y].low;
        if (!(rows[y].high < hi)) hi = rows[y].high;
    }
    return {lo, hi};
}

// A thread's counts of the plain sums' maxima in RobustLevelsHistogram's bins, 32 bits each
// (a picture of fewer than 2^32 pixels cannot carry one past that) from calloc, whose new pages
// are not cleared by hand: only the pages of the bins a thread counts in are written, and only
// the bins up to its highest are added up (RobustLevelsHistogram's 64-bit counts, cleared whole,
// are 512 KiB a thread: the processor's whole L2).
class PlainBins {
public:
    static constexpr int kBins = RobustLevelsHistogram::kBins;
    PlainBins() : counts_(static_cast<uint32_t*>(std::calloc(size_t(kBins), sizeof(uint32_t)))) {
        if (!counts_) throw std::bad_alloc();
    }
    void add(float maximum) { addToBin(RobustLevelsHistogram::binOf(maximum)); }
    void addToBin(int bin) {
        ++counts_.get()[bin];
        top_ = std::max(top_, bin);
    }
#if defined(__x86_64__)
    // The eight bins in `bins` and in the lanes of `lanes`, whose greatest are kept lane by lane.
    [[gnu::target("avx2")]] void addEight(__m256i lanes, const int32_t* bins) {
        for (int k = 0; k < 8; ++k) ++counts_.get()[bins[k]];
        __m256i* top = reinterpret_cast<__m256i*>(tops_);
        _mm256_storeu_si256(top, _mm256_max_epi32(_mm256_loadu_si256(top), lanes));
    }
#endif
    void addTo(RobustLevelsHistogram& levels) const {
        const int top = std::max(top_, *std::max_element(std::begin(tops_), std::end(tops_)));
        levels.add(counts_.get(), size_t(top) + 1);
    }

private:
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t, Free> counts_;
    int top_ = 0;
    int32_t tops_[8] = {};
};

// How the weights are written: the luma itself, or already brought to [0, 1] by the range the
// brightest bracket's pixels were found to have, (l - low) * scale as the pass over the weights
// would bring them.
struct WeightScale {
    bool on = false;
    float low = 0.0f, scale = 1.0f;
    float operator()(float l) const { return on ? (l - low) * scale : l; }
    // A range without spread leaves the weights as they are rather than dividing by zero.
    static WeightScale of(float low, float high) {
        const float spread = high - low;
        return spread > FLT_MIN ? WeightScale{true, low, 1.0f / spread} : WeightScale{};
    }
};

inline float sanitise(float v) { return std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), 2.0f); }

// How far a bracket's pixel is believed at the two ends of its range (1 in between). Near the
// clip level a channel no longer follows the light, and one channel clips before the others, so
// the longer exposures give way to the shorter ones before that happens (a hue shift otherwise,
// seen as a faint rainbow where a wall's brightness crosses the clip level). Near black a code is
// mostly noise and quantisation, which a shorter exposure brings in magnified by its exposure
// ratio (sparkle and chroma blotches on dark walls otherwise), so the shorter exposures give way
// to the longer ones. A bracket gives way only as far as another one has the pixel: a near-black
// code as far as a longer bracket has it unclipped, a clipped one as far as a shorter bracket
// has it above black; the darkest bracket thus keeps its top and the brightest its bottom, and
// where no other bracket has the pixel its own code stands. Up to the dark ramp's start (code 25
// of 255) a code weighs nothing where a longer bracket has the pixel: besides its noise, a frame
// far below the others (a near-black frame whose exposure the pixels measured) brings its reading
// in many times too bright against theirs, so that even a tenth of its weight tints the merge.
// The clip ramp is a share of the frame's own white: a developed raw's clipped light lies at its
// sensor's white, below 1, and is clipped there as a code is at 1.
constexpr float kClipStart = 0.85f, kClipEnd = 0.97f;
constexpr float kDarkStart = 0.1f, kDarkEnd = 0.22f;
// A frame's clip ramp: trust (end - top) * scale. At a white of 1, the bits of the constants.
struct ClipRamp {
    float end, scale;
    static ClipRamp of(float white) {
        const float w = std::isfinite(white) && white > 0.0f ? white : 1.0f;
        return {kClipEnd * w, 1.0f / ((kClipEnd - kClipStart) * w)};
    }
};
inline float highTrust(float top, ClipRamp ramp) { return std::clamp((ramp.end - top) * ramp.scale, 0.0f, 1.0f); }
inline float lowTrust(float m) { return std::clamp((m - kDarkStart) * (1.0f / (kDarkEnd - kDarkStart)), 0.0f, 1.0f); }
// _mm_max_ps's choice, so that both roads pick the same of two equal values.
inline float larger(float a, float b) { return a > b ? a : b; }
// A bracket's weight for its own trust t of one end, where the others have the pixel as far as `had`.
inline float givenWay(float t, float had) { return 1.0f - (1.0f - t) * had; }

// One bracket's pixel as the fusion reads it.
struct FramePixel {
    float R, G, B, m, high, low, keep;
};

#if defined(__SSE2__)
// The fusion's per-pixel steps on four neighbouring pixels at once. Every lane takes exactly
// the single-precision operations of the plain pixel loop, in its order; the branches of that
// loop (the knee of the response curve, the clamps, std::min and std::max) are masks that pick
// what the branch would have picked, ties and signed zeros included, so the pictures are the
// same to the bit.
using lanes::select;
inline __m128 sanitiseLanes(__m128 v) {
    const __m128 nan = _mm_cmpunord_ps(v, v);
    return _mm_andnot_ps(nan, lanes::clamp(v, _mm_setzero_ps(), _mm_set1_ps(2.0f)));
}

struct FramePixels4 {
    __m128 R, G, B, m, high, low, keep;
};

inline __m128 givenWayLanes(__m128 t, __m128 had) {
    const __m128 one = _mm_set1_ps(1.0f);
    return _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, t), had));
}

// `rows[j]` is frame j's row of the pixels, `out` and `weights` the same row of the results;
// `px` holds a pixel record per frame; the plain sums' maxima go into `levels`.
template <typename Levels>
void fuseFour(const PixelRGB<float>* const* rows, size_t n, const std::vector<char>& usable,
              const std::vector<float>& toDarkest, const std::vector<ClipRamp>& ramps, const zaze::curve_ext_t& c,
              int x, PixelRGB<float>* out, float* weights, const WeightScale& ws, FramePixels4* px, Levels& levels) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 third = _mm_set1_ps(0.33333334f);
    const __m128 darkStart = _mm_set1_ps(kDarkStart), darkScale = _mm_set1_ps(1.0f / (kDarkEnd - kDarkStart));
    for (size_t j = 0; j < n; ++j) {
        if (!usable[j]) continue;
        const lanes::RGB4 v = lanes::loadRGB4(&rows[j][x].r);
        FramePixels4& p = px[j];
        p.R = sanitiseLanes(v.r), p.G = sanitiseLanes(v.g), p.B = sanitiseLanes(v.b);
        p.m = _mm_mul_ps(_mm_add_ps(_mm_add_ps(p.R, p.G), p.B), third);
        // std::max({R, G, B}) keeps the first of equals.
        __m128 top = p.R;
        top = select(_mm_cmplt_ps(top, p.G), p.G, top);
        top = select(_mm_cmplt_ps(top, p.B), p.B, top);
        p.high = lanes::clamp(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(ramps[j].end), top), _mm_set1_ps(ramps[j].scale)),
                              zero, one);
        p.low = lanes::clamp(_mm_mul_ps(_mm_sub_ps(p.m, darkStart), darkScale), zero, one);
    }
    __m128 sr = zero, sg = zero, sb = zero, s = zero;
    __m128 tr = zero, tg = zero, tb = zero, ts = zero;
    // Going down from the brightest: how far a longer bracket has the pixel unclipped.
    __m128 longerHas = zero;
    for (size_t jj = n; jj-- > 0;) {
        if (!usable[jj]) continue;
        FramePixels4& p = px[jj];
        p.keep = givenWayLanes(p.low, longerHas);
        longerHas = _mm_max_ps(longerHas, p.high);
    }
    __m128 shorterHas = zero;
    for (size_t j = 0; j < n; ++j) {
        if (!usable[j]) continue;
        const FramePixels4& p = px[j];
        const __m128 darkest = _mm_set1_ps(toDarkest[j]);
        const __m128 w = _mm_div_ps(p.m, darkest);
        const __m128 cR = c(p.R), cG = c(p.G), cB = c(p.B);
        sr = _mm_add_ps(sr, _mm_mul_ps(w, cR));
        sg = _mm_add_ps(sg, _mm_mul_ps(w, cG));
        sb = _mm_add_ps(sb, _mm_mul_ps(w, cB));
        s = _mm_add_ps(s, p.m);
        const __m128 k = _mm_mul_ps(p.keep, givenWayLanes(p.high, shorterHas));
        shorterHas = _mm_max_ps(shorterHas, p.low);
        const __m128 km = _mm_mul_ps(k, p.m);
        const __m128 tw = _mm_div_ps(km, darkest);
        tr = _mm_add_ps(tr, _mm_mul_ps(tw, cR));
        tg = _mm_add_ps(tg, _mm_mul_ps(tw, cG));
        tb = _mm_add_ps(tb, _mm_mul_ps(tw, cB));
        ts = _mm_add_ps(ts, km);
    }
    const __m128 some = _mm_cmpneq_ps(s, zero), trusted = _mm_cmpgt_ps(ts, zero);
    const __m128 pr = _mm_and_ps(some, _mm_div_ps(sr, s)), pg = _mm_and_ps(some, _mm_div_ps(sg, s)),
                 pb = _mm_and_ps(some, _mm_div_ps(sb, s));
    // std::max(std::max(r, g), b) of the plain pixel, as the levels of a whole picture take it.
    __m128 top = select(_mm_cmplt_ps(pr, pg), pg, pr);
    top = select(_mm_cmplt_ps(top, pb), pb, top);
    alignas(16) float tops[4];
    _mm_store_ps(tops, top);
    for (const float t : tops) levels.add(t);
    const __m128 r = select(trusted, _mm_div_ps(tr, ts), pr);
    const __m128 g = select(trusted, _mm_div_ps(tg, ts), pg);
    const __m128 b = select(trusted, _mm_div_ps(tb, ts), pb);
    lanes::storeRGB4(&out[x].r, {r, g, b});
    if (weights) {
        const lanes::RGB4 last = lanes::loadRGB4(&rows[n - 1][x].r);
        __m128 l = lanes::luma(last.r, last.g, last.b);
        if (ws.on) l = _mm_mul_ps(_mm_sub_ps(l, _mm_set1_ps(ws.low)), _mm_set1_ps(ws.scale));
        _mm_storeu_ps(weights + x, l);
    }
}
#endif

#if defined(__x86_64__)
// fuseFour on eight neighbouring pixels, for processors with AVX2 (chosen at run time: the build
// targets any x86-64). Built without FMA, each operation is the packed form of fuseFour's, with
// the same comparisons (ordered, but for the unordered not-equal fuseFour takes too) and masks;
// the curve is read as its four-lane form reads it, and the levels take the pixels in order: the same bits.
// A record holds a frame's curve values rather than its codes: the curve is read in the pass
// that has no chain from frame to frame.
struct FramePixels8 {
    __m256 cR, cG, cB, m, high, low, keep;
};

[[VX_LANES8]] inline __m256 sanitise8(__m256 v) {
    const __m256 nan = _mm256_cmp_ps(v, v, _CMP_UNORD_Q);
    return _mm256_andnot_ps(nan, lanes8::clamp(v, _mm256_setzero_ps(), _mm256_set1_ps(2.0f)));
}
[[VX_LANES8]] inline __m256 givenWay8(__m256 t, __m256 had) {
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_sub_ps(one, _mm256_mul_ps(_mm256_sub_ps(one, t), had));
}
[[VX_LANES8]] inline __m256 curve8(const zaze::curve_ext_t& c, __m256 v) { return zaze::curve_ext_lookup8(c, v); }

// G groups of eight neighbouring pixels from x. The frames are read and their curve looked up
// for the groups side by side; the sums then go group after group (their chains, divisions
// included, independent of the other group's, so the processor overlaps them: side by side their
// eighteen sums would not fit the sixteen registers, slower with six frames). `frames` lists the
// usable frames, `darkest` their ratios; `px` holds G records per frame.
template <int G, typename Levels>
[[VX_LANES8]] inline void fuseGroups(const PixelRGB<float>* const* rows, size_t n, const size_t* frames, size_t used,
                                     const float* darkest, const ClipRamp* ramps, const zaze::curve_ext_t& c, int x,
                                     PixelRGB<float>* out, float* weights, const WeightScale& ws, FramePixels8* px,
                                     Levels& levels) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 third = _mm256_set1_ps(0.33333334f);
    const __m256 darkStart = _mm256_set1_ps(kDarkStart), darkScale = _mm256_set1_ps(1.0f / (kDarkEnd - kDarkStart));
    // Going down from the brightest: how far a longer bracket has the pixel unclipped, taken in
    // the same pass that reads the frames.
    __m256 longerHas[G];
    for (int g = 0; g < G; ++g) longerHas[g] = zero;
    for (size_t u = used; u-- > 0;) {
        const size_t j = frames[u];
        const __m256 clipEnd = _mm256_set1_ps(ramps[u].end), clipScale = _mm256_set1_ps(ramps[u].scale);
        for (int g = 0; g < G; ++g) {
            __m256 R, Gr, B;
            lanes8::loadRGB8(&rows[j][x + 8 * g].r, R, Gr, B);
            FramePixels8& p = px[u * G + g];
            R = sanitise8(R), Gr = sanitise8(Gr), B = sanitise8(B);
            p.m = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(R, Gr), B), third);
            __m256 top = R;
            top = lanes8::select(_mm256_cmp_ps(top, Gr, _CMP_LT_OQ), Gr, top);
            top = lanes8::select(_mm256_cmp_ps(top, B, _CMP_LT_OQ), B, top);
            p.high = lanes8::clamp(_mm256_mul_ps(_mm256_sub_ps(clipEnd, top), clipScale), zero, one);
            p.low = lanes8::clamp(_mm256_mul_ps(_mm256_sub_ps(p.m, darkStart), darkScale), zero, one);
            p.keep = givenWay8(p.low, longerHas[g]);
            longerHas[g] = _mm256_max_ps(longerHas[g], p.high);
            p.cR = curve8(c, R), p.cG = curve8(c, Gr), p.cB = curve8(c, B);
        }
    }
    __m256 sr[G], sg[G], sb[G], s[G], tr[G], tg[G], tb[G], ts[G], shorterHas[G];
    for (int g = 0; g < G; ++g) sr[g] = sg[g] = sb[g] = s[g] = tr[g] = tg[g] = tb[g] = ts[g] = shorterHas[g] = zero;
    for (int g = 0; g < G; ++g) {
        for (size_t u = 0; u < used; ++u) {
            const __m256 ratio = _mm256_set1_ps(darkest[u]);
            const FramePixels8& p = px[u * G + g];
            const __m256 w = _mm256_div_ps(p.m, ratio);
            sr[g] = _mm256_add_ps(sr[g], _mm256_mul_ps(w, p.cR));
            sg[g] = _mm256_add_ps(sg[g], _mm256_mul_ps(w, p.cG));
            sb[g] = _mm256_add_ps(sb[g], _mm256_mul_ps(w, p.cB));
            s[g] = _mm256_add_ps(s[g], p.m);
            const __m256 k = _mm256_mul_ps(p.keep, givenWay8(p.high, shorterHas[g]));
            shorterHas[g] = _mm256_max_ps(shorterHas[g], p.low);
            const __m256 km = _mm256_mul_ps(k, p.m);
            const __m256 tw = _mm256_div_ps(km, ratio);
            tr[g] = _mm256_add_ps(tr[g], _mm256_mul_ps(tw, p.cR));
            tg[g] = _mm256_add_ps(tg[g], _mm256_mul_ps(tw, p.cG));
            tb[g] = _mm256_add_ps(tb[g], _mm256_mul_ps(tw, p.cB));
            ts[g] = _mm256_add_ps(ts[g], km);
        }
    }
    for (int g = 0; g < G; ++g) {
        const __m256 some = _mm256_cmp_ps(s[g], zero, _CMP_NEQ_UQ), trusted = _mm256_cmp_ps(ts[g], zero, _CMP_GT_OQ);
        const __m256 pr = _mm256_and_ps(some, _mm256_div_ps(sr[g], s[g]));
        const __m256 pg = _mm256_and_ps(some, _mm256_div_ps(sg[g], s[g]));
        const __m256 pb = _mm256_and_ps(some, _mm256_div_ps(sb[g], s[g]));
        __m256 top = lanes8::select(_mm256_cmp_ps(pr, pg, _CMP_LT_OQ), pg, pr);
        top = lanes8::select(_mm256_cmp_ps(top, pb, _CMP_LT_OQ), pb, top);
        // The bins levels.add() finds, eight at a time: 0 unless above 0 (NaN too), the last from
        // the bin count on.
        const __m256 scaled = _mm256_mul_ps(top, _mm256_set1_ps(RobustLevelsHistogram::kBinScale));
        const __m256i last = _mm256_set1_epi32(RobustLevelsHistogram::kBins - 1);
        const __m256i beyond =
            _mm256_castps_si256(_mm256_cmp_ps(scaled, _mm256_set1_ps(float(RobustLevelsHistogram::kBins)), _CMP_GE_OQ));
        __m256i bin = _mm256_blendv_epi8(_mm256_cvttps_epi32(scaled), last, beyond);
        bin = _mm256_and_si256(bin, _mm256_castps_si256(_mm256_cmp_ps(scaled, zero, _CMP_GT_OQ)));
        alignas(32) int32_t bins[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bins), bin);
        if constexpr (std::is_same_v<Levels, PlainBins>) levels.addEight(bin, bins);
        else
            for (const int32_t b : bins) levels.addToBin(b);
        const __m256 r = lanes8::select(trusted, _mm256_div_ps(tr[g], ts[g]), pr);
        const __m256 gr = lanes8::select(trusted, _mm256_div_ps(tg[g], ts[g]), pg);
        const __m256 b = lanes8::select(trusted, _mm256_div_ps(tb[g], ts[g]), pb);
        lanes8::storeRGB8(&out[x + 8 * g].r, r, gr, b);
        if (weights) {
            __m256 lr, lg, lb;
            lanes8::loadRGB8(&rows[n - 1][x + 8 * g].r, lr, lg, lb);
            __m256 l = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), lr), _mm256_mul_ps(_mm256_set1_ps(0.587f), lg)),
                _mm256_mul_ps(_mm256_set1_ps(0.114f), lb));
            if (ws.on) l = _mm256_mul_ps(_mm256_sub_ps(l, _mm256_set1_ps(ws.low)), _mm256_set1_ps(ws.scale));
            _mm256_storeu_ps(weights + x + 8 * g, l);
        }
    }
}

// The row's pixels from x on, sixteen and then eight at a time; returns where it stopped (under
// eight from W). `frames`, `darkest` and `ramps` as fuseGroups takes them; `px` holds two records per frame.
template <typename Levels>
[[gnu::target("avx2")]] int fuseEights(const PixelRGB<float>* const* rows, size_t n, const size_t* frames, size_t used,
                                       const float* darkest, const ClipRamp* ramps, const zaze::curve_ext_t& c, int x,
                                       int W, PixelRGB<float>* out, float* weights, const WeightScale& ws,
                                       FramePixels8* px, Levels& levels) {
    for (; x + 16 <= W; x += 16)
        fuseGroups<2>(rows, n, frames, used, darkest, ramps, c, x, out, weights, ws, px, levels);
    if (x + 8 <= W) {
        fuseGroups<1>(rows, n, frames, used, darkest, ramps, c, x, out, weights, ws, px, levels);
        x += 8;
    }
    return x;
}

// The merge's levels applied to pixels [first, last), eight pixels (three registers of floats)
// at a time: each float takes the plain loop's std::min((v - lo) / range, 2.0f), a select where
// 2 < the quotient, so NaN stays. Returns where it stopped (under eight pixels from last).
[[gnu::target("avx2")]] size_t stretchEights(PixelRGB<float>* pixels, size_t first, size_t last, float lo, float range) {
    const __m256 low = _mm256_set1_ps(lo), spread = _mm256_set1_ps(range), two = _mm256_set1_ps(2.0f);
    size_t i = first;
    for (; i + 8 <= last; i += 8) {
        float* at = &pixels[i].r;
        for (int k = 0; k < 3; ++k) {
            const __m256 q = _mm256_div_ps(_mm256_sub_ps(_mm256_loadu_ps(at + 8 * k), low), spread);
            _mm256_storeu_ps(at + 8 * k, lanes8::select(_mm256_cmp_ps(two, q, _CMP_LT_OQ), two, q));
        }
    }
    return i;
}
#endif

}  // namespace

void FusionStretch::apply(PixelRGB<float>* pixels, size_t first, size_t last) const {
    size_t i = first;
#if defined(__x86_64__)
    if (vexa::lanes8::available()) i = stretchEights(pixels, i, last, low, range);
#endif
    for (; i != last; ++i) {
        PixelRGB<float>& v = pixels[i];
        v = {(*this)(v.r), (*this)(v.g), (*this)(v.b)};
    }
}

void computeFusionDebevec(const std::vector<hdr_frame_t>& frames, PixelRGB<float>* out, float* weights) {
    const std::optional<FusionStretch> stretch = computeFusionUnstretched(frames, out, weights);
    if (!stretch) return;
    const size_t count = size_t(frames[0].size().width) * size_t(frames[0].size().height);
    loops::parallelFor(tbb::blocked_range<size_t>(0, count, 1),
                       [&](const tbb::blocked_range<size_t>& rr) { stretch->apply(out, rr.begin(), rr.end()); });
}

std::optional<FusionStretch> computeFusionUnstretched(const std::vector<hdr_frame_t>& frames, PixelRGB<float>* out,
                                                      float* weights) {
    if (frames.empty() || !frames[0].loaded() || !out) return std::nullopt;
    const int W = frames[0].size().width, H = frames[0].size().height;
    const size_t n = frames.size();
    for (const hdr_frame_t& f : frames)
        if (!f.loaded() || f.size() != Size(W, H)) {
            // Reading a smaller bracket as W x H would run off its buffer.
            writeDiagnostic("Brackets differ in size; nothing fused.");
            return std::nullopt;
        }
    const size_t r = (n - 1) / 2;
    std::vector<float> factor(n);
    for (size_t i = 0; i < n; ++i) factor[i] = std::exp2f(frames[i].ev - frames[r].ev);
    std::vector<float> toDarkest(n);
    for (size_t j = 0; j < n; ++j) toDarkest[j] = factor[j] * (1.0f / factor[0]);
    // A frame whose exposure ratio is not a usable number (EVs out of any camera's range)
    // gets no weight rather than spreading NaN through the merge.
    std::vector<char> usable(n);
    for (size_t j = 0; j < n; ++j) usable[j] = std::isfinite(toDarkest[j]) && toDarkest[j] > 0.0f;
    const zaze::curve_ext_t& c = responseCurve();
    // The usable frames in order, and their ratios, as the eight-pixel road walks them.
    std::vector<ClipRamp> ramps(n);
    for (size_t j = 0; j < n; ++j) ramps[j] = ClipRamp::of(frames[j].white);
    std::vector<size_t> usedFrames;
    std::vector<float> usedDarkest;
    std::vector<ClipRamp> usedRamps;
    for (size_t j = 0; j < n; ++j)
        if (usable[j]) usedFrames.push_back(j), usedDarkest.push_back(toDarkest[j]), usedRamps.push_back(ramps[j]);

    // The brightest bracket's range, where the ordering found it on the very codes the fusion
    // reads, puts the weights in [0, 1] as they are written: no pass over them afterwards.
    const size_t count = size_t(W) * H;
    WeightScale scaled;
    bool rangeKnown = false;
    if (const hdr_frame_t& last = frames[n - 1]; weights && count > 0 && !last.data && last.codes && !last.edit &&
                                                 last.codesLuma.of.lock() == last.codes) {
        rangeKnown = true;
        scaled = WeightScale::of(last.codesLuma.low, last.codesLuma.high);
    }

    // One pixel, the plain way; the vector road below gives the same bits four at a time.
    // `px` holds a pixel record per frame; the plain sums' maxima go into `levels`.
    auto fusePixel = [&](const PixelRGB<float>* const* rows, int x, PixelRGB<float>* dst, float* wts, FramePixel* px,
                         auto& levels) {
        for (size_t j = 0; j < n; ++j) {
            if (!usable[j]) continue;
            const PixelRGB<float>& v = rows[j][x];
            FramePixel& p = px[j];
            p.R = sanitise(v.r), p.G = sanitise(v.g), p.B = sanitise(v.b);
            p.m = (p.R + p.G + p.B) * 0.33333334f;
            p.high = highTrust(std::max({p.R, p.G, p.B}), ramps[j]);
            p.low = lowTrust(p.m);
        }
        float longerHas = 0;
        for (size_t jj = n; jj-- > 0;) {
            if (!usable[jj]) continue;
            px[jj].keep = givenWay(px[jj].low, longerHas);
            longerHas = larger(longerHas, px[jj].high);
        }
        // The trusted sums make the pixel, brightness and colour alike. The plain brightness-
        // weighted sums stand only where no bracket is trusted at all.
        float sr = 0, sg = 0, sb = 0, s = 0;
        float tr = 0, tg = 0, tb = 0, ts = 0;
        float shorterHas = 0;
        for (size_t j = 0; j < n; ++j) {
            if (!usable[j]) continue;
            const FramePixel& p = px[j];
            const float w = p.m / toDarkest[j];
            const float cR = c(p.R), cG = c(p.G), cB = c(p.B);
            sr += w * cR;
            sg += w * cG;
            sb += w * cB;
            s += p.m;
            const float k = p.keep * givenWay(p.high, shorterHas);
            shorterHas = larger(shorterHas, p.low);
            const float km = k * p.m;
            const float tw = km / toDarkest[j];
            tr += tw * cR;
            tg += tw * cG;
            tb += tw * cB;
            ts += km;
        }
        const PixelRGB<float> plain = s != 0.0f ? PixelRGB<float>{sr / s, sg / s, sb / s} : PixelRGB<float>{0, 0, 0};
        levels.add(std::max(std::max(plain.r, plain.g), plain.b));
        dst[x] = ts > 0.0f ? PixelRGB<float>{tr / ts, tg / ts, tb / ts} : plain;
        if (wts) wts[x] = scaled(luma(rows[n - 1][x]));
    };

    // The merge's exposure scale stays the one the brightness-weighted sums give: its white point
    // is theirs. Light that the longer brackets clipped comes out brighter than those sums had it,
    // and goes above that white point rather than darkening the whole picture.
    // Each weight row's range is taken as the row is made, while it is in cache.
    std::vector<WeightRow> weightRows(weights && !rangeKnown ? size_t(H) : 0);
    const auto fuseRows = [&](auto& plainLevels) {
        loops::parallelFor(tbb::blocked_range<int>(0, H, 1), [&](const tbb::blocked_range<int>& band) {
            auto& levels = plainLevels.local();
            // Frames held in codes give their rows in floats through this thread's own buffer, each
            // frame through its own cache lane where the conversion keeps a cache of colours (no
            // AVX2): the brackets' colours differ, and in one cache a sixth of a frame's hits were
            // lost to the other frames' rows between.
            thread_local std::vector<PixelRGB<float>> scratch;
            scratch.resize(n * size_t(W));
            std::vector<const PixelRGB<float>*> rows(n);
            std::vector<FramePixel> px(n);
#if defined(__SSE2__)
            std::vector<FramePixels4> px4(n);
#endif
#if defined(__x86_64__)
            // The records are read and written aligned: the buffer is rounded up to 32 bytes by hand,
            // as the allocator may give less than the type asks for.
            std::vector<char> px8Store(vexa::lanes8::available() ? 2 * n * sizeof(FramePixels8) + 32 : 0);
            FramePixels8* px8 = px8Store.empty()
                                    ? nullptr
                                    : reinterpret_cast<FramePixels8*>(
                                          (reinterpret_cast<uintptr_t>(px8Store.data()) + 31) & ~uintptr_t(31));
#endif
            for (int y = band.begin(); y != band.end(); ++y) {
                for (size_t j = 0; j < n; ++j) rows[j] = frames[j].floatRow(y, scratch.data() + j * size_t(W), unsigned(j));
                PixelRGB<float>* outRow = out + size_t(y) * W;
                float* weightRow = weights ? weights + size_t(y) * W : nullptr;
                int x = 0;
#if defined(__x86_64__)
                if (px8)
                    x = fuseEights(rows.data(), n, usedFrames.data(), usedFrames.size(), usedDarkest.data(),
                                   usedRamps.data(), c, x, W, outRow, weightRow, scaled, px8, levels);
#endif
#if defined(__SSE2__)
                for (; x + 4 <= W; x += 4)
                    fuseFour(rows.data(), n, usable, toDarkest, ramps, c, x, outRow, weightRow, scaled, px4.data(),
                             levels);
#endif
                for (; x < W; ++x) fusePixel(rows.data(), x, outRow, weightRow, px.data(), levels);
                if (weightRow && W > 0 && !rangeKnown) weightRows[size_t(y)] = rangeOfRow(weightRow, W);
            }
        });
    };
    RobustLevelsHistogram levels;
    if (count < (size_t(1) << 32)) {
        tbb::combinable<PlainBins> plainLevels;
        fuseRows(plainLevels);
        plainLevels.combine_each([&](const PlainBins& local) { local.addTo(levels); });
    } else {
        tbb::combinable<RobustLevelsHistogram> plainLevels;
        fuseRows(plainLevels);
        plainLevels.combine_each([&](const RobustLevelsHistogram& local) { levels.add(local); });
    }

    if (weights && count > 0 && !rangeKnown) {
        const auto [low, high] = weightRange(weightRows, weights, count);
        if (const WeightScale after = WeightScale::of(low, high); after.on)
            forEachRow(H, [&](int y) {
                for (size_t i = size_t(y) * W; i < size_t(y + 1) * W; ++i) weights[i] = after(weights[i]);
            });
    }

    const auto [lo, hi] = levels.levels(count, 0.9999);
    LogComment("[HDR] [Merge] frame min %f max %f", double(lo), double(hi));
    // A picture without spread keeps its values rather than dividing by zero.
    return FusionStretch{lo, hi > lo ? hi - lo : 1.0f};
}

}  // namespace vexa
