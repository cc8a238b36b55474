#include <vexa/demosaic/BayerDemosaic.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <tbb/parallel_invoke.h>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/demosaic/ChromaticAberration.h>
#include <vexa/demosaic/SubPlaneDenoise.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LibraryCurves.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/utils/Settings/Settings.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

void poll(const std::shared_ptr<ImageProcessingStatus>& status) { ImageProcessingStatus::throwIfCancelled(status.get()); }

struct Means {
    float vertical, horizontal, plus, diagonal;
};

// Neighbour means of (x, y) from the samples that exist inside the plane.
inline Means neighbourMeans(const float* p, int width, int height, int x, int y) {
    const float* row = p + size_t(y) * width;
    const bool up = y > 0, down = y + 1 < height, left = x > 0, right = x + 1 < width;
    const float* rowUp = up ? row - width : nullptr;
    const float* rowDown = down ? row + width : nullptr;
    Means m{};
    const float mul[5] = {0.0f, 1.0f, 0.5f, 0.33333334f, 0.25f};
    float vs = 0, hs = 0, ds = 0;
    int vn = 0, hn = 0, dn = 0;
    if (up) vs += rowUp[x], ++vn;
    if (down) vs += rowDown[x], ++vn;
    if (left) hs += row[x - 1], ++hn;
    if (right) hs += row[x + 1], ++hn;
    if (up && left) ds += rowUp[x - 1], ++dn;
    if (up && right) ds += rowUp[x + 1], ++dn;
    if (down && left) ds += rowDown[x - 1], ++dn;
    if (down && right) ds += rowDown[x + 1], ++dn;
    m.vertical = vs * mul[vn];
    m.horizontal = hs * mul[hn];
    m.plus = (vs + hs) * mul[vn + hn];
    m.diagonal = ds * mul[dn];
    return m;
}

// neighbourMeans' means for a sample with all eight neighbours, each with the same additions in
// the same order (from 0, so that a negative zero adds as there), without its edge tests: the
// inner pixels of a plane take these.
inline float verticalMean(const float* c, int width) { return ((0.0f + c[-width]) + c[width]) * 0.5f; }
inline float horizontalMean(const float* c) { return ((0.0f + c[-1]) + c[1]) * 0.5f; }
inline float plusMean(const float* c, int width) {
    return (((0.0f + c[-width]) + c[width]) + ((0.0f + c[-1]) + c[1])) * 0.25f;
}
inline float diagonalMean(const float* c, int width) {
    return ((((0.0f + c[-width - 1]) + c[-width + 1]) + c[width - 1]) + c[width + 1]) * 0.25f;
}

// Runs `edge(x)` on the samples of row y that lack a neighbour and `inner(x)` on the others.
template <class Edge, class Inner>
inline void splitRow(int y, int width, int height, Edge&& edge, Inner&& inner) {
    if (y == 0 || y == height - 1 || width < 3) {
        for (int x = 0; x < width; ++x) edge(x);
        return;
    }
    edge(0);
    for (int x = 1; x < width - 1; ++x) inner(x);
    edge(width - 1);
}

inline int greenParity(int redX, int redY) { return ((redX + redY) & 1) ^ 1; }

#if defined(__x86_64__)
[[gnu::target("avx2")]] size_t curveRun8(const zaze::curve_ext_t& curve, float* v, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) _mm256_storeu_ps(v + i, zaze::curve_ext_lookup8(curve, _mm256_loadu_ps(v + i)));
    return i;
}
#endif

// A curve over a run of floats, eight at a time in AVX2 lanes where the processor has them, else
// four in SSE lanes: the same bits as one at a time, for a fraction of the instructions (three
// calls a pixel were a tenth of a development).
inline void curveRun(const zaze::curve_ext_t& curve, float* v, size_t count) {
    size_t i = 0;
#if defined(__x86_64__)
    if (lanes8::available()) i = curveRun8(curve, v, count);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(v + i, curve(_mm_loadu_ps(v + i)));
#endif
    for (; i < count; ++i) v[i] = curve(v[i]);
}

void greyFill(const float* cfa, PixelRGB<float>* rgb, int width, int height) {
    for (size_t i = 0, n = size_t(std::max(width, 0)) * size_t(std::max(height, 0)); i < n; ++i)
        rgb[i] = {cfa[i], cfa[i], cfa[i]};
}

