/*
 * Image kernels that compare a picture with a smoothed or reduced companion of itself, plus a thin
 * front for an 8-bit median. The two highlight entry points share one template that differs only
 * in pixel layout and scans a guided-filter result serially. The detail kernel finishes its
 * filtered base before it rewrites the plane in place. The half-size path runs the caller's
 * operation on a small copy, turns the outcome into gains and multiplies those into the full
 * picture. No state outlives a call.
 */
#include <vexa/imaging/HighlightDetailKernels.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/MedianFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

// Colour channels of pixel i start at offset first within a pixel of `channels` floats.
template <int channels, int first>
float highlightsEstimate(const float* img, int width, int height, float amount) {
    if (!img || width <= 0 || height <= 0) return 0.0f;
    const size_t n = size_t(width) * size_t(height);
    vexa::ManagedBuffer<float> V(n), S(n);
    auto colour = [&](size_t i) { return img + i * channels + first; };
    vexa::forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const float* c = colour(i);
            // Equals 1 - min / 2, so the darkest channel decides: (1.2, 1.0, 0.4) gives 0.8.
            V[i] = std::max({(2.0f - c[0]) * 0.5f, (2.0f - c[1]) * 0.5f, (2.0f - c[2]) * 0.5f});
        }
    });
    zaze_guided_filter_gray_fast(V.data(), S.data(), uint64_t(width), uint64_t(height),
                                 (amount * 0.0225f) * float(width), 0.04f);
    float peak = 1.0f, estimate = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float R = colour(i)[0], G = colour(i)[1], B = colour(i)[2];
        float m = G > R ? G : R;
        m = m > B ? m : B;
        // Negated so that a NaN maximum is skipped as well. Equal maxima pass, so a later tie can
        // replace the estimate; the running peak makes the result depend on scan order, hence the
        // serial loop.
        if (!(m >= peak)) continue;
        const float dominant = (B >= R && B >= G) ? B : (G >= R && G >= B) ? G : R;
        const float s = S[i];
        const float a = std::log(1.0f / (2.0f - dominant)), k = 1.0f / std::log(s), q = 1.0f - s, r = 1.0f / q;
        // Reduces to log(2 - dominant) / ((1 - s) * log(s)) * 1.538: dominant 1 gives 0, and
        // dominant 1.2 with s = 0.5 gives about 0.99.
        const float candidate = (1.0f - (a * k + q) * r) * 1.5384616f;
        // Channels at or beyond 2, or a smoothed value outside (0, 1), give no finite candidate:
        // such a pixel still raises the peak but cannot make the estimate NaN or infinite.
        if (std::isfinite(candidate) && !(candidate > 1.0f)) estimate = candidate;
        peak = m;
    }
    return estimate;
}

}  // namespace

extern "C" {

void LGFX_MedianFilter8(unsigned char* dst, const unsigned char* src, uint64_t width, uint64_t height, uint64_t radius) {
    // ctmf takes 32-bit ints: sizes that do not survive the narrowing are refused, not wrapped.
    if (width > uint64_t(INT32_MAX) || height > uint64_t(INT32_MAX) || radius > uint64_t(INT32_MAX)) {
        vexa::writeDiagnosticf(std::source_location::current(), "size %llux%llu or radius %llu too large",
                               static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                               static_cast<unsigned long long>(radius));
        return;
    }
    // ctmf takes the source first, the reverse of this function. Both row steps are the width
    // because rows are packed.
    ctmf(src, dst, int(width), int(height), int(width), int(width), int(radius), 1, 524288);
}

float LGFX_HighlightsEstimate(const float* argb, int width, int height, float amount) {
    return highlightsEstimate<4, 1>(argb, width, height, amount);
}

float LGFX_HighlightsEstimateRGB(const float* rgb, int width, int height, float amount) {
    return highlightsEstimate<3, 0>(rgb, width, height, amount);
}

void applyDetailsGray(float* plane, uint64_t width, uint64_t height, float amount, float radiusScale,
                      float regularisationScale) {
    // The division detects a width * height that wrapped; the height bound keeps the int cast
    // below exact.
    if (!plane || width == 0 || height == 0 || width * height / width != height || height > uint64_t(INT32_MAX)) return;
    const size_t n = width * height;
    vexa::ManagedBuffer<float> base(n);
    zaze_guided_filter_gray(plane, base.data(), width, height, radiusScale * 10.0f, regularisationScale * 0.1f);
    // With amount 0.5, a value of 0.6 over a base of 0.5 becomes 0.65; amount -1 leaves just the
    // base.
    vexa::forEachRow(int(height), [&](int y) {
        for (size_t i = size_t(y) * width, end = i + width; i < end; ++i)
            plane[i] = (amount + 1.0f) * (plane[i] - base[i]) + base[i];
    });
}

}  // extern "C"

void LGFX_FastApplying(const float* src, float* dst, int width, int height, const LGFX_Processing& process) {
    if (!src || !dst || width <= 0 || height <= 0) return;
    const int hw = width / 2;
    // Truncated: 5x3 reduces to 2x1, while 100x1 gives height 0 and takes the full-size branch.
    const int hh = int(int64_t(hw) * height / width);
    if (hw < 1 || hh < 1) {
        if (dst != src) std::memcpy(dst, src, size_t(width) * size_t(height) * 4 * sizeof(float));
        process(dst, dst, width, height);
        return;
    }
    const size_t reduced = size_t(hw) * size_t(hh);
    vexa::ManagedBuffer<float> Rd(reduced * 4), Gn(reduced * 4);
    auto sourceAt = [&](int j, int i) {
        // Nearest sample, rounded down: width 5 and hw 2 map j = 1 to column 2. Copy and gains
        // share this mapping, so each gain compares a result with the very pixel it came from.
        const size_t x = size_t(int64_t(j) * width / hw), y = size_t(int64_t(i) * height / hh);
        return src + (y * size_t(width) + x) * 4;
    };
    for (int i = 0; i < hh; ++i)
        for (int j = 0; j < hw; ++j) std::memcpy(Rd.data() + (size_t(i) * hw + j) * 4, sourceAt(j, i), 4 * sizeof(float));
    process(Rd.data(), Rd.data(), hw, hh);
    vexa::forEachRow(hh, [&](int i) {
        for (int j = 0; j < hw; ++j) {
            const float* o = sourceAt(j, i);
            const size_t k = (size_t(i) * hw + j) * 4;
            // The offset makes black over black a gain of 1 instead of 0/0. The source is read
            // again here, so dst must stay unwritten until the gains exist.
            for (int c = 0; c < 4; ++c) Gn[k + c] = (Rd[k + c] + 0.0001f) / (o[c] + 0.0001f);
        }
    });
    float* up = zaze_upsample_bilinear_argb(Gn.data(), hw, hh, width, height);
    if (!up) return;
    // Each float is read and written at the same index, which lets dst be src. A zero in the
    // source stays zero under any finite gain.
    vexa::forEachRow(height, [&](int y) {
        for (size_t i = size_t(y) * width * 4, end = i + size_t(width) * 4; i < end; ++i) dst[i] = up[i] * src[i];
    });
    zaze_free_argb(up);
}
