#include <vexa/hdr/surf/Surf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>
#include <type_traits>

#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/imaging/SimdLanes.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

constexpr int kBaseSize = 9;      // filter side of the first layer
constexpr int kSizeStep = 6;      // growth of the filter side per layer within an octave
constexpr float kSigmaPerSide = 1.2f / 9.0f;  // Gaussian scale that a filter side approximates
constexpr int kPatch = 20;        // descriptor window, in units of the keypoint's scale
constexpr float kOrientationRadius = 6.0f;
constexpr float kOrientationWeightSigma = 2.0f;
constexpr float kDescriptorWeightSigma = 3.3f;
constexpr float kOrientationWindow = float(std::numbers::pi / 3.0);
constexpr int kOrientationSteps = 72;  // window start every 5 degrees

// Integral image with a zero first row and column: sum over [x1, x2) x [y1, y2). Its sums are
// whole numbers, held as 32-bit integers where 255 times the picture's pixels fits one (every
// reduced frame the alignment searches: half the bytes to read), as doubles otherwise; a box is
// the same whole number either way, and every reader works on it in doubles: the same bits.
template <typename Sum>
class Integral {
    static_assert(std::is_same_v<Sum, double> || std::is_same_v<Sum, int32_t>);

public:
    explicit Integral(const cv::Mat& grey)
        : width(grey.cols), height(grey.rows), storage_(size_t(grey.rows + 1) * size_t(grey.cols + 1)),
          sum_(grey.rows + 1, grey.cols + 1, kDepth, storage_.data()) {
        cv::integral(grey, sum_, kDepth);
        CV_Assert(sum_.data == reinterpret_cast<const uchar*>(storage_.data()));
    }

    const Sum* row(int y) const { return sum_.ptr<Sum>(y); }
    // Row y's sums start at data() + y * stride().
    const Sum* data() const { return storage_.data(); }
    size_t stride() const { return size_t(width) + 1; }
    // Whether every sum's place fits a 32-bit index.
    bool indexable() const { return double(height + 1) * double(stride()) < double(INT_MAX); }

    double box(int x1, int y1, int x2, int y2) const {
        const Sum* top = sum_.ptr<Sum>(y1);
        const Sum* bottom = sum_.ptr<Sum>(y2);
        if constexpr (std::is_same_v<Sum, double>) return bottom[x2] - bottom[x1] - top[x2] + top[x1];
        else return double(int64_t(bottom[x2]) - bottom[x1] - top[x2] + top[x1]);
    }

    // Box sum clipped to the image; the part outside counts as nothing.
    double clippedBox(int x1, int y1, int x2, int y2) const {
        x1 = std::clamp(x1, 0, width);
        x2 = std::clamp(x2, 0, width);
        y1 = std::clamp(y1, 0, height);
        y2 = std::clamp(y2, 0, height);
        return (x1 < x2 && y1 < y2) ? box(x1, y1, x2, y2) : 0.0;
    }

    // Mean over a side x side square around (x, y), the square moved inside the image.
    float mean(float x, float y, int side) const {
        side = std::clamp(side, 1, std::min(width, height));
        int x1 = int(std::floor(x - side * 0.5f + 0.5f));
        int y1 = int(std::floor(y - side * 0.5f + 0.5f));
        x1 = std::clamp(x1, 0, width - side);
        y1 = std::clamp(y1, 0, height - side);
        return float(box(x1, y1, x1 + side, y1 + side) / double(side * side));
    }

    const int width;
    const int height;

private:
    static constexpr int kDepth = std::is_same_v<Sum, double> ? CV_64F : CV_32S;
    // Scratch from the pool: detections run side by side on worker threads.
    vexa::ManagedBuffer<Sum> storage_;
    cv::Mat sum_;
};

// Whether a grey picture's sums all fit 32-bit integers: 255 times its pixels, the largest.
bool narrowSums(const cv::Mat& grey) { return double(grey.rows) * double(grey.cols) * 255.0 <= double(INT_MAX); }

struct HaarBox {
    int x1, y1, x2, y2;
    float weight;
};

// The 9 x 9 box layouts of the second derivatives, scaled to a filter side.
struct HessianFilter {
    std::array<HaarBox, 3> dxx, dyy;
    std::array<HaarBox, 4> dxy;
    int side;

    // Each box's weight is divided by its area, so a response is a difference of mean
    // intensities: independent of the filter's scale, in the units of the 8-bit picture that
    // the usual Hessian thresholds (around 100) are meant for.
    explicit HessianFilter(int s) : side(s) {
        auto scale = [s](const HaarBox& b) {
            auto c = [s](int v) { return int(std::lround(v * s / double(kBaseSize))); };
            const int x1 = c(b.x1), y1 = c(b.y1), x2 = c(b.x2), y2 = c(b.y2);
            return HaarBox{x1, y1, x2, y2, b.weight / float((x2 - x1) * (y2 - y1))};
        };
        const std::array<HaarBox, 3> xx{{{0, 2, 3, 7, 1}, {3, 2, 6, 7, -2}, {6, 2, 9, 7, 1}}};
        const std::array<HaarBox, 3> yy{{{2, 0, 7, 3, 1}, {2, 3, 7, 6, -2}, {2, 6, 7, 9, 1}}};
        const std::array<HaarBox, 4> xy{{{1, 1, 4, 4, 1}, {5, 1, 8, 4, -1}, {1, 5, 4, 8, -1}, {5, 5, 8, 8, 1}}};
        for (size_t i = 0; i < 3; ++i) dxx[i] = scale(xx[i]), dyy[i] = scale(yy[i]);
        for (size_t i = 0; i < 4; ++i) dxy[i] = scale(xy[i]);
    }

    template <size_t N, typename Sum>
    static float apply(const Integral<Sum>& in, const std::array<HaarBox, N>& boxes, int x0, int y0) {
        double r = 0;
        for (const HaarBox& b : boxes) r += b.weight * in.box(x0 + b.x1, y0 + b.y1, x0 + b.x2, y0 + b.y2);
        return float(r);
    }

#if defined(__SSE2__)
    // apply() at two filter positions of one row (left edges xa and xb) at once, each lane by
    // the same double steps as apply(), so each gives its bits.
    template <size_t N, typename Sum>
    static __m128 apply2(const Integral<Sum>& in, const std::array<HaarBox, N>& boxes, int xa, int xb, int y0) {
        __m128d r = _mm_setzero_pd();
        for (const HaarBox& b : boxes) {
            __m128d box;
            if constexpr (std::is_same_v<Sum, double>) {
                const double* top = in.row(y0 + b.y1);
                const double* bottom = in.row(y0 + b.y2);
                // Next to each other on the first octave's grid: one load.
                auto at = [&](const double* row, int dx) {
                    return xb == xa + 1 ? _mm_loadu_pd(row + xa + dx) : _mm_set_pd(row[xb + dx], row[xa + dx]);
                };
                box = _mm_add_pd(_mm_sub_pd(_mm_sub_pd(at(bottom, b.x2), at(bottom, b.x1)), at(top, b.x2)), at(top, b.x1));
            } else {
                box = _mm_set_pd(in.box(xb + b.x1, y0 + b.y1, xb + b.x2, y0 + b.y2), in.box(xa + b.x1, y0 + b.y1, xa + b.x2, y0 + b.y2));
            }
            r = _mm_add_pd(r, _mm_mul_pd(_mm_set1_pd(double(b.weight)), box));
        }
        return _mm_cvtpd_ps(r);
    }
#endif
};

inline float hessianDeterminant(float dxx, float dyy, float dxy) { return dxx * dyy - 0.81f * dxy * dxy; }

