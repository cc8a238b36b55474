#include <vexa/imaging/GuidedFilter.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <optional>
#include <vector>
#include <source_location>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <type_traits>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace zaze {
namespace {

// Sizes the filter accepts: at least 1 x 1 and under 2^31 pixels, so int indexing holds.
bool validSize(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width < (uint64_t(1) << 31) && height < (uint64_t(1) << 31) &&
           width * height < (uint64_t(1) << 31);
}

// False, with the reason, when a filter cannot run on these buffers and sizes.
bool usable(bool buffers, uint64_t width, uint64_t height,
            const std::source_location& where = std::source_location::current()) {
    if (!buffers) {
        vexa::writeDiagnostic("missing image buffer", where);
        return false;
    }
    if (!validSize(width, height)) {
        vexa::writeDiagnosticf(where, "image size %llux%llu is empty or too large", (unsigned long long)width,
                               (unsigned long long)height);
        return false;
    }
    return true;
}

int halfWidth(float radius) { return radius >= 1.0f && std::isfinite(radius) ? int(radius) : 0; }

template <typename P>
P* px(float* f) { return reinterpret_cast<P*>(f); }
template <typename P>
const P* px(const float* f) { return reinterpret_cast<const P*>(f); }

// A plane the box mean works on the calling thread (a cell grid's) is finished there too: its
// last step is a multiply-add a float, far less than waking the pool's workers.
template <typename P>
void elementwise(int w, int h, P* out, auto&& fn) {
    const bool parallel = !fast_blur_detail::bands_inline<P>(w, h);
    vexa::forEachRowOf(vexa::Rect(0, 0, w, h), [&](int y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            out[i] = fn(i, x, y);
        }
    }, parallel);
}

template <typename P>
float* fl(P* p) { return reinterpret_cast<float*>(p); }
template <typename P>
float* fl(const P* p) { return const_cast<float*>(reinterpret_cast<const float*>(p)); }  // the resampler only reads it

float cornerScale(int reduced, int full) { return full > 1 ? float(double(reduced - 1) / double(full - 1)) : 0.0f; }

// Where full-size index i samples a reduced axis of n: the two neighbours and the fraction,
// clamped as bilinear_interpolation and upsample_bilinear clamp.
struct Tap {
    int c, c1;
    float f;
};
Tap axisTap(int i, float scale, int n) {
    const float v = std::fmin(std::fmax(float(i) * scale, 0.0f), float(n - 1));
    const int c = std::min(int(v), n - 1);
    return {c, c + 1 < n ? c + 1 : c, v - float(c)};
}

using f4 = float __attribute__((vector_size(16)));

// A row task's scratch floats, kept by its thread for its next task: a picture's apply runs
// thousands of these tasks, and the pool's lock and walk of its table for each cost more than
// the task's rows, besides ageing the pool's idle pictures out between two filters. Handed out
// and back like a stack, so a task run while another on the thread waits takes its own.
class TaskFloats {
public:
    explicit TaskFloats(size_t n) {
        std::vector<std::vector<float>>& spare = spares();
        if (!spare.empty()) {
            buffer_ = std::move(spare.back());
            spare.pop_back();
        }
        if (buffer_.size() < n) buffer_.resize(n);
    }
    ~TaskFloats() { spares().push_back(std::move(buffer_)); }
    TaskFloats(const TaskFloats&) = delete;
    TaskFloats& operator=(const TaskFloats&) = delete;
    float* data() { return buffer_.data(); }

private:
    static std::vector<std::vector<float>>& spares() {
        thread_local std::vector<std::vector<float>> kept;
        return kept;
    }
    std::vector<float> buffer_;
};

// Eight neighbouring columns of a one-channel row's widening, laid out once per picture: the
// reduced column `base` from which eight reduced values cover all their pairs, each column's
// pair as offsets from it, and its fraction.
struct alignas(32) GrayTaps8 {
    int lo[8], hi[8];
    float f[8];
    int base;
};

#if defined(__x86_64__)
// widenRows' steps for the pixels from x on that share the reduced pair (l, r) of an RGB row, two
// pixels to a vector laid out as they are stored (the vector's last two floats land on the next
// pixel, written after them, or on the row's slack): each float by the same products and sum, so
// the same bits. Returns the first pixel left, the last of the run when it has no partner.
[[gnu::target("avx2")]] int widenPairs(const float* l, const float* r, const Tap* cols, int x, int w, int c, float* out) {
    const __m256 L = _mm256_setr_ps(l[0], l[1], l[2], l[0], l[1], l[2], 0.0f, 0.0f);
    const __m256 R = _mm256_setr_ps(r[0], r[1], r[2], r[0], r[1], r[2], 0.0f, 0.0f);
    for (; x + 1 < w && cols[x + 1].c == c; x += 2) {
        const float f0 = cols[x].f, g0 = 1.0f - f0, f1 = cols[x + 1].f, g1 = 1.0f - f1;
        const __m256 G = _mm256_setr_ps(g0, g0, g0, g1, g1, g1, g1, g1), F = _mm256_setr_ps(f0, f0, f0, f1, f1, f1, f1, f1);
        _mm256_storeu_ps(out + size_t(x) * 3, _mm256_add_ps(_mm256_mul_ps(L, G), _mm256_mul_ps(R, F)));
    }
    return x;
}

