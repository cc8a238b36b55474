// Peak memory of one full-quality render through the image processor: a 36-MP image layer
// under one adjustment layer (a contrast curve, a plain per-pixel effect), rendered whole as an
// export renders it and as a view renders it with caching on; and the same for a 6-MP raw
// photograph (a St. Louis DNG of $VX_TESTDATA) developed by the raw develop composite first.
// Reported: wall time, the process's resident peak during the render in MiB, that peak over the
// size of one float frame of the result ("frames", 36 MP x 12 bytes = 414 MiB; the source
// picture the layer holds counts in it, and for the raw what the decoder left resident),
// "added_frames" the peak above what was resident when the render started, and the result's
// size and hash as the label (the same hash before and after a memory change).
// 15-core build machine at load ~50-90: export 4.07 frames (1.7 GB), cached view 5.09 frames
// (2.1 GB); the raw's cached view 12.2 frames (0.83 GB), its export 11.3. Before the cache's
// last record took the idle scratch picture and the developed record shared the reference:
// view 6.09 (2.5 GB), raw view 14.6 (0.99 GB); 6.1 and 8.1 before the render shared the
// layer's picture and handed the export's result buffer over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include "BenchSupport.h"

namespace {

constexpr vexa::Size k36MP{7360, 4912};


// FNV-1a over the result's bytes, shown as the run's label: the same figure before and after a
// memory change says the pixels did not move.
std::string pictureHash(const vexa::ImageDataPtr& picture) {
    if (!picture) return "no result";
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(picture->data());
    const size_t n = size_t(picture->width()) * picture->height() * sizeof(vexa::PixelRGB<float>);
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof text, "%dx%d %016llx", picture->width(), picture->height(), (unsigned long long)h);
    return text;
}

// The first St. Louis bracket of the sample raws (a 24-MP DNG), or empty.
std::string sampleRaw() {
    const char* env = std::getenv("VX_TESTDATA");
    if (!env) return {};
    const auto path = std::filesystem::path(env) / "raw-synth/stlouis-bayer/2_StLouisArchMultExpEV+1.18.dng";
    return std::filesystem::exists(path) ? path.string() : std::string();
}