#if defined(__SSE2__) && defined(__x86_64__)
// row[0], row[2], row[4] and row[6]: the sums a step-2 octave's four neighbouring filter
// positions read, from two loads that stay within row[0 .. 6].
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d everyOther4(const double* row) {
    const __m256d low = _mm256_permute4x64_pd(_mm256_loadu_pd(row), _MM_SHUFFLE(3, 3, 2, 0));
    const __m256d high = _mm256_permute4x64_pd(_mm256_loadu_pd(row + 3), _MM_SHUFFLE(3, 1, 0, 0));
    return _mm256_blend_pd(low, high, 0b1100);
}

// The same of 32-bit sums, from two loads that stay within row[0 .. 6].
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i everyOther4(const int32_t* row) {
    const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3)));
    return _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 2, 0)));
}

// A box of a filter on one row of the grid: its four corners' sums for the left edge 0 and
// its weight. Made once a row, so the filter's boxes are not looked up, nor their rows placed,
// at every four positions.
template <typename Sum>
struct RowBox {
    const Sum *bottomRight, *bottomLeft, *topRight, *topLeft;
    __m256d weight;
};

template <size_t N, typename Sum>
[[gnu::target("avx2"), gnu::always_inline]] inline void planRow(const Integral<Sum>& in, const std::array<HaarBox, N>& boxes,
                                                               int y0, RowBox<Sum>* out) {
    for (const HaarBox& b : boxes) {
        const Sum* top = in.row(y0 + b.y1);
        const Sum* bottom = in.row(y0 + b.y2);
        *out++ = {bottom + b.x2, bottom + b.x1, top + b.x2, top + b.x1, _mm256_set1_pd(double(b.weight))};
    }
}

// HessianFilter::apply() at four neighbouring filter positions of one row (left edges xa,
// xa + Step, ..), each lane by the same double steps, so each gives its bits.
template <int Step>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sums4(const double* p) {
    if constexpr (Step == 1) return _mm256_loadu_pd(p);
    else return everyOther4(p);
}

template <int Step>
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i sums4(const int32_t* p) {
    if constexpr (Step == 1) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else return everyOther4(p);
}

// Four boxes from their corners' sums, as doubles: Integral::box's whole numbers.
template <int Step>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d boxes4(const RowBox<double>& b, int xa) {
    return _mm256_add_pd(
        _mm256_sub_pd(_mm256_sub_pd(sums4<Step>(b.bottomRight + xa), sums4<Step>(b.bottomLeft + xa)), sums4<Step>(b.topRight + xa)),
        sums4<Step>(b.topLeft + xa));
}

// Of 32-bit sums, in integers (a box fits one, and wrapping on the way leaves it whole).
template <int Step>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d boxes4(const RowBox<int32_t>& b, int xa) {
    return _mm256_cvtepi32_pd(_mm_add_epi32(
        _mm_sub_epi32(_mm_sub_epi32(sums4<Step>(b.bottomRight + xa), sums4<Step>(b.bottomLeft + xa)), sums4<Step>(b.topRight + xa)),
        sums4<Step>(b.topLeft + xa)));
}

template <int Step, int N, typename Sum>
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 apply4(const RowBox<Sum>* boxes, int xa) {
    __m256d r = _mm256_setzero_pd();
    for (int k = 0; k < N; ++k) r = _mm256_add_pd(r, _mm256_mul_pd(boxes[k].weight, boxes4<Step>(boxes[k], xa)));
    return _mm256_cvtpd_ps(r);
}

// The responses of grid points gx .. on a row of a step-1 or step-2 octave, four at a time
// while four fit before `end`, into the row's determinants and Laplacian signs as
// hessianDeterminant() and the trace's sign give them one at a time; returns the first point
// not done.
template <int Step, typename Sum>
[[gnu::target("avx2")]] int hessianRowBy4(const Integral<Sum>& in, const HessianFilter& f, int gx, int end, int y0, float* det,
                                          signed char* laplacian) {
    static_assert(Step == 1 || Step == 2);
    RowBox<Sum> boxes[10];
    planRow(in, f.dxx, y0, boxes);
    planRow(in, f.dyy, y0, boxes + 3);
    planRow(in, f.dxy, y0, boxes + 6);
    const __m128 weight = _mm_set1_ps(0.81f), zero = _mm_setzero_ps();
    const __m128i two = _mm_set1_epi32(2), one = _mm_set1_epi32(1);
    for (; gx + 3 < end; gx += 4) {
        const int xa = gx * Step - f.side / 2;
        const __m128 dxx = apply4<Step, 3>(boxes, xa), dyy = apply4<Step, 3>(boxes + 3, xa),
                     dxy = apply4<Step, 4>(boxes + 6, xa);
        _mm_storeu_ps(det + gx, _mm_sub_ps(_mm_mul_ps(dxx, dyy), _mm_mul_ps(_mm_mul_ps(weight, dxy), dxy)));
        // (dxx + dyy) >= 0 ? 1 : -1, NaN giving -1.
        const __m128i up = _mm_castps_si128(_mm_cmp_ps(_mm_add_ps(dxx, dyy), zero, _CMP_GE_OQ));
        const __m128i sign = _mm_sub_epi32(_mm_and_si128(up, two), one);
        const int bytes = _mm_cvtsi128_si32(_mm_packs_epi16(_mm_packs_epi32(sign, sign), _mm_setzero_si128()));
        std::memcpy(laplacian + gx, &bytes, 4);
    }
    return gx;
}

#endif

// Determinant-of-Hessian responses of one layer on its octave's sampling grid; 0 where the
// filter does not fit. The trace's sign (the Laplacian) is kept for the keypoint's class. The
// octave's first and last layers are only ever compared with a maximum candidate of the layer
// next to them, at its 3 x 3 neighbours: they are worked out there, by the same steps, instead
// of at every sample (`stored` false).
struct Layer {
    int side = 0;
    bool stored = false;
    // Its boxes, made once: the maxima search asks an unstored layer for single responses by
    // the thousand, the layers below and above a candidate in turn.
    std::optional<HessianFilter> filter;
    vexa::ManagedBuffer<float> det;
    vexa::ManagedBuffer<signed char> laplacian;
};

struct Octave {
    int step = 1;
    int cols = 0, rows = 0;
    std::vector<Layer> layers;

    // Centre of grid point g for a filter side: the filter's top-left is centre - side / 2.
    bool fits(int gx, int gy, int side, int width, int height) const {
        const int x0 = gx * step - side / 2, y0 = gy * step - side / 2;
        return x0 >= 0 && y0 >= 0 && x0 + side <= width && y0 + side <= height;
    }
};