// widenRows' steps for a one-channel row's first 8 n columns, eight at a time: each lane picks
// its pair out of the eight reduced values by its offsets, then takes the same products and sum,
// so the same bits.
[[gnu::target("avx2")]] void widenGray8(const float* a, const float* b, const GrayTaps8* taps, size_t n, float* outA,
                                        float* outB) {
    const __m256 one = _mm256_set1_ps(1.0f);
    for (size_t i = 0; i < n; ++i) {
        const GrayTaps8& t = taps[i];
        const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.lo));
        const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.hi));
        const __m256 F = _mm256_load_ps(t.f), G = _mm256_sub_ps(one, F);
        const __m256 va = _mm256_loadu_ps(a + t.base), vb = _mm256_loadu_ps(b + t.base);
        _mm256_storeu_ps(outA + 8 * i, _mm256_add_ps(_mm256_mul_ps(_mm256_permutevar8x32_ps(va, lo), G),
                                                     _mm256_mul_ps(_mm256_permutevar8x32_ps(va, hi), F)));
        _mm256_storeu_ps(outB + 8 * i, _mm256_add_ps(_mm256_mul_ps(_mm256_permutevar8x32_ps(vb, lo), G),
                                                     _mm256_mul_ps(_mm256_permutevar8x32_ps(vb, hi), F)));
    }
}

// The leading blocks of eight columns whose pairs lie within eight reduced values, for
// widenGray8; empty without AVX2.
std::vector<GrayTaps8> grayTaps8(const Tap* cols, int w, int sw) {
    std::vector<GrayTaps8> taps;
    if (!vexa::lanes8::available()) return taps;
    for (int x = 0; x + 8 <= w; x += 8) {
        GrayTaps8 t;
        t.base = cols[x].c;
        if (t.base + 8 > sw) break;
        for (int j = 0; j < 8; ++j) {
            t.lo[j] = cols[x + j].c - t.base;
            t.hi[j] = cols[x + j].c1 - t.base;
            t.f[j] = cols[x + j].f;
        }
        if (t.hi[7] > 7) break;
        taps.push_back(t);
    }
    return taps;
}

// blendApply's steps eight floats at a time: the same bits. Returns the first float left.
[[gnu::target("avx2")]] size_t blendApply8(const float* a0, const float* a1, const float* b0, const float* b1,
                                           const float* I, float* out, size_t n, float u, float v) {
    const __m256 U = _mm256_set1_ps(u), V = _mm256_set1_ps(v);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(a0 + i), U), _mm256_mul_ps(_mm256_loadu_ps(a1 + i), V));
        const __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(b0 + i), U), _mm256_mul_ps(_mm256_loadu_ps(b1 + i), V));
        _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_mul_ps(a, _mm256_loadu_ps(I + i)), b));
    }
    return i;
}
#endif

// Reduced rows of both coefficient planes interpolated across to the full width. The taps only
// grow along the row, so each reduced pair is loaded once for the run of columns between them.
// Pixels of three floats are stored as four-lane vectors: the fourth lane lands on the next
// pixel, which is written after it, and past the row end on the slack the caller leaves.
// `gray8`, for one channel, holds the leading columns' blocks of eight for widenGray8 (or none).
template <typename P>
void widenRows(const P* rowA, const P* rowB, const Tap* cols, int w, float* outA, float* outB,
               [[maybe_unused]] const std::vector<GrayTaps8>* gray8 = nullptr) {
    constexpr int N = P::channels;
    int x = 0;
#if defined(__x86_64__)
    if constexpr (N == 1) {
        if (gray8 && !gray8->empty()) {
            widenGray8(rowA->c, rowB->c, gray8->data(), gray8->size(), outA, outB);
            x = int(8 * gray8->size());
        }
    }
#endif
    while (x < w) {
        const int c = cols[x].c, c1 = cols[x].c1;
        if constexpr (N == 1) {
            const float al = rowA[c].c[0], ar = rowA[c1].c[0], bl = rowB[c].c[0], br = rowB[c1].c[0];
            for (; x < w && cols[x].c == c; ++x) {
                const float f = cols[x].f, g = 1.0f - f;
                outA[x] = al * g + ar * f;
                outB[x] = bl * g + br * f;
            }
        } else {
            static_assert(N <= 4);
            f4 al{}, ar{}, bl{}, br{};
            std::memcpy(&al, &rowA[c], sizeof(P));
            std::memcpy(&ar, &rowA[c1], sizeof(P));
            std::memcpy(&bl, &rowB[c], sizeof(P));
            std::memcpy(&br, &rowB[c1], sizeof(P));
#if defined(__x86_64__)
            if (N == 3 && vexa::lanes8::available()) {
                const int from = x;
                x = widenPairs(rowA[c].c, rowA[c1].c, cols, from, w, c, outA);
                widenPairs(rowB[c].c, rowB[c1].c, cols, from, w, c, outB);
            }
#endif
            for (; x < w && cols[x].c == c; ++x) {
                const float f = cols[x].f, g = 1.0f - f;
                const f4 G = {g, g, g, g}, F = {f, f, f, f};
                const f4 a = al * G + ar * F, b = bl * G + br * F;
                std::memcpy(outA + size_t(x) * N, &a, sizeof a);
                std::memcpy(outB + size_t(x) * N, &b, sizeof b);
            }
        }
    }
}


