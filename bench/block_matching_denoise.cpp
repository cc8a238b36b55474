// vx_denoise_single_guide_gray on a 24-megapixel plane (6000 x 4000), one and four planes
// guided by the first, single thread and all threads; items are megapixels of one plane.
//
// Measured on a shared 15-core AMD EPYC virtual machine under a load average near 40 (other
// builds running), so the all-threads figures are low bounds: 1 plane 11.4 s on one thread,
// 4.2 s on all; 4 planes 32.4 s and 9.7 s. Block matching is shared by the planes of a call;
// each further plane costs its DCT, group filtering and aggregation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include <vexa/gpu/HIFilterDenoise.h>

namespace {

constexpr int kW = 6000, kH = 4000;

std::vector<float> noisyPlane(unsigned seed) {
    std::vector<float> p(size_t(kW) * kH);
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, 0.04f);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) p[size_t(y) * kW + x] = 0.4f + 0.3f * float((x / 64 + y / 64) % 2) + n(rng);
    return p;
}

void BM_DenoiseSingleGuideGray(benchmark::State& state) {
    const int planes = int(state.range(0));
    const int threads = int(state.range(1));
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0) limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, size_t(threads));
    std::vector<std::vector<float>> in, out;
    for (int p = 0; p < planes; ++p) {
        in.push_back(noisyPlane(unsigned(p + 1)));
        out.emplace_back(in.back().size());
    }
    std::vector<float*> src, dst;
    for (int p = 0; p < planes; ++p) {
        src.push_back(in[size_t(p)].data());
        dst.push_back(out[size_t(p)].data());
    }
    for (auto _ : state) {
        vx_denoise_single_guide_gray(src.data(), src[0], dst.data(), planes, kW, kH, 0.1f, nullptr, false);
        benchmark::DoNotOptimize(dst[0]);
    }
    state.counters["MP/s"] = benchmark::Counter(double(kW) * kH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// 0 threads: the scheduler's default (all cores).
BENCHMARK(BM_DenoiseSingleGuideGray)->ArgsProduct({{1, 4}, {1, 0}})->ArgNames({"planes", "threads"})
    ->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
