// The inverting test filter through our in-process host on a 24-MP picture.
#include <benchmark/benchmark.h>

#include "HelperProjects/VXPSPluginLauncher/VXPSFilterLauncher.h"

namespace {

void BM_InvertingFilter24MP(benchmark::State& state) {
    auto image = std::make_shared<imageio::Image>();
    image->width = 6000, image->height = 4000;
    // Three bytes per pixel and no padding: a row is 18,000 bytes and the whole picture
    // 72,000,000.
    image->bytesPerRow = image->width * 3;
    image->pixels.resize(image->bytesPerRow * image->height);
    // The cast keeps the value modulo 256, so the bytes form a repeating pattern: index 37 gives
    // 259, stored as 3.
    for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = uint8_t(i * 7);
    auto host = VXPSFilterLauncher::sharedLauncher();
    const std::string bundle = std::string(VX_TEST_FILTERS_DIR) + "/VXTestInvert.plugin";
    for (auto _ : state) {
        auto result = host->filterImage(image, bundle, "Bench");
        if (!result) state.SkipWithError("the filter gave no result");
        benchmark::DoNotOptimize(result);
    }
    // An item is one pixel, so the rate is reported in pixels per second.
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_InvertingFilter24MP)->Unit(benchmark::kMillisecond);

}  // namespace