#if defined(__x86_64__)
// bilinearDifference's inner pixels x .. last - 1 of a row eight at a time in AVX2 lanes: every
// lane's means formed in the one-pixel order (from 0, no fused multiply-add) and the ones its
// site takes chosen, so the same bits. Answers the pixels done.
[[gnu::target("avx2")]] int differences8(PixelRGB<float>* row, const float* diff, int x, int last, int width,
                                         bool greenFirst, bool redRow) {
    const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f), quarter = _mm256_set1_ps(0.25f);
    const __m256 even = _mm256_castsi256_ps(_mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0));
    for (; x + 8 <= last; x += 8) {
        const float* d = diff + x;
        float* p = reinterpret_cast<float*>(row + x);
        __m256 r, g, b;
        lanes8::loadRGB8(p, r, g, b);
        const __m256 c = _mm256_loadu_ps(d);
        const __m256 h = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(zero, _mm256_loadu_ps(d - 1)), _mm256_loadu_ps(d + 1)), half);
        const __m256 v =
            _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(zero, _mm256_loadu_ps(d - width)), _mm256_loadu_ps(d + width)), half);
        const __m256 diagonal = _mm256_mul_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(zero, _mm256_loadu_ps(d - width - 1)), _mm256_loadu_ps(d - width + 1)),
                                        _mm256_loadu_ps(d + width - 1)),
                          _mm256_loadu_ps(d + width + 1)),
            quarter);
        // Green sites are the even lanes when the block starts on one (x keeps its parity).
        const __m256 green = greenFirst ? even : _mm256_xor_ps(even, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
        r = _mm256_add_ps(g, lanes8::select(green, redRow ? h : v, redRow ? c : diagonal));
        b = _mm256_add_ps(g, lanes8::select(green, redRow ? v : h, redRow ? diagonal : c));
        lanes8::storeRGB8(p, r, g, b);
    }
    return x;
}
#endif

#if defined(__x86_64__)
// diff[i] = e[i] - rgb[i].g for i from `first`, eight at a time (diff may be e); answers where
// it stopped.
[[gnu::target("avx2")]] size_t differencesFromGreen8(const float* e, const PixelRGB<float>* rgb, float* diff, size_t first,
                                                     size_t last) {
    size_t i = first;
    for (; i + 8 <= last; i += 8) {
        __m256 r, g, b;
        lanes8::loadRGB8(reinterpret_cast<const float*>(rgb + i), r, g, b);
        _mm256_storeu_ps(diff + i, _mm256_sub_ps(_mm256_loadu_ps(e + i), g));
    }
    return i;
}
#endif

// With `decode`, each row is decoded as soon as it is complete: a row reads only its own
// pixels' green and the differences, which stay as they are. With `lanes`, the inner pixels
// eight at a time where the processor has AVX2 (the same bits).
void bilinearDifference(PixelRGB<float>* rgb, const float* diff, int width, int height, int gp, int redY,
                        const std::shared_ptr<ImageProcessingStatus>& status,
                        const zaze::curve_ext_t* decode = nullptr, bool lanes = true) {
#if defined(__x86_64__)
    lanes = lanes && lanes8::available();
#else
    lanes = false;
#endif
    forEachRow(height, [&](int y) {
        const bool redRow = (y & 1) == redY;
        auto edge = [&](int x) {
            PixelRGB<float>& p = rgb[size_t(y) * width + x];
            const Means m = neighbourMeans(diff, width, height, x, y);
            const float g = p.g;
            if (((x + y) & 1) == gp) {
                p.r = g + (redRow ? m.horizontal : m.vertical);
                p.b = g + (redRow ? m.vertical : m.horizontal);
            } else if (redRow) {
                p.r = g + diff[size_t(y) * width + x];
                p.b = g + m.diagonal;
            } else {
                p.b = g + diff[size_t(y) * width + x];
                p.r = g + m.diagonal;
            }
        };
        auto inner = [&](int x) {
            PixelRGB<float>& p = rgb[size_t(y) * width + x];
            const float* d = diff + size_t(y) * width + x;
            const float g = p.g;
            if (((x + y) & 1) == gp) {
                const float h = horizontalMean(d), v = verticalMean(d, width);
                p.r = g + (redRow ? h : v);
                p.b = g + (redRow ? v : h);
            } else if (redRow) {
                p.r = g + *d;
                p.b = g + diagonalMean(d, width);
            } else {
                p.b = g + *d;
                p.r = g + diagonalMean(d, width);
            }
        };
        if (lanes && y > 0 && y < height - 1 && width >= 3) {
            edge(0);
            int x = 1;
#if defined(__x86_64__)
            x = differences8(rgb + size_t(y) * width, diff + size_t(y) * width, x, width - 1, width, ((x + y) & 1) == gp, redRow);
#endif
            for (; x < width - 1; ++x) inner(x);
            edge(width - 1);
        } else {
            splitRow(y, width, height, edge, inner);
        }
        if (decode) curveRun(*decode, reinterpret_cast<float*>(rgb + size_t(y) * width), 3 * size_t(width));
        poll(status);
    });
}

}  // namespace

