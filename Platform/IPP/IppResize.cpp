#include <Platform/IPP/IppResize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "Platform/Memory/LargeBlocks.h"
#include "Platform/Parallel/ParallelLoops.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ipp {

namespace {

// Weights of one destination coordinate: source taps [first, first + count) with clamped indices.
struct Taps {
    std::vector<int> index;     // count per output, flattened
    std::vector<float> weight;  // same layout
    std::vector<int> start;     // offset of each output's taps
    std::vector<int> count;
};

double catmullRom(double x) {
    x = std::fabs(x);
    if (x < 1.0) return 1.5 * x * x * x - 2.5 * x * x + 1.0;
    if (x < 2.0) return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
    return 0.0;
}

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos2(double x) { return std::fabs(x) < 2.0 ? sinc(x) * sinc(x / 2.0) : 0.0; }
double triangle(double x) { x = std::fabs(x); return x < 1.0 ? 1.0 - x : 0.0; }

Taps makeTaps(int srcLen, int dstLen, IppiInterpolationType type, bool antialiasing) {
    Taps t;
    t.start.resize(dstLen);
    t.count.resize(dstLen);
    const double scale = double(srcLen) / double(dstLen);
    auto push = [&](int i, double w) {
        t.index.push_back(std::clamp(i, 0, srcLen - 1));
        t.weight.push_back(float(w));
    };
    for (int j = 0; j < dstLen; ++j) {
        t.start[j] = int(t.index.size());
        const double centre = (j + 0.5) * scale;  // in source pixel units, edges at integers
        if (type == ippNearest) {
            push(int(std::floor(centre)), 1.0);
        } else if (type == ippSuper) {
            // Exact coverage of [centre - scale/2, centre + scale/2) by source pixels.
            const double a = j * scale, b = (j + 1) * scale;
            for (int i = int(std::floor(a)); i < int(std::ceil(b)); ++i) {
                const double w = std::min(b, double(i + 1)) - std::max(a, double(i));
                if (w > 0) push(i, w / scale);
            }
        } else {
            double (*kernel)(double) = type == ippLinear ? triangle : type == ippCubic ? catmullRom : lanczos2;
            const double radius = type == ippLinear ? 1.0 : 2.0;
            const double stretch = (antialiasing && scale > 1.0) ? scale : 1.0;
            const double c = centre - 0.5;  // pixel-centre coordinate
            const int lo = int(std::floor(c - radius * stretch)) + 1;
            const int hi = int(std::ceil(c + radius * stretch)) - 1;
            double sum = 0.0;
            const size_t first = t.index.size();
            for (int i = lo; i <= hi; ++i) {
                const double w = kernel((i - c) / stretch);
                if (w == 0.0) continue;
                push(i, w);
                sum += w;
            }
            if (t.index.size() == first) push(int(std::lround(c)), 1.0), sum = 1.0;
            for (size_t k = first; k < t.index.size(); ++k) t.weight[k] = float(t.weight[k] / sum);
        }
        t.count[j] = int(t.index.size()) - t.start[j];
    }
    return t;
}

#if defined(__x86_64__)
bool eightLanes() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// A pixel's three floats and the next one's first (dropped later), or only its three at the
// row's last pixel, so that nothing past the row is read.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 rgbAt(const float* in, int at, int last) {
    if (at < last) return _mm_loadu_ps(in + size_t(at) * 3);
    alignas(16) float p[4] = {0, 0, 0, 0};
    std::memcpy(p, in + size_t(at) * 3, 3 * sizeof(float));
    return _mm_load_ps(p);
}

