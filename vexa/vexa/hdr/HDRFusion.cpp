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

}  // namespace

void computeFusionDebevec(const std::vector<hdr_frame_t>& frames, PixelRGB<float>* out, float* weights) {
    if (frames.empty() || !frames[0].data || !out) return;
    const int W = frames[0].data->width(), H = frames[0].data->height();
    const size_t n = frames.size();
    for (const hdr_frame_t& f : frames)
        if (!f.data || f.data->size() != Size(W, H)) {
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

    loops::parallelFor(tbb::blocked_range<int>(0, H, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            for (int x = 0; x < W; ++x) {
                const size_t p = size_t(y) * W + x;
                // The plain brightness-weighted sums, and the same with each pixel's trust. The
                // darkest bracket keeps its weight at the top and the brightest at the bottom:
                // they are the only records of light clipped, or lost in noise, everywhere else.
                // Where no bracket is trusted at all (a clipped pixel beside a black one) the
                // plain sums stand alone.
                float sr = 0, sg = 0, sb = 0, s = 0;
                float tr = 0, tg = 0, tb = 0, ts = 0;
                for (size_t j = 0; j < n; ++j) {
                    if (!usable[j]) continue;
                    const PixelRGB<float>& px = frames[j].data->data()[p];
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
                out[p] = s != 0.0f ? PixelRGB<float>{sr / s, sg / s, sb / s} : PixelRGB<float>{0, 0, 0};
                // The trusted sums give the colour; the brightness stays the plain sums', so the
                // merge's white point and tones stay where they were and only hue and chroma mend.
                // Where every bracket is trusted the two are the same, bit for bit.
                if (ts > 0.0f && (tr != sr || tg != sg || tb != sb || ts != s)) {
                    const PixelRGB<float> trusted{tr / ts, tg / ts, tb / ts};
                    const float plainLuma = luma(out[p]), trustedLuma = luma(trusted);
                    if (trustedLuma > 0.0f && plainLuma > 0.0f) {
                        const float k = plainLuma / trustedLuma;
                        out[p] = {trusted.r * k, trusted.g * k, trusted.b * k};
                    }
                }
                if (weights) {
                    const PixelRGB<float>& last = frames[n - 1].data->data()[p];
                    weights[p] = luma(last);
                }
            }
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