void CFABayerBilinearInterpolate(PixelRGB<float>* rgb, const float* cfa, int width, int height, int redX, int redY,
                                 std::shared_ptr<ImageProcessingStatus> status) {
    if (width < 2 || height < 2) return greyFill(cfa, rgb, width, height);
    redX &= 1;
    redY &= 1;
    const int gp = greenParity(redX, redY);
    forEachRow(height, [&](int y) {
        const bool redRow = (y & 1) == redY;
        auto edge = [&](int x) {
            const float s = cfa[size_t(y) * width + x];
            const Means m = neighbourMeans(cfa, width, height, x, y);
            PixelRGB<float>& p = rgb[size_t(y) * width + x];
            if (((x + y) & 1) == gp)
                p = redRow ? PixelRGB<float>{m.horizontal, s, m.vertical} : PixelRGB<float>{m.vertical, s, m.horizontal};
            else if (redRow)
                p = {s, m.plus, m.diagonal};
            else
                p = {m.diagonal, m.plus, s};
        };
        auto inner = [&](int x) {
            const float* c = cfa + size_t(y) * width + x;
            const float s = *c;
            PixelRGB<float>& p = rgb[size_t(y) * width + x];
            if (((x + y) & 1) == gp) {
                const float h = horizontalMean(c), v = verticalMean(c, width);
                p = redRow ? PixelRGB<float>{h, s, v} : PixelRGB<float>{v, s, h};
            } else if (redRow) {
                p = {s, plusMean(c, width), diagonalMean(c, width)};
            } else {
                p = {diagonalMean(c, width), plusMean(c, width), s};
            }
        };
        splitRow(y, width, height, edge, inner);
        poll(status);
    });
}

void demosaic_detail::bilinearGreen(PixelRGB<float>* rgb, const float* cfa, int width, int height, int redX, int redY,
                                    bool skipInner, const std::shared_ptr<ImageProcessingStatus>& status) {
    if (width < 2 || height < 2) {
        for (size_t i = 0, n = size_t(std::max(width, 0)) * size_t(std::max(height, 0)); i < n; ++i) rgb[i].g = cfa[i];
        return;
    }
    const int gp = greenParity(redX & 1, redY & 1);
    forEachRow(height, [&](int y) {
        const float* row = cfa + size_t(y) * width;
        PixelRGB<float>* out = rgb + size_t(y) * width;
        // The row's first green, then its first red or blue sample.
        const int green = (y & 1) == gp ? 0 : 1, other = green ^ 1;
        for (int x = green; x < width; x += 2) out[x].g = row[x];
        auto edge = [&](int x) { out[x].g = neighbourMeans(cfa, width, height, x, y).plus; };
        if (y == 0 || y == height - 1 || width < 3) {
            for (int x = other; x < width; x += 2) edge(x);
        } else if (skipInner && y >= 2 && y < height - 2) {
            // Columns 2 to width - 3 take the directional green.
            for (int x = other; x < width; x += 2)
                if (x < 2 || x >= width - 2) x == 0 || x == width - 1 ? edge(x) : void(out[x].g = plusMean(row + x, width));
        } else {
            for (int x = other; x < width; x += 2)
                x == 0 || x == width - 1 ? edge(x) : void(out[x].g = plusMean(row + x, width));
        }
        poll(status);
    });
}

void CFABayerInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY, bool fast,
                         std::shared_ptr<ImageProcessingStatus> status) {
    if (width < 2 || height < 2) return greyFill(cfa, rgb, width, height);
    ManagedBuffer<float> work(size_t(width) * height);
    std::copy(cfa, cfa + size_t(width) * height, work.data());
    CFABayerInterpolateInPlace(work.data(), rgb, width, height, redX, redY, fast, std::move(status));
}