template <typename Sum>
Octave buildOctave(const Integral<Sum>& in, int octave, int nLayers) {
    Octave o;
    o.step = 1 << octave;
    o.cols = (in.width + o.step - 1) / o.step;
    o.rows = (in.height + o.step - 1) / o.step;
    o.layers.resize(nLayers);
    for (int l = 0; l < nLayers; ++l) {
        Layer& layer = o.layers[l];
        layer.side = (kBaseSize + kSizeStep * l) << octave;
        layer.stored = l > 0 && l + 1 < nLayers;
        layer.filter.emplace(layer.side);
        if (!layer.stored) continue;
        // Not cleared up front: each row's task writes the cells where the filter does not fit
        // as well, side by side instead of one thread clearing the whole layer first.
        layer.det = vexa::ManagedBuffer<float>(size_t(o.cols) * o.rows);
        layer.laplacian = vexa::ManagedBuffer<signed char>(size_t(o.cols) * o.rows);
        const HessianFilter& f = *layer.filter;
        auto store = [&](size_t i, float dxx, float dyy, float dxy) {
            layer.det[i] = hessianDeterminant(dxx, dyy, dxy);
            layer.laplacian[i] = (dxx + dyy) >= 0 ? 1 : -1;
        };
        // Four rows a task at least: a row of responses is a few microseconds.
        loops::parallelFor(tbb::blocked_range<int>(0, o.rows, 4), [&](const tbb::blocked_range<int>& r) {
            for (int gy = r.begin(); gy != r.end(); ++gy) {
                // The filter fits along one run of the row: from the first point whose filter
                // starts at or after column 0 to the last whose filter ends by the last column.
                int gx = o.cols, end = o.cols;
                const int half = f.side / 2, y0Row = gy * o.step - half;
                if (y0Row >= 0 && y0Row + f.side <= in.height && in.width - f.side + half >= 0) {
                    const int first = (half + o.step - 1) / o.step, last = (in.width - f.side + half) / o.step;
                    if (first <= last && first < o.cols) gx = first, end = std::min(last + 1, o.cols);
                }
                const int y0 = gy * o.step - f.side / 2;
                const size_t rowStart = size_t(gy) * o.cols;
                auto clear = [&](int from, int to) {
                    std::fill(layer.det.data() + rowStart + size_t(from), layer.det.data() + rowStart + size_t(to), 0.0f);
                    std::fill(layer.laplacian.data() + rowStart + size_t(from),
                              layer.laplacian.data() + rowStart + size_t(to), static_cast<signed char>(0));
                };
                clear(0, gx);
                clear(end, o.cols);
#if defined(__SSE2__) && defined(__x86_64__)
                if (o.step == 1 && vexa::lanes8::available())
                    gx = hessianRowBy4<1>(in, f, gx, end, y0, layer.det.data() + rowStart, layer.laplacian.data() + rowStart);
                else if (o.step == 2 && vexa::lanes8::available())
                    gx = hessianRowBy4<2>(in, f, gx, end, y0, layer.det.data() + rowStart, layer.laplacian.data() + rowStart);
#endif
#if defined(__SSE2__)
                for (; gx + 1 < end; gx += 2) {
                    const int xa = gx * o.step - f.side / 2, xb = xa + o.step;
                    alignas(16) float dxx[4], dyy[4], dxy[4];
                    _mm_store_ps(dxx, HessianFilter::apply2(in, f.dxx, xa, xb, y0));
                    _mm_store_ps(dyy, HessianFilter::apply2(in, f.dyy, xa, xb, y0));
                    _mm_store_ps(dxy, HessianFilter::apply2(in, f.dxy, xa, xb, y0));
                    store(rowStart + size_t(gx), dxx[0], dyy[0], dxy[0]);
                    store(rowStart + size_t(gx) + 1, dxx[1], dyy[1], dxy[1]);
                }
#endif
                for (; gx < end; ++gx) {
                    const int x0 = gx * o.step - f.side / 2;
                    store(rowStart + size_t(gx), HessianFilter::apply(in, f.dxx, x0, y0), HessianFilter::apply(in, f.dyy, x0, y0),
                          HessianFilter::apply(in, f.dxy, x0, y0));
                }
            }
        });
    }
    return o;
}

// A layer's response at grid point (gx, gy), stored or not: what buildOctave stores there.
template <typename Sum>
float responseAt(const Integral<Sum>& in, const Octave& o, const Layer& layer, int gx, int gy) {
    if (layer.stored) return layer.det[size_t(gy) * o.cols + gx];
    if (!o.fits(gx, gy, layer.side, in.width, in.height)) return 0.0f;
    const HessianFilter& f = *layer.filter;
    const int x0 = gx * o.step - f.side / 2, y0 = gy * o.step - f.side / 2;
    return hessianDeterminant(HessianFilter::apply(in, f.dxx, x0, y0), HessianFilter::apply(in, f.dyy, x0, y0),
                              HessianFilter::apply(in, f.dxy, x0, y0));
}

#if defined(__SSE2__) && defined(__x86_64__)
// Which of the eight values from p (a layer's row, `cols` values apart from the next, with a
// row and a value on each side) may be maxima, as bits: those not at or below the threshold (NaN
// among them) whose eight neighbours in the layer are none of them at or above it. The rest are
// what the maxima search rules out first, one candidate at a time.
[[gnu::target("avx2")]] unsigned candidates8(const float* p, size_t cols, float threshold) {
    const __m256 v = _mm256_loadu_ps(p);
    const unsigned above = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_set1_ps(threshold), _CMP_NLE_UQ)));
    if (above == 0) return 0;
    __m256 beaten = _mm256_setzero_ps();
    for (const float* q : {p - cols, p + cols})
        for (int dx = -1; dx <= 1; ++dx) beaten = _mm256_or_ps(beaten, _mm256_cmp_ps(_mm256_loadu_ps(q + dx), v, _CMP_GE_OQ));
    for (const int dx : {-1, 1}) beaten = _mm256_or_ps(beaten, _mm256_cmp_ps(_mm256_loadu_ps(p + dx), v, _CMP_GE_OQ));
    return above & ~unsigned(_mm256_movemask_ps(beaten));
}
#endif

