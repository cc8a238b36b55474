// Rendering a 24-megapixel Bayer container (6000 x 4000): the full road with the denoising
// demosaic and the develop of the result into the working space, the full road with the plain
// demosaic, and the reduced preview (3000 x 2000, no demosaic). Seconds per render.
#include <cmath>

#include <benchmark/benchmark.h>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/camera_profiles/RawImageDevelop.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// One mosaic is synthesised on the first call and shared by later benchmarks, so its cost falls
// before the timed loops. The fixed seed gives the same pixels on each launch.
std::shared_ptr<vexa::RawImageDataCFABayer> sensor() {
    static auto data = [] {
        auto d = std::make_shared<vexa::RawImageDataCFABayer>(kWidth, kHeight, vexa::Rect{0, 0, kWidth, kHeight}, 0, 0,
                                                              std::make_shared<vexa::ImageProcessingStatus>());
        uint32_t seed = 1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The scene swings between 0.05 and 0.55, or 2000 to 22000 after scaling. The
                // generator's top byte adds 0 to 1020 of noise, so the peak stays near 23020, well
                // below the 16-bit limit.
                const float scene = 0.3f + 0.25f * std::sin(x * 0.01f) * std::cos(y * 0.013f);
                d->rawValues[size_t(y) * kWidth + x] = uint16_t(std::clamp(scene * 40000.0f + float(seed >> 24) * 4.0f, 0.0f, 65535.0f));
            }
        d->extractClippedWhitesMask(0.95f);
        return d;
    }();
    return data;
}

// The size of the output picks the road: the container is asked for its whole area each time, and
// a half-size output gets the reduced preview.
void render(benchmark::State& state, float noiseLevel, bool develop, vexa::Size size) {
    auto data = sensor();
    auto out = std::make_shared<vexa::ImageData>(size, vexa::ImageDataColorProfileType_KelvraRGB);
    const noiseprofile_t noise;
    vexa::QuarnelExifData exif;
    // The red and blue gains repeat the 2.0 and 1.5 passed to the render call below; keep the two
    // in step.
    exif.wbMultipliers[0] = 2.0f, exif.wbMultipliers[2] = 1.5f;
    vexa::ImageMetadata metadata(exif, nullptr);
    vexa::RawImageDevelop developer;
    for (auto _ : state) {
        data->render(vexa::Rect{0, 0, kWidth, kHeight}, out.get(), 2.0f, 1.0f, 1.5f, false, noiseLevel, noise, {}, nullptr,
                     exif);
        // Develops in place, which works across runs because the render above refills the buffer
        // first.
        if (develop) developer.develop(out, out, out, metadata, 1.0f, vexa::Rect{}, false);
        benchmark::DoNotOptimize(out->data());
    }
}

void BM_FullRenderDenoiseDevelop(benchmark::State& state) { render(state, 1.5f, true, {kWidth, kHeight}); }
void BM_FullRenderPlain(benchmark::State& state) { render(state, 0.0f, false, {kWidth, kHeight}); }
void BM_ReducedPreview(benchmark::State& state) { render(state, 0.0f, false, {kWidth / 2, kHeight / 2}); }

}  // namespace

BENCHMARK(BM_FullRenderDenoiseDevelop)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FullRenderPlain)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
// Runs take milliseconds here, so a minimum time replaces the fixed iteration counts used for the
// full renders.
BENCHMARK(BM_ReducedPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
