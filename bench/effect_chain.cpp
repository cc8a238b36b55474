// A five-child composite while the user drags a slider: editing the last child (served from the
// cached result of the four before it) against editing the first (whole chain), in megapixels
// per second of the picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <vexa/effects/EffectsArray.h>

#include "BenchGainEffect.h"

namespace {

class Chain : public vexa::EffectsArray<5> {
public:
    Chain() : EffectsArray<5>("VEXABenchChainEffectID", children()) {}

private:
    // Static because it runs while the base class is still being constructed, before the object
    // can be used.
    static Children children() {
        Children c;
        for (int i = 0; i < 5; ++i) c[i] = std::make_unique<BenchGainEffect>("P" + std::to_string(i), 0.0f, 0.001f);
        return c;
    }
};

// The child index also picks the entry in the parameter list, so it relies on one parameter per
// child, in the children's order.
void runEdits(benchmark::State& state, size_t editedChild) {
    // The picture is 3:2: 1500 gives 1500 x 1000, or 1.5 MP, and 6000 gives 24 MP.
    const vexa::Size size{int(state.range(0)), int(state.range(0)) * 2 / 3};
    const auto input = std::make_shared<vexa::ImageData>(size, vexa::PixelRGB<float>{0.5f, 0.4f, 0.3f},
                                                         vexa::ImageDataColorProfileType_sRGB);
    Chain chain;
    auto list = chain.getCurrentParameters();
    for (auto& p : list) p.setValue(5);
    chain.setParameters(list);
    vexa::EffectCallContext ctx;
    ctx.input = input;
    ctx.output = std::make_shared<vexa::ImageData>(size, vexa::ImageDataColorProfileType_sRGB);
    ctx.reference = input;
    ctx.roi = {0, 0, size.width, size.height};
    // An untimed first pass, so that the loop starts with the results of the earlier children
    // already cached.
    chain.processImageWrapper(ctx);

    float value = 10;
    for (auto _ : state) {
        // Runs from 11 up to 91 and then back to 10, so the value differs from the last one in
        // every round and the edit is a real change.
        list[editedChild].setValue(value = value > 90 ? 10 : value + 1);
        chain.setParameters(list);
        chain.processImageWrapper(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(size.area()) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ChainEditLastChild(benchmark::State& state) { runEdits(state, 4); }
void BM_ChainEditFirstChild(benchmark::State& state) { runEdits(state, 0); }

BENCHMARK(BM_ChainEditLastChild)->Arg(1500)->Arg(6000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainEditFirstChild)->Arg(1500)->Arg(6000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