namespace {

// The green of a red or blue sample c from its neighbours one and two away along the row (l, r)
// and the column (u, d): along the smoother direction, or from both when they are alike.
inline float directedGreen(const float* row, int x, int width) {
    const float c = row[x];
    const float l1 = row[x - 1], r1 = row[x + 1], l2 = row[x - 2], r2 = row[x + 2];
    const float u1 = row[x - width], d1 = row[x + width];
    const float u2 = row[x - 2 * width], d2 = row[x + 2 * width];
    const float h = std::fabs(l1 - r1) + std::fabs(l2 + r2 - 2 * c);
    const float v = std::fabs(u1 - d1) + std::fabs(u2 + d2 - 2 * c);
    if (std::fabs(h - v) >= 0.007843138f)
        return h >= v ? (2 * (u1 + c + d1) - u2 - d2) * 0.25f : (2 * (l1 + c + r1) - l2 - r2) * 0.25f;
    return (4 * c + 2 * (l1 + r1 + u1 + d1) - l2 - r2 - u2 - d2) * 0.125f;
}

#if defined(__x86_64__)
[[VX_LANES8]] inline __m256 magnitude8(__m256 v) {
    return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
}

// directedGreen for the eight samples x .. x + 7 of a row in AVX2 lanes, all three estimates
// formed and the one the branches take chosen, each in the one-sample order of operations (no
// fused multiply-add): the same bits. Only the red and blue samples' greens are written.
[[gnu::target("avx2")]] int directedGreens8(const float* row, PixelRGB<float>* out, int x, int last, int width,
                                            int firstSite) {
    const __m256 two = _mm256_set1_ps(2.0f), four = _mm256_set1_ps(4.0f);
    const __m256 quarter = _mm256_set1_ps(0.25f), eighth = _mm256_set1_ps(0.125f);
    const __m256 apart = _mm256_set1_ps(0.007843138f);
    alignas(32) float g[8];
    for (; x + 8 <= last; x += 8) {
        const float* p = row + x;
        const __m256 c = _mm256_loadu_ps(p);
        const __m256 l1 = _mm256_loadu_ps(p - 1), r1 = _mm256_loadu_ps(p + 1);
        const __m256 l2 = _mm256_loadu_ps(p - 2), r2 = _mm256_loadu_ps(p + 2);
        const __m256 u1 = _mm256_loadu_ps(p - width), d1 = _mm256_loadu_ps(p + width);
        const __m256 u2 = _mm256_loadu_ps(p - 2 * width), d2 = _mm256_loadu_ps(p + 2 * width);
        const __m256 c2 = _mm256_mul_ps(two, c);
        const __m256 h = _mm256_add_ps(magnitude8(_mm256_sub_ps(l1, r1)), magnitude8(_mm256_sub_ps(_mm256_add_ps(l2, r2), c2)));
        const __m256 v = _mm256_add_ps(magnitude8(_mm256_sub_ps(u1, d1)), magnitude8(_mm256_sub_ps(_mm256_add_ps(u2, d2), c2)));
        const __m256 vertical = _mm256_mul_ps(
            _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(two, _mm256_add_ps(_mm256_add_ps(u1, c), d1)), u2), d2), quarter);
        const __m256 horizontal = _mm256_mul_ps(
            _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(two, _mm256_add_ps(_mm256_add_ps(l1, c), r1)), l2), r2), quarter);
        const __m256 around = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(l1, r1), u1), d1);
        const __m256 both = _mm256_mul_ps(
            _mm256_sub_ps(
                _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(four, c), _mm256_mul_ps(two, around)), l2), r2),
                              u2),
                d2),
            eighth);
        const __m256 directed = lanes8::select(_mm256_cmp_ps(h, v, _CMP_GE_OQ), vertical, horizontal);
        const __m256 chosen =
            lanes8::select(_mm256_cmp_ps(magnitude8(_mm256_sub_ps(h, v)), apart, _CMP_GE_OQ), directed, both);
        _mm256_store_ps(g, chosen);
        for (int k = (firstSite - x) & 1; k < 8; k += 2) out[x + k].g = g[k];
    }
    return x;
}
#endif

}  // namespace