// The horizontal pass of three-channel rows for outputs [0, width), two outputs with as many
// taps side by side in the halves of eight lanes: each half takes its output's taps in order
// with the four-lane step's multiply and add, so the bits are the same. Returns where it
// stopped: at the end, or at an output whose neighbour has another count of taps.
[[gnu::target("avx2")]] int rgbPairs8(const float* in, float* out, const Taps& tx, int from, int width, int last) {
    int j = from;
    for (; j + 1 < width; j += 2) {
        const int s0 = tx.start[size_t(j)], s1 = tx.start[size_t(j) + 1], n = tx.count[size_t(j)];
        if (tx.count[size_t(j) + 1] != n) return j;
        __m256 acc = _mm256_setzero_ps();
        for (int k = 0; k < n; ++k) {
            const __m256 p = _mm256_set_m128(rgbAt(in, tx.index[size_t(s1 + k)], last), rgbAt(in, tx.index[size_t(s0 + k)], last));
            const __m256 w = _mm256_set_m128(_mm_set1_ps(tx.weight[size_t(s1 + k)]), _mm_set1_ps(tx.weight[size_t(s0 + k)]));
            acc = _mm256_add_ps(acc, _mm256_mul_ps(w, p));
        }
        alignas(32) float both[8];
        _mm256_store_ps(both, acc);
        std::memcpy(out + size_t(j) * 3, both, 3 * sizeof(float));
        std::memcpy(out + size_t(j + 1) * 3, both + 4, 3 * sizeof(float));
    }
    return j;
}
#endif

}  // namespace

IppStatus resizeCheck(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType type, bool /*antialiasing*/) {
    if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0) return ippStsSizeErr;
    switch (type) {
        case ippNearest: return ippStsNoErr;
        case ippLinear:
        case ippCubic: return (srcSize.width < 2 || srcSize.height < 2) ? ippStsSizeErr : ippStsNoErr;
        case ippLanczos: return (srcSize.width < 4 || srcSize.height < 4) ? ippStsSizeErr : ippStsNoErr;
        case ippSuper:
            return (dstSize.width > srcSize.width || dstSize.height > srcSize.height) ? ippStsSizeErr : ippStsNoErr;
    }
    return ippStsInterpolationErr;
}