// Finds the 3 x 3 x 3 maxima above the threshold and refines them to sub-sample position
// and scale by fitting a quadratic; points whose fit moves by a sample or more are dropped.
template <typename Sum>
void findMaxima(const Integral<Sum>& in, const Octave& o, int octave, int width, int height, float threshold,
                const cv::Mat& mask, std::vector<cv::KeyPoint>& out) {
    std::mutex lock;
    for (size_t l = 1; l + 1 < o.layers.size(); ++l) {
        const Layer& below = o.layers[l - 1];
        const Layer& here = o.layers[l];
        const Layer& above = o.layers[l + 1];
        // Most of a row is ruled out eight points at a time, in well under a microsecond: bands
        // of rows a task.
        loops::parallelFor(tbb::blocked_range<int>(1, std::max(1, o.rows - 1), 32), [&](const tbb::blocked_range<int>& r) {
            std::vector<cv::KeyPoint> found;
            for (int gy = r.begin(); gy != r.end(); ++gy) {
                auto consider = [&](int gx) {
                    const size_t c = size_t(gy) * o.cols + gx;
                    const float v = here.det[c];
                    if (v <= threshold) return;
                    // Every neighbour's filter must fit, or the comparison is against nothing.
                    if (!o.fits(gx - 1, gy - 1, above.side, width, height) || !o.fits(gx + 1, gy + 1, above.side, width, height))
                        return;
                    // A maximum is above all 26 neighbours, whichever are compared first: the
                    // layer's own, which are stored and rule out most candidates, then those of
                    // the layers round it, taken as they are needed.
                    bool isMax = true;
                    for (int dy = -1; dy <= 1 && isMax; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if ((dx != 0 || dy != 0) && here.det[c + ptrdiff_t(dy) * o.cols + dx] >= v) {
                                isMax = false;
                                break;
                            }
                    float around[2][9];  // below and above, by (dy + 1) * 3 + dx + 1
                    for (int k = 0; k < 2 && isMax; ++k)
                        for (int j = 0; j < 9; ++j) {
                            around[k][j] = responseAt(in, o, k == 0 ? below : above, gx + j % 3 - 1, gy + j / 3 - 1);
                            if (around[k][j] >= v) {
                                isMax = false;
                                break;
                            }
                        }
                    if (!isMax) return;

                    auto at = [&](const Layer& layer, int dx, int dy) {
                        if (&layer == &here) return here.det[c + ptrdiff_t(dy) * o.cols + dx];
                        return around[&layer == &below ? 0 : 1][(dy + 1) * 3 + dx + 1];
                    };
                    const double gxd = (at(here, 1, 0) - at(here, -1, 0)) * 0.5;
                    const double gyd = (at(here, 0, 1) - at(here, 0, -1)) * 0.5;
                    const double gsd = (at(above, 0, 0) - at(below, 0, 0)) * 0.5;
                    const double hxx = at(here, 1, 0) + at(here, -1, 0) - 2.0 * v;
                    const double hyy = at(here, 0, 1) + at(here, 0, -1) - 2.0 * v;
                    const double hss = at(above, 0, 0) + at(below, 0, 0) - 2.0 * v;
                    const double hxy = (at(here, 1, 1) - at(here, -1, 1) - at(here, 1, -1) + at(here, -1, -1)) * 0.25;
                    const double hxs = (at(above, 1, 0) - at(above, -1, 0) - at(below, 1, 0) + at(below, -1, 0)) * 0.25;
                    const double hys = (at(above, 0, 1) - at(above, 0, -1) - at(below, 0, 1) + at(below, 0, -1)) * 0.25;
                    const cv::Matx33d H(hxx, hxy, hxs, hxy, hyy, hys, hxs, hys, hss);
                    cv::Vec3d offset;
                    if (!cv::solve(H, cv::Vec3d(-gxd, -gyd, -gsd), offset, cv::DECOMP_LU)) return;
                    if (std::abs(offset[0]) >= 1.0 || std::abs(offset[1]) >= 1.0 || std::abs(offset[2]) >= 1.0) return;

                    // An even filter side centres half a pixel before its grid point.
                    const float centreShift = (here.side % 2 == 0) ? 0.5f : 0.0f;
                    const float x = float((gx + offset[0]) * o.step) - centreShift;
                    const float y = float((gy + offset[1]) * o.step) - centreShift;
                    if (!mask.empty()) {
                        const int mx = std::clamp(int(std::lround(x)), 0, mask.cols - 1);
                        const int my = std::clamp(int(std::lround(y)), 0, mask.rows - 1);
                        if (mask.at<uchar>(my, mx) == 0) return;
                    }
                    const float side = float(here.side + offset[2] * (kSizeStep << octave));
                    cv::KeyPoint kp(cv::Point2f(x, y), 2.0f * kSigmaPerSide * side, -1.0f, v, octave, here.laplacian[c]);
                    found.push_back(kp);
                };
                // Most points are below the threshold, and most of the rest below a neighbour in their
                // layer: they are ruled out eight at a time.
                const float* row = here.det.data() + size_t(gy) * o.cols;
                int gx = 1;
#if defined(__SSE2__) && defined(__x86_64__)
                if (vexa::lanes8::available())
                    for (; gx + 9 <= o.cols; gx += 8)
                        for (unsigned m = candidates8(row + gx, size_t(o.cols), threshold); m; m &= m - 1)
                            consider(gx + std::countr_zero(m));
#endif
                for (; gx + 1 < o.cols; ++gx)
                    if (!(row[gx] <= threshold)) consider(gx);
            }
            if (!found.empty()) {
                std::lock_guard guard(lock);
                out.insert(out.end(), found.begin(), found.end());
            }
        });
    }
}

#if defined(__SSE2__) && defined(__x86_64__)
// orientation()'s window sums, eight windows at a time with AVX2, into sumX and sumY (which start
// at zero): the responses (angle, dx, dy, three floats each) pass by in order, and each is added
// to the groups of eight windows that may take it, every window adding it as the four-window loop
// does (or 0 where it falls outside), with its bits. A window takes angles within its 60 degrees
// from its start, and the 5-degree step an angle lies in places it within a step of that: so the
// windows 13 steps before it to 2 after it hold every window that can take it, three groups at
// most. A group passed over would only have added zeros, which leave a sum as it is (no sum is
// ever -0: none starts so, and no response adds one).
[[gnu::target("avx2")]] void windowSums8(const float* responses, size_t count, const float* start, float* sumX,
                                         float* sumY) {
    constexpr float turn = float(2.0 * std::numbers::pi);
    constexpr int kGroups = kOrientationSteps / 8;
    static_assert(kOrientationSteps % 8 == 0);
    const __m256 zero = _mm256_setzero_ps(), full = _mm256_set1_ps(turn), window = _mm256_set1_ps(kOrientationWindow);
    const float stepsPerRadian = float(kOrientationSteps) / turn, halfTurn = std::numbers::pi_v<float>;
    for (size_t n = 0; n < count; ++n) {
        const float* r = responses + 3 * n;
        // The step the angle lies in, 0 .. 72: its windows start at most 13 steps before it.
        const int step = int((r[0] + halfTurn) * stepsPerRadian);
        const __m256 angle = _mm256_broadcast_ss(r), dx = _mm256_broadcast_ss(r + 1), dy = _mm256_broadcast_ss(r + 2);
        // Groups (first - 13) / 8 .. (first + 2) / 8, rounded down, and taken round the circle.
        const int g0 = (step - 13 + 8 * kGroups) / 8 - kGroups, g1 = (step + 2) / 8;
        for (int g = g0; g <= g1; ++g) {
            const int k = 8 * ((g + kGroups) % kGroups);
            __m256 d = _mm256_sub_ps(angle, _mm256_loadu_ps(start + k));
            // d < 0 ? d + turn : d; the mask is all ones or all zeros, so the blend picks as a select.
            d = _mm256_blendv_ps(d, _mm256_add_ps(d, full), _mm256_cmp_ps(d, zero, _CMP_LT_OS));
            const __m256 inside = _mm256_cmp_ps(d, window, _CMP_LT_OS);
            _mm256_storeu_ps(sumX + k, _mm256_add_ps(_mm256_loadu_ps(sumX + k), _mm256_and_ps(inside, dx)));
            _mm256_storeu_ps(sumY + k, _mm256_add_ps(_mm256_loadu_ps(sumY + k), _mm256_and_ps(inside, dy)));
        }
    }
}
#endif

#if defined(__SSE2__) && defined(__x86_64__)
// The angles the orientation's windows are counted by, of responses (x, y) not both zero, eight
// at a time with AVX2, into angle[0], angle[3], ..: a polynomial arctangent (Abramowitz and
// Stegun 4.4.49, within 1.2e-5 rad of atan2f) where it lies clear of every window's edges, atan2f
// itself near one. A window takes an angle by its float difference from the window's start,
// wrapped once by a turn, against the window's width: as the angle grows, that changes only at
// the start and about 60 degrees after it (or before it, a turn less), each within a few float
// steps of -pi + m * 5 degrees. An angle and its approximation on the same side of all of these
// fall in the same windows, and the windows' sums take nothing else of the angle: the sums, and
// the orientation found from them, keep atan2f's bits. Returns how many were done.
[[gnu::target("avx2")]] size_t haarAngles8(const float* x, const float* y, size_t count, float* angle) {
    constexpr float pi = std::numbers::pi_v<float>;
    const __m256 sign = _mm256_set1_ps(-0.0f), zero = _mm256_setzero_ps();
    const __m256 a1 = _mm256_set1_ps(0.9998660f), a3 = _mm256_set1_ps(-0.3302995f), a5 = _mm256_set1_ps(0.1801410f),
                 a7 = _mm256_set1_ps(-0.0851330f), a9 = _mm256_set1_ps(0.0208351f);
    const __m256 halfTurn = _mm256_set1_ps(pi), quarterTurn = _mm256_set1_ps(pi * 0.5f);
    const __m256 steps = _mm256_set1_ps(float(kOrientationSteps) / (2.0f * pi));
    // 1.5e-3 of a 5-degree step is 1.3e-4 rad: ten times the arctangent's error, and far more
    // than the edges' own rounding.
    const __m256 clearance = _mm256_set1_ps(1.5e-3f);
    size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m256 vx = _mm256_loadu_ps(x + n), vy = _mm256_loadu_ps(y + n);
        const __m256 ax = _mm256_andnot_ps(sign, vx), ay = _mm256_andnot_ps(sign, vy);
        const __m256 t = _mm256_div_ps(_mm256_min_ps(ax, ay), _mm256_max_ps(ax, ay));
        const __m256 t2 = _mm256_mul_ps(t, t);
        __m256 p = _mm256_add_ps(_mm256_mul_ps(a9, t2), a7);
        p = _mm256_add_ps(_mm256_mul_ps(p, t2), a5);
        p = _mm256_add_ps(_mm256_mul_ps(p, t2), a3);
        p = _mm256_add_ps(_mm256_mul_ps(p, t2), a1);
        p = _mm256_mul_ps(p, t);
        p = _mm256_blendv_ps(p, _mm256_sub_ps(quarterTurn, p), _mm256_cmp_ps(ay, ax, _CMP_GT_OQ));
        p = _mm256_blendv_ps(p, _mm256_sub_ps(halfTurn, p), _mm256_cmp_ps(vx, zero, _CMP_LT_OQ));
        p = _mm256_or_ps(p, _mm256_and_ps(vy, sign));
        const __m256 u = _mm256_mul_ps(_mm256_add_ps(p, halfTurn), steps);
        const __m256 off = _mm256_andnot_ps(sign, _mm256_sub_ps(u, _mm256_round_ps(u, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
        const unsigned near = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(off, clearance, _CMP_NGT_UQ)));
        alignas(32) float out[8];
        _mm256_store_ps(out, p);
        for (int k = 0; k < 8; ++k) angle[3 * (n + size_t(k))] = (near >> k) & 1 ? std::atan2(y[n + size_t(k)], x[n + size_t(k)]) : out[k];
    }
    return n;
}
#endif

#if defined(__SSE2__) && defined(__x86_64__)
// The orientation's disc: its points in scan order (rows, then columns) and their weights.
struct OrientationDisc {
    static constexpr int radius = int(kOrientationRadius);
    static constexpr int most = (2 * radius + 1) * (2 * radius + 1);
    alignas(32) int column[most], row[most];  // offsets from the centre, -radius .. radius
    alignas(32) float weight[most];
    int points = 0;
    OrientationDisc() {
        for (int j = -radius; j <= radius; ++j)
            for (int i = -radius; i <= radius; ++i) {
                if (i * i + j * j > radius * radius) continue;
                column[points] = i, row[points] = j;
                weight[points++] = std::exp(-(i * i + j * j) / (2.0f * kOrientationWeightSigma * kOrientationWeightSigma));
            }
    }
};

// Integral::box of four boxes from their corners' sums: bottom[x2] - bottom[x1] - top[x2] +
// top[x1], left to right.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d boxOf(__m256d b2, __m256d b1, __m256d t2, __m256d t1) {
    return _mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(b2, b1), t2), t1);
}

