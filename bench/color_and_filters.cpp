// 24-MP frames: the working-space to sRGB conversion on its vector path against the Little CMS
// path, the Gaussian blur at radius 10 and 100, and the four-level base and detail split over
// the bilateral grid. Wall time, one thread and all.
//
// Measured on the 15-core AMD EPYC development machine (2.6 GHz, shared and busy, so the
// all-thread rows vary): working space to sRGB 794 ms on one thread and 194 ms on all on
// the vector path, against 3470 ms and 734 ms through Little CMS (4.4x and 3.8x); the
// vector path converts two or four blocks side by side, which took it from 54 to 32 ns a
// pixel on one thread; with AVX2, eight pixels a vector, 428 ms for floats and 442 ms for 8-bit
// codes against the four-lane road's 835 and 603 ms (BM_KelvraToSRGB_Lanes4). Gaussian radius 10: 153 ms, radius 100: 1659 ms; fast Gaussian
// radius 100: 538 ms; four-level split over the grid: 1031 ms (its splat is one thread).
#include "BenchSupport.h"

#include <random>
#include <vector>

#include <lcms2.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/color/KelvraToSRGB.h>
#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/color/IppFilters.h>
#include <vexa/denoise/BaseDetailSplit.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

using vxbench::k24MP;

const std::vector<vexa::PixelRGB<float>>& picture() {
    static const auto pixels = [] {
        std::vector<vexa::PixelRGB<float>> v(size_t(k24MP.area()));
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (size_t i = 0; i < v.size(); ++i) {
            const float base = float(i % 6000) / 6000.0f;
            v[i] = {base, 0.5f * base + 0.25f * d(rng), 1.0f - base};
        }
        return v;
    }();
    return pixels;
}

void BM_KelvraToSRGB_Fast(benchmark::State& state) {
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    const auto& src = picture();
    std::vector<vexa::PixelRGB<float>> dst(src.size());
    for (auto _ : state) {
        vexa::colorTransformIpp(src.data(), dst.data(), vexa::ImageDataColorProfileType_KelvraRGB,
                                vexa::ImageDataColorProfileType_sRGB, vexa::ImageDataType_RGB, k24MP);
        benchmark::DoNotOptimize(dst.data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_KelvraToSRGB_Fast)->Arg(1)->Arg(tbb::info::default_concurrency())->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KelvraToSRGB_Fast8(benchmark::State& state) {
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    const auto& src = picture();
    std::vector<vexa::PixelRGB_8> dst(src.size());
    for (auto _ : state) {
        vexa::colorTransformIpp(src.data(), dst.data(), vexa::ImageDataColorProfileType_KelvraRGB,
                                vexa::ImageDataColorProfileType_sRGB, vexa::ImageDataType_RGB, k24MP);
        benchmark::DoNotOptimize(dst.data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_KelvraToSRGB_Fast8)->Arg(1)->Arg(tbb::info::default_concurrency())->UseRealTime()->Unit(benchmark::kMillisecond);

// The four-lane road alone on one thread, which the two above leave where the processor has AVX2.
void BM_KelvraToSRGB_Lanes4(benchmark::State& state) {
    const auto& src = picture();
    std::vector<vexa::PixelRGB<float>> dst(src.size());
    std::vector<vexa::PixelRGB_8> dst8(src.size());
    for (auto _ : state) {
        if (state.range(0) == 8) vexa::KelvraRGB_To_sRGB_Lanes4(src.data(), dst8.data(), src.size() / 16 * 16);
        else vexa::KelvraRGB_To_sRGB_Lanes4(src.data(), dst.data(), src.size() / 4 * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(dst8.data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_KelvraToSRGB_Lanes4)->Arg(32)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same conversion through the two built-in profiles.
void BM_KelvraToSRGB_LittleCms(benchmark::State& state) {
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    const auto& src = picture();
    std::vector<vexa::PixelRGB<float>> dst(src.size());
    const void *in = nullptr, *out = nullptr;
    const size_t inSize = vexa::getEmbeddedColorProfile(in, vexa::ImageDataColorProfileType_KelvraRGB);
    const size_t outSize = vexa::getEmbeddedColorProfile(out, vexa::ImageDataColorProfileType_sRGB);
    for (auto _ : state) {
        vexa::colorTransformIpp(src.data(), dst.data(), in, inSize, out, outSize, vexa::ImageDataType_RGB, k24MP);
        benchmark::DoNotOptimize(dst.data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_KelvraToSRGB_LittleCms)->Arg(1)->Arg(tbb::info::default_concurrency())->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GaussianBlurRGB(benchmark::State& state) {
    const auto& src = picture();
    std::vector<vexa::PixelRGB<float>> dst(src.size());
    const float radius = float(state.range(0));
    for (auto _ : state) {
        vexa::GaussianBlurRGB(dst.data(), src.data(), k24MP.width, k24MP.height, radius);
        benchmark::DoNotOptimize(dst.data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_GaussianBlurRGB)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FastGaussianBlurRGB(benchmark::State& state) {
    const auto& src = picture();
    std::vector<vexa::PixelRGB<float>> dst(src.size());
    for (auto _ : state) {
        vexa::FastGaussianBlurRGB(dst.data(), src.data(), k24MP.width, k24MP.height, float(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_FastGaussianBlurRGB)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// Luma and three grid levels, as the detail effect asks for them.
void BM_SplitFourLevelsGrid(benchmark::State& state) {
    const auto& src = picture();
    const float sigmaS[4] = {0, 4, 16, 64}, sigmaR[4] = {0, 0.1f, 0.1f, 0.1f};
    auto* mm = vexa::MemoryManager::instance();
    for (auto _ : state) {
        float* levels[4] = {nullptr, nullptr, nullptr, nullptr};
        split_color_image_to_gray_details_f(&src[0].r, levels, sigmaS, sigmaR, 4, k24MP.width, k24MP.height,
                                            int(state.range(0)), 3);
        benchmark::DoNotOptimize(levels[3]);
        for (float* p : levels) mm->free(reinterpret_cast<uint8_t*>(p));
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_SplitFourLevelsGrid)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