// out = (a0 u + a1 v) I + (b0 u + b1 v) over n floats; out may be I.
void blendApply(const float* a0, const float* a1, const float* b0, const float* b1, const float* I, float* out,
                size_t n, float u, float v) {
    const f4 U = {u, u, u, u}, V = {v, v, v, v};
    auto load = [](const float* p) { f4 r; std::memcpy(&r, p, sizeof r); return r; };
    size_t i = 0;
#if defined(__x86_64__)
    if (vexa::lanes8::available()) i = blendApply8(a0, a1, b0, b1, I, out, n, u, v);
#endif
    for (; i + 4 <= n; i += 4) {
        const f4 a = load(a0 + i) * U + load(a1 + i) * V;
        const f4 b = load(b0 + i) * U + load(b1 + i) * V;
        const f4 o = a * load(I + i) + b;
        std::memcpy(out + i, &o, sizeof o);
    }
    for (; i < n; ++i) out[i] = (a0[i] * u + a1[i] * v) * I[i] + (b0[i] * u + b1[i] * v);
}

// Last pass of the fast forms: out = a I + b at full size, with a and b sampled bilinearly,
// corner-aligned, from the reduced sw x sh planes A and B. Interpolating across first lets a
// task widen each reduced row once for all the full rows that lie between it and the next,
// so no full-size coefficient plane is ever stored. Tasks therefore take whole bands of the
// full rows that share their upper reduced row. K filters of pictures of one size run side by
// side: row y of filter k goes to dest(k, y), or, where that is null, to a row of the task's
// own that done(y, rows) then reads with the others of its row.
template <typename P, size_t K, typename Dest, typename Done>
void applyReducedRows(const P* const (&A)[K], const P* const (&B)[K], int sw, int sh, const P* const (&I)[K], int w,
                      int h, Dest&& dest, Done&& done) {
    const float sx = cornerScale(sw, w), sy = cornerScale(sh, h);
    vexa::ManagedBuffer<Tap> cols{size_t(w)}, rowTaps{size_t(h)};
    for (int x = 0; x < w; ++x) cols[size_t(x)] = axisTap(x, sx, sw);
    // bandStart[j]: the first full row whose upper reduced row is j or later (the taps only grow).
    vexa::ManagedBuffer<int> bandStart{size_t(sh) + 1};
    for (int y = 0, j = 0; y <= h; ++y) {
        const int upper = y < h ? (rowTaps[size_t(y)] = axisTap(y, sy, sh)).c : sh;
        while (j <= upper) bandStart[size_t(j++)] = y;
    }
    const size_t n = size_t(w) * size_t(P::channels);
    std::vector<GrayTaps8> gray8;
#if defined(__x86_64__)
    if constexpr (P::channels == 1) gray8 = grayTaps8(cols.data(), w, sw);
#endif
    const std::vector<GrayTaps8>* grayBlocks = &gray8;
    vexa::forEachRun(0, size_t(sh), [&](size_t firstBand, size_t lastBand) {
        // Widened a and b of the two reduced rows in use, a pixel of slack after each row.
        const size_t stride = n + size_t(P::channels);
        struct Filter {
            float* wa[2];
            float* wb[2];
            int held[2] = {-1, -1};
        };
        TaskFloats wide(K * 4 * stride);
        Filter f[K];
        for (size_t k = 0; k < K; ++k) {
            float* base = wide.data() + k * 4 * stride;
            f[k].wa[0] = base, f[k].wa[1] = base + stride, f[k].wb[0] = base + 2 * stride, f[k].wb[1] = base + 3 * stride;
        }
        std::optional<TaskFloats> own;
        auto slot = [&](size_t k, int r, int keep) {
            Filter& F = f[k];
            for (int s = 0; s < 2; ++s)
                if (F.held[s] == r) return s;
            const int s = F.held[0] == keep ? 1 : 0;
            widenRows(A[k] + size_t(r) * size_t(sw), B[k] + size_t(r) * size_t(sw), cols.data(), w, F.wa[s], F.wb[s],
                      grayBlocks);
            F.held[s] = r;
            return s;
        };
        for (int y = bandStart[firstBand]; y < bandStart[lastBand]; ++y) {
            const Tap& t = rowTaps[size_t(y)];
            [[maybe_unused]] const size_t at = size_t(y) * size_t(w);
            if constexpr (std::is_invocable_v<Done&, int, const widened_row*>) {
                widened_row rows[K];
                for (size_t k = 0; k < K; ++k) {
                    const int s0 = slot(k, t.c, t.c1);
                    const int s1 = slot(k, t.c1, t.c);
                    rows[k] = {f[k].wa[s0], f[k].wa[s1], f[k].wb[s0], f[k].wb[s1], 1.0f - t.f, t.f};
                }
                done(y, static_cast<const widened_row*>(rows));
            } else {
                const float* rows[K];
                for (size_t k = 0; k < K; ++k) {
                    const int s0 = slot(k, t.c, t.c1);
                    const int s1 = slot(k, t.c1, t.c);
                    float* to = dest(k, y);
                    if (!to) {
                        if (!own) own.emplace(K * n);
                        to = own->data() + k * n;
                    }
                    blendApply(f[k].wa[s0], f[k].wa[s1], f[k].wb[s0], f[k].wb[s1], fl(I[k] + at), to, n, 1.0f - t.f, t.f);
                    rows[k] = to;
                }
                done(y, rows);
            }
        }
    });
}