void renderOnce(benchmark::State& state, bool exportRender, bool raw = false) {
    vexa::MemoryManager::instance()->clean();
    vexa::ImagePtr source;
    if (raw) {
        const std::string path = sampleRaw();
        if (path.empty()) return state.SkipWithError("no sample raw (set VX_TESTDATA)");
        if (vexa::rawImageRead(path, source, vexa::ImageReaderOpenFlag_EngineDefault, nullptr) != vexa::NoError ||
            !source)
            return state.SkipWithError("the raw did not open");
        source->waitForFullRaw();
    }
    double peak = 0, frames = 0, added = 0;
    std::string hash;
    for (auto _ : state) {
        state.PauseTiming();
        auto processor = std::make_unique<vexa::ImageProcessor>();
        processor->addLayer(
            std::make_shared<vexa::ImageLayer>(raw ? source : vxbench::imageOf(vxbench::gradientPicture(k36MP))), 0);
        if (raw) {
            // A raw layer develops through the raw develop composite above it, as a document does.
            auto develop = std::make_shared<vexa::AdjustmentLayer>(1);
            auto context = std::make_shared<vexa::EffectParametersContext>();
            context->sourceImage = source;
            develop->pushBackEffect(vexa::EffectFactory::instance().makeEffectWithID("VEXARawDevelopCommonEffectID", context));
            processor->addLayer(develop, size_t(-1));
        }
        auto layer = std::make_shared<vexa::AdjustmentLayer>(0);
        auto effect = vexa::EffectFactory::instance().makeEffectWithID("VEXAContrastEffect", nullptr);
        vxbench::setParameter(*effect, "Contrast", 40);
        layer->pushBackEffect(effect);
        processor->addLayer(layer, size_t(-1));
        vexa::ImageProcessorSettings settings;
        settings.exportMode = exportRender;
        settings.useCache = !exportRender;
        vxbench::resetPeakMemory();
        const double base = vxbench::statusMiB("VmRSS:");
        state.ResumeTiming();

        processor->startProcessing(settings);
        benchmark::DoNotOptimize(processor->getLastResult());

        state.PauseTiming();
        peak = std::max(peak, vxbench::peakMiB());
        const vexa::ImageDataPtr last = processor->getLastResult();
        hash = pictureHash(last);
        if (last) {
            const double frame = double(last->width()) * last->height() * sizeof(vexa::PixelRGB<float>) / (1024.0 * 1024.0);
            frames = peak / frame;
            added = std::max(added, (vxbench::peakMiB() - base) / frame);
        }
        processor.reset();
        vexa::MemoryManager::instance()->clean();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
    state.counters["frames"] = frames;
    state.counters["added_frames"] = added;
    state.SetLabel(hash);
}

// Added frames per effect at 36 MP, at load ~20-45 (the seven above 6 before this change):
// super structure 8.69 -> 6.20 (no copy of an input apart from the output, the pyramids'
// differences taken without an upsampled plane per reference), Laplacian NL-Bayes 7.07 -> 5.40 (its parts' noisy copies let
// go when done, the parts joined straight into the output, one weight per pixel), smooth area
// 6.67, shadows 6.66, fine denoise 6.33, the denoise tool's effect 6.33, sky enhancer 6.08;
// the other 90 at most 6.0 (coarse denoise 6.0, depth 5.6, highlights 4.8, details 4.7).
// One effect of the catalogue at 36 MP, called as a full-size render calls it: its input and
// output frames exist before the reading starts, every slider at its default and the first
// one half-way to its end so that the effect works. "added_frames" is the resident peak during
// the call above what was resident before it, in frames of the picture.
void effectAddedFrames(benchmark::State& state, const std::string& id) {
    static const vexa::ImageDataPtr input = vxbench::gradientPicture(k36MP, 1.1f, vexa::ImageDataColorProfileType_KelvraRGB);
    static const std::shared_ptr<vexa::Image> image = vxbench::imageOf(input);
    const vexa::EffectDescription* d = vexa::EffectFactory::instance().description(id);
    double added = 0, cpu = 0, wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto effect = vexa::EffectFactory::instance().makeEffectWithID(id, nullptr);
        if (!effect || !d) return state.SkipWithError("no such effect");
        for (const vexa::SliderRow& r : d->sliders)
            if (!r.hidden && r.maxValue > r.minValue) {
                const bool up = r.maxValue - r.defaultValue >= r.defaultValue - r.minValue;
                vxbench::setParameter(*effect, r.name, 0.5f * (r.defaultValue + (up ? r.maxValue : r.minValue)));
                break;
            }
        vexa::EffectCallContext ctx;
        ctx.input = input;
        // Filled, so that its pages are resident before the reading starts.
        ctx.output = std::make_shared<vexa::ImageData>(input->size(), vexa::PixelRGB<float>{0, 0, 0},
                                                       input->colorProfileType());
        ctx.roi = input->rect();
        ctx.image = image;
        vexa::MemoryManager::instance()->clean();
        vxbench::resetPeakMemory();
        const double base = vxbench::statusMiB("VmRSS:");
        const double cpuStart = vxbench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        effect->processImageWrapper(ctx);
        state.PauseTiming();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = vxbench::processCpuSeconds() - cpuStart;
        const double frame = double(input->area()) * sizeof(vexa::PixelRGB<float>) / (1024.0 * 1024.0);
        added = std::max(added, (vxbench::peakMiB() - base) / frame);
        effect.reset();
        ctx = {};
        vexa::MemoryManager::instance()->clean();
        state.ResumeTiming();
    }
    double load[1] = {0};
    ::getloadavg(load, 1);
    state.counters["added_frames"] = added;
    state.counters["cpu_s"] = cpu;
    state.counters["busy_cores"] = wall > 0 ? cpu / wall : 0;
    state.counters["load"] = load[0];
}

// Every identifier of the catalogue as its own case, BM_EffectAddedFrames/<identifier>: run them
// one at a time (--benchmark_filter), a few gigabytes each at most.
const bool kEffectCases = [] {
    for (const std::string& id : vexa::EffectFactory::instance().supportedEffects())
        benchmark::RegisterBenchmark(("BM_EffectAddedFrames/" + id).c_str(),
                                     [id](benchmark::State& state) { effectAddedFrames(state, id); })
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    return true;
}();

void BM_Render36MPExport(benchmark::State& state) { renderOnce(state, true); }
void BM_Render36MPView(benchmark::State& state) { renderOnce(state, false); }
void BM_RenderRawExport(benchmark::State& state) { renderOnce(state, true, true); }
void BM_RenderRawView(benchmark::State& state) { renderOnce(state, false, true); }

}  // namespace

BENCHMARK(BM_Render36MPExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Render36MPView)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RenderRawExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RenderRawView)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