void demosaic_detail::directionalGreen(const float* e, PixelRGB<float>* rgb, int width, int height, int redX, int redY,
                                       bool lanes, const ImageProcessingStatus* status) {
    if (height <= 4 || width < 5) return;
    const int gp = greenParity(redX & 1, redY & 1);
#if defined(__x86_64__)
    lanes = lanes && lanes8::available();
#else
    lanes = false;
#endif
    loops::parallelFor(tbb::blocked_range<int>(2, height - 2, 1), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) {
            const float* row = e + size_t(y) * width;
            PixelRGB<float>* out = rgb + size_t(y) * width;
            // The first red or blue sample of the row from column 2 (green keeps its sample).
            const int first = ((2 + y) & 1) == gp ? 3 : 2;
            int x = 2;
#if defined(__x86_64__)
            if (lanes) x = directedGreens8(row, out, x, width - 2, width, first);
#endif
            for (x += ((x + y) & 1) == gp ? 1 : 0; x < width - 2; x += 2) out[x].g = directedGreen(row, x, width);
            ImageProcessingStatus::throwIfCancelled(status);
        }
    });
}

void CFABayerInterpolateInPlace(float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY, bool fast,
                                std::shared_ptr<ImageProcessingStatus> status) {
    demosaic_detail::interpolateInPlace(cfa, rgb, width, height, redX, redY, fast, true, true, std::move(status));
}

void demosaic_detail::interpolateInPlace(float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY,
                                         bool fast, bool greenOnly, bool lanes,
                                         std::shared_ptr<ImageProcessingStatus> status) {
    if (width < 2 || height < 2) return greyFill(cfa, rgb, width, height);
    redX &= 1;
    redY &= 1;
    const size_t n = size_t(width) * height;
    float* e = cfa;
    // The sRGB curves looked up inline (apply_gamma and apply_inv_gamma are these curves behind
    // a call each): three calls a pixel were a twentieth of a raw development.
    const zaze::curve_ext_t& encode = zaze::srgbEncodeCurve();
    const zaze::curve_ext_t& decode = zaze::srgbDecodeCurve();
    forEachRun(0, n, [&](size_t first, size_t last) { curveRun(encode, e + first, last - first); });
    poll(status);

    // The setting is in percent, as raw converters give this threshold: the default lets the two
    // greens differ by 2 % before they are evened out. Taken as a fraction, every textured green
    // was averaged with its diagonals, which blurred the whole picture.
    const float threshold = vexasettings()->get<float>("RAW.greenEquilibrate", 2.0f) / 100.0f;
    if (threshold > 0) green_equilibrate(e, width, height, threshold, redX, redY);

    // Past the fast road only the bilinear green is read: red and blue are formed again from the
    // differences against green, and the directional green replaces the inner red and blue
    // samples' greens.
    const bool directional = height > 4 && width >= 5;
    if (fast || !greenOnly)
        CFABayerBilinearInterpolate(rgb, e, width, height, redX, redY, status);
    else
        demosaic_detail::bilinearGreen(rgb, e, width, height, redX, redY, directional, status);
    if (fast) {
        forEachRun(0, n, [&](size_t first, size_t last) {
            curveRun(decode, reinterpret_cast<float*>(rgb + first), 3 * (last - first));
        });
        return;
    }

    const int gp = greenParity(redX, redY);
    demosaic_detail::directionalGreen(e, rgb, width, height, redX, redY, lanes, status.get());

    // The encoded samples are not read again: their differences against green take their place.
    float* diff = e;
    forEachRun(0, n, [&](size_t first, size_t last) {
        size_t i = first;
#if defined(__x86_64__)
        if (lanes && lanes8::available()) i = differencesFromGreen8(e, rgb, diff, first, last);
#endif
        for (; i < last; ++i) diff[i] = e[i] - rgb[i].g;
    });
    poll(status);
    bilinearDifference(rgb, diff, width, height, gp, redY, status, &decode, lanes);
}