template <typename P>
void applyReduced(const P* A, const P* B, int sw, int sh, const P* I, P* out, int w, int h) {
    const P* const a[1] = {A};
    const P* const b[1] = {B};
    const P* const in[1] = {I};
    applyReducedRows(a, b, sw, sh, in, w, h, [&](size_t, int y) { return fl(out + size_t(y) * size_t(w)); },
                     [](int, const float* const*) {});
}

template <typename P>
void box(P* dst, const P* src, int w, int h, int r) {
    fast_blur<P>(reinterpret_cast<float*>(dst), reinterpret_cast<const float*>(src), w, h, r);
}

// Steps 1-12 of the guided filter: T1 ends as the mean of a, T2 as the mean of b. The
// element-wise steps ride on the box passes: the products are formed where the box reads
// them, and the covariance, variance and coefficients where it writes its means, each pixel
// from its own values only, so no product image is stored.
template <typename P>
void guidedCoefficients(const P* p, const P* I, int w, int h, int r, float e, P* T1, P* T2, P* T3, P* T4) {
    const size_t W = size_t(w);
    box(T1, I, w, h, r);
    box(T2, p, w, h, r);
    fast_blur<P>([T1, T2, T4, W](int x, int y, const P& m) {
                     const size_t i = size_t(y) * W + size_t(x);
                     T4[i] = m - T1[i] * T2[i];
                 },
                 [p, I, W](int x, int y) {
                     const size_t i = size_t(y) * W + size_t(x);
                     return p[i] * I[i];
                 },
                 w, h, r);
    fast_blur<P>([T1, T2, T3, T4, W, e](int x, int y, const P& m2) {
                     const size_t i = size_t(y) * W + size_t(x);
                     const P variance = m2 - T1[i] * T1[i];
                     const P a = T4[i] / (variance + e);
                     T3[i] = a;
                     T4[i] = T2[i] - T1[i] * a;
                 },
                 [I, W](int x, int y) {
                     const size_t i = size_t(y) * W + size_t(x);
                     return I[i] * I[i];
                 },
                 w, h, r);
    box(T1, T3, w, h, r);
    box(T2, T4, w, h, r);
}

}  // namespace

namespace {

// __guided_filter_mean__ on w x h pixels with box half-width r, in the scratch t of as many.
// Given `meanB`, a plane of as many that may be I's own (read whole before it is written), the
// second coefficient's mean goes there rather than into B, and both coefficients' means go in
// one loop.
template <typename P>
void guidedMean(const P* I, int w, int h, int r, float e, P* A, P* B, P* const t, P* const meanB = nullptr) {
    // The mean of the squares reads the mean only at its own pixel: both go band by band.
    fast_blur_then<P>(
        fl(t), fl(I), [t, B, w, e](int x, int y, const P& m2) {  // by value: no reloads through the frame
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const P m = t[i];
            const P v = m2 - m * m;
            const P coeff = v / (v + e);
            B[i] = coeff;
            t[i] = m - coeff * m;
        },
        [I, w](int x, int y) {
            const P v = I[size_t(y) * size_t(w) + size_t(x)];
            return v * v;
        },
        w, h, r);
    if (meanB) return fast_blur_pair<P>(fl(A), fl(B), fl(meanB), fl(t), w, h, r);
    box(A, B, w, h, r);
    box(B, t, w, h, r);
}

}  // namespace

template <typename P>
void __guided_filter_mean__(const float* src, uint64_t width, uint64_t height, float radius, float e, float* a, float* b) {
    if (!usable(src && a && b, width, height)) return;
    const int w = int(width), h = int(height);
    scratch_t<P> T(size_t(w) * size_t(h));
    guidedMean<P>(px<P>(src), w, h, halfWidth(radius), e, px<P>(a), px<P>(b), T.data());
}

