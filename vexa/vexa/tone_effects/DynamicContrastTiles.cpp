/*
 * Builds one equalising lightness curve per grid cell and supplies the steps around it: measuring
 * the source, locating pixels, reading curves, renormalising and lifting shadows.
 * computeTileCurves is the centre: it fills weighted histograms, then passes each through
 * trimHistogram, smoothHistogram and histogramToCurve, in that order, with one weight table from
 * filterWeights shared by all cells. sourceStatistics supplies a peak and an over-range ratio in
 * the form that computeTileCurves and normalisationDivider take. liftShadows is independent of the
 * curves and rewrites its image in place. Apart from the lock around the debug dump, the functions
 * keep no state between calls.
 */
#include <vexa/tone_effects/DynamicContrastTiles.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <queue>

#include <boost/circular_buffer.hpp>
#include <boost/format.hpp>
#include <boost/timer/timer.hpp>

#include <vexa/image/ToneMaps.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/HueSector.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/PowFunc.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa::dyncontrast {

namespace {

// Slightly under 1 so that full lightness still falls in the last bin: with 512 bins, 1.0 x 512 x
// 0.99998474 is about 511.99, which truncates to 511.
constexpr float kBinScale = 0.99998474f;

// HSL lightness, the mean of the smallest and largest channel. `inv` is the reciprocal of the
// source peak, and the clamp keeps the result within 0 to 1, as the bin index requires.
float lightness(const PixelRGB<float>& p, float inv) {
    const float r = std::clamp(p.r * inv, 0.0f, 1.0f), g = std::clamp(p.g * inv, 0.0f, 1.0f),
                b = std::clamp(p.b * inv, 0.0f, 1.0f);
    return (std::min({r, g, b}) + std::max({r, g, b})) * 0.5f;
}

// Accumulates in place in one pass, then divides by the total. With a power of 1, bins {1, 3}
// become {1, 4} and then {0.25, 1}.
void histogramToCurve(std::vector<float>& h, const PowFunc& power) {
    if (h.empty()) return;
    float sum = 0.0f;
    for (float& v : h) {
        // A negative bin counts as zero, since it would otherwise reach the power function outside
        // its range and could make the curve fall.
        sum += power(std::max(v, 0.0f));
        v = sum;
    }
    const size_t n = h.size();
    // Nothing to equalise: the identity keeps the tile as it is instead of dividing by zero.
    if (!(sum > 0.0f) || !std::isfinite(sum)) {
        // Four bins give 0.25, 0.5, 0.75, 1: each entry is the value at the upper edge of its bin,
        // the convention curveValue reads by.
        for (size_t i = 0; i < n; ++i) h[i] = float(i + 1) / float(n);
        return;
    }
    for (float& v : h) v /= sum;
    h.back() = 1.0f;
}

// Writes one value per line with a blank line after each curve. The name holds only the source
// size, so a later dump of the same size replaces the earlier one; the static lock stops two calls
// from writing at once. A file that can't be opened is skipped silently.
void dumpCurves(const Curves& curves, const std::string& dir, int w, int h) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::ofstream out((boost::format("%s/cdf_filtered_%dx%d.txt") % dir % w % h).str());
    if (!out) return;
    for (const auto& c : curves) {
        for (const float v : c) out << v << '\n';
        out << '\n';
    }
}

}  // namespace

// Builds a power table for a single histogram. computeTileCurves builds one itself and uses the
// other overload, so the table isn't rebuilt per cell.
void histogramToCurve(std::vector<float>& h, float power) {
    if (h.empty()) return;
    histogramToCurve(h, PowFunc(power, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE));
}

void boxFilterInPlace(float* first, float* last, int r, bool zeroBorder) {
    if (!first || last <= first || r < 0) return;
    const ptrdiff_t n = last - first;
    // Holds the last r + 1 original values. The filter overwrites the range as it goes, so the
    // value leaving the window can no longer be read from it.
    boost::circular_buffer<float> previous(size_t(r) + 1);
    double sum = 0.0;
    // Preloads the first r values; the loop adds first[p + r] at each step, which completes the
    // window for p = 0.
    for (ptrdiff_t i = 0; i < std::min<ptrdiff_t>(r, n); ++i) sum += first[i];
    for (ptrdiff_t p = 0; p < n; ++p) {
        if (p + r < n) sum += first[p + r];
        if (p >= r + 1) {
            // Once p reaches r + 1 the ring is full and its front is the original value at p - r -
            // 1, the one just left behind. This must happen before the pop below.
            sum -= previous.front();
        }
        if (previous.full()) previous.pop_front();
        previous.push_back(first[p]);
        const ptrdiff_t lo = std::max<ptrdiff_t>(0, p - r), hi = std::min<ptrdiff_t>(n - 1, p + r);
        // For {3, 0, 0} and r = 1, zero borders give {1, 1, 0}, while the shortened window gives
        // {1.5, 1, 0}.
        first[p] = float(zeroBorder ? sum / double(2 * r + 1) : sum / double(hi - lo + 1));
    }
}

