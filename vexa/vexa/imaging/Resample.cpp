/*
 * Resizes packed float images of several pixel types. Each filter is a template that writes into a
 * caller's buffer; an overload of the same name allocates the destination first, and the C
 * functions at the end pick the pixel type. Downsampling hands over to area routines. The nearest
 * and bilinear filters compute each destination pixel on its own, so their rows run in parallel,
 * while the linear one spreads source pixels over the destination and then normalises.
 * Four-channel buffers come from a different allocator than the rest, so a result must go back
 * through the free function of its own type.
 */
#include <vexa/imaging/Resample.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace zaze {
namespace {

template <typename P>
P* px(float* f) { return reinterpret_cast<P*>(f); }

// Looks at the source size alone; the upsampling filters, which divide by the destination size,
// test dw and dh themselves.
bool usable(const float* src, const float* dst, int sw, int sh) { return src && dst && sw > 0 && sh > 0; }

// Widened before the product: 50000 x 50000 pixels would overflow an int.
size_t pixels(int w, int h) { return size_t(w) * size_t(h); }

// The caller owns the result; a destination side of zero or less gives null.
template <typename P>
float* allocate(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    const size_t bytes = pixels(w, h) * sizeof(P);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up to 16
    // bytes. This memory belongs to std::free, that of the other branch to the MemoryManager.
    if constexpr (P::channels == 4) return static_cast<float*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
    else return reinterpret_cast<float*>(vexa::MemoryManager::instance()->allocate(bytes, false));
}

// True means the result is complete and the filter must stop. An equal size is thus reproduced bit
// for bit, without interpolation rounding; memcpy requires that src and dst do not overlap.
template <typename P>
bool copyWhenSameSize(float* src, float* dst, int sw, int sh, int dw, int dh) {
    if (sw != dw || sh != dh) return false;
    std::memcpy(dst, src, pixels(sw, sh) * sizeof(P));
    return true;
}

// Start and end of the span of source cell g on the destination axis, with the fractions the
// area rule gives its first and last covered destination cell.
struct Span {
    int64_t first, last;
    float firstFrac, lastFrac;
    float weight(int64_t i) const { return (i == first ? firstFrac : 1.0f) * (i == last ? lastFrac : 1.0f); }
};

// A whole end gives lastFrac 0, so cell last then adds nothing: from 2 cells to 4, source cell 0
// gets first 0, last 2 and weights 1, 1, 0.
Span footprint(int g, int srcSize, int dstSize) {
    const float inv = 1.0f / float(srcSize);
    const float s = (float(g) * float(dstSize)) * inv, e = (float(g + 1) * float(dstSize)) * inv;
    return {int64_t(s), int64_t(std::ceil(e)), 1.0f - (s - std::floor(s)), e - std::floor(e)};
}

// Destination j of an axis of d samples sits at j * scale on a source axis of s samples.
float cornerScale(int s, int d) { return d > 1 ? float(double(s - 1) / double(d - 1)) : 0.0f; }

}  // namespace

template <typename P>
void downsample_area(float* src, float* dst, int sw, int sh, int dw, int dh, float x, float y, float w, float h) {
    if (!usable(src, dst, sw, sh)) return;
    // Single-channel images take their own routine, which is given the row stride in pixels, here
    // the packed width.
    if constexpr (P::channels == 1) {
        downsample_area_gray(src, size_t(sw), dst, sw, sh, dw, dh, x, y, w, h);
        return;
    }
    const P* s = px<P>(src);
    P* d = px<P>(dst);
    // The routine reaches the images through these two accessors, which take column before row and
    // assume rows without padding.
    downsample_area_src<P>([s, sw](int c, int r) { return s[size_t(r) * size_t(sw) + size_t(c)]; },
                           [d, dw](int c, int r, const P& v) { d[size_t(r) * size_t(dw) + size_t(c)] = v; }, sw, sh, dw,
                           dh, x, y, w, h);
}

// The window is the whole source.
template <typename P>
void downsample(float* src, float* dst, int sw, int sh, int dw, int dh) {
    downsample_area<P>(src, dst, sw, sh, dw, dh, 0.0f, 0.0f, float(sw), float(sh));
}

template <typename P>
void upsample_near(float* src, float* dst, int sw, int sh, int dw, int dh) {
    if (!usable(src, dst, sw, sh) || dw <= 0 || dh <= 0) return;
    if (copyWhenSameSize<P>(src, dst, sw, sh, dw, dh)) return;
    const P* s = px<P>(src);
    P* d = px<P>(dst);
    vexa::forEachRow(dh, [&](int j) {
        // Floor of sh * j / dh, in 64 bits so the product cannot overflow. From 2 rows to 5, j =
        // 0..4 reads rows 0, 0, 0, 1, 1; as j < dh, the result stays below sh.
        const size_t row = size_t(int64_t(sh) * j / dh) * size_t(sw);
        P* out = d + size_t(j) * size_t(dw);
        for (int i = 0; i < dw; ++i) out[i] = s[row + size_t(int64_t(sw) * i / dw)];
    });
}

