// A five-child composite while the user drags a slider: editing the last child (served from the
// cached result of the four before it) against editing the first (whole chain), in megapixels
// per second of the picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/effects/EffectsArray.h>

namespace {

class GainEffect : public vexa::Effect {
public:
    explicit GainEffect(std::string name) : Effect("VEXABenchGainEffect"), name_(std::move(name)) {
        setParametersDefault();
    }
    std::vector<vexa::Parameter> getDefaultParameters() const override {
        return {vexa::Parameter(name_, -100, 100, 0, false)};
    }
    bool processImage(vexa::EffectCallContext& ctx) override {
        const float gain = 1.0f + parameters[0].value / 1000.0f;
        const auto& in = *ctx.input;
        auto& out = *ctx.output;
        tbb::parallel_for(tbb::blocked_range<int>(0, in.height(), 1), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y) {
                const auto* s = in.row(y);
                auto* d = out.row(y);
                for (int x = 0; x < in.width(); ++x) d[x] = {s[x].r * gain, s[x].g * gain, s[x].b * gain};
            }
        });
        return true;
    }

private:
    std::string name_;
};

class Chain : public vexa::EffectsArray<5> {
public:
    Chain() : EffectsArray<5>("VEXABenchChainEffectID", children()) {}

private:
    static Children children() {
        Children c;
        for (int i = 0; i < 5; ++i) c[i] = std::make_unique<GainEffect>("P" + std::to_string(i));
        return c;
    }
};

void runEdits(benchmark::State& state, size_t editedChild) {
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
    chain.processImageWrapper(ctx);

    float value = 10;
    for (auto _ : state) {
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