// The bell is 0 at both ends and peaks at mid-tone, with pS shaping the darker half and pH the
// brighter. Five bins with pS = 1 and pH = 2 give 0, 0.5, 1, 0.75, 0.
std::vector<float> filterWeights(int bins, float pS, float pH, int mode, float sigmaA) {
    if ((mode != 1 && mode != 2) || bins < 1) return {};
    std::vector<float> w(size_t(bins), 0.0f);
    const float step = bins > 1 ? 1.0f / float(bins - 1) : 0.0f;
    for (int i = 1; i < bins; ++i) {
        const float x = float(i) * step;
        float v;
        if (pH >= 0.001f && pS >= 0.001f) {
            v = 1.0f - (x < 0.5f ? powf(1.0f - 2.0f * x, pS) : powf(2.0f * x - 1.0f, pH));
        } else if (pH < 0.001f) {
            // A strength below 0.001 switches its half off. Here the bright half, midpoint
            // included, gets 0, and so does the dark half if pS is also that small.
            v = x >= 0.5f || pS < 0.001f ? 0.0f : 1.0f - powf(1.0f - 2.0f * x, pS);
        } else {
            v = x < 0.5f ? 0.0f : 1.0f - powf(2.0f * x - 1.0f, pH);
        }
        w[size_t(i)] = std::clamp(v, 0.0f, 1.0f);
    }
    if (mode == 2) {
        // Turns the weights into a sigma per bin: 512 bins and sigmaA = 0.3 give up to 511 x 0.3 =
        // 153.3 bins.
        const float sigmaBins = float(bins - 1) * sigmaA;
        for (float& v : w) v *= sigmaBins;
    }
    return w;
}

// For {0, 0, 0, 8} and threshold 1, the mean is 2 and the deviation 4, so the level is 6. The
// excess of 2 is shared as 0.5 per bin, giving {0.5, 0.5, 0.5, 6.5}. The total is preserved, and
// clipped bins end slightly above the level because they get a share too.
void trimHistogram(std::vector<float>& h, float threshold, int verbose) {
    const size_t n = h.size();
    if (n < 2) return;
    double sum = 0.0, sq = 0.0;
    float mx = 0.0f;
    for (const float v : h) {
        sum += v;
        sq += double(v) * v;
        mx = std::max(mx, v);
    }
    // Sample variance from the running sums. Rounding can push it just below zero for a flat
    // histogram, hence the test before the square root.
    const double variance = (sq - sum * sum / double(n)) / double(n - 1);
    const float deviation = variance > 0.0 ? float(std::sqrt(variance)) : 0.0f;
    const float level = threshold * deviation + float(sum / double(n));
    float excess = 0.0f;
    for (float& v : h)
        if (!(v <= level)) {
            excess += v - level;
            v = level;
        }
    if (verbose >= 3 && sum > 0.0)
        zaze::cout << boost::format("  max_pdf = %d, sigma = %d, threshold = %d, sum_overhead = %d\n") %
                          (mx / float(sum)) % (deviation / float(sum)) % (level / float(sum)) % (excess / float(sum));
    const float share = excess / float(n);
    for (float& v : h) v += share;
}

