// Each blend mode over a 24-MP RGB float frame with a mask, in megapixels per second; and the
// mask product layer blending builds before it blends.
#include "BenchSupport.h"

#include <memory>

#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/layers/BlendModes.h>
#include <vexa/layers/LayerBlending.h>

namespace {

using vxbench::k24MP;

// Both benchmarks share one set of frames that frame() builds on its first call and keeps for the
// life of the process. The pictures are smooth ramps and the mask runs from 0 at the left edge
// towards 1 at the right, so blending meets a full range of colours and mask weights. BM_BlendMode
// writes into the preallocated result, while BM_BlendMasks takes a new product from each call.
struct Frame {
    vexa::ImageDataPtr top, base, result;
    std::shared_ptr<vexa::MaskImage> mask;
    Frame() {
        top = std::make_shared<vexa::ImageData>(k24MP, vexa::ImageDataColorProfileType_sRGB);
        base = std::make_shared<vexa::ImageData>(k24MP, vexa::ImageDataColorProfileType_sRGB);
        mask = std::make_shared<vexa::MaskImage>(k24MP, 0.0f);
        for (int y = 0; y < k24MP.height; ++y)
            for (int x = 0; x < k24MP.width; ++x) {
                // Halfway across and down, u = v = 0.5 gives top {0.5, 0.5, 0.5}, base {0.5, 0.25,
                // 0.5} and mask 0.5.
                const float u = float(x) / float(k24MP.width), v = float(y) / float(k24MP.height);
                top->at(x, y) = {u, v, 1.0f - u};
                base->at(x, y) = {v, 0.5f * u, 0.25f + 0.5f * v};
                mask->at(x, y) = u;
            }
        // Allocated once here, so the blend loop does not time a 24-MP allocation.
        result = base->copy();
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

void BM_BlendMode(benchmark::State& state) {
    auto& f = frame();
    // The argument is cast straight to the enum, so the modes must be numbered from 0 without
    // gaps.
    const auto mode = vexa::BlendModeType(state.range(0));
    for (auto _ : state) {
        vexa::blendImages(f.top, f.base, f.result, f.mask, 0.8f, mode, vexa::Rect());
        benchmark::ClobberMemory();
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
// DenseRange includes both ends, hence the minus one.
BENCHMARK(BM_BlendMode)->DenseRange(0, vexa::kBlendModeCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlendMasks(benchmark::State& state) {
    auto& f = frame();
    for (auto _ : state) benchmark::DoNotOptimize(vexa::blendMasks(f.mask, f.mask, vexa::Rect()));
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
BENCHMARK(BM_BlendMasks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
