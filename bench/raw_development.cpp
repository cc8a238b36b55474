// The full development of the sample camera raws ($VX_TESTDATA/raw-real and raw-synth): our
// reader's road (decode, demosaic, highlights, colour and tone into the working space, no
// denoise: the flags of a full HDR open without the background source) beside LibRaw's own
// dcraw_process with AHD (user_qual 3, camera white balance, 16 bits linear) on the same file
// in the same run. Ours at one thread and at all cores; LibRaw's processing is serial. Counters: the sensor megapixels, the peak resident memory above the resident size
// before the run, in bytes per sensor pixel. BM_DevelopmentBesideLibRaw runs the three in one
// iteration and gives the ratios; BM_StartupMemory the resident size of the loaded and of the
// initialised library before any file is opened (it runs first).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include <libraw/libraw.h>
#include <tbb/global_control.h>

#include <vexa/core/CropDescription.h>
#include <vexa/io/ImageReader.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/core/StartupRegistry.h>
#include <vexa/vexa.h>

#include "vexa/tests/support/LibRawDevelopment.h"

namespace {

namespace fs = std::filesystem;

// The resident size once this program and its libraries have loaded, before main.
const double kLoadedMiB = vxbench::residentMiB();

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Sample {
    const char* name;
    const char* path;
};

// The colour-filter raws of the samples: Bayer camera raws and DNGs, and the X-Trans DNG.
const Sample kSamples[] = {
    {"G2_CRW", "raw-real/canon-powershot-g2-colorchecker.crw"},
    {"S40_CRW", "raw-real/canon-powershot-s40-colorchecker.crw"},
    {"D30_CRW", "raw-real/canon-eos-d30.crw"},
    {"D1_NEF", "raw-real/nikon-d1.nef"},
    {"DC120_KDC", "raw-real/kodak-dc120-uncompressed.kdc"},
    {"550D_DNG", "raw-real/canon-eos-550d-magiclantern.dng"},
    {"RealEstate_DNG", "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng"},
    {"StLouis_DNG", "raw-synth/stlouis-bayer/2_StLouisArchMultExpEV+1.18.dng"},
    {"XTrans_DNG", "raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng"},
};

std::string samplePath(int index) {
    const char* env = std::getenv("VX_TESTDATA");
    const fs::path root = env ? fs::path(env) : fs::path("../shared/testdata");
    const fs::path p = root / kSamples[index].path;
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

size_t threadsFor(benchmark::State& state) {
    return state.range(1) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : size_t(state.range(1));
}

double sensorPixels(const std::string& path) {
    LibRaw probe(0);
    if (probe.open_file(path.c_str()) != LIBRAW_SUCCESS) return 0;
    return double(probe.imgdata.sizes.raw_width) * probe.imgdata.sizes.raw_height;
}

void report(benchmark::State& state, double pixels, double idleMiB, double peakMiB, double cpuSeconds) {
    state.counters["sensor_MP"] = pixels / 1e6;
    // Every thread's processor time per development: on a loaded machine the steadier measure
    // of the work, and at one thread the cost per thread.
    state.counters["process_cpu_s"] = cpuSeconds / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["peak_B_per_px"] = pixels > 0 ? (peakMiB - idleMiB) * 1048576.0 / pixels : 0;
}

// Times `develop` per iteration, with the resident size before, the peak and the CPU of every
// thread; `develop` answers an error text to skip with, or nullptr.
template <class Develop>
void measure(benchmark::State& state, const std::string& path, Develop develop) {
    double idle = 0, peak = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Freed memory handed back first, so that the resident size is the idle one: the
        // library's pool too, whose idle buffers from the last development would otherwise count
        // as idle and be filled again without raising the peak (a G2 CRW showed 15 B/px where
        // its development takes 73).
        vexa::MemoryManager::instance()->clean();
        malloc_trim(0);
        idle = vxbench::statusMiB("VmRSS:");
        vxbench::resetPeakMemory();
        const double cpuBefore = vxbench::processCpuSeconds();
        state.ResumeTiming();
        if (const char* error = develop()) return state.SkipWithError(error);
        cpu += vxbench::processCpuSeconds() - cpuBefore;
        peak = std::max(peak, vxbench::peakMiB());
    }
    report(state, sensorPixels(path), idle, peak, cpu);
}

void BM_OurDevelopment(benchmark::State& state) {
    const int index = int(state.range(0));
    const std::string path = samplePath(index);
    if (path.empty()) return state.SkipWithError("sample raw absent (set VX_TESTDATA)");
    state.SetLabel(kSamples[index].name);
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsFor(state));
    const auto flags = vexa::ImageReaderOpenFlag(vexa::ImageReaderOpenFlag_HDRFullOpen &
                                                 ~vexa::ImageReaderOpenFlag_FastRawOpening);
    measure(state, path, [&]() -> const char* {
        vexa::ImagePtr image;
        if (vexa::rawImageRead(path, image, flags, nullptr) != vexa::NoError || !image) return "the raw did not open";
        benchmark::DoNotOptimize(image->imageData(vexa::SizeZero, vexa::RectZero, true));
        return nullptr;
    });
}