template <typename P>
struct fast_guided_fit<P>::Planes {
    int w, h, sw, sh;
    scratch_t<P> A, B;
    // The reduced copy and the mean's scratch, kept only by a fit made for a run of pictures.
    std::unique_ptr<scratch_t<P>> reduced, scratch;
    // Where the B coefficients are: B's plane, or in a fit for a run the plane its last fit left
    // them in, B's or the reduced copy's, the other taking the next fit's reduced copy.
    P* b = B.data();
    P* nextReduced = nullptr;
    bool fitted = false;  // a fit made for a run has no planes until its first refit
    // The next fit's reduction as its source is written (reduceAsFinished): the reduced rows each
    // source row is read by, each reduced row's source rows still to come, and whether it is made.
    struct Ahead {
        area_reduction<P> reduction;
        std::vector<int> firstUse, lastUse;
        std::unique_ptr<std::atomic<int>[]> pending;
        std::vector<char> made;
        const P* src = nullptr;
        Ahead(int w, int h, int sw, int sh)
            : reduction(w, h, sw, sh), firstUse(size_t(h), sh), lastUse(size_t(h), -1),
              pending(new std::atomic<int>[size_t(sh)]), made(size_t(sh)) {}
    };
    std::unique_ptr<Ahead> ahead;
    Planes(int w_, int h_) : w(w_), h(h_), sw(std::max(1, w_ / 4)), sh(std::max(1, h_ / 4)),
        A(size_t(sw) * size_t(sh)), B(size_t(sw) * size_t(sh)) {}
    void reduceRow(const P* src, P* into, int t) const {
        const size_t SW = size_t(sw);
        ahead->reduction.row(src, t, [](int) {}, [into, SW, t](int c, int, const P& v) { into[size_t(t) * SW + size_t(c)] = v; });
    }
};

template <typename P>
fast_guided_fit<P>::fast_guided_fit(const float* src, uint64_t width, uint64_t height, float radius, float eps)
    : fast_guided_fit(src, width, height, radius, eps, nullptr) {}

template <typename P>
fast_guided_fit<P>::fast_guided_fit(const float* src, uint64_t width, uint64_t height, float radius, float eps,
                                    const std::function<void(int y)>& makeRow) {
    if (!usable(src, width, height)) return;
    planes_ = std::make_unique<Planes>(int(width), int(height));
    fit(src, radius, eps, makeRow);
}

template <typename P>
fast_guided_fit<P>::fast_guided_fit(uint64_t width, uint64_t height) {
    if (!usable(true, width, height)) return;
    planes_ = std::make_unique<Planes>(int(width), int(height));
    const size_t sn = size_t(planes_->sw) * size_t(planes_->sh);
    planes_->reduced = std::make_unique<scratch_t<P>>(sn);
    planes_->scratch = std::make_unique<scratch_t<P>>(sn);
    planes_->nextReduced = planes_->reduced->data();
    // Each box pass writes its plane's rows in eight bands side by side, and on a reduced row a
    // page holds a row or two: each thread would take its own fault on the page, and queue on
    // the lock of its table, the first time a plane is written.
    for (P* plane : {planes_->A.data(), planes_->B.data(), planes_->reduced->data(), planes_->scratch->data()})
        vexa::populateInParallel(plane, sn * sizeof(P));
}

template <typename P>
bool fast_guided_fit<P>::refit(const float* src, float radius, float eps) {
    return refit(src, radius, eps, nullptr);
}

template <typename P>
bool fast_guided_fit<P>::refit(const float* src, float radius, float eps, const std::function<void(int y)>& makeRow) {
    if (!planes_ || !usable(src, uint64_t(planes_->w), uint64_t(planes_->h))) return false;
    fit(src, radius, eps, makeRow);
    return true;
}

template <typename P>
bool fast_guided_fit<P>::reduceAsFinished(const float* src) {
    if (!planes_ || !planes_->nextReduced || !src) return false;
    Planes& p = *planes_;
    if (!p.ahead) {
        p.ahead = std::make_unique<typename Planes::Ahead>(p.w, p.h, p.sw, p.sh);
        for (int t = 0; t < p.sh; ++t) {
            const detail::AreaRows rows = p.ahead->reduction.rowsOf(t);
            if (!rows.valid) continue;
            for (int r = rows.first; r <= rows.last; ++r) {
                p.ahead->firstUse[size_t(r)] = std::min(p.ahead->firstUse[size_t(r)], t);
                p.ahead->lastUse[size_t(r)] = std::max(p.ahead->lastUse[size_t(r)], t);
            }
        }
    }
    typename Planes::Ahead& a = *p.ahead;
    for (int t = 0; t < p.sh; ++t) {
        const detail::AreaRows rows = a.reduction.rowsOf(t);
        // A reduced row that reads no source row is left to the refit.
        a.pending[size_t(t)].store(rows.valid ? std::max(0, rows.last - rows.first + 1) : 0, std::memory_order_relaxed);
        a.made[size_t(t)] = 0;
    }
    a.src = px<P>(src);
    return true;
}