IppStatus resize32f(const float* src, int srcStep, IppiSize srcSize, float* dst, int dstStep, IppiSize dstSize,
                    int channels, IppiInterpolationType type, bool antialiasing) {
    if (!src || !dst) return ippStsNullPtrErr;
    if (channels != 1 && channels != 3) return ippStsNumChannelsErr;
    if (type == ippNearest || type == ippSuper) antialiasing = false;
    if (IppStatus s = resizeCheck(srcSize, dstSize, type, antialiasing); s != ippStsNoErr) return s;

    auto srcRow = [&](int y) { return reinterpret_cast<const float*>(reinterpret_cast<const char*>(src) + size_t(y) * srcStep); };
    auto dstRow = [&](int y) { return reinterpret_cast<float*>(reinterpret_cast<char*>(dst) + size_t(y) * dstStep); };

    if (type == ippNearest) {
        // One tap each way: sample directly, no intermediate rows.
        std::vector<int> column(dstSize.width);
        const double sx = double(srcSize.width) / dstSize.width, sy = double(srcSize.height) / dstSize.height;
        for (int j = 0; j < dstSize.width; ++j) column[j] = std::min(int((j + 0.5) * sx), srcSize.width - 1);
        loops::parallelFor(tbb::blocked_range<int>(0, dstSize.height, 1), [&](const tbb::blocked_range<int>& rows) {
            for (int i = rows.begin(); i != rows.end(); ++i) {
                const float* in = srcRow(std::min(int((i + 0.5) * sy), srcSize.height - 1));
                float* out = dstRow(i);
                if (channels == 3)
                    for (int j = 0; j < dstSize.width; ++j) std::memcpy(out + 3 * j, in + 3 * column[j], 3 * sizeof(float));
                else
                    for (int j = 0; j < dstSize.width; ++j) out[j] = in[column[j]];
            }
        });
        return ippStsNoErr;
    }

    const Taps tx = makeTaps(srcSize.width, dstSize.width, type, antialiasing);
    const Taps ty = makeTaps(srcSize.height, dstSize.height, type, antialiasing);
    const int c = channels;
    const size_t midStride = size_t(dstSize.width) * c;
    // Only the source rows some vertical tap reads go through the horizontal pass, each into its
    // own row of `mid`: a downscale without antialiasing reads a few rows per output row, so a
    // small preview of a large picture would otherwise filter nearly all of it for nothing.
    std::vector<char> read(size_t(srcSize.height), 0);
    for (int y : ty.index) read[size_t(y)] = 1;
    std::vector<int> slot(size_t(srcSize.height), -1), used;
    for (int y = 0; y < srcSize.height; ++y)
        if (read[size_t(y)]) slot[size_t(y)] = int(used.size()), used.push_back(y);
    // A plane of the filtered rows, 25 MB for a camera's preview enlarged to its raw's size: on
    // huge pages.
    blocks::LargeVector<float> mid(used.size() * midStride);

    loops::parallelFor(tbb::blocked_range<int>(0, int(used.size()), 1), [&](const tbb::blocked_range<int>& rows) {
        for (int u = rows.begin(); u != rows.end(); ++u) {
            const float* in = srcRow(used[size_t(u)]);
            float* out = mid.data() + size_t(u) * midStride;
            if (c == 3) {
                // The three channels side by side in four lanes, each summed in the taps' order as
                // below; the fourth lane (the next pixel's first value) is dropped, and the last
                // pixel of a row is read in three floats, so nothing past the row is read.
                using f4 = float __attribute__((vector_size(16)));
                const int last = srcSize.width - 1;
                const auto one = [&](int j) {
                    const int s = tx.start[j], n = tx.count[j];
                    f4 acc = {0, 0, 0, 0};
                    for (int k = 0; k < n; ++k) {
                        const float w = tx.weight[s + k];
                        const int at = tx.index[s + k];
                        f4 p = {0, 0, 0, 0};
                        if (at < last) std::memcpy(&p, in + size_t(at) * 3, sizeof p);
                        else std::memcpy(&p, in + size_t(at) * 3, 3 * sizeof(float));
                        const f4 wv = {w, w, w, w};
                        acc += wv * p;
                    }
                    std::memcpy(out + size_t(j) * 3, &acc, 3 * sizeof(float));
                };
                int j = 0;
#if defined(__x86_64__)
                if (eightLanes())
                    while ((j = rgbPairs8(in, out, tx, j, dstSize.width, last)) < dstSize.width) one(j++);
#endif
                for (; j < dstSize.width; ++j) one(j);
                continue;
            }
            for (int j = 0; j < dstSize.width; ++j) {
                const int s = tx.start[j], n = tx.count[j];
                float acc[3] = {0, 0, 0};
                for (int k = 0; k < n; ++k) {
                    const float w = tx.weight[s + k];
                    const float* p = in + size_t(tx.index[s + k]) * c;
                    for (int ch = 0; ch < c; ++ch) acc[ch] += w * p[ch];
                }
                for (int ch = 0; ch < c; ++ch) out[size_t(j) * c + ch] = acc[ch];
            }
        }
    });
    loops::parallelFor(tbb::blocked_range<int>(0, dstSize.height, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int i = rows.begin(); i != rows.end(); ++i) {
            float* out = dstRow(i);
            const int s = ty.start[i], n = ty.count[i];
            if (n == 0) std::fill(out, out + midStride, 0.0f);
            for (int k = 0; k < n; ++k) {
                const float w = ty.weight[s + k];
                const float* in = mid.data() + size_t(slot[size_t(ty.index[s + k])]) * midStride;
                // Four values at a time, each summed in the taps' order; the first tap adds to a
                // zero of its own instead of to a cleared row (the same bits, one pass less).
                using f4 = float __attribute__((vector_size(16)));
                const f4 wv = {w, w, w, w};
                size_t x = 0;
                if (k == 0) {
                    const f4 zero = {0, 0, 0, 0};
                    for (; x + 4 <= midStride; x += 4) {
                        f4 v;
                        std::memcpy(&v, in + x, sizeof v);
                        const f4 o = zero + wv * v;
                        std::memcpy(out + x, &o, sizeof o);
                    }
                    for (; x < midStride; ++x) out[x] = 0.0f + w * in[x];
                    continue;
                }
                for (; x + 4 <= midStride; x += 4) {
                    f4 o, v;
                    std::memcpy(&o, out + x, sizeof o);
                    std::memcpy(&v, in + x, sizeof v);
                    o += wv * v;
                    std::memcpy(out + x, &o, sizeof o);
                }
                for (; x < midStride; ++x) out[x] += w * in[x];
            }
        }
    });
    return ippStsNoErr;
}

}  // namespace ipp
