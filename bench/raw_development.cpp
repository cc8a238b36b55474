// The full development of the sample camera raws ($VX_TESTDATA/raw-real and raw-synth) and of a
// 24-MP synthetic Bayer DNG the program writes for the run: our
// reader's road (decode, demosaic, highlights, colour and tone into the working space, no
// denoise: the flags of a full HDR open without the background source) beside LibRaw's own
// dcraw_process with AHD (user_qual 3, camera white balance, 16 bits linear) on the same file
// in the same run. Ours at one thread and at all cores; LibRaw's at one thread (its OpenMP team
// is held to one: its idle threads' spinning more than doubled its processor time). Counters: the sensor megapixels, the peak resident memory above the resident size
// before the run, in bytes per sensor pixel. BM_DevelopmentBesideLibRaw runs the three in one
// iteration and gives the ratios; BM_StartupMemory the resident size of the loaded and of the
// initialised library before any file is opened (it runs first).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <omp.h>
#include <unistd.h>

#include <libraw/libraw.h>
#include <tbb/global_control.h>

#include <vexa/core/CropDescription.h>
#include <vexa/io/ImageReader.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/core/StartupRegistry.h>
#include <vexa/core/VexaContext.h>
#include <vexa/lens/LensProfile.h>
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
    const char* path;  // under $VX_TESTDATA; null: the synthetic 24-MP Bayer DNG this program writes
};

// A 24-MP RGGB DNG written for the run: 6000 x 4000 uncompressed 14-bit samples of a smooth
// coloured scene with fine texture, noise and a few clipped lamps, a colour matrix (a 5D Mark
// II's D65 one) and an as-shot neutral, so that both roads develop it as a camera's file. No
// preview: the auto detections that compare with one do not run on it. Removed at exit.
class SyntheticBayer {
public:
    static const std::string& path() {
        static SyntheticBayer file;
        return file.path_;
    }
    ~SyntheticBayer() {
        std::error_code ec;
        if (!path_.empty()) fs::remove(path_, ec);
    }

private:
    static constexpr uint32_t kWidth = 6000, kHeight = 4000, kBlack = 512, kWhite = 16383;

