/*
 * Scales the channels down for a positive amount and bends them along per-channel curves
 * otherwise.
 */
#include <vexa/imaging/Warmth.h>

namespace vexa {

void warmthFunction(float* r, float* g, float* b, float amount) {
    float* c[3] = {r, g, b};
    if (amount > 0.0f) {
        static constexpr float kWarm[3] = {249.0f / 255.0f, 240.0f / 255.0f, 182.0f / 255.0f};
        for (int i = 0; i < 3; ++i) *c[i] *= 1.0f + amount * (kWarm[i] - 1.0f);
        return;
    }
    static constexpr float kCool[3] = {32.0f / 255.0f, 64.0f / 255.0f, 1.0f};
    const float t = -0.4f * amount;
    for (int i = 0; i < 3; ++i) {
        // The quadratic keeps 0 and 1 fixed; at amount -1, blue 0.5 moves 40% towards 0.75, giving
        // 0.6.
        const float v = *c[i], k = kCool[i];
        *c[i] = v + t * (((1.0f - 2.0f * k) * v + 2.0f * k) * v - v);
    }
}

}  // namespace vexa
