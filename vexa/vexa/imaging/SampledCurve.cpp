#include <vexa/imaging/SampledCurve.h>

#include <tbb/task_arena.h>

#include <vexa/imaging/PixelLoops.h>

namespace zaze {

curve_t::curve_t(const std::function<float(float)>& f) : samples(size_t(kSampleCount), 0.0f) {
    const float step = 1.0f / 16382.0f;
    float* s = samples.data();
    // Isolated: a curve built on first use inside a parallel loop (a function-local static)
    // must not pick up that loop's other tasks while it waits, or they would wait on the very
    // initialisation this thread holds.
    tbb::this_task_arena::isolate(
        [&] { vexa::forEachIndex(size_t(kSampleCount - 1), [&](size_t i) { s[i] = f(float(i) * step); }); });
    s[kSampleCount - 1] = s[kSampleCount - 2];
}

curve_ext_t::curve_ext_t(const std::function<float(float)>& f) : curve_t(f) {
    kneeValue = lookup(kKnee);
    endValue = lookup(1.0f);
}

}  // namespace zaze
