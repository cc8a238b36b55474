/*
 * Blurs of float and 8-bit pictures, and the edge masks and glow built on them. Float blurs take
 * one of two routes: a convolution with an explicit normalised kernel, or three box passes that
 * bounce between two buffers. An edge mask blurs first, takes Scharr magnitudes of the blurred
 * copy and bends them through an exposure curve; the planar form prepares the blur once and then
 * yields rows independently, so rows can run in parallel. Glow isolates bright pixels, box-blurs
 * them, adjusts their colour and blends them over the source.
 */
#include <vexa/imaging/LegacyBlur.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <Platform/Accelerate/AccelerateConvolve.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/Warmth.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa::legacy {
namespace {

// Bounds the pixel count, not the float count, below 2^31; the product is formed in 64 bits so
// that it cannot wrap before the comparison.
bool validSize(int width, int height) { return width > 0 && height > 0 && int64_t(width) * height < (int64_t(1) << 31); }

// Normalised K x K Gaussian of the legacy blurs: weight exp(-((d / sigma) * e)^2).
std::vector<float> gaussianKernel(float sigma, int& size) {
    // The half-width is sigma rounded up, at least 1: sigma 5 gives an 11 x 11 kernel. sigma must
    // be positive and finite, which gaussian checks before calling.
    size = 2 * std::max(1, int(std::ceil(sigma))) + 1;
    const int r = (size - 1) / 2;
    std::vector<float> k(size_t(size) * size_t(size));
    const float inv = 1.0f / sigma;
    float sum = 0.0f;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            const float d = std::sqrt(float((i - r) * (i - r) + (j - r) * (j - r)));
            // The factor e narrows the bell: at distance sigma the weight is already exp(-7.39),
            // about 0.0006, so sigma 5 acts like a standard deviation of about 1.3.
            const float t = float(double(d * inv) * 2.718281828459045);
            k[size_t(i) * size_t(size) + size_t(j)] = std::exp(-(t * t));
            sum += k[size_t(i) * size_t(size) + size_t(j)];
        }
    // Dividing by the sum makes the weights add up to 1 within rounding, so flat areas keep their
    // level.
    const float norm = 1.0f / sum;
    for (float& w : k) w *= norm;
    return k;
}

void gaussian(float* dst, const float* src, int width, int height, int channels, float sigma) {
    if (!dst || !src || !validSize(width, height)) return;
    const size_t floats = size_t(width) * size_t(height) * size_t(channels);
    if (!(sigma > 0.0f) || !std::isfinite(sigma)) {  // no spread: the identity, not a NaN image
        // memmove, because dst and src may overlap here.
        if (dst != src) std::memmove(dst, src, floats * sizeof(float));
        return;
    }
    int size = 0;
    const std::vector<float> k = gaussianKernel(sigma, size);
    // A failure is only reported through diagnostics; the caller receives no status.
    if (!accelerate::convolveEdgeExtend(src, dst, width, height, channels, k.data(), size, size))
        writeDiagnosticf(std::source_location::current(), "convolution of a %dx%d image failed", width, height);
}

// On entry scratch holds the picture; the passes go scratch to dst, back to scratch, and to dst
// again, so the odd count leaves the result in dst. The scratch contents are lost, and the two
// buffers must be distinct. Three box blurs in a row approximate a Gaussian.
template <typename P>
void threeBoxPasses(float* dst, float* scratch, int width, int height, int b) {
    zaze::fast_blur<P>(dst, scratch, width, height, b);
    zaze::fast_blur<P>(scratch, dst, width, height, b);
    zaze::fast_blur<P>(dst, scratch, width, height, b);
}

// Copies the source into scratch before anything is written, so src survives unless it is dst, and
// dst may be src. The box size is truncated: radius 10 gives 3, radius 2 gives 0.
template <typename P>
void fastGaussian(float* dst, const float* src, int width, int height, int radius) {
    if (!dst || !src || !validSize(width, height)) return;
    const size_t floats = size_t(width) * size_t(height) * P::channels;
    ManagedBuffer<float> scratch(floats);
    std::memcpy(scratch.data(), src, floats * sizeof(float));
    threeBoxPasses<P>(dst, scratch.data(), width, height, int(float(radius) * 0.39f));
}

