/*
 * Splits a picture into detail bands and a small low-pass rest, lets the caller's denoisers work
 * on each, and adds everything up again. Building and collapsing are exact counterparts: both use
 * the same upsampling, so untouched bands restore the picture up to rounding. The levels are
 * rewritten in place throughout, which is why the order of denoising, band gain and collapsing
 * matters, and why the fractional-depth blend works on copies.
 */
#include <vexa/denoise_effects/LaplacianPyramid.h>

#include <algorithm>
#include <cmath>

#include <vexa/core/CropDescription.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa::laplacian {

// Filters vertically into a w x h2 scratch picture, then horizontally into dst. The taps add up to
// 8 and are scaled by 0.125, so flat areas keep their value. A picture less than 2 pixels wide or
// high leaves dst untouched.
void downsample(const PixelRGB<float>* src, int w, int h, PixelRGB<float>* dst) {
    const int w2 = w >> 1, h2 = h >> 1;
    if (w2 <= 0 || h2 <= 0) return;
    ManagedBuffer<PixelRGB<float>> scratch(size_t(w) * h2, false);
    PixelRGB<float>* tmp = scratch.data();
    // Taps reach one row before and two after row 2y: with h = 64 the last output row, 31, asks
    // for row 64 and gets 63.
    auto row = [h](int y) { return std::clamp(y, 0, h - 1); };
    auto col = [w](int x) { return std::clamp(x, 0, w - 1); };
    forEachRow(h2, [&](int y) {
        const PixelRGB<float>* r0 = src + size_t(row(2 * y - 1)) * w;
        const PixelRGB<float>* r1 = src + size_t(row(2 * y)) * w;
        const PixelRGB<float>* r2 = src + size_t(row(2 * y + 1)) * w;
        const PixelRGB<float>* r3 = src + size_t(row(2 * y + 2)) * w;
        PixelRGB<float>* o = tmp + size_t(y) * w;
        for (int x = 0; x < w; x++) {
            o[x].r = (r0[x].r + 3.f * r1[x].r + 3.f * r2[x].r + r3[x].r) * 0.125f;
            o[x].g = (r0[x].g + 3.f * r1[x].g + 3.f * r2[x].g + r3[x].g) * 0.125f;
            o[x].b = (r0[x].b + 3.f * r1[x].b + 3.f * r2[x].b + r3[x].b) * 0.125f;
        }
    });
    forEachRow(h2, [&](int y) {
        const PixelRGB<float>* s = tmp + size_t(y) * w;
        PixelRGB<float>* o = dst + size_t(y) * w2;
        for (int x = 0; x < w2; x++) {
            const PixelRGB<float>&a = s[col(2 * x - 1)], &b = s[col(2 * x)], &c = s[col(2 * x + 1)],
                                  &d = s[col(2 * x + 2)];
            o[x].r = (a.r + 3.f * b.r + 3.f * c.r + d.r) * 0.125f;
            o[x].g = (a.g + 3.f * b.g + 3.f * c.g + d.g) * 0.125f;
            o[x].b = (a.b + 3.f * b.b + 3.f * c.b + d.b) * 0.125f;
        }
    });
}

Pyramid getLaplacianPyramid(const ImageDataPtrConst& in, int levels, const ImageDataPtr& into) {
    Pyramid pyramid;
    // Entry 0 is turned into a detail band in place, so building it in the input itself would
    // destroy the caller's picture.
    if (into && into != in && into->size() == in->size()) {
        // The caller's output holds the finest level: no full-size copy of the input besides it.
        const ImageDataPtr target = into;
        ImageDataPtr written = target;
        in->copyTo(written, RectZero);
        pyramid.push_back(target);
    } else {
        pyramid.push_back(in->copy(RectZero));
    }
    for (int i = 0; i + 1 < levels; i++) {
        ImageDataPtr fine = pyramid.back();
        const int w = fine->width(), h = fine->height();
        // Stopping here returns fewer levels than asked for, which denoisePyramid detects by the
        // size. A 64 x 64 picture gets one 32 x 32 level and no more.
        if ((w >> 1) < 32 || (h >> 1) < 32) break;
        auto next = std::make_shared<_ImageData<PixelRGB<float>>>(Size{w >> 1, h >> 1},
                                                                  ImageDataColorProfileType_KelvraRGB);
        downsample(fine->data(), w, h, next->data());
        PixelRGB<float>* f = fine->data();
        upsample(next->data(), w >> 1, h >> 1, w, h, [f](size_t k, const PixelRGB<float>& u) {
            // Replaces the level by its band, so the next level had to be derived first. A value
            // of 0.6 over an upsampled 0.5 is stored as 0.55.
            f[k] = {(f[k].r - u.r) * 0.5f + 0.5f, (f[k].g - u.g) * 0.5f + 0.5f, (f[k].b - u.b) * 0.5f + 0.5f};
        });
        pyramid.push_back(std::move(next));
    }
    return pyramid;
}

