// Opening a camera raw: the largest decodable raw of the sample photographs ($VX_TESTDATA) read
// to working-space RGB at full size through the reader's raw road, beside LibRaw's own
// dcraw_process at its default settings on the same file; and a three-frame raw HDR merge
// (the St. Louis DNG brackets, aligned). Seconds and the peak resident memory of each run
// (VmHWM, reset before it).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <libraw/libraw.h>

#include <vexa/core/CropDescription.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/io/ImageReader.h>

namespace {

namespace fs = std::filesystem;

fs::path testData() {
    const char* env = std::getenv("VX_TESTDATA");
    return env ? fs::path(env) : fs::path();
}

// The largest file of the raw folders that LibRaw can open.
std::string largestRaw() {
    static const std::string found = [] {
        std::string best;
        uintmax_t bestSize = 0;
        for (const char* folder : {"raw-synth", "raw-real", "raw"}) {
            const fs::path dir = testData() / folder;
            std::error_code ec;
            if (testData().empty() || !fs::is_directory(dir, ec)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
                if (!entry.is_regular_file() || entry.path().string().find("fuzz") != std::string::npos) continue;
                const uintmax_t size = entry.file_size();
                if (size <= bestSize) continue;
                LibRaw probe(0);
                if (probe.open_file(entry.path().c_str()) != LIBRAW_SUCCESS) continue;
                best = entry.path().string();
                bestSize = size;
            }
        }
        return best;
    }();
    return found;
}

void BM_ReaderRawOpenFullSize(benchmark::State& state) {
    const std::string path = largestRaw();
    if (path.empty()) return state.SkipWithError("no sample raw (set VX_TESTDATA)");
    state.SetLabel(fs::path(path).filename().string());
    const auto flags = vexa::ImageReaderOpenFlag(vexa::ImageReaderOpenFlag_EngineDefault |
                                                 vexa::ImageReaderOpenFlag_ApplyRawDevelopment);
    for (auto _ : state) {
        vxbench::resetPeakMemory();
        vexa::ImagePtr image;
        // The free function decodes every time; the reader's open would join a pending read.
        if (vexa::rawImageRead(path, image, flags, nullptr) != vexa::NoError || !image)
            return state.SkipWithError("the raw did not open");
        image->waitForFullRaw();
        benchmark::DoNotOptimize(image->imageData(vexa::SizeZero, vexa::RectZero, true));
        state.counters["peak_MiB"] = vxbench::peakMiB();
        state.counters["MP"] = double(image->size().width) * image->size().height / 1e6;
    }
}

void BM_LibRawDcrawProcessDefaults(benchmark::State& state) {
    const std::string path = largestRaw();
    if (path.empty()) return state.SkipWithError("no sample raw (set VX_TESTDATA)");
    state.SetLabel(fs::path(path).filename().string());
    for (auto _ : state) {
        vxbench::resetPeakMemory();
        LibRaw raw(0);
        int rc = raw.open_file(path.c_str());
        if (rc == LIBRAW_SUCCESS) rc = raw.unpack();
        if (rc == LIBRAW_SUCCESS) rc = raw.dcraw_process();
        libraw_processed_image_t* image = rc == LIBRAW_SUCCESS ? raw.dcraw_make_mem_image(&rc) : nullptr;
        if (!image) return state.SkipWithError("LibRaw could not process the raw");
        benchmark::DoNotOptimize(image->data);
        LibRaw::dcraw_clear_mem(image);
        state.counters["peak_MiB"] = vxbench::peakMiB();
    }
}

void BM_RawHdrMergeThreeFrames(benchmark::State& state) {
    const fs::path dir = testData() / "raw-synth/stlouis-bayer";
    std::vector<std::string> paths;
    for (const char* name : {"0_StLouisArchMultExpEV-4.72.dng", "1_StLouisArchMultExpEV-1.82.dng",
                             "2_StLouisArchMultExpEV+1.18.dng"})
        if (fs::exists(dir / name)) paths.push_back((dir / name).string());
    if (paths.size() != 3) return state.SkipWithError("the St. Louis raw brackets are not present");
    for (auto _ : state) {
        vxbench::resetPeakMemory();
        vexa::HDRSettings settings;
        settings.alignment = true;
        const vexa::HDRResult result = vexa::make_HDR(paths, settings, vexa::SizeZero, {});
        if (!result.first) return state.SkipWithError("the merge failed");
        benchmark::DoNotOptimize(result.second);
        state.counters["peak_MiB"] = vxbench::peakMiB();
    }
}

}  // namespace

BENCHMARK(BM_ReaderRawOpenFullSize)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LibRawDcrawProcessDefaults)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RawHdrMergeThreeFrames)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
