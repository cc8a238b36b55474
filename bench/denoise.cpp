// The denoise effects on a 24-MP noisy picture at their default parameters (Laplacian,
// Laplacian NL-Bayes, Fine), each run once, beside OpenCV's fastNlMeansDenoisingColored on the
// same pixels in 8 bits (h = hColor = 10 and 5, patch 7, search 21). Reported: seconds per run,
// megapixels per second (MP_per_s), the resident peak during the run above what the process
// held before it (peak_MiB; the 24-MP float frame is 275 MiB), the CPU seconds of the whole
// process over all its threads (cpu_s; the CPU column is the calling thread's alone) and a hash
// of each effect's result as the label. 15-core build machine at load ~90-100, old and new
// builds run in turn: Laplacian NL-Bayes cpu_s 102 -> 60 (calling thread 15.6 -> 10.8 s) with
// the same hash, after its matrix and distance loops worked on whole rows and several sums at
// once; OpenCV 107-117 cpu_s at h = 10 and 112-124 at h = 5 (calling thread 8.8-11.3 and
// 7.3-9.6 s; peak 0.43 and 0.30 GB; NL-Bayes peak 1.95 GB). Earlier, at load ~40, calling
// thread: Laplacian 5.4, Laplacian NL-Bayes 14.5 (16.2 before it ran NL-Bayes in place), fine
// 8.5, OpenCV 9.3 and 8.0. Wall times at these loads say little.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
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

// Smooth light and a texture under Gaussian noise of 10 on the 0..255 scale.
const vexa::ImageDataPtr& noisyPicture() {
    static const vexa::ImageDataPtr image = [] {
        auto img = std::make_shared<vexa::ImageData>(vexa::Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_sRGB);
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0.f, 10.f / 255.f);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                const float u = float(x) / kWidth, v = float(y) / kHeight;
                const float t = 0.1f * float(((x / 40) + (y / 40)) % 2);
                img->at(x, y) = {0.2f + 0.5f * u + t + noise(rng), 0.3f + 0.4f * v + noise(rng),
                                 0.25f + 0.3f * u * v + t + noise(rng)};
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

void report(benchmark::State& state, double baseMiB) {
    state.counters["MP_per_s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = vxbench::peakMiB() - baseMiB;
}

// Starts the peak reading from what is resident now, pooled scratch given back first.
double startPeak() {
    vexa::MemoryManager::instance()->clean();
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
    for (auto _ : state) {
        vexa::EffectCallContext ctx;
        ctx.input = input;
        ctx.output = output;
        ctx.roi = input->rect();
        effect.processImage(ctx);
        benchmark::DoNotOptimize(output->data());
    }
    report(state, base);
    state.counters["cpu_s"] = vxbench::processCpuSeconds() - cpu;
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
    for (auto _ : state) {
        cv::fastNlMeansDenoisingColored(bgr, out, h, h, 7, 21);
        benchmark::DoNotOptimize(out.data);
    }
    report(state, base);
    state.counters["cpu_s"] = vxbench::processCpuSeconds() - cpu;
}

}  // namespace

BENCHMARK(BM_DenoiseLaplacianEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DenoiseLaplacianNLBEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DenoiseFineEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenCV_fastNlMeansDenoisingColored)->Arg(10)->Arg(5)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