template <typename P>
void fast_guided_fit<P>::rowFinished(int y) {
    if (!planes_ || !planes_->ahead || !planes_->ahead->src || y < 0 || y >= planes_->h) return;
    Planes& p = *planes_;
    typename Planes::Ahead& a = *p.ahead;
    for (int t = a.firstUse[size_t(y)]; t <= a.lastUse[size_t(y)]; ++t) {
        // The last of a reduced row's source rows to finish sees the others' values through the
        // count's chain of read-modify-writes.
        if (a.pending[size_t(t)].fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
        p.reduceRow(a.src, p.nextReduced, t);
        a.made[size_t(t)] = 1;
    }
}

template <typename P>
void fast_guided_fit<P>::fit(const float* src, float radius, float eps, const std::function<void(int y)>& makeRow) {
    Planes& p = *planes_;
    const size_t sn = size_t(p.sw) * size_t(p.sh);
    std::optional<scratch_t<P>> ownReduced;
    P* reduced = p.nextReduced ? p.nextReduced : ownReduced.emplace(sn).data();
    const P* I = px<P>(src);
    const size_t SW = size_t(p.sw);
    auto write = [reduced, SW](int c, int r, const P& v) { reduced[size_t(r) * SW + size_t(c)] = v; };
    const bool reducedAhead = p.ahead && p.ahead->src == I && !makeRow;
    if (p.ahead) p.ahead->src = nullptr;
    if (reducedAhead) {
        std::vector<int> left;
        for (int t = 0; t < p.sh; ++t)
            if (!p.ahead->made[size_t(t)]) left.push_back(t);
        vexa::forEachIndex(left.size(), [&](size_t i) { p.reduceRow(I, reduced, left[i]); }, left.size() > 8);
    } else if (!makeRow) {
        downsample_area_whole<P>(I, p.w, p.h, p.sw, p.sh, [](int) {}, write);
    } else {
        // 0: not made, 1: being made by another task, 2: made.
        std::unique_ptr<std::atomic<uint8_t>[]> state(new std::atomic<uint8_t>[size_t(p.h)]);
        for (int y = 0; y < p.h; ++y) state[size_t(y)].store(0, std::memory_order_relaxed);
        auto made = [&](int y) {
            std::atomic<uint8_t>& s = state[size_t(y)];
            if (s.load(std::memory_order_acquire) == 2) return;
            uint8_t idle = 0;
            if (s.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
                makeRow(y);
                s.store(2, std::memory_order_release);
                return;
            }
            while (s.load(std::memory_order_acquire) != 2) std::this_thread::yield();
        };
        downsample_area_whole<P>(I, p.w, p.h, p.sw, p.sh, made, write);
        vexa::forEachRow(p.h, made);  // rows no reduced pixel reads are still made
    }
    std::optional<scratch_t<P>> ownScratch;
    P* t = p.scratch ? p.scratch->data() : ownScratch.emplace(sn).data();
    const float rs = float(halfWidth(radius * 0.25f));
    if (p.nextReduced) {
        // The reduced copy is read whole before the B coefficients' mean goes over it; the plane
        // that held the last fit's takes the next fit's copy.
        P* const spent = p.b;
        guidedMean<P>(reduced, p.sw, p.sh, halfWidth(rs), eps * eps, p.A.data(), spent, t, reduced);
        p.b = reduced;
        p.nextReduced = spent;
    } else {
        guidedMean<P>(reduced, p.sw, p.sh, halfWidth(rs), eps * eps, p.A.data(), p.B.data(), t);
    }
    p.fitted = true;
}

template <typename P>
fast_guided_fit<P>::~fast_guided_fit() = default;

// Both fitted, to pictures of one size: their rows can be handed over together.
template <typename P>
static bool fittedAlike(const fast_guided_fit<P>& a, const fast_guided_fit<P>& b) {
    return a.planes_ && b.planes_ && a.planes_->fitted && b.planes_->fitted && a.planes_->w == b.planes_->w &&
           a.planes_->h == b.planes_->h;
}

template <typename P>
void fast_guided_rows(const fast_guided_fit<P>& a, const float* srcA, const fast_guided_fit<P>& b, const float* srcB,
                      const std::function<void(int y, const float* rowA, const float* rowB)>& perRow) {
    if (!fittedAlike(a, b) || !srcA || !srcB) {
        vexa::writeDiagnostic("guided filter rows of unfitted or unlike pictures");
        return;
    }
    auto& pa = *a.planes_;  // read only
    auto& pb = *b.planes_;
    const P* const A[2] = {pa.A.data(), pb.A.data()};
    const P* const B[2] = {pa.b, pb.b};
    const P* const I[2] = {px<P>(srcA), px<P>(srcB)};
    applyReducedRows(A, B, pa.sw, pa.sh, I, pa.w, pa.h, [](size_t, int) { return static_cast<float*>(nullptr); },
                     [&](int y, const float* const* rows) { perRow(y, rows[0], rows[1]); });
}

template <typename P>
void fast_guided_widened(const fast_guided_fit<P>& a, const fast_guided_fit<P>& b,
                         const std::function<void(int y, const widened_row& rowA, const widened_row& rowB)>& perRow) {
    if (!fittedAlike(a, b) || !perRow) {
        vexa::writeDiagnostic("guided filter rows of unfitted or unlike pictures");
        return;
    }
    auto& pa = *a.planes_;  // read only
    auto& pb = *b.planes_;
    const P* const A[2] = {pa.A.data(), pb.A.data()};
    const P* const B[2] = {pa.b, pb.b};
    const P* const I[2] = {nullptr, nullptr};  // the caller reads the sources
    applyReducedRows(A, B, pa.sw, pa.sh, I, pa.w, pa.h, [](size_t, int) { return static_cast<float*>(nullptr); },
                     [&](int y, const widened_row* rows) { perRow(y, rows[0], rows[1]); });
}

template <typename P>
void fast_guided_widened(const fast_guided_fit<P>& fit, const std::function<void(int y, const widened_row& row)>& perRow) {
    if (!fit.planes_ || !fit.planes_->fitted || !perRow)
        return vexa::writeDiagnostic("guided filter rows of an unfitted picture");
    auto& p = *fit.planes_;  // read only
    const P* const A[1] = {p.A.data()};
    const P* const B[1] = {p.b};
    const P* const I[1] = {nullptr};  // the caller reads the source
    applyReducedRows(A, B, p.sw, p.sh, I, p.w, p.h, [](size_t, int) { return static_cast<float*>(nullptr); },
                     [&](int y, const widened_row* rows) { perRow(y, rows[0]); });
}

void finish_widened(const widened_row& row, const float* I, float* out, size_t from, size_t count) {
    blendApply(row.a0 + from, row.a1 + from, row.b0 + from, row.b1 + from, I + from, out + from, count, row.u, row.v);
}

template <typename P, typename Policy>
void guided_filter(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps) {
    if (!usable(src && dst, width, height)) return;
    const int w = int(width), h = int(height);
    const float e = eps * eps;
    const P* I = px<P>(src);
    P* out = px<P>(dst);
    if constexpr (std::is_same_v<Policy, SamplePolicyFast>) {
        const fast_guided_fit<P> fit(src, width, height, radius, eps);
        applyReduced(fit.planes_->A.data(), fit.planes_->b, fit.planes_->sw, fit.planes_->sh, I, out, w, h);
    } else if constexpr (P::channels == 3) {
        // Every step works on each channel alone, so the colour filter is three grey ones, one
        // after the other with the same bits: a third of the scratch.
        const size_t n = size_t(w) * size_t(h);
        scratch_t<pixel_gray_t> plane(n), filtered(n);
        for (int k = 0; k < 3; ++k) {
            vexa::forEachRow(h, [&](int y) {
                const float* s = src + 3 * size_t(y) * size_t(w) + size_t(k);
                float* o = plane.floats() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x) o[x] = s[3 * size_t(x)];
            });
            guided_filter<pixel_gray_t, Policy>(plane.floats(), filtered.floats(), width, height, radius, eps);
            vexa::forEachRow(h, [&](int y) {
                const float* f = filtered.floats() + size_t(y) * size_t(w);
                float* o = dst + 3 * size_t(y) * size_t(w) + size_t(k);
                for (int x = 0; x < w; ++x) o[3 * size_t(x)] = f[x];
            });
        }
    } else {
        const size_t n = size_t(w) * size_t(h);
        scratch_t<P> A(n), B(n);
        if (dst != src) {
            // The destination is the mean's scratch until the last pass: one picture less.
            guidedMean<P>(I, w, h, halfWidth(radius), e, A.data(), B.data(), out);
        } else {
            scratch_t<P> T(n);
            guidedMean<P>(I, w, h, halfWidth(radius), e, A.data(), B.data(), T.data());
        }
        elementwise<P>(w, h, out, [&](size_t i, int, int) { return A[i] * I[i] + B[i]; });
    }
}