namespace {

// The greens of each row, packed: green cc of row r at packed[r * hw + cc / 2].
struct PackedGreens {
    const float* packed;
    int hw;
    float operator()(int r, int c) const { return packed[size_t(r) * size_t(hw) + size_t(c / 2)]; }
};

// The even-out of green (rr, cc), one sample: reads the packed copy, writes cfa.
inline void equilibrateGreen(const PackedGreens& g, float* cfa, int width, float t, int rr, int cc) {
    const float o1[4] = {g(rr - 1, cc - 1), g(rr - 1, cc + 1), g(rr + 1, cc - 1), g(rr + 1, cc + 1)};
    const float o2[4] = {g(rr - 2, cc), g(rr + 2, cc), g(rr, cc - 2), g(rr, cc + 2)};
    float d1 = 0, d2 = 0, c1 = 0, c2 = 0;
    for (int i = 0; i < 4; ++i) {
        d1 += o1[i];
        d2 += o2[i];
        for (int j = i + 1; j < 4; ++j) {
            c1 += std::fabs(o1[i] - o1[j]);
            c2 += std::fabs(o2[i] - o2[j]);
        }
    }
    if (!(c1 + c2 < 6 * t * std::fabs(d1 - d2))) return;
    const float gin = g(rr, cc);
    const float gse = g(rr + 1, cc + 1) + 0.5f * (gin - g(rr + 2, cc + 2));
    const float gnw = g(rr - 1, cc - 1) + 0.5f * (gin - g(rr - 2, cc - 2));
    const float gne = g(rr - 1, cc + 1) + 0.5f * (gin - g(rr - 2, cc + 2));
    const float gsw = g(rr + 1, cc - 1) + 0.5f * (gin - g(rr + 2, cc - 2));
    auto w = [&](int dr, int dc) {
        const float a = g(rr + 2 * dr, cc + 2 * dc) - gin;
        const float b = g(rr + 3 * dr, cc + 3 * dc) - g(rr + dr, cc + dc);
        return 1.0f / (1.0f + a * a + b * b);
    };
    const float wse = w(1, 1), wnw = w(-1, -1), wne = w(-1, 1), wsw = w(1, -1);
    const float gi = (gse * wse + gnw * wnw + gne * wne + gsw * wsw) / (wse + wnw + wne + wsw);
    if (gi - gin < t * (gi + gin)) cfa[size_t(rr) * width + cc] = 0.5f * (gi + gin);
}

#if defined(__x86_64__)
// The eight greens at (rr + dr, cc + dc), (rr + dr, cc + dc + 2), ... of the packed copy.
[[VX_LANES8]] inline __m256 greensAt(const PackedGreens& g, int rr, int cc, int dr, int dc) {
    return _mm256_loadu_ps(g.packed + size_t(rr + dr) * size_t(g.hw) + size_t((cc + dc) / 2));
}
[[VX_LANES8]] inline __m256 absDiff8(__m256 a, __m256 b) {
    return _mm256_and_ps(_mm256_sub_ps(a, b), _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
}

// equilibrateGreen for the eight greens cc, cc + 2, ..., cc + 14 of row rr in AVX2 lanes, each
// with the one-sample form's operations in its order (no fused multiply-add): the same bits.
// The greens a lane reads at (dr, dc) lie side by side in the packed copy. Most greens have
// texture that explains their difference; their lanes stop at the first test.
[[gnu::target("avx2")]] void equilibrateGreens8(const PackedGreens& g, float* cfa, int width, float t, int rr, int cc) {
#define VX_GREENS(dr, dc) greensAt(g, rr, cc, dr, dc)
    const __m256 o1[4] = {VX_GREENS(-1, -1), VX_GREENS(-1, 1), VX_GREENS(1, -1), VX_GREENS(1, 1)};
    const __m256 o2[4] = {VX_GREENS(-2, 0), VX_GREENS(2, 0), VX_GREENS(0, -2), VX_GREENS(0, 2)};
    __m256 d1 = _mm256_setzero_ps(), d2 = d1, c1 = d1, c2 = d1;
    for (int i = 0; i < 4; ++i) {
        d1 = _mm256_add_ps(d1, o1[i]);
        d2 = _mm256_add_ps(d2, o2[i]);
        for (int j = i + 1; j < 4; ++j) {
            c1 = _mm256_add_ps(c1, absDiff8(o1[i], o1[j]));
            c2 = _mm256_add_ps(c2, absDiff8(o2[i], o2[j]));
        }
    }
    const __m256 sixT = _mm256_set1_ps(6 * t);
    const __m256 textured = _mm256_cmp_ps(_mm256_add_ps(c1, c2), _mm256_mul_ps(sixT, absDiff8(d1, d2)), _CMP_LT_OQ);
    if (_mm256_movemask_ps(textured) == 0) return;
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 gin = VX_GREENS(0, 0);
    __m256 toward[4], weight[4];
    const int dirs[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        const int dr = dirs[k][0], dc = dirs[k][1];
        toward[k] = _mm256_add_ps(VX_GREENS(dr, dc), _mm256_mul_ps(half, _mm256_sub_ps(gin, VX_GREENS(2 * dr, 2 * dc))));
        const __m256 a = _mm256_sub_ps(VX_GREENS(2 * dr, 2 * dc), gin);
        const __m256 b = _mm256_sub_ps(VX_GREENS(3 * dr, 3 * dc), VX_GREENS(dr, dc));
        weight[k] = _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(one, _mm256_mul_ps(a, a)), _mm256_mul_ps(b, b)));
    }
#undef VX_GREENS
    const __m256 gse = toward[0], gnw = toward[1], gne = toward[2], gsw = toward[3];
    const __m256 wse = weight[0], wnw = weight[1], wne = weight[2], wsw = weight[3];
    const __m256 num = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(gse, wse), _mm256_mul_ps(gnw, wnw)), _mm256_mul_ps(gne, wne)),
        _mm256_mul_ps(gsw, wsw));
    const __m256 gi = _mm256_div_ps(num, _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(wse, wnw), wne), wsw));
    const __m256 evened = _mm256_cmp_ps(_mm256_sub_ps(gi, gin), _mm256_mul_ps(_mm256_set1_ps(t), _mm256_add_ps(gi, gin)),
                                        _CMP_LT_OQ);
    int lanes = _mm256_movemask_ps(_mm256_and_ps(textured, evened));
    if (!lanes) return;
    alignas(32) float out[8];
    _mm256_store_ps(out, _mm256_mul_ps(half, _mm256_add_ps(gi, gin)));
    float* row = cfa + size_t(rr) * width + cc;
    for (; lanes; lanes &= lanes - 1) {
        const int k = __builtin_ctz(unsigned(lanes));
        row[2 * k] = out[k];
    }
}
#endif

