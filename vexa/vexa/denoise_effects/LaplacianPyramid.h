#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/imaging/PixelLoops.h>

// The Laplacian pyramid both Laplacian denoisers work on: detail bands stored around 0.5
// (0.5 + 0.5 x (level - upsampled coarser level)), the last entry the low-pass residual.
namespace vexa::laplacian {

using Pyramid = std::vector<ImageDataPtr>;

// Entry 0 is a copy of `in`, made in `into` when that is another picture of in's size; a
// further level is made while both halved sides are at least 32.
Pyramid getLaplacianPyramid(const ImageDataPtrConst& in, int levels, const ImageDataPtr& into = nullptr);
// 1-3-3-1 taps, separable, clamped borders; dst is (w >> 1) x (h >> 1).
void downsample(const PixelRGB<float>* src, int w, int h, PixelRGB<float>* dst);
// Hands op(fine index, bilinearly upsampled coarse value) for every pixel of the fine level.
template <typename Op>
void upsample(const PixelRGB<float>* coarse, int w2, int h2, int w, int h, Op&& op);
// Rebuilds low-pass levels from the coarsest entry down to `stop`, dropping each used entry.
void collapseLaplacianPyramid(Pyramid& pyramid, int stop);

// Number of whole levels for a possibly fractional depth, and its fraction: a fraction above
// 0.001 asks for one level more and a blend.
int levelCount(float depth, float& frac);

// Denoises one level in place; `band` tells a detail band (around 0.5) from a low-pass level.
using LevelDenoiser = std::function<void(const ImageDataPtr& level, bool band)>;
// The road both Laplacian denoisers share: `top` on the low-pass residual (a fractional depth
// blends it with one level more), `band` on every detail band, the finest band lifted by
// 1 + amount / 2, collapsed, and smoothed once more for amounts above 0.5. Empty when the pyramid
// cannot be built; the caller then passes `in` through (`into`, when given, may then hold a
// half-built level). With `into`, the result is built in it (see getLaplacianPyramid).
ImageDataPtr denoisePyramid(const ImageDataPtrConst& in, float depth, float amount, const LevelDenoiser& top,
                            const LevelDenoiser& band, const ImageDataPtr& into = nullptr);

template <typename Op>
void upsample(const PixelRGB<float>* coarse, int w2, int h2, int w, int h, Op&& op) {
    if (w2 <= 0 || h2 <= 0) return;
    forEachRow(h, [&](int y) {
        const int j = std::min(y >> 1, h2 - 1), j1 = std::min((y >> 1) + 1, h2 - 1);
        const PixelRGB<float>* r0 = coarse + size_t(j) * w2;
        const PixelRGB<float>* r1 = coarse + size_t(j1) * w2;
        for (int x = 0; x < w; x++) {
            const int i = std::min(x >> 1, w2 - 1), i1 = std::min((x >> 1) + 1, w2 - 1);
            PixelRGB<float> v;
            if (!(x & 1) && !(y & 1)) {
                v = r0[i];
            } else if (!(y & 1)) {
                v = {(r0[i].r + r0[i1].r) * 0.5f, (r0[i].g + r0[i1].g) * 0.5f, (r0[i].b + r0[i1].b) * 0.5f};
            } else if (!(x & 1)) {
                v = {(r0[i].r + r1[i].r) * 0.5f, (r0[i].g + r1[i].g) * 0.5f, (r0[i].b + r1[i].b) * 0.5f};
            } else {
                v = {(r0[i].r + r0[i1].r + r1[i].r + r1[i1].r) * 0.25f,
                     (r0[i].g + r0[i1].g + r1[i].g + r1[i1].g) * 0.25f,
                     (r0[i].b + r0[i1].b + r1[i].b + r1[i1].b) * 0.25f};
            }
            op(size_t(y) * w + x, v);
        }
    });
}

}  // namespace vexa::laplacian