// Left minus right and top minus bottom; the sign does not matter because both sums are squared.
constexpr float kScharrX[3][3] = {{3, 0, -3}, {10, 0, -10}, {3, 0, -3}};
constexpr float kScharrY[3][3] = {{3, 10, 3}, {0, 0, 0}, {-3, -10, -3}};

// The Scharr magnitude of one pixel from its neighbours sample(dx, dy), dx and dy in -1..1.
template <typename Sample>
float scharrAt(float scale, float gain, Sample&& sample) {
    float gx = 0.0f, gy = 0.0f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const float v = scale * sample(dx, dy);
            gx += kScharrX[dy + 1][dx + 1] * v;
            gy += kScharrY[dy + 1][dx + 1] * v;
        }
    gx *= 1.0f / 9.0f;
    gy *= 1.0f / 9.0f;
    const float mag = gx == 0.0f && gy == 0.0f ? 0.0f : std::sqrt(gx * gx + gy * gy);
    return std::clamp(gain * mag, 0.0f, 1.0f);
}

float scharrScale(float strength) { return 0.5f * strength + 0.25f; }

#if defined(__x86_64__)

// LGFX_MakeEdgesMaskPlanarF's four-lane magnitudes of the inner pixels of a row from x on, eight at
// a time, for processors with AVX2 (built without FMA): the same operations in the same order,
// zero taps included, so the bits are the same. Returns where it stopped, under eight pixels
// from the row's last.
[[gnu::target("avx2")]] int scharrEights(const float* const* rows, float* out, int x, int w, float scale, float gain) {
    const __m256 s = _mm256_set1_ps(scale), ninth = _mm256_set1_ps(1.0f / 9.0f), zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f), g = _mm256_set1_ps(gain);
    // The last load touches column x + 8, so this bound keeps reads inside the row. With w = 10
    // and x = 1, one block covers 1 to 8 and column 9 is left to the caller.
    for (; x + 8 <= w - 1; x += 8) {
        __m256 gx = zero, gy = zero;
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
                const __m256 v = _mm256_mul_ps(s, _mm256_loadu_ps(rows[dy] + x + dx - 1));
                gx = _mm256_add_ps(gx, _mm256_mul_ps(_mm256_set1_ps(kScharrX[dy][dx]), v));
                gy = _mm256_add_ps(gy, _mm256_mul_ps(_mm256_set1_ps(kScharrY[dy][dx]), v));
            }
        gx = _mm256_mul_ps(gx, ninth);
        gy = _mm256_mul_ps(gy, ninth);
        // Ordered comparisons are false for NaN, so a NaN gradient is not taken for a flat one.
        const __m256 flat = _mm256_and_ps(_mm256_cmp_ps(gx, zero, _CMP_EQ_OQ), _mm256_cmp_ps(gy, zero, _CMP_EQ_OQ));
        const __m256 mag =
            vexa::lanes8::select(flat, zero, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy))));
        _mm256_storeu_ps(out + x, vexa::lanes8::clamp(_mm256_mul_ps(g, mag), zero, one));
    }
    return x;
}
#endif

// Scharr magnitude of the plane sample(x, y); a missing neighbour row or column is the centre's.
template <typename Sample, typename Write>
void scharrMask(int w, int h, float strength, float gain, Sample&& sample, Write&& write) {
    const float scale = scharrScale(strength);
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x)
            write(x, y, scharrAt(scale, gain, [&](int dx, int dy) {
                      const int yy = y + dy >= 0 && y + dy < h ? y + dy : y;
                      const int xx = x + dx >= 0 && x + dx < w ? x + dx : x;
                      return sample(xx, yy);
                  }));
    });
}

// strength^4 + 1: strength 0 gives 1, 0.5 gives 1.0625 and 1 gives 2.
float edgeExposureOf(float strength) {
    const float s2 = strength * strength;
    return s2 * s2 + 1.0f;
}

// The constants 0.8 and 0.5 must match those given to the ExposureCurve in the EdgesMaskRows
// constructor, or large and small planes would get different masks.
float edgeExposure(float m, float strength) {
    return std::clamp(apply_exposure(m, edgeExposureOf(strength), 0.8f, 0.5f), 0.0f, 1.0f);
}

// The planes from which edgeExposure's curve is worth tabulating for a whole plane (its table
// is 65535 values); clamped after it, the same values as edgeExposure's.
constexpr size_t kTabulatedEdgeExposure = size_t(1) << 20;

