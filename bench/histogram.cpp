// The histogram panel's picture of a 2048 × 1365 thumbnail at backing scale 2 (a 300 × 80 point
// view: 600 × 160 pixels) in each type, beside a plain 256-bin count of the same pixels (one
// channel, no conversion, no drawing), in megapixels a second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "Classes/Application/UserStories/Toolbar/Views/VXHistogramView.h"

namespace {

// Builds one opaque noise image on first use and times two ways of reading it. The function-local
// static keeps a single image alive, so both benchmarks work on the same pixels, and the fixed
// generator seed makes those pixels the same in each run. Both fetch the image before their loop
// starts, which keeps its construction out of the timing.
imageio::ImageRef thumbnail() {
    static const imageio::ImageRef image = [] {
        auto img = std::make_shared<imageio::Image>();
        img->width = 2048, img->height = 1365;
        img->bitsPerComponent = 8, img->bitsPerPixel = 32, img->alphaInfo = imageio::AlphaInfo::PremultipliedLast;
        img->bytesPerRow = img->width * 4;
        img->pixels.resize(img->bytesPerRow * img->height);
        std::mt19937 random(7);
        for (std::size_t i = 0; i < img->pixels.size(); ++i) img->pixels[i] = (i % 4 == 3) ? 255 : uint8_t(random());
        return imageio::ImageRef(img);
    }();
    return image;
}

void BM_HistogramPicture(benchmark::State& state) {
    const auto image = thumbnail();
    const int8_t type = int8_t(state.range(0));
    for (auto _ : state) {
        QImage picture = VXHistogramView::newHistogramImageFromImage(image.get(), image->width, image->height, type, false,
                                                                     QSizeF(300, 80), 2.0);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(image->width * image->height));
}
// The range argument becomes the histogram type, so this registers five runs, for types 0 to 4.
BENCHMARK(BM_HistogramPicture)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainCount(benchmark::State& state) {
    const auto image = thumbnail();
    for (auto _ : state) {
        std::array<uint32_t, 256> bins{};
        const uint8_t* p = image->pixels.data();
        // Counts the first byte of each four-byte pixel. One running index can cross row ends
        // because thumbnail() sets bytesPerRow to width * 4, with no padding: pixel 2048, the
        // first of the second row, is at byte 8192.
        for (std::size_t i = 0, n = image->width * image->height; i < n; ++i) ++bins[p[4 * i]];
        benchmark::DoNotOptimize(bins.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(image->width * image->height));
}
BENCHMARK(BM_PlainCount)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
