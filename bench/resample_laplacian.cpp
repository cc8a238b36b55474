// Resampling, guided filter (exact and fast) and local Laplacian on a 24-MP RGB image, in
// megapixels per second of the full-size image. The fast guided form fits its coefficients on a
// copy reduced 4x each way and should run at least 5x faster than the exact one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/LocalLaplacian.h>
#include <vexa/imaging/Resample.h>

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr size_t kPixels = size_t(kW) * kH;

void setMegapixels(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(kPixels) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Smooth gradients with edges and a little texture, values in 0..1.
const std::vector<float>& photo() {
    static const std::vector<float> v = [] {
        std::vector<float> p(kPixels * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float base = ((x / 400 + y / 300) % 2 ? 0.3f : 0.65f) + 0.05f * std::sin(0.05f * float(x + 2 * y));
                float* px = p.data() + (size_t(y) * kW + x) * 3;
                px[0] = base;
                px[1] = base * 0.9f;
                px[2] = base * 0.7f + 0.1f;
            }
        return p;
    }();
    return v;
}

// form 0: exact, 1: fast, 2: fast with a separate guide (the image itself).
void BM_GuidedRgb(benchmark::State& state) {
    const int form = int(state.range(0));
    std::vector<float> src = photo(), dst(src.size());
    for (auto _ : state) {
        if (form == 2) zaze_guided_filter_rgb_guided_fast(src.data(), src.data(), dst.data(), kW, kH, 16.0f, 0.1f);
        else (form ? zaze_guided_filter_rgb_fast : zaze_guided_filter_rgb)(src.data(), dst.data(), kW, kH, 16.0f, 0.1f);
        benchmark::DoNotOptimize(dst.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_GuidedRgb)->ArgName("form")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The gray plane of the photo, the form the HDR merge filters most.
void BM_GuidedGray(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    std::vector<float> src(kPixels), dst(kPixels);
    for (size_t i = 0; i < kPixels; ++i) src[i] = photo()[i * 3];
    for (auto _ : state) {
        (fast ? zaze_guided_filter_gray_fast : zaze_guided_filter_gray)(src.data(), dst.data(), kW, kH, 16.0f, 0.1f);
        benchmark::DoNotOptimize(dst.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_GuidedGray)->ArgName("fast")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LocalLaplacianRgb(benchmark::State& state) {
    std::vector<float> img = photo();
    for (auto _ : state) {
        state.PauseTiming();
        img = photo();
        state.ResumeTiming();
        zaze::local_laplacian_rgb(img.data(), kW, kH, 3ul * kW, 0.5f, 0.2f, int(state.range(0)), 0.5f);
        benchmark::DoNotOptimize(img.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_LocalLaplacianRgb)->ArgName("levels")->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// 6000x4000 -> 1500x1000 by area and back by bilinear enlargement.
void BM_ResampleRoundTrip(benchmark::State& state) {
    std::vector<float> src = photo(), small(size_t(1500) * 1000 * 3), back(src.size());
    for (auto _ : state) {
        zaze::downsample<zaze::pixel_rgb_t>(src.data(), small.data(), kW, kH, 1500, 1000);
        zaze::upsample_bilinear<zaze::pixel_rgb_t>(small.data(), back.data(), 1500, 1000, kW, kH);
        benchmark::DoNotOptimize(back.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_ResampleRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ResampleDown(benchmark::State& state) {
    std::vector<float> src = photo(), small(size_t(1500) * 1000 * 3);
    for (auto _ : state) {
        zaze::downsample<zaze::pixel_rgb_t>(src.data(), small.data(), kW, kH, 1500, 1000);
        benchmark::DoNotOptimize(small.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_ResampleDown)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ResampleUp(benchmark::State& state) {
    std::vector<float> small(size_t(1500) * 1000 * 3, 0.5f), back(kPixels * 3);
    for (auto _ : state) {
        zaze::upsample_bilinear<zaze::pixel_rgb_t>(small.data(), back.data(), 1500, 1000, kW, kH);
        benchmark::DoNotOptimize(back.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_ResampleUp)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