// Entry i + 1 is the last one in each round and is popped after use, so entry `stop` ends up last
// and holds a low-pass level again. With nothing to collapse, the pyramid stays as it is.
void collapseLaplacianPyramid(Pyramid& pyramid, int stop) {
    if (pyramid.size() < 2 || int(pyramid.size()) - 2 < stop) return;
    for (int i = int(pyramid.size()) - 2; i >= stop; i--) {
        const ImageDataPtr& coarse = pyramid[i + 1];
        PixelRGB<float>* f = pyramid[i]->data();
        upsample(coarse->data(), coarse->width(), coarse->height(), pyramid[i]->width(), pyramid[i]->height(),
                 [f](size_t k, const PixelRGB<float>& u) {
                     // Undoes the band formula: 0.55 over 0.5 gives 0.5 + 2 x 0.05 = 0.6.
                     f[k] = {u.r + 2.f * (f[k].r - 0.5f), u.g + 2.f * (f[k].g - 0.5f), u.b + 2.f * (f[k].b - 0.5f)};
                 });
        pyramid.pop_back();
    }
}

// Depth 1.5 gives 2 levels and fraction 0.5; 2.0005 gives 2 levels and no blend.
int levelCount(float depth, float& frac) {
    frac = depth - std::floor(depth);
    return int(frac > 0.001f ? depth + 1.f : depth);
}

ImageDataPtr denoisePyramid(const ImageDataPtrConst& in, float depth, float amount, const LevelDenoiser& top,
                            const LevelDenoiser& band, const ImageDataPtr& into) {
    float frac = 0.f;
    const int n = levelCount(depth, frac);
    if (n < 1) return nullptr;
    Pyramid pyramid = getLaplacianPyramid(in, n, into);
    // The picture was too small for the depth asked for; a shallower pyramid is not used instead.
    if (int(pyramid.size()) != n) return nullptr;
    const int W = in->width(), H = in->height();

    if (frac > 0.001f && n >= 2) {
        // Computes the deeper result for level n - 2 on copies, since the shallower one below
        // starts from the same two entries and collapsing overwrites them.
        Pyramid pair{pyramid[n - 2]->copy(RectZero), pyramid[n - 1]->copy(RectZero)};
        top(pair[1], false);
        top(pair[0], true);
        collapseLaplacianPyramid(pair, 0);
        // Merges the coarsest pair undenoised, so `top` then treats level n - 2 as the residual of
        // a pyramid one level shallower.
        collapseLaplacianPyramid(pyramid, n - 2);
        const ImageDataPtr& last = pyramid.back();
        top(last, false);
        PixelRGB<float>* q = last->data();
        const PixelRGB<float>* p = pair[0]->data();
        // Fades from the shallower to the deeper result: depth 1.5 takes half of each.
        forEachPixel(last->width(), last->height(), [&](size_t i) {
            q[i] = {q[i].r + frac * (p[i].r - q[i].r), q[i].g + frac * (p[i].g - q[i].g),
                    q[i].b + frac * (p[i].b - q[i].b)};
        });
    } else {
        top(pyramid.back(), false);
    }

    // The last entry is the residual, already denoised above. After a blend at n = 2 it is the
    // only entry, so neither `band` nor the gain is applied.
    for (size_t i = 0; i + 1 < pyramid.size(); i++) {
        band(pyramid[i], true);
        if (i == 0 && n >= 2) {
            PixelRGB<float>* b = pyramid[0]->data();
            // Applied after denoising, around the neutral 0.5: with amount 1, a stored 0.6 becomes
            // 0.65.
            const float gain = 1.f + 0.5f * amount;
            forEachPixel(W, H, [&](size_t k) {
                b[k] = {(b[k].r - 0.5f) * gain + 0.5f, (b[k].g - 0.5f) * gain + 0.5f, (b[k].b - 0.5f) * gain + 0.5f};
            });
        }
    }
    collapseLaplacianPyramid(pyramid, 0);
    PixelRGB<float>* d = pyramid[0]->data();
    if (amount > 0.5f) zaze_guided_filter_rgb(&d->r, &d->r, W, H, 5.f, 0.0144f);
    return pyramid[0];
}

}  // namespace vexa::laplacian
