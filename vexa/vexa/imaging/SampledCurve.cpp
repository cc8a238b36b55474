#include <vexa/imaging/SampledCurve.h>

#include <vexa/imaging/PixelLoops.h>

namespace zaze {

curve_t::curve_t(const std::function<float(float)>& f) : samples(size_t(kSampleCount), 0.0f) {
    const float step = 1.0f / 16382.0f;
    float* s = samples.data();
    vexa::forEachIndex(size_t(kSampleCount - 1), [&](size_t i) { s[i] = f(float(i) * step); });
    s[kSampleCount - 1] = s[kSampleCount - 2];
}

curve_ext_t::curve_ext_t(const std::function<float(float)>& f) : curve_t(f) {
    kneeValue = lookup(kKnee);
    endValue = lookup(1.0f);
}

}  // namespace zaze
