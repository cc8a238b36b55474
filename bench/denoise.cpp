// The denoise effects on a 24-MP noisy picture at their default parameters (Laplacian,
// Laplacian NL-Bayes, Fine), each run once, beside OpenCV's fastNlMeansDenoisingColored on the
// same pixels in 8 bits (h = hColor = 10 and 5, patch 7, search 21). Reported: seconds per run,
// megapixels per second (MP_per_s), the resident peak during the run above what the process
// held before it (peak_MiB; the 24-MP float frame is 275 MiB), the CPU seconds of the whole
// process over all its threads (cpu_s; the CPU column is the calling thread's alone) and a hash
// of each effect's result as the label, with busy cores (CPU over wall seconds), the load, and
// the PSNR against the picture without its noise (psnr_dB; the noisy input is 28.13 dB).
// At load 11-22: Laplacian NL-Bayes at its defaults 38.28 dB in 45 cpu_s (3.6 busy cores,
// peak 1.95 GB, 1.49 GB with the same hash once its parts' copies were let go early), OpenCV 37.08 dB at h 5 in 104 cpu_s and 33.97 dB at h 10 in 110 cpu_s; before
// the finest band kept its texture, NL-Bayes gave 39.36 dB in 57 cpu_s. 15-core build machine at load ~90-100, old and new
// builds run in turn: Laplacian NL-Bayes cpu_s 102 -> 60 (calling thread 15.6 -> 10.8 s) with
// the same hash, after its matrix and distance loops worked on whole rows and several sums at
// once; OpenCV 107-117 cpu_s at h = 10 and 112-124 at h = 5 (calling thread 8.8-11.3 and
// 7.3-9.6 s; peak 0.43 and 0.30 GB; NL-Bayes peak 1.95 GB). Earlier, at load ~40, calling
// thread: Laplacian 5.4, Laplacian NL-Bayes 14.5 (16.2 before it ran NL-Bayes in place), fine
// 8.5, OpenCV 9.3 and 8.0. Wall times at these loads say little.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <opencv2/photo.hpp>

#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <vexa/denoise_effects/DenoiseEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianEffect.h>
#include <vexa/denoise_effects/DenoiseLaplacianNLBEffect.h>

#include "BenchSupport.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// The picture without its noise: smooth light and a checkered texture.
vexa::PixelRGB<float> cleanPixel(int x, int y) {
    const float u = float(x) / kWidth, v = float(y) / kHeight;
    const float t = 0.1f * float(((x / 40) + (y / 40)) % 2);
    return {0.2f + 0.5f * u + t, 0.3f + 0.4f * v, 0.25f + 0.3f * u * v + t};
}

// Peak signal-to-noise ratio in dB against the clean picture, the pixel given as 0..1 floats.
template <typename Pixel>
double psnr(Pixel&& pixel) {
    double sum = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const vexa::PixelRGB<float> c = cleanPixel(x, y), p = pixel(x, y);
            auto sq = [](float a, float b) {
                const double d = std::clamp(a, 0.f, 1.f) - std::clamp(b, 0.f, 1.f);
                return d * d;
            };
            sum += sq(p.r, c.r) + sq(p.g, c.g) + sq(p.b, c.b);
        }
    return 10.0 * std::log10(1.0 / (sum / (3.0 * kWidth * kHeight)));
}

// Smooth light and a texture under Gaussian noise of 10 on the 0..255 scale.
const vexa::ImageDataPtr& noisyPicture() {
    static const vexa::ImageDataPtr image = [] {
        auto img = std::make_shared<vexa::ImageData>(vexa::Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_sRGB);
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0.f, 10.f / 255.f);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                const vexa::PixelRGB<float> c = cleanPixel(x, y);
                img->at(x, y) = {c.r + noise(rng), c.g + noise(rng), c.b + noise(rng)};
            }
        return img;
    }();
    return image;
}

