// The cached detail effects on a 24-megapixel picture (6000 x 4000), rendered as one region with
// caching on: a first render (the cache is cleared before every run, so the intermediate is
// made) and a render after a strength change over the cached region. Milliseconds per render.
#include <functional>
#include <memory>
#include <string>

#include <vexa/blur_detail_effects/ClarityEffect.h>
#include <vexa/blur_detail_effects/DetailsEffect.h>
#include <vexa/blur_detail_effects/MicroStructureEffect.h>
#include <vexa/blur_detail_effects/SharpenEffect.h>
#include <vexa/blur_detail_effects/StructureEffect.h>
#include <vexa/effects/Effect.h>
#include <vexa/image/ImageData/ImageData.h>

#include "BenchSupport.h"

namespace {

// `strength` names the parameter that alternates between two values from run to run.
void run(benchmark::State& state, vexa::Effect& effect, const std::string& strength, bool firstRender) {
    static const vexa::ImageDataPtr input = vxbench::gradientPicture(vxbench::k24MP, 0.9f);
    vexa::EffectCallContext ctx = vxbench::cachedWholePictureCall(effect, input);
    vxbench::setParameter(effect, strength, 40.0f);
    if (!firstRender) effect.processImage(ctx);  // the intermediate is cached
    int i = 0;
    for (auto _ : state) {
        vxbench::setParameter(effect, strength, (++i % 2) ? 60.0f : 40.0f);
        if (firstRender) effect.clearCache();
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
}

template <typename E>
void registerPair(const char* name, const char* strength) {
    for (const bool first : {true, false}) {
        const std::string label = std::string(name) + (first ? "/FirstRender" : "/AfterAmountChange");
        auto* b = benchmark::RegisterBenchmark(label.c_str(), [strength, first](benchmark::State& state) {
            E effect;
            run(state, effect, strength, first);
        });
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (first) b->Iterations(2);  // each run makes the intermediate anew
    }
}

const int kRegistered = [] {
    registerPair<vexa::SharpenEffect>("Sharpen", "Amount");
    registerPair<vexa::StructureEffect>("Structure", "Amount");
    registerPair<vexa::MicroStructureEffect>("MicroStructure", "Amount");
    registerPair<vexa::DetailsEffect>("Details", "Overall_Small_Detail");
    registerPair<vexa::ClarityEffect>("Clarity", "Clarity");
    return 0;
}();

}  // namespace
