#pragma once

#include <functional>
#include <vector>

namespace zaze {

// A float function tabulated over [0, 1] so that per-pixel code pays one multiply, a truncation
// and an interpolation. Above 1 the lookup stays flat (the last two samples are equal); below 0
// it extends the first segment.
class curve_t {
public:
    static constexpr int kSampleCount = 16384;

    curve_t() = default;
    // Samples f at i/16382 for i = 0..16382 in parallel (f must be safe to call concurrently);
    // an empty or throwing f propagates its exception and no curve is made.
    explicit curve_t(const std::function<float(float)>& f);

    float lookup(float x) const { return lookup(samples, x); }
    static float lookup(const std::vector<float>& s, float x) {
        const int n = int(s.size());
        if (n < 2) return n == 1 ? s[0] : 0.0f;
        const int m = n - 2;
        const float p = float(m) * x;
        const int i = !(p >= 0.0f) ? 0 : p >= float(m) ? m : int(p);
        const float w = p - float(i);
        return w * s[size_t(i) + 1] + (1.0f - w) * s[size_t(i)];
    }

    std::vector<float> samples;
};

// A sampled curve continued above the knee 0.85 by the straight line through its values at
// 0.85 and 1, so that values past 1 keep rising instead of flattening.
class curve_ext_t : public curve_t {
public:
    static constexpr float kKnee = 0.85f;

    curve_ext_t() = default;
    explicit curve_ext_t(const std::function<float(float)>& f);

    float operator()(float t) const {
        if (t > knee) return kneeValue + (t - knee) * (endValue - kneeValue) / (1.0f - knee);
        return lookup(t);
    }

    float knee = kKnee;
    float kneeValue = 0.0f;
    float endValue = 0.0f;
};

}  // namespace zaze
