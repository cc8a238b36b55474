#include <vexa/tone_effects/SmartTone.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

// Darkening works on the inverted picture: its highlights become the shadows to lift.
PixelRGB<float> oriented(PixelRGB<float> p, bool invert) {
    if (!invert) return p;
    return {1.0f - std::clamp(p.r, 0.0f, 1.0f), 1.0f - std::clamp(p.g, 0.0f, 1.0f), 1.0f - std::clamp(p.b, 0.0f, 1.0f)};
}

template <typename Use>
void smartTone(const PixelRGB<float>* source, int width, int height, float strength, float radiusScale, Use&& use) {
    if (width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    const bool invert = strength < 0.0f;
    const float s = std::fabs(strength);
    // The filter writes its destination only in its last pass: the filtered plane takes the
    // place of the largest channels it is made from.
    ManagedBuffer<float> V(n);

    forEachPixel(width, height, [&](size_t i) {
        const PixelRGB<float> p = oriented(source[i], invert);
        V[i] = std::max({p.r, p.g, p.b});
    });
    zaze_guided_filter_gray_fast(V.data(), V.data(), uint64_t(width), uint64_t(height),
                                 float(width) * 0.0225f * radiusScale, 0.04f + 0.06f * s);

    const float k = 1.0f - 0.65f * s;
    const zaze::curve_ext_t gain([k](float x) { return x < FLT_MIN ? 50.0f : std::pow(x, (k - 1.0f) + (1.0f - k) * x); });

    forEachPixel(width, height, [&](size_t i) {
        PixelRGB<float> p = oriented(source[i], invert);
        // Lifting, the gain at the surround's brightness, or at the pixel's own (up to 1, where
        // the curve leaves light as it is) where that is brighter: a lamp or a noise grain over a
        // night sky took the dark surround's gain of twenty and more and stood out alone (a
        // frame's 0..1 went up to 2.7).
        const float f = invert ? V[i] : std::max(V[i], std::min(std::max({p.r, p.g, p.b}), 1.0f));
        if (f > FLT_MIN) {
            const float G = gain(f);
            p = {p.r * G, p.g * G, p.b * G};
        }
        use(i, invert ? PixelRGB<float>{1.0f - p.r, 1.0f - p.g, 1.0f - p.b} : p);
    });
}

}  // namespace

void applySmartTone(const PixelRGB<float>* source, PixelRGB<float>* target, int width, int height, float strength,
                    float radiusScale) {
    smartTone(source, width, height, strength, radiusScale,
              [target](size_t i, const PixelRGB<float>& p) { target[i] = p; });
}

void applySmartTone(const PixelRGB<float>* source, int width, int height, float strength, float radiusScale,
                    const std::function<void(size_t, const PixelRGB<float>&)>& use) {
    smartTone(source, width, height, strength, radiusScale, use);
}

}  // namespace vexa