// The same of 32-bit sums, in integers: the same whole numbers.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i boxOf(__m128i b2, __m128i b1, __m128i t2, __m128i t1) {
    return _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(b2, b1), t2), t1);
}

// Four sums at 32-bit places.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d gatherSums(const double* sums, __m128i at) {
    return vexa::lanes8::gather(sums, at);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i gatherSums(const int32_t* sums, __m128i at) {
    return _mm_i32gather_epi32(sums, at, 4);
}

// x - y of two boxes' whole numbers, to floats as the doubles' difference would round.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 differenceOf(__m256d x, __m256d y) {
    return _mm256_cvtpd_ps(_mm256_sub_pd(x, y));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 differenceOf(__m128i x, __m128i y) {
    return _mm_cvtepi32_ps(_mm_sub_epi32(x, y));
}

// orientation()'s Haar responses of a disc whose boxes all lie inside the picture, four points at
// a time with AVX2: the eight sums of a point's two box pairs gathered, each box and difference
// the whole number Integral::box gives, so each response has its bits. The points with a
// response keep their order: their x and y into rawX and rawY, and (0, weighted x, weighted y)
// into `responses`. Returns how many were kept.
template <typename Sum>
[[gnu::target("avx2")]] size_t haarResponses4(const Integral<Sum>& in, const int* xs, const int* ys, int half, float* rawX,
                                              float* rawY, float* responses) {
    static const OrientationDisc disc;
    constexpr int radius = OrientationDisc::radius;
    const Sum* sums = in.data();
    const __m128i stride = _mm_set1_epi32(int(in.stride())), h = _mm_set1_epi32(half);
    const __m128i down = _mm_mullo_epi32(h, stride);
    size_t count = 0;
    auto keep = [&](float x, float y, float w) {
        if (x == 0.0f && y == 0.0f) return;
        rawX[count] = x, rawY[count] = y;
        float* r = responses + 3 * count++;
        r[0] = 0.0f, r[1] = w * x, r[2] = w * y;
    };
    int n = 0;
    for (; n + 4 <= disc.points; n += 4) {
        alignas(16) int px[4], py[4];
        for (int k = 0; k < 4; ++k) px[k] = xs[disc.column[n + k] + radius], py[k] = ys[disc.row[n + k] + radius];
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(px));
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(py));
        const __m128i centre = _mm_add_epi32(_mm_mullo_epi32(y, stride), x);
        const __m128i mid = centre, top = _mm_sub_epi32(centre, down), bottom = _mm_add_epi32(centre, down);
        const __m128i left = _mm_set1_epi32(-half), right = h;
        // S(row, column): rows y - half, y, y + half; columns x - half, x, x + half.
        const auto tl = gatherSums(sums, _mm_add_epi32(top, left)), tc = gatherSums(sums, top),
                   tr = gatherSums(sums, _mm_add_epi32(top, right));
        const auto ml = gatherSums(sums, _mm_add_epi32(mid, left)), mr = gatherSums(sums, _mm_add_epi32(mid, right));
        const auto bl = gatherSums(sums, _mm_add_epi32(bottom, left)), bc = gatherSums(sums, bottom),
                   br = gatherSums(sums, _mm_add_epi32(bottom, right));
        const __m128 vx = differenceOf(boxOf(br, bc, tr, tc), boxOf(bc, bl, tc, tl));
        const __m128 vy = differenceOf(boxOf(br, bl, mr, ml), boxOf(mr, ml, tr, tl));
        alignas(16) float fx[4], fy[4];
        _mm_store_ps(fx, vx);
        _mm_store_ps(fy, vy);
        for (int k = 0; k < 4; ++k) keep(fx[k], fy[k], disc.weight[n + k]);
    }
    for (; n < disc.points; ++n) {
        const int x = xs[disc.column[n] + radius], y = ys[disc.row[n] + radius];
        keep(float(in.box(x, y - half, x + half, y + half) - in.box(x - half, y - half, x, y + half)),
             float(in.box(x - half, y, x + half, y + half) - in.box(x - half, y - half, x + half, y)), disc.weight[n]);
    }
    return count;
}
#endif

