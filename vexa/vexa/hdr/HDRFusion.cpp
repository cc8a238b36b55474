#include <vexa/hdr/HDRFusion.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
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

// The first least and the last greatest weight, as std::minmax_element finds them, taken row
// by row: without NaN the rows' answers combine to the same two elements. NaN makes the scan's
// answer depend on its exact order, so such a plane is scanned whole.
std::pair<float, float> weightRange(const float* weights, int W, int H) {
    const size_t rows = static_cast<size_t>(H);
    std::vector<float> rowLow(rows), rowHigh(rows);
    std::vector<char> rowNaN(rows, 0);
    forEachRow(H, [&](int y) {
        const float* row = weights + size_t(y) * W;
        float lo = row[0], hi = row[0];
        for (int x = 0; x < W; ++x) {
            const float v = row[x];
            if (std::isnan(v)) {
                rowNaN[size_t(y)] = 1;
                return;
            }
            if (v < lo) lo = v;
            if (!(v < hi)) hi = v;
        }
        rowLow[size_t(y)] = lo;
        rowHigh[size_t(y)] = hi;
    });
    if (std::find(rowNaN.begin(), rowNaN.end(), 1) != rowNaN.end()) {
        const auto [lo, hi] = std::minmax_element(weights, weights + size_t(W) * H);
        return {*lo, *hi};
    }
    float lo = rowLow[0], hi = rowHigh[0];
    for (size_t y = 1; y < rows; ++y) {
        if (rowLow[y] < lo) lo = rowLow[y];
        if (!(rowHigh[y] < hi)) hi = rowHigh[y];
    }
    return {lo, hi};
}

inline float sanitise(float v) { return std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), 2.0f); }

// How far a bracket's pixel is believed at the two ends of its range (1 in between). Near the
// clip level a channel no longer follows the light, and one channel clips before the others, so
// the longer exposures give way to the shorter ones before that happens (a hue shift otherwise,
// seen as a faint rainbow where a wall's brightness crosses the clip level). Near black a reading
// is mostly noise, which a shorter exposure brings in magnified by its exposure ratio, so the
// shorter exposures give way to the longer ones (chroma noise on dark walls otherwise). The
// ramps start where the response curve's knee and the 8-bit noise floor lie.
constexpr float kClipStart = 0.85f, kClipEnd = 0.97f;
constexpr float kDarkStart = 0.02f, kDarkEnd = 0.08f;
inline float highTrust(float top) { return std::clamp((kClipEnd - top) * (1.0f / (kClipEnd - kClipStart)), 0.0f, 1.0f); }
inline float lowTrust(float m) { return std::clamp((m - kDarkStart) * (1.0f / (kDarkEnd - kDarkStart)), 0.0f, 1.0f); }

#if defined(__SSE2__)
// The fusion's per-pixel steps on four neighbouring pixels at once. Every lane takes exactly
// the single-precision operations of the plain pixel loop, in its order; the branches of that
// loop (the knee of the response curve, the clamps, std::min and std::max, the choice of the
// trusted colour) are masks that pick what the branch would have picked, ties and signed zeros
// included, so the pictures are the same to the bit.
using lanes::select;
inline __m128 sanitiseLanes(__m128 v) {
    const __m128 nan = _mm_cmpunord_ps(v, v);
    return _mm_andnot_ps(nan, lanes::clamp(v, _mm_setzero_ps(), _mm_set1_ps(2.0f)));
}