// Each side is bounded first, so the product stays under 2^62 and cannot wrap a 64-bit size_t;
// passing sizes also fit an int.
bool validMaskSize(size_t width, size_t height) {
    return width > 0 && height > 0 && width < (size_t(1) << 31) && height < (size_t(1) << 31) && width * height < (size_t(1) << 31);
}

}  // namespace

// Box mean by running sums, so the cost per pixel does not grow with the radii. columnSums needs
// room for width ints and holds, for each column, the sum over the current row's vertical window.
// The steps are in bytes, which lets one channel of an interleaved picture be blurred. src and dst
// must not overlap: rows already passed are read again when they leave the window.
void fast_blur(const unsigned char* src, unsigned char* dst, int width, int height, int srcRowStep, int dstRowStep,
               int srcColumnStep, int dstColumnStep, int verticalRadius, int horizontalRadius, int* columnSums) {
    if (!src || !dst || !columnSums || width < 1 || height < 1) return;
    const int ry = verticalRadius, rx = horizontalRadius;
    // Only y is clamped; x has to be a valid column already.
    auto at = [&](int x, int y) -> int {
        y = std::clamp(y, 0, height - 1);
        return src[ptrdiff_t(x) * srcColumnStep + ptrdiff_t(y) * srcRowStep];
    };
    auto col = [&](int x) { return std::clamp(x, 0, width - 1); };
    int* S = columnSums;
    // Seeds the sums for row 0. Rows above the picture repeat the first row, so with ry = 1 it
    // counts twice.
    for (int x = 0; x < width; ++x) {
        int s = 0;
        for (int y = -ry; y <= ry; ++y) s += at(x, y);
        S[x] = s;
    }
    const int64_t area = int64_t(2 * rx + 1) * int64_t(2 * ry + 1);
    for (int y = 0; y < height; ++y) {
        int64_t window = 0;
        for (int j = -rx; j <= rx; ++j) window += S[col(j)];
        for (int x = 0; x < width; ++x) {
            // Integer division truncates: for a 3 x 3 window, a sum of 1799 gives 199 and 1800
            // gives 200.
            dst[ptrdiff_t(y) * dstRowStep + ptrdiff_t(x) * dstColumnStep] = area > 0 ? static_cast<unsigned char>(window / area) : 0;
            // Slides the window one column: the entering and leaving columns are both clamped, so
            // an edge column may be added or dropped several times and the count stays 2 rx + 1.
            window += S[col(x + rx + 1)] - S[col(x - rx)];
        }
        // Moves every column sum down to row y + 1, and so must follow the output of row y.
        for (int x = 0; x < width; ++x) S[x] += at(x, y + ry + 1) - at(x, y - ry);
    }
}

void LGFX_FastGaussianBlur(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, int radius) {
    fastGaussian<zaze::pixel_rgb_t>(&dst->r, &src->r, width, height, radius);
}

void LGFX_FastGaussianBlurPlanarF(float* dst, const float* src, int width, int height, int radius) {
    fastGaussian<zaze::pixel_gray_t>(dst, src, width, height, radius);
}

// Uses src itself as the second buffer, which saves the copy but leaves src with an intermediate
// pass. That is why dst == src is refused.
void LGFX_FastGaussianBlurPlanarFConsuming(float* dst, float* src, int width, int height, int radius) {
    if (!dst || !src || dst == src || !validSize(width, height)) return;
    threeBoxPasses<zaze::pixel_gray_t>(dst, src, width, height, int(float(radius) * 0.39f));
}

void LGFX_GaussianBlurARGBFFFF(float* dst, const float* src, int width, int height, float sigma) {
    gaussian(dst, src, width, height, 4, sigma);
}

void LGFX_GaussianBlurF(float* dst, const float* src, int width, int height, float sigma) {
    gaussian(dst, src, width, height, 1, sigma);
}

// Widens to four channels with a constant first channel, blurs, and drops that channel again. As
// the input is packed before dst is written, dst may be src.
void LGFX_GaussianBlur(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float sigma) {
    if (!dst || !src || !validSize(width, height)) return;
    const size_t n = size_t(width) * size_t(height);
    zaze::scratch_t<zaze::pixel_t> packed(n), blurred(n);
    forEachPixel(width, height, [&](size_t i) { packed[i] = {{1.0f, src[i].r, src[i].g, src[i].b}}; });
    gaussian(blurred.floats(), packed.floats(), width, height, 4, sigma);
    forEachPixel(width, height, [&](size_t i) { dst[i] = {blurred[i].c[1], blurred[i].c[2], blurred[i].c[3]}; });
}

