#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <vexa/blur_detail_effects/CircleGradientBlur.h>

namespace vexa {

// Radial blur from (centerX, centerY): every pixel outside the sharp disc of radius
// innerDistance becomes the mean of the picture along the ray from the centre through it,
// over a radius that ramps from one pixel at the disc to `radius` at outerDistance. The
// picture is walked in square rings around the centre; a ray starts at every pixel no earlier
// ray covered and blurs all its pixels at once with prefix sums. The markers are those of the
// circular gradient blur. The destination must hold a copy of the source. Rays of one ring
// side are computed side by side and written in the side's pixel order, so a pixel that two of
// them cross always keeps the same one's value and a run gives the same result every time.
class ZoomBlur : public CircleGradientBlur {
public:
    using CircleGradientBlur::CircleGradientBlur;

    void process();
    void markInnerCircle();
    // One side of one square ring: `count` pixels, the coordinate functions of the side with
    // their bases, the ring distance i and the signs of the ring offset.
    void blurSquare(int count, int (*rowFunction)(int, int), int (*columnFunction)(int, int),
                    int (*dxFunction)(int, int), int (*dyFunction)(int, int), int i, int rowBase, int columnBase,
                    int offsetBase, float xSign, float ySign);
    // Crossings k0 <= k1 <= k2 <= k3 of the ray with the region's edge lines, the start
    // distance d, the exit distance T and the ray's direction.
    // With `results`, the ray's pixels and values are appended there instead of written.
    using RayResults = std::vector<std::pair<size_t, PixelRGB<float>>>;
    void blurRay(float k0, float k1, float k2, float k3, float d, float T, float s, float c,
                 RayResults* results = nullptr);

    // Ramp radius at distance t from the centre.
    int rampRadius(float t) const;

    // One bit per region pixel, set while it still waits for a ray; valid only during process().
    std::atomic<uint64_t>* pending = nullptr;

    bool isPending(int x, int y) const;
    // Safe against rays clearing other bits of the same word at the same time.
    void clearPending(int x, int y);
};

}  // namespace vexa
