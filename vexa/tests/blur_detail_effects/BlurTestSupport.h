/*
 * Supplies repeatable noise pictures, a capture of console output and plain reference calculations
 * for the blur and detail tests. The pixel helpers work on rows stored one after another without
 * padding, so the vector from pixels can go straight into boxMean and its result into maxDiff.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/imaging/ZazeCout.h>

namespace vxtest {

using vexa::ImageData;
using vexa::PixelRGB;

// The generator is seeded afresh on each call, so equal arguments give equal pictures within a
// build. Values stay between 0.05 and 0.95, clear of both ends of the range.
inline std::shared_ptr<ImageData> noiseImage(int w, int h, unsigned seed = 7,
                                             vexa::ImageDataColorProfileType type = vexa::ImageDataColorProfileType_sRGB) {
    auto img = std::make_shared<ImageData>(vexa::Size{w, h}, type);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.05f, 0.95f);
    for (int64_t i = 0; i < img->area(); ++i) img->data()[i] = {u(rng), u(rng), u(rng)};
    return img;
}

// What `f` writes to standard output with the console stream unmuted; its muting is restored.
inline std::string stdoutOf(const std::function<void()>& f) {
    const bool was = zaze::cout.muted;
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    f();
    const std::string out = testing::internal::GetCapturedStdout();
    zaze::cout.muted = was;
    return out;
}

// Mirrors about the edge pixel: with n = 5, -2 becomes 2 and 5 becomes 3. An index far outside
// needs several turns: with n = 3, -5 goes to 5, -1 and then 1. A single pixel returns early, as
// the loop would swap 1 and -1 forever.
inline int reflect(int i, int n) {
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

// Box mean of radius r with mirrored borders (edge pixel not repeated), in double.
inline std::vector<PixelRGB<float>> boxMean(const std::vector<PixelRGB<float>>& in, int w, int h, int r) {
    std::vector<PixelRGB<float>> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s[3] = {0, 0, 0};
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i) {
                    const PixelRGB<float>& p = in[size_t(reflect(y + j, h)) * size_t(w) + size_t(reflect(x + i, w))];
                    s[0] += p.r;
                    s[1] += p.g;
                    s[2] += p.b;
                }
            // Mirroring fills the window at the borders too, so the divisor is the same for each
            // pixel: 9 for r = 1.
            const double a = double((2 * r + 1) * (2 * r + 1));
            out[size_t(y) * size_t(w) + size_t(x)] = {float(s[0] / a), float(s[1] / a), float(s[2] / a)};
        }
    return out;
}

// Largest difference in a single channel, not a sum over the three; 0 when n is 0.
inline float maxDiff(const PixelRGB<float>* a, const PixelRGB<float>* b, size_t n) {
    float d = 0;
    for (size_t i = 0; i < n; ++i)
        d = std::max({d, std::fabs(a[i].r - b[i].r), std::fabs(a[i].g - b[i].g), std::fabs(a[i].b - b[i].b)});
    return d;
}

inline std::vector<PixelRGB<float>> pixels(const ImageData& img) {
    return {img.data(), img.data() + img.area()};
}

inline int64_t countWhite(const ImageData& img) {
    return std::count(img.data(), img.data() + img.area(), PixelRGB<float>{1.0f, 1.0f, 1.0f});
}

}  // namespace vxtest
