/*
 * Applies a camera profile's two tuning passes to a float RGB picture in place. The pixel overload
 * of apply decides which passes run and turns the profile's settings into filter parameters; the
 * image overload forwards to it. Structure goes first, so sharpening works on its result. Each
 * pass reads the unchanged picture while it fills a temporary buffer, which is then copied back.
 */
#include <vexa/raw/RawCameraProfileCorrection.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

void rawCameraProfileCorrection::apply(PixelRGB<float>* pixels, int width, int height,
                                       std::shared_ptr<CamerasProfiles::profile_t> profile) {
    if (!pixels || !profile || width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    if (profile->structureLevel) {
        // The fallbacks equal a setting of 0.5: 0.5 * 3.8 + 0.2 = 2.1 here and 0.5 * 1.9 + 0.1 =
        // 1.05 below.
        const float radius = profile->structureRadius ? *profile->structureRadius * 3.8f + 0.2f : 2.1f;
        const float eps = profile->structureEps ? *profile->structureEps * 1.9f + 0.1f : 1.05f;
        // Levels count from 1: 1.5 gives 0.5 * 0.13 = 0.065, and 2 or more gives 0.13. At 1 or
        // below the amount is 0; the pass still runs but returns the picture up to rounding.
        const float amount = std::clamp(*profile->structureLevel - 1.0f, 0.0f, 1.0f) * 0.13f;
        ManagedBuffer<PixelRGB<float>> tmp(n, true);  // written by the pass, then copied over
        applyStructure(pixels, tmp.data(), width, height, amount, radius, eps);
        std::memcpy(pixels, tmp.data(), n * sizeof(PixelRGB<float>));
    }
    if (profile->sharpenLevel) {
        const float level = *profile->sharpenLevel;
        const float radius = profile->sharpenRadius ? *profile->sharpenRadius : 0.5f;
        const float mask = profile->sharpenMask ? *profile->sharpenMask : 0.5f;
        zaze::cout << "Sharpen Level " << level << "\n";
        zaze::cout << "Sharpen Radius " << radius << "\n";
        zaze::cout << "Sharpen Mask " << mask << "\n";
        ManagedBuffer<PixelRGB<float>> tmp(n, true);  // written by the pass, then copied over
        // Level 1.5 gives amount 3.6, and the fallback radius gives 3. The mask setting is
        // inverted: a higher sharpenMask passes a lower edge threshold.
        applySharpen(pixels, tmp.data(), width, height, std::clamp(level - 1.0f, 0.0f, 1.0f) * 7.2f,
                     radius * 6.0f, std::clamp(1.0f - mask, 0.0f, 1.0f));
        std::memcpy(pixels, tmp.data(), n * sizeof(PixelRGB<float>));
    }
}

void rawCameraProfileCorrection::apply(std::shared_ptr<const ImageData> image,
                                       std::shared_ptr<CamerasProfiles::profile_t> profile) {
    if (!image) return;
    apply(const_cast<PixelRGB<float>*>(image->data()), image->width(), image->height(), std::move(profile));
}

void rawCameraProfileCorrection::applyStructure(const PixelRGB<float>* src, PixelRGB<float>* dst, int width,
                                                int height, float amount, float radius, float eps) {
    if (!src || !dst || width <= 0 || height <= 0) return;
    // The radius follows the width (4000 pixels at radius 2.1 give about 85.6), so a reduced copy
    // is smoothed over the same share of the picture. dst now holds the base and src must still
    // hold the detail, so the two must be different buffers.
    zaze_guided_filter_rgb(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), uint64_t(width),
                           uint64_t(height), float(width) * 0.010194691f * radius, eps * 0.04f);
    // Amount 0.065 gives gain 1.39; amount -1 would give 0 and leave the smooth base alone.
    const float gain = amount > 0.0f ? 1.0f + 6.0f * amount : 1.0f + amount;
    forEachPixel(width, height, [&](size_t i) {
        dst[i].r += (src[i].r - dst[i].r) * gain;
        dst[i].g += (src[i].g - dst[i].g) * gain;
        dst[i].b += (src[i].b - dst[i].b) * gain;
    });
}

void rawCameraProfileCorrection::applySharpen(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height,
                                              float amount, float radius, float maskThreshold) {
    if (!src || !dst || width <= 0 || height <= 0) return;
    char line[96];
    std::snprintf(line, sizeof line, "%ux%u %f, %f\n", unsigned(width), unsigned(height), double(amount),
                  double(radius));
    zaze::cout << line;
    const size_t n = size_t(width) * size_t(height);
    ManagedBuffer<float> mask(n);
    {
        // Edges are found on red alone; the scope frees this plane before the blur.
        ManagedBuffer<float> redPlane(n);
        float* red = redPlane.data();
        forEachPixel(width, height, [&](size_t i) { red[i] = src[i].r; });
        legacy::LGFX_MakeEdgesMaskPlanarF(red, mask.data(), size_t(width), size_t(height), maskThreshold, 10.0f);
    }
    legacy::LGFX_GaussianBlur(dst, src, width, height, radius);
    const float* m = mask.data();
    forEachPixel(width, height, [&](size_t i) {
        constexpr float k = 0.4f;
        const PixelRGB<float> s = src[i];
        const PixelRGB<float> bl = dst[i];
        const float ys = std::min(luma(s), 1.0f);
        const float yb = std::min(luma(bl), 1.0f);
        const float d = ys - yb;
        // Large differences are halos: they fade out by a sixth of full scale.
        const float d1 = (1.0f - std::clamp(std::fabs(16.0f * d) * k, 0.0f, 1.0f)) * d;
        const float d2 = d1 > 0.0f ? d1 - k * d1 : d1;
        const float y = std::clamp((1.0f + amount * d2) * ys, 0.0f, 1.0f);
        // Colour differences come from the unblurred pixel, so only luma is sharpened.
        const float cb = -0.1687f * s.r - 0.3313f * s.g + 0.5f * s.b;
        const float cr = 0.5f * s.r - 0.4187f * s.g - 0.0813f * s.b;
        const float w = m[i];
        // Weight 0 keeps the source and 1 takes the sharpened value; either way values above 1 are
        // cut here.
        dst[i].r = std::clamp(s.r + w * (y + 1.402f * cr - s.r), 0.0f, 1.0f);
        dst[i].g = std::clamp(s.g + w * (y - 0.34414f * cb - 0.71414f * cr - s.g), 0.0f, 1.0f);
        dst[i].b = std::clamp(s.b + w * (y + 1.772f * cb - s.b), 0.0f, 1.0f);
    });
}

}  // namespace vexa