// One fitted picture's rows through the K-filter road, each in a scratch row of its task.
template <typename P>
void fast_guided_rows(const fast_guided_fit<P>& fit, const float* src, const std::function<void(int y, float* smoothed)>& row) {
    if (!fit.planes_ || !fit.planes_->fitted || !src || !row)
        return vexa::writeDiagnostic("guided filter rows of an unfitted picture");
    auto& p = *fit.planes_;  // read only
    const P* const A[1] = {p.A.data()};
    const P* const B[1] = {p.b};
    const P* const I[1] = {px<P>(src)};
    applyReducedRows(A, B, p.sw, p.sh, I, p.w, p.h, [](size_t, int) { return static_cast<float*>(nullptr); },
                     [&](int y, const float* const* rows) { row(y, const_cast<float*>(rows[0])); });
}

namespace {

template <typename P>
void guidedFastRows(const float* src, uint64_t width, uint64_t height, float radius, float eps,
                    const std::function<void(int y, float* smoothed)>& row) {
    if (!usable(src && row, width, height)) return;
    fast_guided_rows(fast_guided_fit<P>(src, width, height, radius, eps), src, row);
}

}  // namespace

void guided_filter_gray_fast_rows(const float* src, uint64_t width, uint64_t height, float radius, float eps,
                                  const std::function<void(int y, float* smoothed)>& row) {
    guidedFastRows<pixel_gray_t>(src, width, height, radius, eps, row);
}