    SyntheticBayer() {
        std::string name = (fs::temp_directory_path() / "vx-bench-synthetic-24mp-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd < 0) return;
        close(fd);
        const std::string dng = name + ".dng";
        fs::rename(name, dng);
        if (write(dng)) path_ = dng;
    }

    // Little-endian TIFF: header, one IFD (the raw itself), its out-of-line values, the samples.
    static bool write(const std::string& file) {
        struct Entry {
            uint16_t tag, type;
            uint32_t count;
            std::vector<uint8_t> value;
        };
        auto bytesOf = [](const auto& values) {
            std::vector<uint8_t> b(sizeof(values[0]) * values.size());
            std::memcpy(b.data(), values.data(), b.size());
            return b;
        };
        auto shorts = [&](std::vector<uint16_t> v) { return Entry{0, 3, uint32_t(v.size()), bytesOf(v)}; };
        auto longs = [&](std::vector<uint32_t> v) { return Entry{0, 4, uint32_t(v.size()), bytesOf(v)}; };
        auto text = [](const char* t) {
            std::vector<uint8_t> b(t, t + std::strlen(t) + 1);
            return Entry{0, 2, uint32_t(b.size()), b};
        };
        auto rationals = [&](std::vector<double> v, bool isSigned) {
            std::vector<int32_t> r;
            for (double x : v) r.insert(r.end(), {int32_t(std::lround(x * 10000)), 10000});
            return Entry{0, uint16_t(isSigned ? 10 : 5), uint32_t(v.size()), bytesOf(r)};
        };
        auto tagged = [](uint16_t tag, Entry e) {
            e.tag = tag;
            return e;
        };
        const char* model = "Synthetic Bayer 24MP";
        std::vector<Entry> entries = {
            tagged(254, longs({0})),
            tagged(256, longs({kWidth})),
            tagged(257, longs({kHeight})),
            tagged(258, shorts({16})),
            tagged(259, shorts({1})),
            tagged(262, shorts({32803})),
            tagged(271, text("Vexa")),
            tagged(272, text(model)),
            tagged(273, longs({0})),  // the strip's offset, set below
            tagged(274, shorts({1})),
            tagged(277, shorts({1})),
            tagged(278, longs({kHeight})),
            tagged(279, longs({kWidth * kHeight * 2})),
            tagged(284, shorts({1})),
            tagged(33421, shorts({2, 2})),
            Entry{33422, 1, 4, {0, 1, 1, 2}},
            Entry{50706, 1, 4, {1, 4, 0, 0}},
            tagged(50708, text(model)),
            tagged(50714, longs({kBlack})),
            tagged(50717, longs({kWhite})),
            tagged(50721, rationals({0.4716, 0.0603, -0.0830, -0.7798, 1.5474, 0.2480, -0.1496, 0.1937, 0.6651}, true)),
            tagged(50728, rationals({0.4735, 1.0, 0.6452}, false)),
            tagged(50778, shorts({21})),
        };
        // Type sizes: BYTE, ASCII 1; SHORT 2; LONG 4; RATIONAL, SRATIONAL 8.
        const uint32_t ifd = 8, ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
        uint32_t extra = ifd + ifdSize;
        std::vector<uint32_t> offsets(entries.size(), 0);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].value.size() > 4) {
                offsets[i] = extra;
                extra += uint32_t(entries[i].value.size() + (entries[i].value.size() & 1));
            }
        for (Entry& e : entries)
            if (e.tag == 273) std::memcpy(e.value.data(), &extra, 4);
        std::ofstream out(file, std::ios::binary);
        auto put = [&](const void* p, size_t n) { out.write(static_cast<const char*>(p), std::streamsize(n)); };
        auto put16 = [&](uint16_t v) { put(&v, 2); };
        auto put32 = [&](uint32_t v) { put(&v, 4); };
        put("II", 2);
        put16(42);
        put32(ifd);
        put16(uint16_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            put16(e.tag);
            put16(e.type);
            put32(e.count);
            uint8_t inline4[4] = {0, 0, 0, 0};
            if (e.value.size() <= 4) std::memcpy(inline4, e.value.data(), e.value.size());
            else std::memcpy(inline4, &offsets[i], 4);
            put(inline4, 4);
        }
        put32(0);
        for (const Entry& e : entries)
            if (e.value.size() > 4) {
                put(e.value.data(), e.value.size());
                if (e.value.size() & 1) put("", 1);
            }
        // The scene in camera colours (red and blue as the as-shot neutral sees them).
        const float neutral[3] = {0.4735f, 1.0f, 0.6452f};
        std::vector<uint16_t> row(kWidth);
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < kHeight; ++y) {
            const float v = float(y) / float(kHeight);
            for (uint32_t x = 0; x < kWidth; ++x) {
                const float u = float(x) / float(kWidth);
                const float texture = 0.08f * std::sin(float(x) * 0.31f) * std::sin(float(y) * 0.23f);
                float scene[3] = {0.05f + 0.7f * u * (1 - v) + texture, 0.08f + 0.5f * v + 0.3f * u * v + texture,
                                  0.1f + 0.6f * (1 - u) * v + texture};
                // Lamps: clipped discs on a grid.
                const float dx = std::fmod(u * 6.0f, 1.0f) - 0.5f, dy = std::fmod(v * 4.0f, 1.0f) - 0.5f;
                if (dx * dx + dy * dy < 0.01f) scene[0] = scene[1] = scene[2] = 4.0f;
                const int c = int((x & 1) + (y & 1));
                noise = noise * 1664525u + 1013904223u;
                const float n = (float(noise >> 8) / 16777216.0f - 0.5f) * 0.01f;
                const float level = std::clamp(scene[c] * neutral[c] + n, 0.0f, 1.0f);
                row[x] = uint16_t(float(kBlack) + level * float(kWhite - kBlack));
            }
            put(row.data(), row.size() * 2);
        }
        return bool(out);
    }

    std::string path_;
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
    {"Synthetic24MP_DNG", nullptr},
};

std::string samplePath(int index) {
    if (!kSamples[index].path) return SyntheticBayer::path();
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
        // library's pool and reserve too, whose idle buffers from the last development would
        // otherwise count as idle and be filled again without raising the peak (a G2 CRW showed
        // 15 B/px where its development takes 73). Each development starts cold.
        vexa::MemoryManager::instance()->trim();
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

// The folder the library keeps its settings and logs in for the run, removed at exit.
class BaseFolder {
public:
    static const std::string& path() {
        static BaseFolder folder;
        return folder.path_;
    }
    ~BaseFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }

private:
    BaseFolder() {
        std::string name = (fs::temp_directory_path() / "vx-bench-raw-development-XXXXXX").string();
        if (mkdtemp(name.data())) path_ = name;
    }
    std::string path_;
};