// `rows[j]` is frame j's row of the pixels, `out` and `weights` the same row of the results.
void fuseFour(const PixelRGB<float>* const* rows, size_t n, const std::vector<char>& usable,
              const std::vector<float>& toDarkest, const zaze::curve_ext_t& c, int x, PixelRGB<float>* out,
              float* weights) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 third = _mm_set1_ps(0.33333334f);
    const __m128 clipEnd = _mm_set1_ps(kClipEnd), clipScale = _mm_set1_ps(1.0f / (kClipEnd - kClipStart));
    const __m128 darkStart = _mm_set1_ps(kDarkStart), darkScale = _mm_set1_ps(1.0f / (kDarkEnd - kDarkStart));
    __m128 sr = zero, sg = zero, sb = zero, s = zero;
    __m128 tr = zero, tg = zero, tb = zero, ts = zero;
    for (size_t j = 0; j < n; ++j) {
        if (!usable[j]) continue;
        const lanes::RGB4 px = lanes::loadRGB4(&rows[j][x].r);
        const __m128 R = sanitiseLanes(px.r), G = sanitiseLanes(px.g), B = sanitiseLanes(px.b);
        const __m128 m = _mm_mul_ps(_mm_add_ps(_mm_add_ps(R, G), B), third);
        const __m128 darkest = _mm_set1_ps(toDarkest[j]);
        const __m128 w = _mm_div_ps(m, darkest);
        const __m128 cR = c(R), cG = c(G), cB = c(B);
        sr = _mm_add_ps(sr, _mm_mul_ps(w, cR));
        sg = _mm_add_ps(sg, _mm_mul_ps(w, cG));
        sb = _mm_add_ps(sb, _mm_mul_ps(w, cB));
        s = _mm_add_ps(s, m);
        __m128 k = one;
        if (j > 0) {
            // std::max({R, G, B}) keeps the first of equals.
            __m128 top = R;
            top = select(_mm_cmplt_ps(top, G), G, top);
            top = select(_mm_cmplt_ps(top, B), B, top);
            k = lanes::clamp(_mm_mul_ps(_mm_sub_ps(clipEnd, top), clipScale), zero, one);
        }
        if (j + 1 < n) k = _mm_mul_ps(k, lanes::clamp(_mm_mul_ps(_mm_sub_ps(m, darkStart), darkScale), zero, one));
        const __m128 km = _mm_mul_ps(k, m);
        const __m128 tw = _mm_div_ps(km, darkest);
        tr = _mm_add_ps(tr, _mm_mul_ps(tw, cR));
        tg = _mm_add_ps(tg, _mm_mul_ps(tw, cG));
        tb = _mm_add_ps(tb, _mm_mul_ps(tw, cB));
        ts = _mm_add_ps(ts, km);
    }
    const __m128 some = _mm_cmpneq_ps(s, zero);
    __m128 r = _mm_and_ps(some, _mm_div_ps(sr, s)), g = _mm_and_ps(some, _mm_div_ps(sg, s)),
           b = _mm_and_ps(some, _mm_div_ps(sb, s));
    const __m128 differ = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(tr, sr), _mm_cmpneq_ps(tg, sg)),
                                    _mm_or_ps(_mm_cmpneq_ps(tb, sb), _mm_cmpneq_ps(ts, s)));
    const __m128 qr = _mm_div_ps(tr, ts), qg = _mm_div_ps(tg, ts), qb = _mm_div_ps(tb, ts);
    const __m128 plainLuma = lanes::luma(r, g, b), trustedLuma = lanes::luma(qr, qg, qb);
    const __m128 take = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(ts, zero), differ),
                                   _mm_and_ps(_mm_cmpgt_ps(trustedLuma, zero), _mm_cmpgt_ps(plainLuma, zero)));
    const __m128 scale = _mm_div_ps(plainLuma, trustedLuma);
    r = select(take, _mm_mul_ps(qr, scale), r);
    g = select(take, _mm_mul_ps(qg, scale), g);
    b = select(take, _mm_mul_ps(qb, scale), b);
    lanes::storeRGB4(&out[x].r, {r, g, b});
    if (weights) {
        const lanes::RGB4 last = lanes::loadRGB4(&rows[n - 1][x].r);
        _mm_storeu_ps(weights + x, lanes::luma(last.r, last.g, last.b));
    }
}
#endif

}  // namespace