template <typename P>
void upsample_bilinear(float* src, float* dst, int sw, int sh, int dw, int dh) {
    if (!usable(src, dst, sw, sh) || dw <= 0 || dh <= 0) return;
    if (copyWhenSameSize<P>(src, dst, sw, sh, dw, dh)) return;
    // The end samples of both axes coincide: 3 columns to 5 gives sx = 0.5, so i = 3 sits at 1.5
    // and mixes columns 1 and 2 equally. A destination one sample wide has scale 0 and reads
    // column 0.
    const float sx = cornerScale(sw, dw), sy = cornerScale(sh, dh);
    // Column taps once per call; the arithmetic is that of bilinear_interpolation.
    struct Tap { size_t c, c1; float fx; };
    // Filled before the parallel rows start and just read by them, so the tasks can share it.
    vexa::ManagedBuffer<Tap> taps{static_cast<size_t>(dw)};
    for (int i = 0; i < dw; ++i) {
        // The product may round past the last column, so the position is clamped; in the last
        // column c1 repeats c instead of reading beyond the row.
        const float x = std::fmin(std::fmax(float(i) * sx, 0.0f), float(sw - 1));
        const int c = std::min(int(x), sw - 1);
        taps[size_t(i)] = {size_t(c), size_t(c + 1 < sw ? c + 1 : c), x - float(c)};
    }
    const P* s = px<P>(src);
    P* d = px<P>(dst);
    vexa::forEachRow(dh, [&](int j) {
        const float y = std::fmin(std::fmax(float(j) * sy, 0.0f), float(sh - 1));
        const int r = std::min(int(y), sh - 1);
        const float fy = y - float(r);
        const P* row0 = s + size_t(r) * size_t(sw);
        const P* row1 = s + size_t(r + 1 < sh ? r + 1 : r) * size_t(sw);
        P* out = d + size_t(j) * size_t(dw);
        for (int i = 0; i < dw; ++i) {
            const Tap& t = taps[size_t(i)];
            const float fx = t.fx;
            // The four weights add up to 1: fx = 0.5 and fy = 0.25 give 0.375, 0.375, 0.125 and
            // 0.125.
            out[i] = row0[t.c] * ((1 - fx) * (1 - fy)) + row0[t.c1] * (fx * (1 - fy)) + row1[t.c] * ((1 - fx) * fy) +
                     row1[t.c1] * (fx * fy);
        }
    });
}

// Works forwards: each source pixel is added to the destination cells of its footprint, and weight
// sums the shares each cell received. The order is clear, accumulate, divide. Because dst is
// cleared before src is read, the two must not share memory.
template <typename P>
void upsample_linear(float* src, float* dst, int sw, int sh, int dw, int dh) {
    if (!usable(src, dst, sw, sh) || dw <= 0 || dh <= 0) return;
    if (copyWhenSameSize<P>(src, dst, sw, sh, dw, dh)) return;
    const P* s = px<P>(src);
    P* d = px<P>(dst);
    vexa::ManagedBuffer<float> weight(pixels(dw, dh), true);
    vexa::forEachRow(dh, [&](int j) { std::fill_n(d + size_t(j) * size_t(dw), dw, P::splat(0.0f)); });
    // Serial: neighbouring footprints share destination pixels.
    for (int g = 0; g < sh; ++g) {
        const Span ry = footprint(g, sh, dh);
        for (int v = 0; v < sw; ++v) {
            const Span rx = footprint(v, sw, dw);
            const P value = s[size_t(g) * size_t(sw) + size_t(v)];
            // last can equal the axis size (source cell 1 of 2 onto 4 ends at 4), so the bound on
            // r, like that on c below, keeps the writes inside the image.
            for (int64_t r = ry.first; r <= ry.last && r < dh; ++r) {
                const float wr = ry.weight(r);
                for (int64_t c = rx.first; c <= rx.last && c < dw; ++c) {
                    const float wgt = wr * rx.weight(c);
                    const size_t i = size_t(r) * size_t(dw) + size_t(c);
                    d[i] += value * wgt;
                    weight[i] += wgt;
                }
            }
        }
    }
    // Runs once all footprints are in, and can be parallel because each row touches its own pixels
    // alone. Dividing by the summed weight keeps a flat colour flat up to rounding; a cell with no
    // weight stays zero and avoids a division by zero.
    vexa::forEachRow(dh, [&](int j) {
        for (int i = 0; i < dw; ++i) {
            const size_t k = size_t(j) * size_t(dw) + size_t(i);
            if (weight[k] > 0.0f) d[k] = d[k] * (1.0f / weight[k]);
        }
    });
}