// Modes 1 and 2 need one weight per bin; with a table of another length they leave the histogram
// unchanged. `zeroBorder` matters only to the remaining modes.
void smoothHistogram(std::vector<float>& h, const std::vector<float>& weights, int mode, float sigmaA, bool zeroBorder) {
    const size_t n = h.size();
    if (n == 0) return;
    if (mode == 1 && weights.size() == n) {
        const std::vector<float> a = h;
        const float sigmaBins = float(n - 1) * sigmaA;
        // The box radius is sigma in bins, rounded: 153.3 gives 153. The copy in `a` is needed
        // because the filter overwrites h.
        boxFilterInPlace(h.data(), h.data() + n, std::max(0, int(std::ceil(sigmaBins - 0.5f))), true);
        for (size_t i = 0; i < n; ++i) {
            const float w = weights[i], b = h[i];
            const float c1 = a[i] + (b - a[i]) * w;
            const float c2 = b + (c1 - b) * w;
            // Three nested blends between the original a and the smoothed b. Weight 0 keeps a,
            // weight 1 gives b, and weight 0.5 moves 0.625 of the way.
            h[i] = c1 + (c2 - c1) * w;
        }
    } else if (mode == 2 && weights.size() == n) {
        // Results go to a separate buffer because later bins still read the unsmoothed neighbours.
        std::vector<float> result(n);
        for (size_t i = 0; i < n; ++i) {
            const float sigma = weights[i];
            const ptrdiff_t half = ptrdiff_t(std::ceil(3.0f * sigma));
            const ptrdiff_t lo = std::max<ptrdiff_t>(0, ptrdiff_t(i) - half);
            const ptrdiff_t hi = std::min<ptrdiff_t>(ptrdiff_t(n) - 1, ptrdiff_t(i) + half);
            float sg = 0.0f, sv = 0.0f;
            for (ptrdiff_t j = lo; j <= hi; ++j) {
                // The small constant avoids 0 / 0 where sigma is 0, as at both ends of the range;
                // the window is then the bin alone and its value stays.
                const float d = float(ptrdiff_t(i) - j) / (sigma + 0.00001f);
                const float u = d * d;
                // Approximates a Gaussian by the reciprocal of the series for exp(u / 2), cut
                // after the squared term. Dividing by the summed weights below makes up for
                // windows cut at the ends.
                const float g = 1.0f / (1.0f + u * 0.5f + u * u * 0.125f);
                sg += g;
                sv += g * h[size_t(j)];
            }
            result[i] = sv / sg;
        }
        h.swap(result);
    } else if (mode != 1 && mode != 2) {
        // Here sigmaA is taken directly in bins, not as a fraction of the range: 0.3 gives a
        // radius of 1. Three box passes come close to a Gaussian.
        const int r = std::max(1, int(std::lround(2.0f * sigmaA)));
        for (int pass = 0; pass < 3; ++pass) boxFilterInPlace(h.data(), h.data() + n, r, zeroBorder);
    }
}

SourceStatistics sourceStatistics(const ImageData& source, int64_t inputPixels) {
    SourceStatistics s;
    int64_t high = 0;
    const PixelRGB<float>* p = source.data();
    for (int64_t i = 0; i < source.area(); ++i) {
        for (const float v : {p[i].r, p[i].g, p[i].b}) {
            if (v > s.max_l) s.max_l = v;
            if (v > 1.0f) ++high;
        }
    }
    // Channels are counted, not pixels, so the ratio can exceed 1: three values above 1 over two
    // input pixels give 1.5.
    s.high_l_ratio = inputPixels > 0 ? float(high) / float(inputPixels) : 0.0f;
    return s;
}