// Whether the application's own resources (camera profiles, lens database) are there to start with.
bool appResourcesFound() {
#ifdef VX_APP_RESOURCES
    return fs::exists(fs::path(VX_APP_RESOURCES) / "data.qlcdb");
#else
    return false;
#endif
}

// The library initialised as the application initialises it (its allocator policy, its own
// resources and a folder of its own for settings and logs), once; without the resources (the
// application not built) as a host without them.
void initialiseLibrary() {
    static const bool done = [] {
#ifdef VX_APP_RESOURCES
        if (appResourcesFound() && !BaseFolder::path().empty()) {
            const std::string resources = VX_APP_RESOURCES;
            vexa::vexaInit(vexa::SVexaContext(BaseFolder::path(), resources,
                                              {resources + "/CamerasProfiles.plist", BaseFolder::path() + "/CameraProfiles",
                                               resources + "/CameraProfiles"},
                                              vexa::ApplicationContextCorvaneHDR));
            return true;
        }
#endif
        vexa::vexaInit();
        return true;
    }();
    (void)done;
}

void BM_OurDevelopment(benchmark::State& state) {
    initialiseLibrary();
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

// LibRaw's OpenMP team held to one thread while it lives.
struct OneOpenMPThread {
    const int before = omp_get_max_threads();
    OneOpenMPThread() { omp_set_num_threads(1); }
    ~OneOpenMPThread() { omp_set_num_threads(before); }
};

void BM_LibRawDcrawProcessAHD(benchmark::State& state) {
    const int index = int(state.range(0));
    const std::string path = samplePath(index);
    if (path.empty()) return state.SkipWithError("sample raw absent (set VX_TESTDATA)");
    state.SetLabel(kSamples[index].name);
    const OneOpenMPThread serial;
    measure(state, path, [&]() -> const char* {
        const vxtest::LibRawImage image = vxtest::libRawDevelopAHD(path);
        if (!image) return "LibRaw could not process the raw";
        benchmark::DoNotOptimize(image->data);
        return nullptr;
    });
}

// The library started as the application starts it, no file opened yet.
void BM_StartupMemory(benchmark::State& state) {
    double lens = 0, filters = 0;
    for (auto _ : state) {
        const double before = vxbench::residentMiB();
        vexa::runStartupStep(vexa::StartupStep::LensStore);
        lens = vxbench::residentMiB() - before;
        const double between = vxbench::residentMiB();
        vexa::runStartupStep(vexa::StartupStep::TiledFilters);
        filters = vxbench::residentMiB() - between;
        initialiseLibrary();
    }
    state.counters["loaded_MiB"] = kLoadedMiB;
    state.counters["lens_store_MiB"] = lens;
    state.counters["tiled_filters_MiB"] = filters;
    state.counters["initialised_MiB"] = vxbench::residentMiB();
    state.counters["app_resources"] = appResourcesFound() ? 1 : 0;
    // What the first development's lens lookup adds, taken here so that no development's peak
    // holds it.
    const double before = vxbench::residentMiB();
    benchmark::DoNotOptimize(vexa::LensStore::getInstance()->profiles.size());
    state.counters["lens_database_MiB"] = vxbench::residentMiB() - before;
}

// One development of each kind per iteration: LibRaw's dcraw_process, ours at one thread and ours
// at all cores, with the ratios the goals are stated in.
void BM_DevelopmentBesideLibRaw(benchmark::State& state) {
    initialiseLibrary();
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
        vexa::MemoryManager::instance()->trim();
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
            const OneOpenMPThread serial;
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
    state.counters["busy_cores_1t"] = one.wall > 0 ? one.cpu / one.wall : 0;
    state.counters["cpu_ratio_1t"] = libraw.cpu > 0 ? one.cpu / libraw.cpu : 0;
    state.counters["speedup_all"] = all.wall > 0 ? one.wall / all.wall : 0;
    state.counters["busy_cores_all"] = all.wall > 0 ? all.cpu / all.wall : 0;
    state.counters["ours_B_per_px"] = pixels > 0 ? std::max(one.peakBytes, all.peakBytes) / pixels : 0;
    state.counters["ours_1t_B_per_px"] = pixels > 0 ? one.peakBytes / pixels : 0;
    state.counters["ours_all_B_per_px"] = pixels > 0 ? all.peakBytes / pixels : 0;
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
