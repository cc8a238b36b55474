// Pooled against plain allocation of 24-MP RGB float buffers, and the buffer's copy and
// resize, reported in megapixels per second.
#include <benchmark/benchmark.h>

#include <memory>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

// Times buffer allocation and whole-image work at one frame size, so the rates can be set side by
// side. Each benchmark repeats one operation in its loop, then passes the frame size to
// setMegapixels, which turns the iteration count into a rate. The copy and the resize build their
// source image before the loop, so filling it is not timed.
constexpr vexa::Size k24MP{6000, 4000};
constexpr size_t kBytes = size_t(6000) * 4000 * sizeof(vexa::PixelRGB<float>);

void setMegapixels(benchmark::State& state, vexa::Size s) {
    // kIsRate divides this total by the elapsed time: 10 iterations of 24 MP in 2 s give 120 MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(s.area()) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PooledAllocateFree(benchmark::State& state) {
    auto* mm = vexa::MemoryManager::instance();
    for (auto _ : state) {
        uint8_t* p = mm->allocate(kBytes, false);
        benchmark::DoNotOptimize(p);
        // The loop itself writes just the last byte, so the figure is about obtaining and
        // returning the block, not filling it.
        p[kBytes - 1] = 1;
        mm->free(p);
    }
    mm->clean();
    setMegapixels(state, k24MP);
}
BENCHMARK(BM_PooledAllocateFree)->Unit(benchmark::kMicrosecond);

void BM_NewDeleteAllocateFree(benchmark::State& state) {
    for (auto _ : state) {
        auto* p = new uint8_t[kBytes];
        benchmark::DoNotOptimize(p);
        p[kBytes - 1] = 1;
        delete[] p;
    }
    setMegapixels(state, k24MP);
}
BENCHMARK(BM_NewDeleteAllocateFree)->Unit(benchmark::kMicrosecond);

void BM_Copy24MP(benchmark::State& state) {
    vexa::ImageData img(k24MP, vexa::PixelRGB<float>{0.2f, 0.4f, 0.6f}, vexa::ImageDataColorProfileType_sRGB);
    for (auto _ : state) benchmark::DoNotOptimize(img.copy());
    setMegapixels(state, k24MP);
}
BENCHMARK(BM_Copy24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeHalf24MP(benchmark::State& state) {
    vexa::ImageData img(k24MP, vexa::PixelRGB<float>{0.2f, 0.4f, 0.6f}, vexa::ImageDataColorProfileType_sRGB);
    const bool smooth = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(img.resize({3000, 2000}, vexa::Rect(), smooth));
    // Counts source pixels: the 3000 x 2000 result has 6 MP, yet each iteration scores 24.
    setMegapixels(state, k24MP);
}
BENCHMARK(BM_ResizeHalf24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
