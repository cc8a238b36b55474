// The merge's phases on three synthetic 24-MP brackets, each phase timed on its own with the
// peak resident memory it reached (VmHWM, reset before the phase). Alignment and ghost
// removal run in their own benchmarks, so each phase stays visible.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>

#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRDeghosting.h>
#include <vexa/hdr/HDRExposure.h>
#include <vexa/hdr/HDRFrameAlignment.h>
#include <vexa/hdr/HDRFusion.h>

namespace {

using RGB = vexa::PixelRGB<float>;
constexpr vexa::Size k24MP{6000, 4000};

// Linear radiance of a smooth scene with texture, exposed at `stops` and clipped at 1,
// shifted by `dx` pixels to give the alignment something to do.
vexa::ImageDataPtr bracket(float stops, int dx) {
    auto img = std::make_shared<vexa::ImageData>(k24MP, vexa::ImageDataColorProfileType_KelvraRGB);
    const float gain = std::exp2(stops);
    for (int y = 0; y < k24MP.height; ++y) {
        RGB* row = img->row(y);
        for (int x = 0; x < k24MP.width; ++x) {
            const int sx = x + dx;
            const float base = 0.02f + 0.5f * (1 + std::sin(sx * 0.003f) * std::cos(y * 0.002f));
            const float texture = 0.1f * float(((sx * 7919) ^ (y * 104729)) & 255) / 255.f;
            const float v = std::min(1.0f, (base + texture) * gain * 0.4f);
            row[x] = {v, v * 0.9f, v * 0.8f};
        }
    }
    return img;
}

std::vector<vexa::hdr_frame_t> brackets(bool shifted) {
    std::vector<vexa::hdr_frame_t> frames(3);
    const float ev[3] = {-2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        frames[i].data = bracket(ev[i], shifted ? 4 * i : 0);
        frames[i].ev = ev[i];
    }
    return frames;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

template <typename Phase>
void runPhase(benchmark::State& state, bool shifted, Phase&& phase) {
    for (auto _ : state) {
        state.PauseTiming();
        auto frames = brackets(shifted);
        resetPeak();
        state.ResumeTiming();
        phase(frames);
        state.PauseTiming();
        state.counters["peak_MiB"] = peakMiB();
        frames.clear();
        state.ResumeTiming();
    }
    state.counters["MP/s"] = benchmark::Counter(3 * double(k24MP.area()) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_Align(benchmark::State& state) {
    runPhase(state, true, [](auto& frames) { vexa::alignFrames(frames, 1, true); });
}
void BM_Order(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) { vexa::fillEVsAndSort(frames); });
}
void BM_Deghost(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) { vexa::processDeghosting(frames, 0, 1); });
}
void BM_Fuse(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) {
        vexa::ImageData out(k24MP, vexa::ImageDataColorProfileType_KelvraRGB);
        vexa::ImageDataF weights(k24MP, vexa::ImageDataColorProfileType_Mask);
        vexa::computeFusionDebevec(frames, out.data(), weights.data());
    });
}
void BM_DetailsAndCompression(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) {
        vexa::ImageDataF weights(k24MP, 0.5f, vexa::ImageDataColorProfileType_Mask);
        RGB* px = frames[1].data->data();
        vexa::applyDetails(px, k24MP.width, k24MP.height);
        vexa::HDRCompressionEffect(px, weights.data(), k24MP.width, k24MP.height, -50.f, 1.f, k24MP.width / 1024.f);
    });
}

BENCHMARK(BM_Align)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Order)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Deghost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Fuse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DetailsAndCompression)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