void equilibrateGreens(float* cfa, int width, int height, float t, int redX, int redY, bool lanes) {
    if (height <= 8 || width <= 0) return;
    const int hw = width / 2 + width % 2;
    // The greens of each row, packed; a row whose greens fill one column fewer keeps a zero at
    // its end. Filled on the pool: serially (with its zeroing) it was a tenth of a 24-MP
    // development's wall time at all cores.
    ManagedBuffer<float> copy(size_t(hw) * height);
    const int gp = greenParity(redX & 1, redY & 1);
    forEachRow(height, [&](int y) {
        float* packed = copy.data() + size_t(y) * hw;
        packed[hw - 1] = 0.0f;
        for (int x = (gp + y) & 1; x < width; x += 2) packed[x / 2] = cfa[size_t(y) * width + x];
    });
    const PackedGreens g{copy.data(), hw};
#if defined(__x86_64__)
    lanes = lanes && lanes8::available();
#else
    lanes = false;
#endif

    loops::parallelFor(tbb::blocked_range<int>(4, height - 4, 1), [&](const tbb::blocked_range<int>& range) {
        for (int rr = range.begin(); rr != range.end(); ++rr) {
            // Greens in blocks of four, cc0 + 8k .. cc0 + 8k + 6, while a block starts before
            // width - 12; two blocks at a time in the lanes.
            const int cc0 = 5 - ((rr + redX + redY) & 1);
            int c4 = cc0;
#if defined(__x86_64__)
            if (lanes)
                for (; c4 + 8 < width - 12; c4 += 16) equilibrateGreens8(g, cfa, width, t, rr, c4);
#endif
            for (; c4 < width - 12; c4 += 8)
                for (int cc = c4; cc <= c4 + 6; cc += 2) equilibrateGreen(g, cfa, width, t, rr, cc);
        }
    });
}

}  // namespace

void green_equilibrate(float* cfa, int width, int height, float t, int redX, int redY) {
    equilibrateGreens(cfa, width, height, t, redX, redY, true);
}

void green_equilibrate_plain(float* cfa, int width, int height, float t, int redX, int redY) {
    equilibrateGreens(cfa, width, height, t, redX, redY, false);
}

void green_equilibrate_global(float* cfa, int width, int height, int redX, int redY) {
    if (height < 5) return;
    const int gp = greenParity(redX & 1, redY & 1);
    double sum[2] = {0, 0};
    size_t count[2] = {0, 0};
    auto first = [&](int y) { return 2 + ((2 + y + gp) & 1); };
    for (int y = 2; y <= height - 3; ++y)
        for (int x = first(y); x < width - 2; x += 2) sum[y & 1] += cfa[size_t(y) * width + x], ++count[y & 1];
    double mean[2];
    for (int c = 0; c < 2; ++c) mean[c] = (sum[c] == 0 || count[c] == 0) ? 1.0 : sum[c] / double(count[c]);
    const double target = (mean[0] + mean[1]) * 0.5;
    for (int y = 2; y <= height - 3; ++y)
        for (int x = first(y); x < width - 2; x += 2) {
            float& v = cfa[size_t(y) * width + x];
            v = float(double(v) * (target / mean[y & 1]));
        }
}