std::shared_ptr<Curves> computeTileCurves(const ImageData& source, float maxL, const TileSettings& s) {
    if (s.bins < 2 || s.nx < 1 || s.ny < 1) return nullptr;
    const int srcW = source.width(), srcH = source.height();
    auto curves = std::make_shared<Curves>(size_t(s.nx) * size_t(s.ny), std::vector<float>(size_t(s.bins), 0.0f));
    const float binScale = float(s.bins) * kBinScale;
    // The floor keeps the reciprocal finite for a black source.
    const float inv = 1.0f / std::max(maxL, 1.0f / 65536.0f);
    const float cellW = float(srcW) / float(s.nx), cellH = float(srcH) / float(s.ny);
    const float sigmaX = cellW * s.sigmaRelative, sigmaY = cellH * s.sigmaRelative;
    // Windows reach well past their cell, so neighbouring curves overlap. For width 800, 8 cells
    // and the default settings, cell 0 is centred at 50 with a reach of 300 and covers columns 0
    // to 350.
    const float rx = sigmaX * s.windowRelative, ry = sigmaY * s.windowRelative;
    const PixelRGB<float>* px = source.data();

    boost::timer::cpu_timer timer;
    forEachRow(s.ny, [&](int cy) {
        for (int cx = 0; cx < s.nx; ++cx) {
            // Each iteration writes only its own cell's histogram, so rows don't contend for
            // shared data.
            auto& hist = (*curves)[size_t(cy) * size_t(s.nx) + size_t(cx)];
            const float xc = (float(cx) + 0.5f) * cellW, yc = (float(cy) + 0.5f) * cellH;
            const int y0 = std::max(0, int(yc - ry)), y1 = std::min(srcH, int((yc + 1.0f) + ry));
            const int x0 = std::max(0, int(xc - rx)), x1 = std::min(srcW, int(rx + (xc + 1.0f)));
            for (int y = y0; y < y1; ++y) {
                const float dy = sigmaY > 0.0f ? (float(y) - yc) / sigmaY : 0.0f;
                for (int x = x0; x < x1; ++x) {
                    const float L = lightness(px[size_t(y) * size_t(srcW) + size_t(x)], inv);
                    float weight = 1.0f;
                    if (s.method != 0) {
                        const float dx = sigmaX > 0.0f ? (float(x) - xc) / sigmaX : 0.0f;
                        const float d2 = dy * dy + dx * dx, F = d2 * 0.5f;
                        // Reciprocal of the series for exp(F) up to the cubic term, in place of a
                        // Gaussian. At F = 1 it gives 0.375 against 0.368.
                        weight = 1.0f / ((F + 1.0f) + (d2 * 0.083333336f + 0.5f) * F * F);
                    }
                    hist[std::min(size_t(L * binScale), size_t(s.bins) - 1)] += weight;
                }
            }
        }
    });
    if (s.verbose >= 2)
        zaze::cout << boost::format("Finished histogram on %d x %d image\n") % srcW % srcH << timer.format(6);

    // Restarted so that the second message times the filtering alone.
    timer.start();
    const std::vector<float> weights = filterWeights(s.bins, s.pS, s.pH, s.mode, s.sigmaA);
    // Trimming comes before smoothing, so a narrow peak is cut before it can spread into
    // neighbouring bins.
    if (s.trim) forEachIndex(curves->size(), [&](size_t i) { trimHistogram((*curves)[i], s.pdfThreshold, s.verbose); });
    forEachIndex(curves->size(), [&](size_t i) { smoothHistogram((*curves)[i], weights, s.mode, s.sigmaA, s.zeroBorder); });
    if (s.verbose >= 2)
        zaze::cout << boost::format("Finished histogram filtering on %d x %d image\n") % srcW % srcH << timer.format(6);

    const PowFunc power(s.pC, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
    forEachIndex(curves->size(), [&](size_t i) { histogramToCurve((*curves)[i], power); });
    if (s.verbose >= 3 && !s.debugDir.empty()) dumpCurves(*curves, s.debugDir, srcW, srcH);
    return curves;
}

// For a full width of 101, a region at 20 of width 41 and 21 input pixels, the scale is 40 / (20 x
// 100) = 0.02 and the offset 0.2, so the last pixel lands at 0.6, which is column 60 of 100.
CoordinateMap coordinateMap(Size full, Rect region, Size input) {
    CoordinateMap m;
    const bool whole = region.width == full.width && region.height == full.height;
    // A one-pixel axis stands for the middle of what it shows.
    auto axis = [whole](int n, int rpos, int rlen, int fullLen, float& s, float& o) {
        if (whole) {
            s = n > 1 ? 1.0f / float(n - 1) : 0.0f;
            o = n > 1 ? 0.0f : 0.5f;
            return;
        }
        if (fullLen <= 1) {
            s = 0.0f;
            o = 0.5f;
            return;
        }
        const float span = float(fullLen - 1);
        if (n > 1) {
            s = float(rlen - 1) / (float(n - 1) * span);
            o = float(rpos) / span;
        } else {
            s = 0.0f;
            o = (float(rpos) + 0.5f * float(std::max(rlen - 1, 0))) / span;
        }
    };
    axis(input.width, region.x, region.width, full.width, m.sx, m.ox);
    axis(input.height, region.y, region.height, full.height, m.sy, m.oy);
    return m;
}

// Interpolates between the cumulative values at the two edges of the bin, with 0 below the first.
// For {0.25, 1}, scale 2 and L = 0.75, t is 1.5 and the result 0.625. `binScale` has to match the
// one the histogram was filled with, or k names a different bin.
float curveValue(const std::vector<float>& curve, float L, float binScale) {
    if (curve.empty()) return L;
    // NaN is replaced first, since clamp would pass it on and converting it to an index is
    // undefined.
    const float t = (std::isnan(L) ? 0.0f : std::clamp(L, 0.0f, 1.0f)) * binScale;
    const size_t k = std::min(size_t(t), curve.size() - 1);
    const float f = t - float(k);
    const float prev = k >= 1 ? curve[k - 1] : 0.0f;
    return prev + (curve[k] - prev) * f;
}

float normalisationDivider(const PixelRGB<float>* pixels, size_t count, float ratio) {
    if (!(ratio > 0.0f) || !pixels || count == 0) return 1.0f;
    const size_t values = 3 * count;
    // With 4 pixels and ratio 0.5, K is 3: dividing by the third largest value brings it to 1 and
    // leaves at most the two larger ones above.
    const size_t K = std::min(values, size_t(std::max(0.0f, std::trunc(ratio * float(count) + 1.0f))));
    if (K == 0) return 1.0f;
    // A min-heap of the K largest values so far, so its top is the K-th largest and no full sort
    // is needed.
    std::priority_queue<float, std::vector<float>, std::greater<float>> heap;
    // Reads the pixels as one flat run of floats, which relies on PixelRGB<float> being three
    // packed channels starting with r.
    const float* v = &pixels[0].r;
    for (size_t i = 0; i < values; ++i) {
        if (heap.size() < K) {
            heap.push(v[i]);
        } else if (v[i] > heap.top()) {
            heap.pop();
            heap.push(v[i]);
        }
    }
    const float d = heap.top();
    return d > 0.0f && std::isfinite(d) ? d : 1.0f;
}

void liftShadows(const ImageDataPtr& image, float gamma, float radius) {
    if (!image || image->area() == 0) return;
    const ImageDataPtr excess = clipHighlights(image, 1.0f);
    if (!excess) return;
    const int w = image->width(), h = image->height();
    PixelRGB<float>* px = image->data();
    ManagedBuffer<float> y0(size_t(image->area())), smooth(size_t(image->area()));
    forEachPixel(w, h, [&](size_t i) { y0[i] = luma(px[i]); });
    // The lift strength comes from this smoothed luma, so it follows regions instead of
    // single-pixel detail.
    zaze_guided_filter_gray(y0.data(), smooth.data(), uint64_t(w), uint64_t(h), radius, 0.06f * gamma + 0.04f);
    const float m = 1.0f - 0.65f * gamma;
    forEachPixel(w, h, [&](size_t i) {
        const float s = smooth[i];
        // Zero, negative or NaN luma leaves the pixel alone; the negative exponent below would
        // give infinity or NaN.
        if (!(s > 1.1754944e-38f)) return;
        const PixelRGB<float> old = px[i];
        // The exponent is zero or less for s up to 1, so k is at least 1 and returns to 1 at s =
        // 1. Gamma 0 makes m = 1 and k = 1, which leaves luma unchanged.
        const float k = powf(s, (m - 1.0f) + (1.0f - m) * s);
        const float Y = luma(old);
        const float Cb = 0.5f * old.b - 0.3313f * old.g - 0.1687f * old.r;
        const float Cr = 0.5f * old.r - 0.4187f * old.g - 0.0813f * old.b;
        // The gain runs from k for black to 1 at Y = 1, so white stays fixed. With gamma 1 and s =
        // Y = 0.25, k is about 1.97 and Y1 about 0.43.
        const float Y1 = ((1.0f - k) * Y + k) * Y;
        const float R = Y1 + 1.402f * Cr, G = Y1 - 0.34414f * Cb - 0.71414f * Cr, B = Y1 + 1.772f * Cb;
        // Rebuilt in HSV from the lifted value and hue, with the saturation from before.
        float oldMax, oldMin, mx, mn;
        hueSector(old.r, old.g, old.b, oldMax, oldMin);
        const float hue = hueSector(R, G, B, mx, mn);
        // Raising luma with fixed chroma would wash colours out, so the old saturation is used.
        // The test avoids 0 / 0 on black, and greys take the neutral branch below.
        const float S0 = oldMax - oldMin > 0.0f ? (oldMax - oldMin) / oldMax : 0.0f;
        px[i] = S0 > 0.0f ? sectorColour(hue, S0, mx) : PixelRGB<float>{mx, mx, mx};
    });
    unclipHighlights(image, excess, 1.0f);
}

}  // namespace vexa::dyncontrast