// Dominant direction of the Haar responses in a disc of radius 6 sigma, from a sliding
// window of 60 degrees over the Gaussian-weighted responses.
template <typename Sum>
float orientation(const Integral<Sum>& in, const cv::KeyPoint& kp) {
    const float sigma = kp.size * 0.5f;
    const int haar = std::max(2, 2 * int(std::lround(2.0f * sigma)));  // side 4 sigma, even
    const int half = haar / 2;
    struct Response {
        float angle, dx, dy;
    };
    static_assert(sizeof(Response) == 3 * sizeof(float));
    constexpr int radius = int(kOrientationRadius);
    constexpr int diameter = 2 * radius + 1;
    // The disc's Gaussian weights and the windows' starts are the same for every point.
    struct Tables {
        float weight[diameter][diameter];
        float start[kOrientationSteps];
    };
    static const Tables tables = [] {
        Tables t{};
        for (int j = -radius; j <= radius; ++j)
            for (int i = -radius; i <= radius; ++i)
                t.weight[j + radius][i + radius] =
                    std::exp(-(i * i + j * j) / (2.0f * kOrientationWeightSigma * kOrientationWeightSigma));
        for (int k = 0; k < kOrientationSteps; ++k)
            t.start[k] = float(-std::numbers::pi) + k * float(2.0 * std::numbers::pi / kOrientationSteps);
        return t;
    }();
    std::array<Response, diameter * diameter> responses;
    alignas(32) float rawX[diameter * diameter], rawY[diameter * diameter];
    size_t count = 0;
    // The sample positions along each axis are the same for every row or column of the disc.
    int xs[diameter], ys[diameter];
    for (int i = -radius; i <= radius; ++i) {
        xs[i + radius] = int(std::lround(kp.pt.x + i * sigma));
        ys[i + radius] = int(std::lround(kp.pt.y + i * sigma));
    }
    // Where every Haar box of the disc lies inside the picture, clipping leaves each as it is.
    const bool boxesInside =
        *std::min_element(xs, xs + diameter) - half >= 0 && *std::max_element(xs, xs + diameter) + half <= in.width &&
        *std::min_element(ys, ys + diameter) - half >= 0 && *std::max_element(ys, ys + diameter) + half <= in.height;
    bool summed = false;
#if defined(__SSE2__) && defined(__x86_64__)
    if (boxesInside && in.indexable() && vexa::lanes8::available()) {
        count = haarResponses4(in, xs, ys, half, rawX, rawY, &responses[0].angle);
        summed = true;
    }
#endif
    for (int j = -radius; j <= radius && !summed; ++j) {
        for (int i = -radius; i <= radius; ++i) {
            if (i * i + j * j > radius * radius) continue;
            const int x = xs[i + radius], y = ys[j + radius];
            const float w = tables.weight[j + radius][i + radius];
            float dx, dy;
            if (boxesInside) {
                dx = float(in.box(x, y - half, x + half, y + half) - in.box(x - half, y - half, x, y + half));
                dy = float(in.box(x - half, y, x + half, y + half) - in.box(x - half, y - half, x + half, y));
            } else {
                dx = float(in.clippedBox(x, y - half, x + half, y + half) -
                           in.clippedBox(x - half, y - half, x, y + half));
                dy = float(in.clippedBox(x - half, y, x + half, y + half) -
                           in.clippedBox(x - half, y - half, x + half, y));
            }
            if (dx == 0.0f && dy == 0.0f) continue;
            rawX[count] = dx, rawY[count] = dy;
            responses[count++] = {0.0f, w * dx, w * dy};
        }
    }
    size_t angled = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (vexa::lanes8::available()) angled = haarAngles8(rawX, rawY, count, &responses[0].angle);
#endif
    for (size_t n = angled; n < count; ++n) responses[n].angle = std::atan2(rawY[n], rawX[n]);
    // Every window's sums take the responses in the same order as one window at a time would,
    // so the angle is the same to the bit; adding a zero for a response outside a window leaves
    // its sums as they were, and keeps the loop over the windows free of branches.
    alignas(32) float sumX[kOrientationSteps] = {}, sumY[kOrientationSteps] = {};
    constexpr float turn = float(2.0 * std::numbers::pi);
#if defined(__SSE2__) && defined(__x86_64__)
    if (vexa::lanes8::available()) {
        windowSums8(&responses[0].angle, count, tables.start, sumX, sumY);
    } else
#endif
    {
#if defined(__SSE2__)
        // Four windows at a time, by the same single-precision steps as the plain loop below.
        static_assert(kOrientationSteps % 4 == 0);
        const __m128 zero = _mm_setzero_ps(), full = _mm_set1_ps(turn), window = _mm_set1_ps(kOrientationWindow);
        for (size_t n = 0; n < count; ++n) {
            const Response& r = responses[n];
            const __m128 angle = _mm_set1_ps(r.angle), dx = _mm_set1_ps(r.dx), dy = _mm_set1_ps(r.dy);
            for (int k = 0; k < kOrientationSteps; k += 4) {
                __m128 d = _mm_sub_ps(angle, _mm_loadu_ps(tables.start + k));
                const __m128 below = _mm_cmplt_ps(d, zero);
                d = _mm_or_ps(_mm_and_ps(below, _mm_add_ps(d, full)), _mm_andnot_ps(below, d));
                const __m128 inside = _mm_cmplt_ps(d, window);
                _mm_store_ps(sumX + k, _mm_add_ps(_mm_load_ps(sumX + k), _mm_and_ps(inside, dx)));
                _mm_store_ps(sumY + k, _mm_add_ps(_mm_load_ps(sumY + k), _mm_and_ps(inside, dy)));
            }
        }
#else
        for (size_t n = 0; n < count; ++n) {
            const Response& r = responses[n];
            for (int k = 0; k < kOrientationSteps; ++k) {
                float d = r.angle - tables.start[k];
                d = d < 0 ? d + turn : d;
                const bool inside = d < kOrientationWindow;
                sumX[k] += inside ? r.dx : 0.0f;
                sumY[k] += inside ? r.dy : 0.0f;
            }
        }
#endif
    }
    float bestX = 0, bestY = 0, best = -1;
    for (int k = 0; k < kOrientationSteps; ++k) {
        const float sx = sumX[k], sy = sumY[k];
        const float m = sx * sx + sy * sy;
        if (m > best) best = m, bestX = sx, bestY = sy;
    }
    if (best <= 0) return 0.0f;
    float degrees = float(std::atan2(bestY, bestX) * 180.0 / std::numbers::pi);
    if (degrees < 0) degrees += 360.0f;
    if (degrees >= 360.0f) degrees -= 360.0f;
    return degrees;
}

constexpr int kSamples = (kPatch + 1) * (kPatch + 1);

#if defined(__SSE2__) && defined(__x86_64__)
// describe()'s samples of the window, Integral::mean at each, eight at a time with AVX2 by the
// same single- and double-precision steps (no fused multiply-add), so each has its bits: the
// window's sample k is (u, v) = (k % 21, k / 21), row by row. Returns how many were done.
template <typename Sum>
[[gnu::target("avx2")]] int patchMeans8(const Integral<Sum>& in, float px, float py, float c, float s, float sigma, int side,
                                        float* patch) {
    // The grid's offsets from the window's centre, in units of sigma, by sample.
    struct Offsets {
        alignas(32) float u[kSamples], v[kSamples];
    };
    static const Offsets offsets = [] {
        Offsets o{};
        for (int k = 0; k < kSamples; ++k) {
            o.u[k] = float(k % (kPatch + 1)) - kPatch * 0.5f;
            o.v[k] = float(k / (kPatch + 1)) - kPatch * 0.5f;
        }
        return o;
    }();
    side = std::clamp(side, 1, std::min(in.width, in.height));
    const __m256 sig = _mm256_set1_ps(sigma), cs = _mm256_set1_ps(c), sn = _mm256_set1_ps(s);
    const __m256 x0 = _mm256_set1_ps(px), y0 = _mm256_set1_ps(py);
    const __m256 halfSide = _mm256_set1_ps(side * 0.5f), half = _mm256_set1_ps(0.5f);
    const __m256i zero = _mm256_setzero_si256(), lastX = _mm256_set1_epi32(in.width - side),
                  lastY = _mm256_set1_epi32(in.height - side);
    const __m256i stride = _mm256_set1_epi32(int(in.stride())), across = _mm256_set1_epi32(side),
                  down = _mm256_set1_epi32(side * int(in.stride()));
    const __m256d area = _mm256_set1_pd(double(side * side));
    const Sum* sums = in.data();
    int k = 0;
    for (; k + 8 <= kSamples; k += 8) {
        const __m256 pu = _mm256_mul_ps(_mm256_load_ps(offsets.u + k), sig);
        const __m256 pv = _mm256_mul_ps(_mm256_load_ps(offsets.v + k), sig);
        const __m256 x = _mm256_sub_ps(_mm256_add_ps(x0, _mm256_mul_ps(cs, pu)), _mm256_mul_ps(sn, pv));
        const __m256 y = _mm256_add_ps(_mm256_add_ps(y0, _mm256_mul_ps(sn, pu)), _mm256_mul_ps(cs, pv));
        __m256i x1 = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_add_ps(_mm256_sub_ps(x, halfSide), half)));
        __m256i y1 = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_add_ps(_mm256_sub_ps(y, halfSide), half)));
        x1 = _mm256_max_epi32(zero, _mm256_min_epi32(x1, lastX));
        y1 = _mm256_max_epi32(zero, _mm256_min_epi32(y1, lastY));
        const __m256i topLeft = _mm256_add_epi32(_mm256_mullo_epi32(y1, stride), x1);
        const __m256i topRight = _mm256_add_epi32(topLeft, across);
        const __m256i bottomLeft = _mm256_add_epi32(topLeft, down);
        const __m256i bottomRight = _mm256_add_epi32(bottomLeft, across);
        __m128 mean[2];
        if constexpr (std::is_same_v<Sum, int32_t>) {
            // All eight boxes' corners a gather each, the boxes in integers (the same whole numbers).
            const __m256i box = _mm256_add_epi32(
                _mm256_sub_epi32(_mm256_sub_epi32(_mm256_i32gather_epi32(sums, bottomRight, 4), _mm256_i32gather_epi32(sums, bottomLeft, 4)),
                                 _mm256_i32gather_epi32(sums, topRight, 4)),
                _mm256_i32gather_epi32(sums, topLeft, 4));
            mean[0] = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(box)), area));
            mean[1] = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(box, 1)), area));
        } else {
            for (int h = 0; h < 2; ++h) {
                const __m128i tl = h == 0 ? _mm256_castsi256_si128(topLeft) : _mm256_extracti128_si256(topLeft, 1);
                const __m128i tr = h == 0 ? _mm256_castsi256_si128(topRight) : _mm256_extracti128_si256(topRight, 1);
                const __m128i bl = h == 0 ? _mm256_castsi256_si128(bottomLeft) : _mm256_extracti128_si256(bottomLeft, 1);
                const __m128i br = h == 0 ? _mm256_castsi256_si128(bottomRight) : _mm256_extracti128_si256(bottomRight, 1);
                using vexa::lanes8::gather;
                const __m256d box = boxOf(gather(sums, br), gather(sums, bl), gather(sums, tr), gather(sums, tl));
                mean[h] = _mm256_cvtpd_ps(_mm256_div_pd(box, area));
            }
        }
        _mm256_storeu_ps(patch + k, _mm256_set_m128(mean[1], mean[0]));
    }
    return k;
}
#endif

