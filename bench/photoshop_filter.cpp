// The filter plug-in's pull and write-back of a 24-MP 16-bit document on the host double, with
// the editor's hand-over left out (the returned image is the pulled one).
#include <benchmark/benchmark.h>

#include "FilterHostDouble.h"
#include "PhotoshopFilter/VXFilterPlugin.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

// Wires the host double into the plug-in's globals, which keep raw addresses: host and result must
// outlive every createImage and updateImage call that follows.
void prepare(FilterHostDouble& host, int16_t& result) {
    // Writes every second byte of each plane, one per 16-bit sample, and leaves the byte between
    // as the host made it. The value wraps at 256: plane 1 gets 27 at i = 2, plane 0 gets 4 at i =
    // 20.
    for (int p = 0; p < 3; ++p)
        for (size_t i = 0; i < host.doc[size_t(p)].size(); i += 2) host.doc[size_t(p)][i] = uint8_t(i * 13 + p);
    host.record.outTileWidth = host.record.outTileHeight = 256;
    FilterHostDouble::current = &host;
    auto& g = vxfilter::globals();
    g.record = &host.record;
    g.data = &host.data;
    g.result = &result;
    if (host.record.bigDocumentData) host.record.bigDocumentData->PluginUsing32BitCoordinates = 1;
}

void BM_Pull16Bit24MP(benchmark::State& state) {
    FilterHostDouble host(kWidth, kHeight, 3, 16);
    int16_t result = 0;
    prepare(host, result);
    for (auto _ : state) {
        std::vector<uint8_t> side;
        auto image = vxfilter::createImage(&side);
        benchmark::DoNotOptimize(image);
    }
    // An item is a pixel, so the reported rate is pixels per second, 24,000,000 to an iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Pull16Bit24MP)->Unit(benchmark::kMillisecond);

void BM_WriteBack16Bit24MP(benchmark::State& state) {
    FilterHostDouble host(kWidth, kHeight, 3, 16);
    int16_t result = 0;
    prepare(host, result);
    std::vector<uint8_t> side;
    // Pulled once, outside the timed loop; every iteration writes the same image and side data
    // back.
    auto image = vxfilter::createImage(&side);
    for (auto _ : state) {
        vxfilter::updateImage(*image, side);
        // Inside the loop, so its cost counts as part of the write-back.
        host.flushOut();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_WriteBack16Bit24MP)->Unit(benchmark::kMillisecond);

}  // namespace
