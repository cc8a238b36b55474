/*
 * Compares the OpenCL processors of the tiled filters with CPU results on the same planes, and
 * checks what happens when they fail. VX_REQUIRE_OPENCL registers the filters again, so it has to
 * run before a test reads the registry. To choose the road, a test swaps a filter's registered
 * list through OnlyThese for a scope and then calls the filter as usual. The tolerances follow the
 * arithmetic: tight for blurs, modulo one for grain built on a sine, and exact where the CPU
 * redoes the image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <vexa/gpu/GrainNoise.h>
#include <vexa/gpu/HIFilterBoxBlur.h>
#include <vexa/gpu/HIFilterGrain.h>
#include <vexa/gpu/TiledProcessorGrainCPU.h>
#include <vexa/gpu/TiledProcessorGrainOCL.h>
#include <vexa/gpu/TiledProcessorsManager.h>

#include "OpenCLTestSupport.h"

namespace {

using Plane = std::vector<float>;
using riri::TiledProcessorsManager;

// A fixed seed gives the same plane on each run, with values from 0 up to 1.
Plane noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Plane p(n);
    for (float& v : p) v = u(rng);
    return p;
}

// Both planes need the same length, as the first one sets the count. A NaN difference leaves the
// maximum unchanged, so finiteness is checked separately where it matters.
float maxDiff(const Plane& a, const Plane& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Puts a filter's registered list aside and registers `list` in its place for the scope.
struct OnlyThese {
    std::string name;
    std::vector<TiledProcessorsManager::ProcessorPtr> saved;
    OnlyThese(std::string n, std::vector<TiledProcessorsManager::ProcessorPtr> list) : name(std::move(n)) {
        auto& registry = TiledProcessorsManager::instance().processors;
        // Indexing creates an empty list for an unknown name, and that empty list is then what
        // gets restored.
        saved = registry[name];
        registry[name] = std::move(list);
    }
    // Processors dropped during the scope were dropped from the replacement list, so the saved
    // ones return complete.
    ~OnlyThese() { TiledProcessorsManager::instance().processors[name] = saved; }
};

// P must be constructible from a context pointer. The list has no fallback, so a result made with
// it cannot come from the CPU.
template <class P>
std::vector<TiledProcessorsManager::ProcessorPtr> onEveryContext() {
    std::vector<TiledProcessorsManager::ProcessorPtr> list;
    for (const auto& c : vexa::CLContextsManager::instance().contexts) list.push_back(std::make_shared<P>(c));
    return list;
}

std::vector<TiledProcessorsManager::ProcessorPtr> openCLOf(const std::string& name) {
    std::vector<TiledProcessorsManager::ProcessorPtr> list;
    for (auto& p : TiledProcessorsManager::instance().getProcessors(name))
        if (!p->isFallback()) list.push_back(p);
    return list;
}

TEST(OpenCLTiled, RegistrationGivesEachFilterOneProcessorPerContext) {
    VX_REQUIRE_OPENCL();
    const size_t n = vexa::CLContextsManager::instance().contexts.size();
    for (const char* name : {"HIFilterGrain", "HIFilterGrainApply"}) {
        const auto list = TiledProcessorsManager::instance().getProcessors(name);
        // Three contexts give four processors: one for each context and the CPU fallback, which
        // has to be last.
        ASSERT_EQ(list.size(), n + 1) << name;
        EXPECT_TRUE(list.back()->isFallback()) << name;
        EXPECT_EQ(openCLOf(name).size(), n) << name;
    }
}

TEST(OpenCLTiled, BoxBlurGivesTheCpuResultWithTheRadiusAsArgument) {
    VX_REQUIRE_OPENCL();
    const int w = 301, h = 173;
    const Plane src = noise(size_t(w) * h, 1);
    for (int radius : {0, 1, 4}) {
        // Different fills make a road that writes nothing visible: even if both failed to write,
        // the difference would be 1.
        Plane cpu(src.size(), -1.0f), ocl(src.size(), -2.0f);
        {
            OnlyThese only("HIFilterBoxBlur", {std::make_shared<riri::HIFilterBoxBlur::CPU>()});
            riri::HIFilterBoxBlur(src.data(), cpu.data(), w, h, radius).process(nullptr);
        }
        {
            OnlyThese only("HIFilterBoxBlur", onEveryContext<riri::HIFilterBoxBlur::OCL>());
            riri::HIFilterBoxBlur(src.data(), ocl.data(), w, h, radius).process(nullptr);
            // An unchanged count shows that no processor failed and was dropped along the way.
            EXPECT_EQ(TiledProcessorsManager::instance().getProcessors("HIFilterBoxBlur").size(),
                      vexa::CLContextsManager::instance().contexts.size());
        }
        EXPECT_LT(maxDiff(cpu, ocl), 2e-6f) << radius;
    }
}

// The sine of the device may differ from the host's in its last bits, which the factor 43758
// brings to the third decimal; the fraction may then wrap around 1.
bool closeModuloOne(float a, float b) {
    // For 0.999 and 0.001 the distance is 0.998, which counts as close across the wrap; 0.40 and
    // 0.43 are 0.03 apart and do not.
    const float d = std::fabs(a - b);
    return d < 0.02f || d > 0.98f;
}

TEST(OpenCLTiled, PointRuleGrainEqualsTheCpuUpToSinePrecision) {
    VX_REQUIRE_OPENCL();
    // The origin is not zero, so a kernel that ignored the rectangle's offset would give other
    // values.
    const vexa::Rect rect(7, 5, 300, 200);
    const vexa::Size image(640, 480);
    Plane grain(size_t(rect.width) * rect.height, -1.0f);
    vx_generate_grain_buffer(grain.data(), {rect.width, rect.height}, image, rect);
    // Misses are counted, so a broken kernel gives one failure with a number instead of up to
    // 60000 messages.
    int far = 0;
    for (int j = 0; j < rect.height; ++j)
        for (int i = 0; i < rect.width; ++i)
            far += !closeModuloOne(grain[size_t(j) * rect.width + i],
                                   riri::grainPointValue(rect.x + i, rect.y + j, image.width, image.height));
    EXPECT_EQ(far, 0);
}

TEST(OpenCLTiled, SupersampledGrainTakesAnEmptyIntervalsFirstPixel) {
    VX_REQUIRE_OPENCL();
    // Wider than the buffer (reduced), shorter than it (enlarged): rows of the buffer whose
    // interval is empty take the row they start on.
    const vexa::Size buffer(40, 90), image(300, 300);
    const vexa::Rect rect(0, 0, 300, 30);
    Plane grain(size_t(buffer.width) * buffer.height, -1.0f);
    vx_generate_grain_buffer(grain.data(), buffer, image, rect);
    // One buffer pixel spans 7.5 image columns but only a third of a row.
    const float sx = 300.0f / 40.0f, sy = 30.0f / 90.0f;
    int far = 0;
    for (int j = 0; j < buffer.height; ++j)
        for (int i = 0; i < buffer.width; ++i) {
            // For i = 1 the columns run from int(7.5) = 7 up to, not including, 15: eight samples.
            // The maximum keeps at least one sample in the interval.
            const int x0 = int(float(i) * sx), x1 = std::max(int(float(i + 1) * sx), x0 + 1);
            // Row j = 1 would run from int(0.33) to int(0.67), both 0, so it is empty and takes
            // row 0. Intervals hold at most one row here, so the start row is enough.
            const int y0 = int(float(j) * sy);
            float sum = 0.0f;
            for (int gx = x0; gx < x1; ++gx) sum += riri::grainPointValue(gx, y0, image.width, image.height);
            const float v = grain[size_t(j) * buffer.width + i];
            // An average over an empty interval would divide by zero, which this catches.
            ASSERT_TRUE(std::isfinite(v)) << i << "," << j;
            // A sample that wraps moves the mean by a multiple of 1 / count.
            const float d = std::fabs(v - sum / float(x1 - x0)) * float(x1 - x0);
            // With eight samples, one wrap moves the mean by 0.125. Multiplied by the count that
            // is 1, so only the distance to the nearest whole number counts as error.
            far += std::fabs(d - std::round(d)) > 0.05f;
        }
    EXPECT_EQ(far, 0);
}

// The source holds three values per pixel and the grain one. The other settings are fixed, so
// results differ only by planes, amount and processors.
Plane applyGrain(const Plane& src, const Plane& grain, int w, int h, float amount) {
    Plane out(src.size(), -1.0f);
    vx_apply_grain_to_image(src.data(), out.data(), grain.data(), {w, h}, amount, 20.0f, 0.3f, 1.0f, 1.5f, 2.0f);
    return out;
}

TEST(OpenCLTiled, GrainAmountZeroIsTheCpusBoxBlurredSource) {
    VX_REQUIRE_OPENCL();
    const int w = 211, h = 97;
    const Plane src = noise(size_t(w) * h * 3, 2), grain = noise(size_t(w) * h, 3);
    Plane cpu;
    {
        OnlyThese only("HIFilterGrainApply", {std::make_shared<riri::TiledProcessorGrainApplyCPU>()});
        cpu = applyGrain(src, grain, w, h, 0.0f);
    }
    // Outside the scope the registered list is back, with its OpenCL processors ahead of the
    // fallback.
    const Plane ocl = applyGrain(src, grain, w, h, 0.0f);
    EXPECT_LT(maxDiff(cpu, ocl), 1e-6f);
    // With grain the blend changes the picture, the same way on both roads up to the stretch
    // the CPU applies to the grain.
    const Plane grained = applyGrain(src, grain, w, h, 1.0f);
    // A lower bound, so that a kernel ignoring the grain amount fails.
    EXPECT_GT(maxDiff(grained, ocl), 0.01f);
    for (float v : grained) ASSERT_TRUE(std::isfinite(v));
}

TEST(OpenCLTiled, FailingOpenCLProcessorsAreDroppedAndTheImageRedoneOnTheCpu) {
    VX_REQUIRE_OPENCL();
    const int w = 120, h = 64;
    const Plane src = noise(size_t(w) * h * 3, 4), grain = noise(size_t(w) * h, 5);
    Plane cpu;
    {
        OnlyThese only("HIFilterGrainApply", {std::make_shared<riri::TiledProcessorGrainApplyCPU>()});
        cpu = applyGrain(src, grain, w, h, 0.7f);
    }
    // Taken before the kernels are spoiled, to identify the fallback afterwards.
    const auto before = TiledProcessorsManager::instance().getProcessors("HIFilterGrainApply");
    // A kernel of three parameters where seven are pushed: the first tile of each throws.
    for (auto& p : openCLOf("HIFilterGrainApply")) {
        auto* ocl = dynamic_cast<riri::TiledProcessorGrainApplyOCL*>(p.get());
        ASSERT_NE(ocl, nullptr);
        ocl->boxKernel = ocl->context->kernelFromSource("zero_mem.cl_source", "process");
    }
    const Plane redone = applyGrain(src, grain, w, h, 0.7f);
    // Exact equality is possible because the CPU redoes the whole image: no tile from another
    // processor may remain.
    EXPECT_EQ(redone, cpu);
    const auto after = TiledProcessorsManager::instance().getProcessors("HIFilterGrainApply");
    // The drop outlasts the call: the registry keeps only the fallback, the same object as before,
    // until the filters are registered again.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front(), before.back());
}

}  // namespace