void computeFusionDebevec(const std::vector<hdr_frame_t>& frames, PixelRGB<float>* out, float* weights) {
    if (frames.empty() || !frames[0].loaded() || !out) return;
    const int W = frames[0].size().width, H = frames[0].size().height;
    const size_t n = frames.size();
    for (const hdr_frame_t& f : frames)
        if (!f.loaded() || f.size() != Size(W, H)) {
            // Reading a smaller bracket as W x H would run off its buffer.
            writeDiagnostic("Brackets differ in size; nothing fused.");
            return;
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

    // One pixel, the plain way; the vector road below gives the same bits four at a time.
    auto fusePixel = [&](const PixelRGB<float>* const* rows, int x, PixelRGB<float>* dst, float* wts) {
        // The plain brightness-weighted sums, and the same with each pixel's trust. The
        // darkest bracket keeps its weight at the top and the brightest at the bottom:
        // they are the only records of light clipped, or lost in noise, everywhere else.
        // Where no bracket is trusted at all (a clipped pixel beside a black one) the
        // plain sums stand alone.
        float sr = 0, sg = 0, sb = 0, s = 0;
        float tr = 0, tg = 0, tb = 0, ts = 0;
        for (size_t j = 0; j < n; ++j) {
            if (!usable[j]) continue;
            const PixelRGB<float>& px = rows[j][x];
            const float R = sanitise(px.r), G = sanitise(px.g), B = sanitise(px.b);
            const float m = (R + G + B) * 0.33333334f;
            const float w = m / toDarkest[j];
            const float cR = c(R), cG = c(G), cB = c(B);
            sr += w * cR;
            sg += w * cG;
            sb += w * cB;
            s += m;
            float k = j > 0 ? highTrust(std::max({R, G, B})) : 1.0f;
            if (j + 1 < n) k *= lowTrust(m);
            const float tw = (k * m) / toDarkest[j];
            tr += tw * cR;
            tg += tw * cG;
            tb += tw * cB;
            ts += k * m;
        }
        dst[x] = s != 0.0f ? PixelRGB<float>{sr / s, sg / s, sb / s} : PixelRGB<float>{0, 0, 0};
        // The trusted sums give the colour; the brightness stays the plain sums', so the
        // merge's white point and tones stay where they were and only hue and chroma mend.
        // Where every bracket is trusted the two are the same, bit for bit.
        if (ts > 0.0f && (tr != sr || tg != sg || tb != sb || ts != s)) {
            const PixelRGB<float> trusted{tr / ts, tg / ts, tb / ts};
            const float plainLuma = luma(dst[x]), trustedLuma = luma(trusted);
            if (trustedLuma > 0.0f && plainLuma > 0.0f) {
                const float k = plainLuma / trustedLuma;
                dst[x] = {trusted.r * k, trusted.g * k, trusted.b * k};
            }
        }
        if (wts) wts[x] = luma(rows[n - 1][x]);
    };

    loops::parallelFor(tbb::blocked_range<int>(0, H, 1), [&](const tbb::blocked_range<int>& band) {
        // Frames held in codes give their rows in floats through this thread's own buffer.
        thread_local std::vector<PixelRGB<float>> scratch;
        scratch.resize(n * size_t(W));
        std::vector<const PixelRGB<float>*> rows(n);
        for (int y = band.begin(); y != band.end(); ++y) {
            for (size_t j = 0; j < n; ++j) rows[j] = frames[j].floatRow(y, scratch.data() + j * size_t(W));
            PixelRGB<float>* outRow = out + size_t(y) * W;
            float* weightRow = weights ? weights + size_t(y) * W : nullptr;
            int x = 0;
#if defined(__SSE2__)
            for (; x + 4 <= W; x += 4) fuseFour(rows.data(), n, usable, toDarkest, c, x, outRow, weightRow);
#endif
            for (; x < W; ++x) fusePixel(rows.data(), x, outRow, weightRow);
        }
    });

    const size_t count = size_t(W) * H;
    if (weights && count > 0) {
        const auto [low, high] = weightRange(weights, W, H);
        const float spread = high - low;
        if (spread > FLT_MIN) {
            const float k = 1.0f / spread;
            forEachRow(H, [&](int y) {
                for (size_t i = size_t(y) * W; i < size_t(y + 1) * W; ++i) weights[i] = (weights[i] - low) * k;
            });
        }
    }

    const auto [lo, hi] = min_max_value_filtered_rgb(reinterpret_cast<const float*>(out), size_t(W), size_t(H), 0.9999);
    LogComment("[HDR] [Merge] frame min %f max %f", double(lo), double(hi));
    // A picture without spread keeps its values rather than dividing by zero.
    const float range = hi > lo ? hi - lo : 1.0f;
    loops::parallelFor(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& rr) {
        for (size_t i = rr.begin(); i != rr.end(); ++i) {
            PixelRGB<float>& v = out[i];
            v = {std::min((v.r - lo) / range, 2.0f), std::min((v.g - lo) / range, 2.0f), std::min((v.b - lo) / range, 2.0f)};
        }
    });
}

}  // namespace vexa