void guided_filter_rgb_fast_rows(const float* src, uint64_t width, uint64_t height, float radius, float eps,
                                 const std::function<void(int y, float* smoothed)>& row) {
    guidedFastRows<pixel_rgb_t>(src, width, height, radius, eps, row);
}

template <typename P, typename Policy>
void guided_filter_guided(const float* src, const float* guide, float* dst, uint64_t width, uint64_t height,
                          float radius, float eps) {
    if (!usable(src && guide && dst, width, height)) return;
    const int w = int(width), h = int(height);
    const float e = eps * eps;
    const P* p = px<P>(src);
    const P* I = px<P>(guide);
    P* out = px<P>(dst);
    // Under 4 pixels a side the reduced grid would be empty: fit at full size instead.
    if (std::is_same_v<Policy, SamplePolicyFast> && w >= 4 && h >= 4) {
        const int sw = w / 4, sh = h / 4;
        const size_t sn = size_t(sw) * size_t(sh);
        scratch_t<P> Is(sn), ps(sn), T1(sn), T2(sn), T3(sn), T4(sn);
        downsample<P>(fl(I), Is.floats(), w, h, sw, sh);
        downsample<P>(fl(p), ps.floats(), w, h, sw, sh);
        guidedCoefficients(ps.data(), Is.data(), sw, sh, halfWidth(radius * 0.25f), e, T1.data(), T2.data(), T3.data(),
                           T4.data());
        applyReduced(T1.data(), T2.data(), sw, sh, I, out, w, h);
    } else {
        const size_t n = size_t(w) * size_t(h);
        scratch_t<P> T1(n), T2(n), T3(n), T4(n);
        guidedCoefficients(p, I, w, h, halfWidth(radius), e, T1.data(), T2.data(), T3.data(), T4.data());
        elementwise<P>(w, h, out, [&](size_t i, int, int) { return T1[i] * I[i] + T2[i]; });
    }
}

#define VX_GUIDED_INSTANCES(P)                                                                                       \
    template class fast_guided_fit<P>;                                                                                \
    template void fast_guided_rows<P>(const fast_guided_fit<P>&, const float*, const fast_guided_fit<P>&, const float*, \
                                      const std::function<void(int, const float*, const float*)>&);                   \
    template void fast_guided_rows<P>(const fast_guided_fit<P>&, const float*, const std::function<void(int, float*)>&); \
    template void fast_guided_widened<P>(const fast_guided_fit<P>&, const fast_guided_fit<P>&,                         \
                                         const std::function<void(int, const widened_row&, const widened_row&)>&);    \
    template void fast_guided_widened<P>(const fast_guided_fit<P>&, const std::function<void(int, const widened_row&)>&); \
    template void __guided_filter_mean__<P>(const float*, uint64_t, uint64_t, float, float, float*, float*);          \
    template void guided_filter<P, void>(const float*, float*, uint64_t, uint64_t, float, float);                     \
    template void guided_filter<P, SamplePolicyFast>(const float*, float*, uint64_t, uint64_t, float, float);         \
    template void guided_filter_guided<P, SamplePolicyExact>(const float*, const float*, float*, uint64_t, uint64_t, \
                                                             float, float);                                           \
    template void guided_filter_guided<P, SamplePolicyFast>(const float*, const float*, float*, uint64_t, uint64_t,  \
                                                            float, float);
VX_GUIDED_INSTANCES(pixel_gray_t)
VX_GUIDED_INSTANCES(pixel_rgb_t)
VX_GUIDED_INSTANCES(pixel_t)
#undef VX_GUIDED_INSTANCES

}  // namespace zaze

#define VX_GUIDED_EXPORTS(suffix, P)                                                                                  \
    void zaze_guided_filter_##suffix(const float* s, float* d, uint64_t w, uint64_t h, float r, float e) {            \
        zaze::guided_filter<zaze::P>(s, d, w, h, r, e);                                                               \
    }                                                                                                                 \
    void zaze_guided_filter_##suffix##_fast(const float* s, float* d, uint64_t w, uint64_t h, float r, float e) {     \
        zaze::guided_filter<zaze::P, zaze::SamplePolicyFast>(s, d, w, h, r, e);                                       \
    }                                                                                                                 \
    void zaze_guided_filter_##suffix##_guided(const float* s, const float* g, float* d, uint64_t w, uint64_t h,       \
                                              float r, float e) {                                                     \
        zaze::guided_filter_guided<zaze::P, zaze::SamplePolicyExact>(s, g, d, w, h, r, e);                            \
    }                                                                                                                 \
    void zaze_guided_filter_##suffix##_guided_fast(const float* s, const float* g, float* d, uint64_t w, uint64_t h,  \
                                                   float r, float e) {                                                \
        zaze::guided_filter_guided<zaze::P, zaze::SamplePolicyFast>(s, g, d, w, h, r, e);                             \
    }

extern "C" {
VX_GUIDED_EXPORTS(gray, pixel_gray_t)
VX_GUIDED_EXPORTS(rgb, pixel_rgb_t)
VX_GUIDED_EXPORTS(argb, pixel_t)
}