// FNV-1a over a result's bytes, shown as the run's label: the same figure before and after a
// speed change says the pixels did not move.
std::string bytesHash(const void* data, size_t n) {
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
    return text;
}

void report(benchmark::State& state, double baseMiB, double cpuStart, std::chrono::steady_clock::time_point start) {
    const double cpu = vxbench::processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double load[1] = {0};
    ::getloadavg(load, 1);
    state.counters["cpu_s"] = cpu;
    state.counters["busy_cores"] = wall > 0 ? cpu / wall : 0;
    state.counters["load"] = load[0];
    state.counters["MP_per_s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = vxbench::peakMiB() - baseMiB;
}

// Starts the peak reading from what is resident now, pooled scratch given back first.
double startPeak() {
    vexa::MemoryManager::instance()->trim();
    vxbench::resetPeakMemory();
    return vxbench::statusMiB("VmRSS:");
}

template <typename E>
void runEffect(benchmark::State& state) {
    const vexa::ImageDataPtr& input = noisyPicture();
    auto output = std::make_shared<vexa::ImageData>(input->size(), vexa::ImageDataColorProfileType_sRGB);
    E effect;
    const double base = startPeak();
    const double cpu = vxbench::processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        vexa::EffectCallContext ctx;
        ctx.input = input;
        ctx.output = output;
        ctx.roi = input->rect();
        effect.processImage(ctx);
        benchmark::DoNotOptimize(output->data());
    }
    report(state, base, cpu, start);
    state.counters["psnr_dB"] = psnr([&](int x, int y) { return output->at(x, y); });
    state.SetLabel(bytesHash(output->data(), size_t(kWidth) * kHeight * sizeof(vexa::PixelRGB<float>)));
}

void BM_DenoiseLaplacianEffect(benchmark::State& state) { runEffect<vexa::DenoiseLaplacianEffect>(state); }
void BM_DenoiseLaplacianNLBEffect(benchmark::State& state) { runEffect<vexa::DenoiseLaplacianNLBEffect>(state); }
void BM_DenoiseFineEffect(benchmark::State& state) { runEffect<vexa::DenoiseEffect>(state); }

void BM_OpenCV_fastNlMeansDenoisingColored(benchmark::State& state) {
    const float h = float(state.range(0));
    const vexa::ImageDataPtr& input = noisyPicture();
    cv::Mat bgr(kHeight, kWidth, CV_8UC3), out;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const vexa::PixelRGB<float>& p = input->at(x, y);
            auto q = [](float v) { return uchar(std::clamp(v * 255.f + 0.5f, 0.f, 255.f)); };
            bgr.at<cv::Vec3b>(y, x) = {q(p.b), q(p.g), q(p.r)};
        }
    const double base = startPeak();
    const double cpu = vxbench::processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cv::fastNlMeansDenoisingColored(bgr, out, h, h, 7, 21);
        benchmark::DoNotOptimize(out.data);
    }
    report(state, base, cpu, start);
    state.counters["psnr_dB"] = psnr([&](int x, int y) {
        const cv::Vec3b v = out.at<cv::Vec3b>(y, x);
        return vexa::PixelRGB<float>{v[2] / 255.f, v[1] / 255.f, v[0] / 255.f};
    });
}

// The noisy input itself: the PSNR every denoiser has to beat.
void BM_NoisyInput(benchmark::State& state) {
    const vexa::ImageDataPtr& input = noisyPicture();
    for (auto _ : state) benchmark::DoNotOptimize(input->data());
    state.counters["psnr_dB"] = psnr([&](int x, int y) { return input->at(x, y); });
}

}  // namespace

BENCHMARK(BM_NoisyInput)->Iterations(1);
BENCHMARK(BM_DenoiseLaplacianEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DenoiseLaplacianNLBEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DenoiseFineEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenCV_fastNlMeansDenoisingColored)->Arg(10)->Arg(5)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
