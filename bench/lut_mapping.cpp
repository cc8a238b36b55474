// The table effect on a 24-megapixel picture (6000 x 4000) with a 33-point cube file,
// megapixels per second: a first call (the file read, converted to the working space and
// mapped) and calls with the converted grid in hand. First calls cycle through more files than
// the cache of converted grids holds, so every one reads and converts.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <vexa/colour_effects/LUTMappingEffect.h>
#include <vexa/image/ImageData/ImageData.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kSide = 33;

const vexa::ImageDataPtr& picture() {
    static const vexa::ImageDataPtr img = [] {
        auto p = std::make_shared<vexa::ImageData>(vexa::Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_KelvraRGB);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                p->at(x, y) = {0.02f + 1.1f * float(x) / kWidth, 0.05f + 0.6f * float(y) / kHeight,
                               0.1f + 0.3f * float((x + y) % 97) / 97.0f};
        return p;
    }();
    return img;
}

// More copies of one warm, contrasty look than the cache holds, in a folder of their own.
const std::vector<std::string>& tableFiles() {
    static const std::vector<std::string> files = [] {
        const auto folder = std::filesystem::temp_directory_path() / "vx_bench_lut_mapping";
        std::filesystem::create_directories(folder);
        std::vector<std::string> paths;
        for (size_t i = 0; i <= vexa::LUTMappingEffect::kCachedTables; ++i) {
            const auto path = folder / ("look" + std::to_string(i) + ".cube");
            std::ofstream out(path);
            out << "LUT_3D_SIZE " << kSide << "\n";
            for (int b = 0; b < kSide; ++b)
                for (int g = 0; g < kSide; ++g)
                    for (int r = 0; r < kSide; ++r) {
                        const float s = 1.0f / (kSide - 1);
                        out << std::pow(r * s, 0.9f) << ' ' << g * s << ' ' << std::pow(b * s, 1.2f) * 0.9f << '\n';
                    }
            paths.push_back(path.string());
        }
        return paths;
    }();
    return files;
}

void setTable(vexa::Effect& effect, const std::string& path) {
    auto list = effect.getCurrentParameters();
    list[0].setOptionalData(path);
    effect.setParameters(list);
}

vexa::EffectCallContext call() {
    vexa::EffectCallContext ctx;
    ctx.input = picture();
    ctx.output = std::make_shared<vexa::ImageData>(ctx.input->size(), vexa::ImageDataColorProfileType_KelvraRGB);
    ctx.roi = ctx.input->rect();
    return ctx;
}

void rate(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LUTMapping_FirstCall(benchmark::State& state) {
    const auto& files = tableFiles();
    vexa::EffectCallContext ctx = call();
    size_t i = 0;
    for (auto _ : state) {
        vexa::LUTMappingEffect effect;
        setTable(effect, files[i++ % files.size()]);
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    rate(state);
}
BENCHMARK(BM_LUTMapping_FirstCall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LUTMapping_Cached(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    vexa::LUTMappingEffect effect;
    setTable(effect, tableFiles().front());
    effect.processImage(ctx);
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    rate(state);
}
BENCHMARK(BM_LUTMapping_Cached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