#if defined(__SSE2__) && defined(__x86_64__)
// describe()'s sums of a 64-element descriptor: the derivatives of a row of the window eight
// at a time with AVX2, by the plain loop's steps, then each cell's four sums with the cells of a
// row of the grid side by side, every sum taking its terms in the plain loop's order.
// `patch` is the 21 x 21 window, `weights` the 20 x 20 weights; `out` starts at zero.
[[gnu::target("avx2")]] void cellSums8(const float* patch, const float* weights, float* out) {
    constexpr int side = kPatch + 1;
    static_assert(kPatch == 20, "rows of the window are taken as 8 + 8 + 4 derivatives");
    const __m256 halfOf = _mm256_set1_ps(0.5f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    // Lane c reads the cell column c's k-th derivative of a row.
    const __m128i across = _mm_setr_epi32(0, 5, 10, 15);
    __m128 sumX = _mm_setzero_ps(), sumY = sumX, sumAx = sumX, sumAy = sumX;
    for (int v = 0; v < kPatch; ++v) {
        const float* here = patch + v * side;
        const float* next = here + side;
        alignas(32) float dx[24], dy[24];
        // Derivatives u0 .. u0 + 7; the last group overlaps the one before (u 12 .. 19).
        for (const int u0 : {0, 8, 12}) {
            const __m256 a = _mm256_loadu_ps(here + u0 + 1), b = _mm256_loadu_ps(next + u0 + 1);
            const __m256 c = _mm256_loadu_ps(here + u0), d = _mm256_loadu_ps(next + u0);
            const __m256 w = _mm256_mul_ps(_mm256_loadu_ps(weights + v * kPatch + u0), halfOf);
            _mm256_storeu_ps(dx + u0, _mm256_mul_ps(w, _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(a, b), c), d)));
            _mm256_storeu_ps(dy + u0, _mm256_mul_ps(w, _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(d, b), c), a)));
        }
        for (int k = 0; k < 5; ++k) {
            const __m128 x = _mm_i32gather_ps(dx + k, across, 4), y = _mm_i32gather_ps(dy + k, across, 4);
            sumX = _mm_add_ps(sumX, x);
            sumY = _mm_add_ps(sumY, y);
            sumAx = _mm_add_ps(sumAx, _mm_andnot_ps(sign, x));
            sumAy = _mm_add_ps(sumAy, _mm_andnot_ps(sign, y));
        }
        if (v % 5 == 4) {
            // Cell (v / 5, c) holds its sums at out[((v / 5) * 4 + c) * 4 ..]: lanes to cells.
            _MM_TRANSPOSE4_PS(sumX, sumY, sumAx, sumAy);
            float* cells = out + (v / 5) * 16;
            _mm_storeu_ps(cells, sumX);
            _mm_storeu_ps(cells + 4, sumY);
            _mm_storeu_ps(cells + 8, sumAx);
            _mm_storeu_ps(cells + 12, sumAy);
            sumX = sumY = sumAx = sumAy = _mm_setzero_ps();
        }
    }
}
#endif

// The rotated 20 sigma window sampled on a 21 x 21 grid (box means of side sigma, which
// keeps large scales from aliasing); derivatives are taken in the window's own axes, so
// they need no rotation, then summed per 5 x 5 cell of a 4 x 4 grid.
template <typename Sum>
void describe(const Integral<Sum>& in, const cv::KeyPoint& kp, bool upright, bool extended, float* out) {
    const float sigma = kp.size * 0.5f;
    const float angle = upright ? 0.0f : float(kp.angle * std::numbers::pi / 180.0);
    const float c = std::cos(angle), s = std::sin(angle);
    const int side = std::max(1, int(std::lround(sigma)));
    alignas(32) float patch[kPatch + 1][kPatch + 1];
    int done = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (vexa::lanes8::available() && in.indexable())
        done = patchMeans8(in, kp.pt.x, kp.pt.y, c, s, sigma, side, &patch[0][0]);
#endif
    for (int k = done; k < kSamples; ++k) {
        const int v = k / (kPatch + 1), u = k % (kPatch + 1);
        const float pu = (u - kPatch * 0.5f) * sigma, pv = (v - kPatch * 0.5f) * sigma;
        patch[v][u] = in.mean(kp.pt.x + c * pu - s * pv, kp.pt.y + s * pu + c * pv, side);
    }
    const int length = extended ? 128 : 64;
    std::fill(out, out + length, 0.0f);
    // The window's Gaussian weights, the same for every point.
    static const auto weights = [] {
        std::array<std::array<float, kPatch>, kPatch> t{};
        const float inv2s2 = 1.0f / (2.0f * kDescriptorWeightSigma * kDescriptorWeightSigma);
        for (int v = 0; v < kPatch; ++v)
            for (int u = 0; u < kPatch; ++u) {
                const float du = u + 0.5f - kPatch * 0.5f, dv = v + 0.5f - kPatch * 0.5f;
                t[size_t(v)][size_t(u)] = std::exp(-(du * du + dv * dv) * inv2s2);
            }
        return t;
    }();
    static_assert(sizeof(weights) == sizeof(float) * kPatch * kPatch);
#if defined(__SSE2__) && defined(__x86_64__)
    if (!extended && vexa::lanes8::available()) {
        cellSums8(&patch[0][0], &weights[0][0], out);
    } else
#endif
    {
        for (int v = 0; v < kPatch; ++v) {
            for (int u = 0; u < kPatch; ++u) {
                const float w = weights[size_t(v)][size_t(u)];
                const float dx = w * 0.5f * (patch[v][u + 1] + patch[v + 1][u + 1] - patch[v][u] - patch[v + 1][u]);
                const float dy = w * 0.5f * (patch[v + 1][u] + patch[v + 1][u + 1] - patch[v][u] - patch[v][u + 1]);
                float* cell = out + ((v / 5) * 4 + (u / 5)) * (extended ? 8 : 4);
                if (!extended) {
                    cell[0] += dx, cell[1] += dy, cell[2] += std::abs(dx), cell[3] += std::abs(dy);
                } else {
                    // Sums of dx split by the sign of dy, and of dy by the sign of dx.
                    if (dy >= 0) cell[0] += dx, cell[1] += std::abs(dx);
                    else cell[2] += dx, cell[3] += std::abs(dx);
                    if (dx >= 0) cell[4] += dy, cell[5] += std::abs(dy);
                    else cell[6] += dy, cell[7] += std::abs(dy);
                }
            }
        }
    }
    double norm = 0;
    for (int i = 0; i < length; ++i) norm += double(out[i]) * out[i];
    if (norm > 0) {
        const float k = float(1.0 / std::sqrt(norm));
        for (int i = 0; i < length; ++i) out[i] *= k;
    }
}