// Everything row needs after construction: the blurred plane is owned here, so the caller's source
// is no longer read.
struct EdgesMaskRows::State {
    int w = 0, h = 0;
    float scale = 0.0f, gain = 0.0f, strength = 0.0f;
    ManagedBuffer<float> blurred;
    std::optional<ExposureCurve> exposure;
};

EdgesMaskRows::EdgesMaskRows(const float* src, size_t width, size_t height, float strength, float gain) {
    // Unusable input leaves state_ empty, and row then returns without writing.
    if (!src || !validMaskSize(width, height)) return;
    auto s = std::make_unique<State>();
    s->w = int(width), s->h = int(height);
    s->blurred = ManagedBuffer<float>(width * height);
    gaussian(s->blurred.data(), src, s->w, s->h, 1, 5.0f);
    s->scale = scharrScale(strength), s->gain = gain, s->strength = strength;
    // Only large planes, from 1024 x 1024 pixels' worth on, repay building the table; otherwise
    // the curve is evaluated per value.
    if (width * height >= kTabulatedEdgeExposure) s->exposure.emplace(edgeExposureOf(strength), 0.8f, 0.5f);
    state_ = std::move(s);
}

EdgesMaskRows::~EdgesMaskRows() = default;

// A row's inner pixels go four at a time through scharrAt's steps in its order (the zero taps
// too, so an infinity gives the same NaN), its two end pixels through scharrAt itself; the
// exposure follows in the same pass over the row.
void EdgesMaskRows::row(int y, float* out) const {
    if (!state_) return;
    const State& st = *state_;
    const int w = st.w, h = st.h;
    const size_t width = size_t(w);
    const float* B = st.blurred.data();
    const float scale = st.scale, gain = st.gain, strength = st.strength;
    const std::optional<ExposureCurve>& exposure = st.exposure;
    // Outside the picture the centre row stands in for the missing one. y must lie in [0, h).
    const float* rows[3] = {B + size_t(y > 0 ? y - 1 : y) * width, B + size_t(y) * width,
                            B + size_t(y + 1 < h ? y + 1 : y) * width};
    auto plain = [&](int x) {
        out[x] = scharrAt(scale, gain, [&](int dx, int dy) {
            return rows[dy + 1][x + dx >= 0 && x + dx < w ? x + dx : x];
        });
    };
    // Column 0 has no left neighbour to load, so the vector loops start at 1. With w = 24 on AVX2,
    // eights cover 1 to 16, a four covers 17 to 20 and the scalar loop finishes 21 to 23.
    plain(0);
    int x = 1;
#if defined(__x86_64__)
    if (vexa::lanes8::available()) x = scharrEights(rows, out, x, w, scale, gain);
#endif
#if defined(__SSE2__)
    const __m128 s = _mm_set1_ps(scale), ninth = _mm_set1_ps(1.0f / 9.0f), zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f), g = _mm_set1_ps(gain);
    for (; x + 4 <= w - 1; x += 4) {
        __m128 gx = zero, gy = zero;
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
                const __m128 v = _mm_mul_ps(s, _mm_loadu_ps(rows[dy] + x + dx - 1));
                gx = _mm_add_ps(gx, _mm_mul_ps(_mm_set1_ps(kScharrX[dy][dx]), v));
                gy = _mm_add_ps(gy, _mm_mul_ps(_mm_set1_ps(kScharrY[dy][dx]), v));
            }
        gx = _mm_mul_ps(gx, ninth);
        gy = _mm_mul_ps(gy, ninth);
        const __m128 flat = _mm_and_ps(_mm_cmpeq_ps(gx, zero), _mm_cmpeq_ps(gy, zero));
        const __m128 mag = lanes::select(flat, zero, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy))));
        _mm_storeu_ps(out + x, lanes::clamp(_mm_mul_ps(g, mag), zero, one));
    }
#endif
    for (; x < w; ++x) plain(x);
    if (exposure) {
        // The curve can leave [0, 1], hence the clamp after it, as in edgeExposure.
        exposure->map(out, size_t(w));
        for (int i = 0; i < w; ++i) out[i] = std::clamp(out[i], 0.0f, 1.0f);
    } else {
        for (int i = 0; i < w; ++i) out[i] = edgeExposure(out[i], strength);
    }
}

