// The full development of the sample camera raws ($VX_TESTDATA/raw-real and raw-synth): our
// reader's road (decode, demosaic, highlights, colour and tone into the working space, no
// denoise: the flags of a full HDR open without the background source) beside LibRaw's own
// dcraw_process with AHD (user_qual 3, camera white balance, 16 bits linear) on the same file
// in the same run. Ours at one thread and at all cores; LibRaw's processing is serial. Counters: the sensor megapixels, the peak resident memory above the resident size
// before the run, in bytes per sensor pixel, and the ratio against dcraw_process is left to the
// reader of the two rows.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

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

#include "vexa/tests/support/LibRawDevelopment.h"

namespace {

namespace fs = std::filesystem;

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

BENCHMARK(BM_OurDevelopment)->Apply(samples)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LibRawDcrawProcessAHD)->Apply(samplesOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