cv::Mat toGrey(const cv::Mat& image, vexa::ManagedBuffer<uchar>& storage) {
    cv::Mat grey;
    if (image.channels() != 1 && image.depth() == CV_8U) {
        storage = vexa::ManagedBuffer<uchar>(size_t(image.rows) * size_t(image.cols));
        grey = cv::Mat(image.rows, image.cols, CV_8UC1, storage.data());
    }
    if (image.channels() == 3) cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4) cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else grey = image;
    if (grey.depth() != CV_8U) {
        cv::Mat converted;
        grey.convertTo(converted, CV_8U);
        grey = converted;
    }
    return grey;
}

}  // namespace

namespace surf_detail {

void windowAngles(const float* x, const float* y, size_t count, float* angles) {
    size_t done = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (vexa::lanes8::available()) {
        std::vector<float> spaced(3 * count);
        done = haarAngles8(x, y, count, spaced.data());
        for (size_t n = 0; n < done; ++n) angles[n] = spaced[3 * n];
    }
#endif
    for (size_t n = done; n < count; ++n) angles[n] = std::atan2(y[n], x[n]);
}

void windowSums(const float* responses, size_t count, float* sumX, float* sumY) {
    std::fill(sumX, sumX + kOrientationSteps, 0.0f);
    std::fill(sumY, sumY + kOrientationSteps, 0.0f);
    float start[kOrientationSteps];
    for (int k = 0; k < kOrientationSteps; ++k)
        start[k] = float(-std::numbers::pi) + k * float(2.0 * std::numbers::pi / kOrientationSteps);
#if defined(__SSE2__) && defined(__x86_64__)
    if (vexa::lanes8::available()) return windowSums8(responses, count, start, sumX, sumY);
#endif
    constexpr float turn = float(2.0 * std::numbers::pi);
    for (size_t n = 0; n < count; ++n)
        for (int k = 0; k < kOrientationSteps; ++k) {
            float d = responses[3 * n] - start[k];
            d = d < 0 ? d + turn : d;
            const bool inside = d < kOrientationWindow;
            sumX[k] += inside ? responses[3 * n + 1] : 0.0f;
            sumY[k] += inside ? responses[3 * n + 2] : 0.0f;
        }
}

}  // namespace surf_detail

void SURF::keepDescribable(std::vector<cv::KeyPoint>& keypoints, cv::Size size) {
    std::erase_if(keypoints, [&](const cv::KeyPoint& kp) {
        return !(kp.pt.x >= 0 && kp.pt.y >= 0 && kp.pt.x < size.width && kp.pt.y < size.height && kp.size > 0);
    });
}

cv::Ptr<SURF> SURF::create(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright) {
    return cv::makePtr<SURF>(hessianThreshold, nOctaves, nOctaveLayers, extended, upright);
}

SURF::SURF(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright)
    : hessianThreshold_(hessianThreshold),
      nOctaves_(std::max(1, nOctaves)),
      nOctaveLayers_(std::max(1, nOctaveLayers)),
      extended_(extended),
      upright_(upright) {}

namespace {

// The points of the octaves that fit the image, strongest first.
template <typename Sum>
void detectOn(const Integral<Sum>& integral, cv::Size size, const cv::Mat& mask, double threshold, int nOctaves, int nOctaveLayers,
              std::vector<cv::KeyPoint>& keypoints) {
    keypoints.clear();
    for (int o = 0; o < nOctaves; ++o) {
        // The largest filter of the octave must fit the image.
        if (((kBaseSize + kSizeStep * (nOctaveLayers + 1)) << o) > std::min(size.width, size.height)) break;
        const Octave octave = buildOctave(integral, o, nOctaveLayers + 2);
        findMaxima(integral, octave, o, size.width, size.height, float(threshold), mask, keypoints);
    }
    // The parallel search finds points in no fixed order; strongest first makes the
    // result repeatable.
    std::sort(keypoints.begin(), keypoints.end(), [](const cv::KeyPoint& a, const cv::KeyPoint& b) {
        if (a.response != b.response) return a.response > b.response;
        if (a.pt.y != b.pt.y) return a.pt.y < b.pt.y;
        return a.pt.x < b.pt.x;
    });
}

// Angles (unless upright) and, when asked for, descriptors of every point.
template <typename Sum>
void describeOn(const Integral<Sum>& integral, std::vector<cv::KeyPoint>& keypoints, bool upright, bool extended, int length,
                cv::OutputArray descriptors) {
    const bool wantDescriptors = descriptors.needed();
    if (!wantDescriptors && upright) return;
    cv::Mat desc;
    if (wantDescriptors) desc.create(int(keypoints.size()), length, CV_32F);
    loops::parallelFor(tbb::blocked_range<size_t>(0, keypoints.size(), 4), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            keypoints[i].angle = upright ? 0.0f : orientation(integral, keypoints[i]);
            if (wantDescriptors) describe(integral, keypoints[i], upright, extended, desc.ptr<float>(int(i)));
        }
    });
    if (wantDescriptors) {
        if (keypoints.empty()) descriptors.release();
        else desc.copyTo(descriptors);
    }
}

// work(integral) on the integral image of the picture's grey, its sums as narrow as they fit.
template <typename Work>
void withIntegralOf(const cv::Mat& image, const Work& work) {
    vexa::ManagedBuffer<uchar> greyStorage;
    const cv::Mat grey = toGrey(image, greyStorage);
    if (narrowSums(grey)) {
        const Integral<int32_t> integral(grey);
        greyStorage.reset();
        work(integral);
    } else {
        const Integral<double> integral(grey);
        greyStorage.reset();
        work(integral);
    }
}

}  // namespace

void SURF::detectAndCompute(cv::InputArray imageIn, cv::InputArray maskIn, std::vector<cv::KeyPoint>& keypoints,
                            cv::OutputArray descriptors, bool useProvidedKeypoints) {
    const cv::Mat image = imageIn.getMat();
    const cv::Mat mask = maskIn.getMat();
    CV_Assert(!image.empty() && (image.channels() == 1 || image.channels() == 3 || image.channels() == 4));
    CV_Assert(mask.empty() || (mask.type() == CV_8UC1 && mask.size() == image.size()));
    withIntegralOf(image, [&](const auto& integral) {
        if (!useProvidedKeypoints) detectOn(integral, image.size(), mask, hessianThreshold_, nOctaves_, nOctaveLayers_, keypoints);
        else keepDescribable(keypoints, image.size());
        describeOn(integral, keypoints, upright_, extended_, descriptorSize(), descriptors);
    });
}

void SURF::detectThenDescribe(cv::InputArray imageIn, std::vector<cv::KeyPoint>& found,
                              std::vector<cv::KeyPoint>& described, cv::OutputArray descriptors) {
    const cv::Mat image = imageIn.getMat();
    CV_Assert(!image.empty() && (image.channels() == 1 || image.channels() == 3 || image.channels() == 4));
    withIntegralOf(image, [&](const auto& integral) {
        detectOn(integral, image.size(), cv::Mat(), hessianThreshold_, nOctaves_, nOctaveLayers_, found);
        // The points as detection alone leaves them: an upright detector finds no angles.
        std::vector<cv::KeyPoint> points = found;
        keepDescribable(points, image.size());
        describeOn(integral, points, upright_, extended_, descriptorSize(), descriptors);
        described = std::move(points);
    });
}

}  // namespace vexa