// The source is blurred into a private copy before the first mask row is written, so mask may be
// src.
void LGFX_MakeEdgesMaskPlanarF(const float* src, float* mask, size_t width, size_t height, float strength, float gain) {
    if (!src || !mask || !validMaskSize(width, height)) return;
    const EdgesMaskRows rows(src, width, height, strength, gain);
    forEachRow(int(height), [&](int y) { rows.row(y, mask + size_t(y) * width); });
}

void LGFX_MakeEdgesMaskARGBFFFF(const float* src, float* mask, size_t width, size_t height, float strength, float gain) {
    if (!src || !mask || !validMaskSize(width, height)) return;
    const int w = int(width), h = int(height);
    {
        // The block releases the blurred copy before the exposure pass, which needs only the mask.
        zaze::scratch_t<zaze::pixel_t> blurred(width * height);
        gaussian(blurred.floats(), src, w, h, 4, 5.0f);
        const zaze::pixel_t* B = blurred.data();
        scharrMask(w, h, strength, gain,
                   [&](int x, int y) {
                       const zaze::pixel_t& p = B[size_t(y) * width + size_t(x)];
                       // Edges are measured on the luma of the blurred colour; the first channel
                       // is ignored.
                       return vexa::luma(p.c[1], p.c[2], p.c[3]);
                   },
                   [&](int x, int y, float m) {
                       float* o = mask + (size_t(y) * width + size_t(x)) * 4;
                       o[0] = 1.0f;
                       o[1] = o[2] = o[3] = m;
                   });
    }
    forEachRow(h, [&](int y) {
        for (size_t x = 0; x < width; ++x) {
            float* o = mask + (size_t(y) * width + x) * 4;
            // Starts at 1 to keep the first channel at 1.
            for (int c = 1; c < 4; ++c) o[c] = edgeExposure(o[c], strength);
        }
    });
}

// dst serves as the blur target and src is read again for the blend, so the two must be different
// buffers.
void LGFX_GlowPixels(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float size, float amount,
                     float spread, float threshold, float warmth, float saturation) {
    if (!src || !dst || !validSize(width, height)) return;
    const size_t n = size_t(width) * size_t(height);
    {
        ManagedBuffer<PixelRGB<float>> scratch(n);
        PixelRGB<float>* s = scratch.data();
        forEachPixel(width, height, [&](size_t i) {
            const PixelRGB<float> p = src[i];
            // Compares the channel mean with the threshold: at 0.8, (1, 1, 0.5) sums to 2.5 > 2.4
            // and passes. A NaN sum fails the test and becomes black.
            s[i] = p.r + p.g + p.b > 3.0f * threshold ? p : PixelRGB<float>{0.0f, 0.0f, 0.0f};
        });
        // Scales with the picture width: 1024 pixels with size and spread 1 give 9. At least 1, so
        // narrow pictures still get a blur.
        const int b = std::max(1, int(float(width) * 0.0087890625f * size * spread));
        threeBoxPasses<zaze::pixel_rgb_t>(&dst->r, &s->r, width, height, b);
    }
    forEachPixel(width, height, [&](size_t i) {
        const PixelRGB<float> g = dst[i];
        const float Y = vexa::luma(g.r, g.g, g.b);
        // Scales the colour differences around luma and converts back; 0.713 * 1.403 and 0.565 *
        // 1.77 are both about 1, so saturation 1 nearly preserves the colour and 0 gives grey.
        // Warmth is applied after this, so it can tint even a grey glow.
        const float cr = (g.r - Y) * saturation * 0.713f, cb = (g.b - Y) * saturation * 0.565f;
        float r = Y + 1.403f * cr, gg = Y - 0.344f * cb - 0.714f * cr, bb = Y + 1.77f * cb;
        warmthFunction(&r, &gg, &bb, warmth);
        const PixelRGB<float> s = src[i];
        // Screen-style blend: the glow is weighted by the headroom left below 1, so 0.8 with a
        // glow of 0.5 at amount 1 gives 0.9, and a channel at 1 stays there.
        dst[i] = {s.r + amount * r * (1.0f - s.r), s.g + amount * gg * (1.0f - s.g), s.b + amount * bb * (1.0f - s.b)};
    });
}

}  // namespace vexa::legacy
