#include <vexa/imaging/GuidedFilter.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>

namespace zaze {
namespace {

// Sizes the filter accepts: at least 1 x 1 and under 2^31 pixels, so int indexing holds.
bool validSize(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width < (uint64_t(1) << 31) && height < (uint64_t(1) << 31) &&
           width * height < (uint64_t(1) << 31);
}

int halfWidth(float radius) { return radius >= 1.0f && std::isfinite(radius) ? int(radius) : 0; }

template <typename P>
P* px(float* f) { return reinterpret_cast<P*>(f); }
template <typename P>
const P* px(const float* f) { return reinterpret_cast<const P*>(f); }

template <typename P>
void elementwise(int w, int h, P* out, auto&& fn) {
    vexa::forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            out[i] = fn(i, x, y);
        }
    });
}

float cornerScale(int reduced, int full) { return full > 1 ? float(double(reduced - 1) / double(full - 1)) : 0.0f; }

template <typename P>
float* fl(P* p) { return reinterpret_cast<float*>(p); }
template <typename P>
float* fl(const P* p) { return const_cast<float*>(reinterpret_cast<const float*>(p)); }  // the resampler only reads it

template <typename P>
void box(P* dst, const P* src, int w, int h, int r) {
    fast_blur<P>(reinterpret_cast<float*>(dst), reinterpret_cast<const float*>(src), w, h, r);
}

// Steps 1-12 of the guided filter: T1 ends as the mean of a, T2 as the mean of b.
template <typename P>
void guidedCoefficients(const P* p, const P* I, int w, int h, int r, float e, P* T1, P* T2, P* T3, P* T4, P* T5) {
    box(T1, I, w, h, r);
    box(T2, p, w, h, r);
    elementwise<P>(w, h, T5, [&](size_t i, int, int) { return p[i] * I[i]; });
    box(T3, T5, w, h, r);
    elementwise<P>(w, h, T4, [&](size_t i, int, int) { return T3[i] - T1[i] * T2[i]; });
    elementwise<P>(w, h, T5, [&](size_t i, int, int) { return I[i] * I[i]; });
    box(T3, T5, w, h, r);
    elementwise<P>(w, h, T5, [&](size_t i, int, int) { return T3[i] - T1[i] * T1[i]; });
    elementwise<P>(w, h, T3, [&](size_t i, int, int) { return T4[i] / (T5[i] + e); });
    elementwise<P>(w, h, T4, [&](size_t i, int, int) { return T2[i] - T1[i] * T3[i]; });
    box(T1, T3, w, h, r);
    box(T2, T4, w, h, r);
}

}  // namespace

template <typename P>
void __guided_filter_mean__(const float* src, uint64_t width, uint64_t height, float radius, float e, float* a, float* b) {
    if (!src || !a || !b || !validSize(width, height)) return;
    const int w = int(width), h = int(height), r = halfWidth(radius);
    const P* I = px<P>(src);
    P* A = px<P>(a);
    P* B = px<P>(b);
    scratch_t<P> T(size_t(w) * size_t(h));
    P* t = T.data();
    box(t, I, w, h, r);
    fast_blur<P>(
        [&](int x, int y, const P& m2) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const P m = t[i];
            const P v = m2 - m * m;
            const P coeff = v / (v + e);
            B[i] = coeff;
            t[i] = m - coeff * m;
        },
        [&](int x, int y) {
            const P v = I[size_t(y) * size_t(w) + size_t(x)];
            return v * v;
        },
        w, h, r);
    box(A, B, w, h, r);
    box(B, t, w, h, r);
}

template <typename P, typename Policy>
void guided_filter(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps) {
    if (!src || !dst || !validSize(width, height)) return;
    const int w = int(width), h = int(height);
    const float e = eps * eps;
    const P* I = px<P>(src);
    P* out = px<P>(dst);
    if constexpr (std::is_same_v<Policy, SamplePolicyFast>) {
        const int sw = std::max(1, w / 4), sh = std::max(1, h / 4);
        const size_t sn = size_t(sw) * size_t(sh);
        scratch_t<P> S(sn), A(sn), B(sn);
        downsample<P>(fl(I), S.floats(), w, h, sw, sh);
        const float rs = float(halfWidth(radius * 0.25f));
        __guided_filter_mean__<P>(S.floats(), uint64_t(sw), uint64_t(sh), rs, e, A.floats(), B.floats());
        const float sx = cornerScale(sw, w), sy = cornerScale(sh, h);
        elementwise<P>(w, h, out, [&](size_t i, int x, int y) {
            const float fx = float(x) * sx, fy = float(y) * sy;
            return bilinear_interpolation<P>(A.floats(), sw, sh, fx, fy) * I[i] + bilinear_interpolation<P>(B.floats(), sw, sh, fx, fy);
        });
    } else {
        const size_t n = size_t(w) * size_t(h);
        scratch_t<P> A(n), B(n);
        __guided_filter_mean__<P>(src, width, height, radius, e, A.floats(), B.floats());
        elementwise<P>(w, h, out, [&](size_t i, int, int) { return A[i] * I[i] + B[i]; });
    }
}

template <typename P, typename Policy>
void guided_filter_guided(const float* src, const float* guide, float* dst, uint64_t width, uint64_t height,
                          float radius, float eps) {
    if (!src || !guide || !dst || !validSize(width, height)) return;
    const int w = int(width), h = int(height);
    const float e = eps * eps;
    const P* p = px<P>(src);
    const P* I = px<P>(guide);
    P* out = px<P>(dst);
    // Under 4 pixels a side the reduced grid would be empty: fit at full size instead.
    if (std::is_same_v<Policy, SamplePolicyFast> && w >= 4 && h >= 4) {
        const int sw = w / 4, sh = h / 4;
        const size_t sn = size_t(sw) * size_t(sh);
        scratch_t<P> Is(sn), ps(sn), T1(sn), T2(sn), T3(sn), T4(sn), T5(sn);
        downsample<P>(fl(I), Is.floats(), w, h, sw, sh);
        downsample<P>(fl(p), ps.floats(), w, h, sw, sh);
        guidedCoefficients(ps.data(), Is.data(), sw, sh, halfWidth(radius * 0.25f), e, T1.data(), T2.data(), T3.data(),
                           T4.data(), T5.data());
        const size_t n = size_t(w) * size_t(h);
        scratch_t<P> A(n), B(n);
        upsample_bilinear<P>(T1.floats(), A.floats(), sw, sh, w, h);
        upsample_bilinear<P>(T2.floats(), B.floats(), sw, sh, w, h);
        elementwise<P>(w, h, out, [&](size_t i, int, int) { return A[i] * I[i] + B[i]; });
    } else {
        const size_t n = size_t(w) * size_t(h);
        scratch_t<P> T1(n), T2(n), T3(n), T4(n), T5(n);
        guidedCoefficients(p, I, w, h, halfWidth(radius), e, T1.data(), T2.data(), T3.data(), T4.data(), T5.data());
        elementwise<P>(w, h, out, [&](size_t i, int, int) { return T1[i] * I[i] + T2[i]; });
    }
}

#define VX_GUIDED_INSTANCES(P)                                                                                       \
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