void BM_LibRawDcrawProcessAHD(benchmark::State& state) {
    const int index = int(state.range(0));
    const std::string path = samplePath(index);
    if (path.empty()) return state.SkipWithError("sample raw absent (set VX_TESTDATA)");
    state.SetLabel(kSamples[index].name);
    measure(state, path, [&]() -> const char* {
        const vxtest::LibRawImage image = vxtest::libRawDevelopAHD(path);
        if (!image) return "LibRaw could not process the raw";
        benchmark::DoNotOptimize(image->data);
        return nullptr;
    });
}

// The library started as a host starts it, no file opened yet.
void BM_StartupMemory(benchmark::State& state) {
    double lens = 0, filters = 0;
    for (auto _ : state) {
        const double before = vxbench::residentMiB();
        vexa::runStartupStep(vexa::StartupStep::LensStore);
        lens = vxbench::residentMiB() - before;
        const double between = vxbench::residentMiB();
        vexa::runStartupStep(vexa::StartupStep::TiledFilters);
        filters = vxbench::residentMiB() - between;
        vexa::vexaInit();
    }
    state.counters["loaded_MiB"] = kLoadedMiB;
    state.counters["lens_store_MiB"] = lens;
    state.counters["tiled_filters_MiB"] = filters;
    state.counters["initialised_MiB"] = vxbench::residentMiB();
}

// One development of each kind per iteration: LibRaw's dcraw_process, ours at one thread and ours
// at all cores, with the ratios the goals are stated in.
void BM_DevelopmentBesideLibRaw(benchmark::State& state) {
    const int index = int(state.range(0));
    const std::string path = samplePath(index);
    if (path.empty()) return state.SkipWithError("sample raw absent (set VX_TESTDATA)");
    state.SetLabel(kSamples[index].name);
    const auto flags = vexa::ImageReaderOpenFlag(vexa::ImageReaderOpenFlag_HDRFullOpen &
                                                 ~vexa::ImageReaderOpenFlag_FastRawOpening);
    struct Totals {
        double wall = 0, cpu = 0, peakBytes = 0;
    };
    Totals libraw, one, all;
    const double pixels = sensorPixels(path);
    auto timed = [&](Totals& t, auto&& develop) -> bool {
        vexa::MemoryManager::instance()->clean();
        malloc_trim(0);
        const double idle = vxbench::statusMiB("VmRSS:");
        vxbench::resetPeakMemory();
        const double cpu = vxbench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = develop();
        t.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        t.cpu += vxbench::processCpuSeconds() - cpu;
        t.peakBytes = std::max(t.peakBytes, (vxbench::peakMiB() - idle) * 1048576.0);
        return ok;
    };
    auto ours = [&]() {
        vexa::ImagePtr image;
        if (vexa::rawImageRead(path, image, flags, nullptr) != vexa::NoError || !image) return false;
        benchmark::DoNotOptimize(image->imageData(vexa::SizeZero, vexa::RectZero, true));
        return true;
    };
    for (auto _ : state) {
        const bool ok = timed(libraw, [&] {
            const vxtest::LibRawImage image = vxtest::libRawDevelopAHD(path);
            benchmark::DoNotOptimize(image.get());
            return bool(image);
        });
        if (!ok) return state.SkipWithError("LibRaw could not process the raw");
        {
            tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
            if (!timed(one, ours)) return state.SkipWithError("the raw did not open");
        }
        {
            tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                        std::max(1u, std::thread::hardware_concurrency()));
            if (!timed(all, ours)) return state.SkipWithError("the raw did not open");
        }
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["sensor_MP"] = pixels / 1e6;
    state.counters["libraw_cpu_s"] = libraw.cpu / n;
    state.counters["libraw_wall_s"] = libraw.wall / n;
    state.counters["ours_1t_cpu_s"] = one.cpu / n;
    state.counters["ours_1t_wall_s"] = one.wall / n;
    state.counters["ours_all_cpu_s"] = all.cpu / n;
    state.counters["ours_all_wall_s"] = all.wall / n;
    state.counters["cpu_ratio_1t"] = libraw.cpu > 0 ? one.cpu / libraw.cpu : 0;
    state.counters["speedup_all"] = all.wall > 0 ? one.wall / all.wall : 0;
    state.counters["busy_cores_all"] = all.wall > 0 ? all.cpu / all.wall : 0;
    state.counters["ours_B_per_px"] = pixels > 0 ? std::max(one.peakBytes, all.peakBytes) / pixels : 0;
    state.counters["libraw_B_per_px"] = pixels > 0 ? libraw.peakBytes / pixels : 0;
    state.counters["load"] = loadAverage();
}

void samples(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < int(std::size(kSamples)); ++i)
        for (int threads : {1, 0}) b->Args({i, threads});
    b->ArgNames({"file", "threads"});
}
void samplesOnce(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < int(std::size(kSamples)); ++i) b->Args({i, 1});
    b->ArgNames({"file", "threads"});
}

}  // namespace

BENCHMARK(BM_StartupMemory)->Iterations(1);
BENCHMARK(BM_DevelopmentBesideLibRaw)->DenseRange(0, int(std::size(kSamples)) - 1)->ArgName("file")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OurDevelopment)->Apply(samples)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LibRawDcrawProcessAHD)->Apply(samplesOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