// Adds the allocating overload of a filter. The inner call has the extra dst argument and so
// resolves to the writing version; it is skipped when there is no buffer.
#define ZAZE_ALLOCATING(name)                                              \
    template <typename P>                                                  \
    float* name(float* src, int sw, int sh, int dw, int dh) {              \
        float* dst = allocate<P>(dw, dh);                                  \
        if (dst) name<P>(src, dst, sw, sh, dw, dh);                        \
        return dst;                                                        \
    }
ZAZE_ALLOCATING(downsample)
ZAZE_ALLOCATING(upsample_near)
ZAZE_ALLOCATING(upsample_bilinear)
ZAZE_ALLOCATING(upsample_linear)
#undef ZAZE_ALLOCATING

#define ZAZE_INSTANTIATE(P)                                                                         \
    template void downsample_area<P>(float*, float*, int, int, int, int, float, float, float, float); \
    template void downsample<P>(float*, float*, int, int, int, int);                                \
    template void upsample_near<P>(float*, float*, int, int, int, int);                             \
    template void upsample_bilinear<P>(float*, float*, int, int, int, int);                         \
    template void upsample_linear<P>(float*, float*, int, int, int, int);                           \
    template float* downsample<P>(float*, int, int, int, int);                                      \
    template float* upsample_near<P>(float*, int, int, int, int);                                   \
    template float* upsample_bilinear<P>(float*, int, int, int, int);                               \
    template float* upsample_linear<P>(float*, int, int, int, int);
ZAZE_INSTANTIATE(pixel_gray_t)
ZAZE_INSTANTIATE(pixel_rgb_t)
ZAZE_INSTANTIATE(pixel_t)
#undef ZAZE_INSTANTIATE

}  // namespace zaze

using zaze::pixel_gray_t;
using zaze::pixel_rgb_t;
using zaze::pixel_t;

extern "C" {
float* zaze_downsample_gray(float* src, int sw, int sh, int dw, int dh) { return zaze::downsample<pixel_gray_t>(src, sw, sh, dw, dh); }
float* zaze_downsample_rgb(float* src, int sw, int sh, int dw, int dh) { return zaze::downsample<pixel_rgb_t>(src, sw, sh, dw, dh); }
float* zaze_downsample_argb(float* src, int sw, int sh, int dw, int dh) { return zaze::downsample<pixel_t>(src, sw, sh, dw, dh); }
// Writes into the caller's buffer, so there is nothing to free afterwards; x, y, w and h pass on
// the source window.
void zaze_downsample_area_argb(float* src, float* dst, int sw, int sh, int dw, int dh, float x, float y, float w, float h) {
    zaze::downsample_area<pixel_t>(src, dst, sw, sh, dw, dh, x, y, w, h);
}
float* zaze_upsample_near_gray(float* src, int sw, int sh, int dw, int dh) { return zaze::upsample_near<pixel_gray_t>(src, sw, sh, dw, dh); }
float* zaze_upsample_near_argb(float* src, int sw, int sh, int dw, int dh) { return zaze::upsample_near<pixel_t>(src, sw, sh, dw, dh); }
float* zaze_upsample_bilinear_gray(float* src, int sw, int sh, int dw, int dh) { return zaze::upsample_bilinear<pixel_gray_t>(src, sw, sh, dw, dh); }
float* zaze_upsample_bilinear_argb(float* src, int sw, int sh, int dw, int dh) { return zaze::upsample_bilinear<pixel_t>(src, sw, sh, dw, dh); }
float* zaze_upsample_linear_gray(float* src, int sw, int sh, int dw, int dh) { return zaze::upsample_linear<pixel_gray_t>(src, sw, sh, dw, dh); }
float* zaze_upsample_linear_argb(float* src, int sw, int sh, int dw, int dh) { return zaze::upsample_linear<pixel_t>(src, sw, sh, dw, dh); }
// Each free function matches the branch of allocate that its pixel type takes; swapping them would
// hand memory to an allocator that did not issue it.
void zaze_free_gray(float* buffer) { vexa::MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(buffer)); }
void zaze_free_rgb(float* buffer) { vexa::MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(buffer)); }
void zaze_free_argb(float* buffer) { std::free(buffer); }
}

// Samples one position instead of resizing. It overloads an exported name with other parameters,
// which C linkage does not permit, so it stands outside the extern "C" block.
float zaze_upsample_bilinear_gray(float* src, int width, int height, float x, float y) {
    return zaze::bilinear_interpolation<pixel_gray_t>(src, width, height, x, y).c[0];
}

pixel_t zaze_upsample_bilinear_argb_pixel(float* src, int width, int height, float x, float y) {
    return zaze::bilinear_interpolation<pixel_t>(src, width, height, x, y);
}
