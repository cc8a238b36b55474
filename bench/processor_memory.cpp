// Peak memory of one full-quality render through the image processor: a 36-MP image layer
// under one adjustment layer (a contrast curve, a plain per-pixel effect), rendered whole as an
// export renders it and as a view renders it with caching on; and the same for a 6-MP raw
// photograph (a St. Louis DNG of $VX_TESTDATA) developed by the raw develop composite first.
// Reported: wall time, the process's resident peak during the render in MiB, that peak over the
// size of one float frame of the result ("frames", 36 MP x 12 bytes = 414 MiB; the source
// picture the layer holds counts in it, and for the raw what the decoder left resident),
// "added_frames" the peak above what was resident when the render started, and the result's
// size and hash as the label (the same hash before and after a memory change). The
// EffectAlone36MP cases do the same for one effect at a time (see there); the RawDocument cases
// follow a raw document from before its open to the end of a view or export render (see there).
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/vexa.h>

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

// Lays out a processor's layers for one render; an error text stops the benchmark.
using Layout = std::function<std::string(vexa::ImageProcessor&)>;

// The one measuring loop of every case: the layers `layout` makes, rendered whole as an export
// renders it or as a view renders it with caching on. "frames" is the resident peak over one
// float frame of the result (36 MP x 12 bytes = 414 MiB when there is none), "added_frames" the
// peak above what was resident when the render started, the output it writes included.
void measureRender(benchmark::State& state, bool exportRender, const Layout& layout) {
    double peak = 0, frames = 0, added = 0, cpu = 0, wall = 0;
    std::string hash;
    for (auto _ : state) {
        state.PauseTiming();
        auto processor = std::make_unique<vexa::ImageProcessor>();
        if (const std::string error = layout(*processor); !error.empty()) return state.SkipWithError(error.c_str());
        vexa::ImageProcessorSettings settings;
        settings.exportMode = exportRender;
        settings.useCache = !exportRender;
        vxbench::resetPeakMemory();
        const double base = vxbench::statusMiB("VmRSS:");
        const double cpu0 = vxbench::processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        state.ResumeTiming();

        processor->startProcessing(settings);
        benchmark::DoNotOptimize(processor->getLastResult());

        state.PauseTiming();
        cpu += vxbench::processCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        peak = std::max(peak, vxbench::peakMiB());
        const vexa::ImageDataPtr last = processor->getLastResult();
        hash = pictureHash(last);
        const vexa::Size size = last ? last->size() : k36MP;
        const double frame = double(size.width) * size.height * sizeof(vexa::PixelRGB<float>) / (1024.0 * 1024.0);
        frames = peak / frame;
        added = std::max(added, (vxbench::peakMiB() - base) / frame);
        processor.reset();
        vexa::MemoryManager::instance()->trim();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
    state.counters["frames"] = frames;
    state.counters["added_frames"] = added;
    state.counters["cpu_s"] = cpu;
    state.counters["busy_cores"] = wall > 0 ? cpu / wall : 0;
    double load[1] = {0};
    ::getloadavg(load, 1);
    state.counters["load"] = load[0];
    state.SetLabel(hash);
}

// A contrast curve over the 36-MP gradient, or over the sample raw developed first.
void renderOnce(benchmark::State& state, bool exportRender, bool raw = false) {
    vexa::MemoryManager::instance()->trim();
    vexa::ImagePtr source;
    if (raw) {
        const std::string path = sampleRaw();
        if (path.empty()) return state.SkipWithError("no sample raw (set VX_TESTDATA)");
        if (vexa::rawImageRead(path, source, vexa::ImageReaderOpenFlag_EngineDefault, nullptr) != vexa::NoError ||
            !source)
            return state.SkipWithError("the raw did not open");
        source->waitForFullRaw();
    }
    measureRender(state, exportRender, [&](vexa::ImageProcessor& processor) -> std::string {
        processor.addLayer(
            std::make_shared<vexa::ImageLayer>(raw ? source : vxbench::imageOf(vxbench::gradientPicture(k36MP))), 0);
        if (raw) {
            // A raw layer develops through the raw develop composite above it, as a document does.
            auto develop = std::make_shared<vexa::AdjustmentLayer>(1);
            auto context = std::make_shared<vexa::EffectParametersContext>();
            context->sourceImage = source;
            develop->pushBackEffect(vexa::EffectFactory::instance().makeEffectWithID("VEXARawDevelopCommonEffectID", context));
            processor.addLayer(develop, size_t(-1));
        }
        auto layer = std::make_shared<vexa::AdjustmentLayer>(0);
        auto effect = vexa::EffectFactory::instance().makeEffectWithID("VEXAContrastEffect", nullptr);
        vxbench::setParameter(*effect, "Contrast", 40);
        layer->pushBackEffect(effect);
        processor.addLayer(layer, size_t(-1));
        return {};
    });
}

// One effect alone in the adjustment layer over the 36-MP gradient, rendered as an export renders
// it ("EffectAlone36MP") or as a view renders it with caching on ("EffectAlone36MPView", where
// the effects' caches keep what they made): every visible slider halfway from its default towards
// its far end (a slider already at its far end stays), so that no effect skips itself at its
// defaults. Measured on a 15-core machine at load 35-150, every result's hash the one before:
// NL-Bayes 3.9 frames as an export and as a view (6.8 and 7.6 before), depth 3.7 and 4.8 (5.2
// and 6.2), develop common 5.0 and 5.4 (5.7 and 6.4), sky enhancer 5.0 and 5.1 (5.7, 5.8),
// Laplacian denoise 4.3 (5.3); the largest of all 97 coarse denoise 5.5 (export) and details
// 5.7 (view); a contrast curve, the render's own floor, 2.0.
void effectAlone(benchmark::State& state, const std::string& identifier, bool exportRender) {
    // As the application starts the library: without the shipped resources the LUT, texture and
    // cross-processing looks find no table and pass the picture through, measuring nothing.
    static const bool resourcesFound = [] {
        vexa::SVexaContext context;
        context.resourcePath = (std::filesystem::path(VX_SOURCE_DIR) / "Resources" / "VEXAResources").string();
        vexa::installVexaContext(context);
        return true;
    }();
    (void)resourcesFound;
    vexa::MemoryManager::instance()->trim();
    const auto source = vxbench::imageOf(vxbench::gradientPicture(k36MP));
    measureRender(state, exportRender, [&](vexa::ImageProcessor& processor) -> std::string {
        processor.addLayer(std::make_shared<vexa::ImageLayer>(source), 0);
        auto layer = std::make_shared<vexa::AdjustmentLayer>(0);
        auto effect = vexa::EffectFactory::instance().makeEffectWithID(identifier, nullptr);
        if (!effect) return "no such effect";
        auto list = effect->getCurrentParameters();
        // A "...Type" slider picks one of the effect's looks: halfway lands past the list (a
        // passthrough that measures nothing), so it keeps its default look.
        auto picksALook = [](const std::string& name) { return name.size() > 4 && name.ends_with("Type"); };
        for (auto& p : list)
            if (!p.hidden && p.maxValue != p.defaultValue && !picksALook(p.name))
                p.setValue(p.defaultValue + (p.maxValue - p.defaultValue) / 2);
        // The LUT look's table is a file the user picks; without one it copies its input.
        if (identifier == "VEXALUTMappingEffect" && !list.empty())
            list.front().currentData = (std::filesystem::path(VX_SOURCE_DIR) / "Resources" / "VEXAResources" /
                                        "DefaultLUTs" / "Golden Hour.cube")
                                           .string();
        effect->setParameters(list);
        layer->pushBackEffect(effect);
        processor.addLayer(layer, size_t(-1));
        return {};
    });
}

// The multi-scale and denoise effects whose scratch once grew past six frames at 36 MP, and a
// plain per-pixel effect as the render's own floor; with VX_BENCH_EVERY_EFFECT=1 every
// identifier of the catalogue instead. Each runs alone, one after the other; pick one with
// --benchmark_filter=EffectAlone36MP/<identifier>/ (or EffectAlone36MPView/...).
const std::vector<std::string> kEffectsAlone = {
    "VEXAContrastEffect",       "VEXASuperStructureEffect",   "VEXAShadowsEffect",
    "VEXADevelopCommonEffectID", "VEXADenoiseLaplacianEffect", "VEXASmoothAreaEffect",
    "VEXASunLightRaysEffect",    "VEXADepthEffect",            "VEXAHushlenEffect",
    "VEXADenoiseEffect",         "VEXAHighlightsEffect",       "VEXADetailsEffect",
    "VEXADenoiseCoarseEffect",   "VEXADenoiseLaplacianNLBEffect", "VEXASkyEnhancerEffect"};

const bool kEffectsAloneRegistered = [] {
    const char* every = std::getenv("VX_BENCH_EVERY_EFFECT");
    const std::vector<std::string> ids = every && std::string(every) == "1"
                                             ? vexa::EffectFactory::instance().supportedEffects()
                                             : kEffectsAlone;
    for (const bool exportRender : {true, false})
        for (const auto& id : ids)
            benchmark::RegisterBenchmark(((exportRender ? "EffectAlone36MP/" : "EffectAlone36MPView/") + id).c_str(),
                                         [id, exportRender](benchmark::State& state) { effectAlone(state, id, exportRender); })
                ->Unit(benchmark::kSecond)
                ->Iterations(1)
                ->UseRealTime();
    return true;
}();

// A raw document as the editor holds one: the file opened the editor's way (undeveloped, with
// the fast preview first and the full decode behind it), its image layer at the bottom of the
// stack, the hidden develop layer with the raw develop composite right above it (the layer the
// document makes for every photo), and one adjustment layer (a contrast curve) on top; rendered
// whole as a view (caching on) or as an export. "doc_frames" is the peak from before the open
// to the end of the render, "render_frames" the render's own peak above what the opened
// document held, "held_frames" what the document held once open, "kept_frames" what it holds
// after the render, each over one float RGB frame (12 bytes a pixel) of the document's size.
const char* const kRawDocuments[] = {
    "raw-synth/stlouis-bayer/2_StLouisArchMultExpEV+1.18.dng",
    "raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng",
    "raw-real/canon-eos-d30.crw",
};

void rawDocument(benchmark::State& state, bool exportRender) {
    // The library started as the application starts it, its allocator policy included.
    static const bool initialised = [] {
        vexa::vexaInit();
        return true;
    }();
    (void)initialised;
    const char* env = std::getenv("VX_TESTDATA");
    const std::filesystem::path root = env ? env : "../shared/testdata";
    const std::string path = (root / kRawDocuments[state.range(0)]).string();
    if (!std::filesystem::exists(path)) return state.SkipWithError("sample raw absent (set VX_TESTDATA)");
    // The editor's reader switches: no development at the open, the fine denoise and the fast
    // raw preview on.
    const auto flags = vexa::ImageReaderOpenFlag_EngineDefault | vexa::ImageReaderOpenFlag_NewOpenMethod |
                       vexa::ImageReaderOpenFlag_FineDenoise | vexa::ImageReaderOpenFlag_FastRawPreview;
    double docFrames = 0, renderFrames = 0, heldFrames = 0, keptFrames = 0, cpu = 0, wall = 0;
    std::string hash;
    for (auto _ : state) {
        state.PauseTiming();
        vexa::MemoryManager::instance()->trim();
        malloc_trim(0);
        const double idle = vxbench::residentMiB();
        vxbench::resetPeakMemory();
        const double cpu0 = vxbench::processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        state.ResumeTiming();

        auto opened = vexa::ImageReader::instance()->open(path, vexa::SizeZero, flags, std::make_shared<bool>(false));
        if (opened.error != vexa::NoError || !opened.image) return state.SkipWithError("the raw did not open");
        const vexa::ImagePtr image = opened.image;
        opened = {};
        image->waitForFullRaw();
        const double openPeak = vxbench::peakMiB();
        const double held = vxbench::residentMiB();
        vxbench::resetPeakMemory();

        auto processor = std::make_unique<vexa::ImageProcessor>();
        processor->addLayer(std::make_shared<vexa::ImageLayer>(image), 0);
        auto develop = std::make_shared<vexa::AdjustmentLayer>(1);
        auto context = std::make_shared<vexa::EffectParametersContext>();
        context->sourceImage = image;
        develop->pushBackEffect(vexa::EffectFactory::instance().makeEffectWithID("VEXARawDevelopCommonEffectID", context));
        processor->addLayer(develop, size_t(-1));
        auto layer = std::make_shared<vexa::AdjustmentLayer>(0);
        auto effect = vexa::EffectFactory::instance().makeEffectWithID("VEXAContrastEffect", nullptr);
        vxbench::setParameter(*effect, "Contrast", 40);
        layer->pushBackEffect(effect);
        processor->addLayer(layer, size_t(-1));
        vexa::ImageProcessorSettings settings;
        settings.exportMode = exportRender;
        settings.useCache = !exportRender;
        processor->startProcessing(settings);
        benchmark::DoNotOptimize(processor->getLastResult());

        state.PauseTiming();
        cpu += vxbench::processCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double renderPeak = vxbench::peakMiB();
        const vexa::ImageDataPtr last = processor->getLastResult();
        hash = pictureHash(last);
        const vexa::Size size = image->size();
        const double frame = double(size.width) * size.height * sizeof(vexa::PixelRGB<float>) / (1024.0 * 1024.0);
        // The last run's figures: the first also pays the process's one-off starts (OpenCL's
        // platform probe alone is some 60 MiB), which no second document pays again.
        docFrames = (std::max(openPeak, renderPeak) - idle) / frame;
        renderFrames = std::max(0.0, renderPeak - held) / frame;
        heldFrames = (held - idle) / frame;
        keptFrames = (vxbench::residentMiB() - idle) / frame;
        processor.reset();
        state.ResumeTiming();
    }
    state.counters["doc_frames"] = docFrames;
    state.counters["render_frames"] = renderFrames;
    state.counters["held_frames"] = heldFrames;
    state.counters["kept_frames"] = keptFrames;
    state.counters["cpu_s"] = cpu / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["busy_cores"] = wall > 0 ? cpu / wall : 0;
    state.counters["load"] = vxbench::loadAverage();
    state.SetLabel(hash);
}

void BM_RawDocumentView(benchmark::State& state) { rawDocument(state, false); }
void BM_RawDocumentExport(benchmark::State& state) { rawDocument(state, true); }

void BM_Render36MPExport(benchmark::State& state) { renderOnce(state, true); }
void BM_Render36MPView(benchmark::State& state) { renderOnce(state, false); }
void BM_RenderRawExport(benchmark::State& state) { renderOnce(state, true, true); }
void BM_RenderRawView(benchmark::State& state) { renderOnce(state, false, true); }

}  // namespace

BENCHMARK(BM_Render36MPExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Render36MPView)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RenderRawExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RenderRawView)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RawDocumentView)->DenseRange(0, int(std::size(kRawDocuments)) - 1)->ArgName("file")->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RawDocumentExport)->DenseRange(0, int(std::size(kRawDocuments)) - 1)->ArgName("file")->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
