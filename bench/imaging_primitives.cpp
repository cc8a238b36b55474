// Box mean, 8-bit median and the per-pixel Lab round trip on 24-MP planes, in megapixels per
// second. The box mean and the median should cost the same at radius 5 and 50 (3 and 30).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/MedianFilter.h>

namespace {

// Runs each primitive over generated noise of one frame size and reports pixels, not channel
// samples, per second. noisePlane builds the input before timing starts. The blur and the median
// write to a separate buffer, so they get the same source in each iteration, while the Lab round
// trip works in place and takes its own last result as the next input.
constexpr int kW = 6000, kH = 4000;
constexpr size_t kPixels = size_t(kW) * kH;

void setMegapixels(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(kPixels) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

template <typename T>
std::vector<T> noisePlane(size_t n, int channels, T scale) {
    std::vector<T> v(n * size_t(channels));
    uint32_t s = 12345u;
    for (T& x : v) {
        s = s * 1664525u + 1013904223u;
        // The upper 24 bits of s become a fraction from 0 up to, but not including, 1, which scale
        // then stretches. With scale 1 the floats stay below 1; with scale 255 the cast truncates,
        // so bytes run from 0 to 254.
        x = static_cast<T>(double(s >> 8) / double(1u << 24) * double(scale));
    }
    return v;
}

template <int Channels>
void BM_BoxBlur(benchmark::State& state) {
    const auto src = noisePlane<float>(kPixels, Channels, 1.0f);
    std::vector<float> dst(src.size());
    const auto blur = Channels == 1 ? zaze_fast_blur_planar : zaze_fast_blur_rgb;
    for (auto _ : state) {
        blur(dst.data(), src.data(), kW, kH, int(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_BoxBlur<1>)->Name("BM_BoxBlurPlanar")->Arg(5)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxBlur<3>)->Name("BM_BoxBlurRGB")->Arg(5)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Median8(benchmark::State& state) {
    const auto src = noisePlane<unsigned char>(kPixels, 1, 255);
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        // Both strides are kW because the plane holds one byte a pixel with no row padding.
        ctmf(src.data(), dst.data(), kW, kH, kW, kW, int(state.range(0)), 1, 524288);
        benchmark::DoNotOptimize(dst.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_Median8)->Arg(3)->Arg(30)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RgbLabRgb(benchmark::State& state) {
    auto img = noisePlane<float>(kPixels, 3, 1.0f);
    for (auto _ : state) {
        // Pixel i owns floats 3i to 3i + 2, so parallel ranges never write the same element and
        // need no lock.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, kPixels, 4096), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
                float* p = &img[i * 3];
                float L, a, b;
                Rgb2Lab(&L, &a, &b, p[0], p[1], p[2]);
                Lab2Rgb(&p[0], &p[1], &p[2], L, a, b);
            }
        });
        benchmark::DoNotOptimize(img.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_RgbLabRgb)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