namespace demosaic_detail {

// Pixel (x, y) of sub-plane (px, py) for sub-position (i, j): the last column or row of an odd
// size shares the sub-position of the one two before it and wins.
inline int subSource(int i, int p, int half, int size) {
    const int s = 2 * i + p;
    return (i == half - 1 && s + 2 < size) ? s + 2 : s;
}

}  // namespace demosaic_detail

void CFABayerDenoiseAndInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY,
                                   float noiseLevel, std::shared_ptr<ImageProcessingStatus> status,
                                   bool denoiseLuminance, LensCorrectionData* lensData, const QuarnelExifData& exif) {
    using demosaic_detail::subSource;
    if (width < 4 || height < 4 || !(noiseLevel > 0)) {
        CFABayerInterpolate(cfa, rgb, width, height, redX, redY, false, status);
        return;
    }
    const float k = 1.52f / noiseLevel;
    zaze::cout << "noiseLevel " << noiseLevel << "\n";

    demosaic_detail::SubPlaneDenoise planes(width, height, denoiseLuminance);
    const int hw = planes.hw, hh = planes.hh;
    auto& src = planes.src;
    auto& den = planes.den;
    ManagedBuffer<float>& mosaic = planes.mosaic;
    ManagedBuffer<float>& bright = planes.bright;

    const float kk = k * kOneOver255;
    auto forward = [kk](float s) { return kk * std::sqrt(std::sqrt(std::max(65535.0f * s + 1000.0f, 0.0f))); };
    forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) mosaic.data()[size_t(y) * width + x] = forward(cfa[size_t(y) * width + x]);
        poll(status);
    });
    forEachRow(hh, [&](int j) {
        for (int p = 0; p < 4; ++p) {
            const int py = subSource(j, p >> 1, hh, height);
            for (int i = 0; i < hw; ++i) {
                const int px = subSource(i, p & 1, hw, width);
                src[p].data()[size_t(j) * hw + i] = mosaic.data()[size_t(py) * width + px];
            }
        }
    });

    loops::parallelInvoke(
        [&] { planes.denoisePlanes(noiseLevel, status); },
        [&] {
            // The mosaic is written afresh below: the demosaic may work in it.
            CFABayerInterpolateInPlace(mosaic.data(), rgb, width, height, redX, redY, false, status);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const PixelRGB<float>& p = rgb[size_t(y) * width + x];
                    bright.data()[size_t(y) * width + x] = luma(p);
                }
                poll(status);
            }
        });

    for (int y = 0; y < height; ++y) {
        const int j = std::min(y / 2, hh - 1);
        for (int x = 0; x < width; ++x)
            mosaic.data()[size_t(y) * width + x] =
                den[(x & 1) + 2 * (y & 1)].data()[size_t(j) * hw + std::min(x / 2, hw - 1)];
        poll(status);
    }
    CFABayerInterpolateInPlace(mosaic.data(), rgb, width, height, redX, redY, false, status);
    planes.releasePlanes();

    const float* y1 = planes.developBrightness(noiseLevel, status);
    const float m = (1.0f / k) * 255.0f;
    auto back = [](float c) { return (c * c * c * c - 1000.0f) * 1.5259022e-05f; };
    forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            PixelRGB<float>& p = rgb[i];
            const float y0 = bright.data()[i];
            const float Y = y0 + 0.7f * (y1[i] - y0);
            const float cb = -0.169f * p.r - 0.331f * p.g + 0.5f * p.b;
            const float cr = 0.5f * p.r - 0.419f * p.g - 0.081f * p.b;
            p = {back((Y + 1.402f * cr) * m), back((Y - 0.344f * cb - 0.714f * cr) * m), back((Y + 1.772f * cb) * m)};
        }
        poll(status);
    });
    planes.release();

    if (lensData) startAutoLensCADetection(rgb, width, height, status, *lensData, exif, "CFABayerDenoiseAndInterpolate");
}

}  // namespace vexa
