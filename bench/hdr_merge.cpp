// The merge's phases on three synthetic 24-MP brackets, each phase timed on its own with the
// peak resident memory it reached (VmHWM, reset before the phase). Alignment and ghost
// removal run in their own benchmarks, so each phase stays visible; BM_MergeFiles runs the
// whole merge from JPEG files, with and without alignment and ghost removal, and reports
// the seconds from the start of the merge at which each phase began.
//
// BM_MergeSamples runs the whole merge on the sample brackets of $VX_TESTDATA from their files:
// the six 36-MP D800 frames (alignment on; ghost removal off, then on), the four 6-MP St. Louis
// frames and their synthetic raw bracket (raw-synth) beside them, three 2.8-MP drone frames, and
// three 2-MP interiors of the real-estate set (the kitchen's five frames over 11 stops, the
// bathroom's near-black frame, a plain three-frame AEB) whose merges show the fusion's weights;
// then ghost removal on St. Louis (JPEG and raw) and on the walking people, as JPEGs and as their
// synthetic raws (frames in floats).
// For each phase it reports the seconds it took (<phase>_s), the resident memory when it began (<phase>_start_MiB) and the
// peak reached during it (<phase>_MiB) and the process CPU time it used (<phase>_cpu_s, user and
// system over all threads), with the whole merge's time, CPU time and peak (total_s, cpu_s,
// peak_MiB), the mean number of busy cores (cpu_s / total_s), the peak per input pixel and the
// resident memory the process held when the merge began (start_MiB), and the machine's one-minute
// load average when the merge began and ended (load1, load1_end): on a shared machine the wall
// seconds are read beside the CPU seconds, the busy cores and the load. The merge's CPU time is
// also given as user and system seconds (user_s, sys_s) beside its minor page faults (minflt) and
// its threads' voluntary and involuntary context switches (vcsw, ivcsw: pool workers going to
// sleep between loops, and threads giving their core away).
// $VX_HDR_BENCH_THREADS=n runs the merges on at most n threads (1: what the work itself costs,
// without any waiting between threads).
//
// BM_MergeVsEnfuse runs, in one case, our merge (alignment on) and the usual open-source road on
// the same files: align_image_stack (hugin-tools) aligning and cropping them into TIFFs, then
// enfuse fusing those, each as its own process. It reports both roads' wall and CPU seconds, busy
// cores and peaks (ours_*, peer_*) and the ratios of the peer's seconds to ours (ratio_wall,
// ratio_cpu); it skips with a message when the two programs are not installed. Our merge is
// measured the second time it runs, so that it starts, as the peers do, on pages just let go of.
//
// BM_MachineLanes measures the machine rather than the merge: a loop of independent eight-lane
// multiply-adds (the kind of work the merge's passes are) on one thread, then on every core at
// once, each thread's CPU seconds (lane_cpu_s_one, lane_cpu_s_all) and their ratio. Where the
// host shares its vector units or lowers the clock under wide work on every core, the same
// instructions cost more processor time with all cores busy; the all-cores merges' CPU seconds
// are read beside that ratio.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cmath>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRDeghosting.h>
#include <vexa/hdr/HDRExposure.h>
#include <vexa/hdr/HDRFrameAlignment.h>
#include <vexa/hdr/HDRFusion.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/core/CropDescription.h>
#include <vexa/io/DirectJpeg.h>
#include <vexa/io/ImageReader.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include <tbb/global_control.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <Platform/Text/Text.h>

namespace {

using RGB = vexa::PixelRGB<float>;
constexpr vexa::Size k24MP{6000, 4000};

// Linear radiance of a smooth scene with texture, exposed at `stops` and clipped at 1,
// shifted by `dx` pixels to give the alignment something to do.
vexa::ImageDataPtr bracket(float stops, int dx) {
    auto img = std::make_shared<vexa::ImageData>(k24MP, vexa::ImageDataColorProfileType_KelvraRGB);
    const float gain = std::exp2(stops);
    for (int y = 0; y < k24MP.height; ++y) {
        RGB* row = img->row(y);
        for (int x = 0; x < k24MP.width; ++x) {
            const int sx = x + dx;
            const float base = 0.02f + 0.5f * (1 + std::sin(sx * 0.003f) * std::cos(y * 0.002f));
            const float texture = 0.1f * float(((sx * 7919) ^ (y * 104729)) & 255) / 255.f;
            const float v = std::min(1.0f, (base + texture) * gain * 0.4f);
            row[x] = {v, v * 0.9f, v * 0.8f};
        }
    }
    return img;
}

std::vector<vexa::hdr_frame_t> brackets(bool shifted) {
    std::vector<vexa::hdr_frame_t> frames(3);
    const float ev[3] = {-2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        frames[i].data = bracket(ev[i], shifted ? 4 * i : 0);
        frames[i].ev = ev[i];
    }
    return frames;
}

template <typename Phase>
void runPhase(benchmark::State& state, bool shifted, Phase&& phase) {
    for (auto _ : state) {
        state.PauseTiming();
        auto frames = brackets(shifted);
        vxbench::resetPeakMemory();
        state.ResumeTiming();
        phase(frames);
        state.PauseTiming();
        state.counters["peak_MiB"] = vxbench::peakMiB();
        frames.clear();
        state.ResumeTiming();
    }
    state.counters["MP/s"] = benchmark::Counter(3 * double(k24MP.area()) / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_Align(benchmark::State& state) {
    runPhase(state, true, [](auto& frames) { vexa::alignFrames(frames, 1, true); });
}
void BM_Order(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) { vexa::fillEVsAndSort(frames); });
}
void BM_Deghost(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) { vexa::processDeghosting(frames, 0, 1); });
}
void BM_Fuse(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) {
        vexa::ImageData out(k24MP, vexa::ImageDataColorProfileType_KelvraRGB);
        vexa::ImageDataF weights(k24MP, vexa::ImageDataColorProfileType_Mask);
        vexa::computeFusionDebevec(frames, out.data(), weights.data());
    });
}
void BM_DetailsAndCompression(benchmark::State& state) {
    runPhase(state, false, [](auto& frames) {
        vexa::ImageDataF weights(k24MP, 0.5f, vexa::ImageDataColorProfileType_Mask);
        RGB* px = frames[1].data->data();
        vexa::applyDetails(px, k24MP.width, k24MP.height);
        vexa::HDRCompressionEffect(px, weights.data(), k24MP.width, k24MP.height, -50.f, 1.f, k24MP.width / 1024.f);
    });
}

// Three JPEG brackets written once per process into the temporary folder.
const std::vector<std::string>& bracketFiles() {
    static const std::vector<std::string> paths = [] {
        const auto dir = std::filesystem::temp_directory_path() / "vx_bench_hdr_merge";
        std::filesystem::create_directories(dir);
        std::vector<std::string> out;
        auto frames = brackets(true);
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string path = (dir / ("bracket" + std::to_string(i) + ".jpg")).string();
            auto srgb = std::make_shared<vexa::ImageData>(frames[i].data->size(), vexa::ImageDataColorProfileType_sRGB);
            frames[i].data->colorTransform(srgb);
            if (!vexa::ImageReader::instance()->writeHDRImage(srgb, path)) std::abort();
            out.push_back(path);
        }
        return out;
    }();
    return paths;
}

void BM_MergeFiles(benchmark::State& state) {
    const auto& paths = bracketFiles();
    vexa::HDRSettings settings;
    settings.alignment = state.range(0) != 0;
    settings.ghostReduction = state.range(1) != 0;
    settings.ghostRefImageIdx = 1;
    for (auto _ : state) {
        vxbench::resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        const auto result = vexa::make_HDR(paths, settings, vexa::SizeZero, [&](vexa::HDRMergingPhaseName phase) {
            static const char* const names[] = {"loading_s", "merging_s", "aligning_s", "deghosting_s"};
            state.counters[names[phase]] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        if (!result.first) state.SkipWithError("merge gave the empty result");
        state.counters["peak_MiB"] = vxbench::peakMiB();
    }
}
std::filesystem::path sampleRoot() {
    const char* env = std::getenv("VX_TESTDATA");
    return env ? std::filesystem::path(env) : std::filesystem::path("../shared/testdata");
}

struct SampleSet {
    const char* folder;
    std::vector<std::string> only;  // the files of the folder that make the set; all when empty
    const char* label;
};

// The drone's first three-frame set (1920 x 1439, 2.8 MP) stands for the small brackets.
const SampleSet kSamples[] = {{"brackets-d800-36mp", {}, "brackets-d800-36mp"},
                              {"brackets-stlouis-arch", {}, "brackets-stlouis-arch"},
                              {"raw-synth/stlouis-bayer", {}, "raw-synth/stlouis-bayer"},
                              {"brackets-realestate-groups", {"19.jpg", "20.jpg", "21.jpg"}, "drone-3x2.8mp"},
                              {"brackets-realestate-groups", {"6.jpg", "7.jpg", "8.jpg", "9.jpg", "10.jpg"}, "kitchen-5x2mp"},
                              {"brackets-realestate-groups", {"11.jpg", "12.jpg", "13.jpg"}, "bathroom-3x2mp"},
                              {"brackets-realestate-groups", {"14.jpg", "15.jpg", "16.jpg"}, "aeb-3x2.5mp"},
                              {"brackets-ghost-people", {}, "ghost-people"},
                              {"raw-synth/ghost-bayer", {}, "raw-synth/ghost-bayer"}};

// The images of one sample set, in name order.
std::vector<std::string> sampleBracket(const SampleSet& set) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sampleRoot() / set.folder, ec)) {
        const std::string ext = text::lowerCase(entry.path().extension().string());
        const bool listed = set.only.empty() ||
                            std::find(set.only.begin(), set.only.end(), entry.path().filename().string()) != set.only.end();
        if (listed && (ext == ".jpg" || ext == ".jpeg" || ext == ".dng")) paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The thread limit $VX_HDR_BENCH_THREADS asks for, or none.
std::unique_ptr<tbb::global_control> threadLimit() {
    const char* threads = std::getenv("VX_HDR_BENCH_THREADS");
    const int n = threads ? std::atoi(threads) : 0;
    if (n <= 0) return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, size_t(n));
}

void BM_MergeSamples(benchmark::State& state) {
    const auto limit = threadLimit();
    const std::vector<std::string> paths = sampleBracket(kSamples[state.range(0)]);
    if (paths.size() < 2) return state.SkipWithError("sample bracket not present (set VX_TESTDATA)");
    vexa::HDRSettings settings;
    settings.alignment = true;
    settings.ghostReduction = state.range(1) != 0;
    settings.ghostRefImageIdx = int(paths.size() / 2);
    // $VX_JPEG_THROUGH_MAGICK=1 decodes JPEG brackets the older way, one at a time, for comparison.
    vexa::setDirectJpegDecoding(std::getenv("VX_JPEG_THROUGH_MAGICK") == nullptr);
    for (auto _ : state) {
        static const char* const names[] = {"loading", "merging", "aligning", "deghosting"};
        std::map<std::string, double> seconds, peaks, cpu;
        const char* current = nullptr;
        auto last = std::chrono::steady_clock::now();
        const auto start = last;
        double lastCpu = vxbench::processCpuSeconds();
        const double startCpu = lastCpu;
        double wholePeak = 0;
        // Progress comes on this thread between phases: close the running phase, open the next.
        auto close = [&] {
            const auto now = std::chrono::steady_clock::now();
            const double peak = vxbench::peakMiB();
            const double nowCpu = vxbench::processCpuSeconds();
            wholePeak = std::max(wholePeak, peak);
            if (current) {
                seconds[current] += std::chrono::duration<double>(now - last).count();
                peaks[current] = std::max(peaks[current], peak);
                cpu[current] += nowCpu - lastCpu;
            }
            last = now;
            lastCpu = nowCpu;
        };
        // The earlier cases' pictures went back to the pool and its reserve when they were
        // dropped; that memory is not this merge's, so it goes back to the system before the peak
        // is reset (each merge starts cold).
        vexa::MemoryManager::instance()->trim();
        vxbench::resetPeakMemory();
        // What the process held before the merge (libraries, code, caches) is in every peak.
        state.counters["start_MiB"] = vxbench::statusMiB("VmRSS:");
        state.counters["load1"] = vxbench::loadAverage();
        const vxbench::ProcessUsage usageBefore = vxbench::processUsage();
        const auto result = vexa::make_HDR(paths, settings, vexa::SizeZero, [&](vexa::HDRMergingPhaseName phase) {
            close();
            current = names[phase];
            state.counters[std::string(current) + "_start_MiB"] = vxbench::statusMiB("VmRSS:");
            vxbench::resetPeakMemory();
        });
        close();
        const vxbench::ProcessUsage usageAfter = vxbench::processUsage();
        if (!result.first || !result.second) return state.SkipWithError("merge gave the empty result");
        state.counters["user_s"] = usageAfter.userSeconds - usageBefore.userSeconds;
        state.counters["sys_s"] = usageAfter.systemSeconds - usageBefore.systemSeconds;
        state.counters["minflt"] = usageAfter.minorFaults - usageBefore.minorFaults;
        state.counters["vcsw"] = usageAfter.voluntarySwitches - usageBefore.voluntarySwitches;
        state.counters["ivcsw"] = usageAfter.involuntarySwitches - usageBefore.involuntarySwitches;
        // $VX_HDR_BENCH_KEEP names a folder to keep the merged pixels in, and the middle bracket
        // the merge hands back (<name>-middle.f32), to compare two builds.
        if (const char* keep = std::getenv("VX_HDR_BENCH_KEEP")) {
            std::string name = std::string(kSamples[state.range(0)].label) + (state.range(1) ? "-ghost" : "");
            std::replace(name.begin(), name.end(), '/', '-');
            const auto write = [&](const vexa::ImageDataPtr& pixels, const std::string& file) {
                std::ofstream out(std::filesystem::path(keep) / file, std::ios::binary);
                if (pixels)
                    out.write(reinterpret_cast<const char*>(pixels->data()),
                              std::streamsize(pixels->area() * int64_t(sizeof(RGB))));
            };
            write(result.first->imageData(vexa::SizeZero, vexa::RectZero, true), name + ".f32");
            write(result.second, name + "-middle.f32");
        }
        for (const auto& [name, s] : seconds) state.counters[name + "_s"] = s;
        for (const auto& [name, m] : peaks) state.counters[name + "_MiB"] = m;
        for (const auto& [name, c] : cpu) state.counters[name + "_cpu_s"] = c;
        const double total = std::chrono::duration<double>(last - start).count();
        state.counters["total_s"] = total;
        state.counters["cpu_s"] = lastCpu - startCpu;
        state.counters["busy_cores"] = total > 0 ? (lastCpu - startCpu) / total : 0;
        state.counters["peak_MiB"] = wholePeak;
        state.counters["load1_end"] = vxbench::loadAverage();
        // Input pixels: the files' sizes, before alignment crops the frames.
        double inputPixels = 0;
        for (const std::string& path : paths) inputPixels += double(vexa::ImageReader::instance()->getImageSize(path).area());
        state.counters["peak_B_per_px"] = wholePeak * 1024 * 1024 / inputPixels;
        state.SetLabel(kSamples[state.range(0)].label);
    }
}
// One run of a program (no shell; its output goes to /dev/null): its wall and CPU seconds (user
// and system, all its threads; `sys` the system's alone) and its peak resident memory; `ok` when it
// ran and ended with 0.
struct ProgramRun {
    double wall = 0, cpu = 0, sys = 0, peakMiB = 0;
    bool ok = false;
};

ProgramRun runProgram(std::vector<std::string> args) {
    ProgramRun run;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1), ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.sys = seconds(usage.ru_stime);
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(from, to - from)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

void BM_MergeVsEnfuse(benchmark::State& state) {
    const auto limit = threadLimit();
    if (!onPath("align_image_stack") || !onPath("enfuse"))
        return state.SkipWithError("align_image_stack or enfuse not installed (Debian hugin-tools, enfuse): no peer to compare");
    const std::vector<std::string> paths = sampleBracket(kSamples[state.range(0)]);
    if (paths.size() < 2) return state.SkipWithError("sample bracket not present (set VX_TESTDATA)");
    vexa::HDRSettings settings;
    settings.alignment = true;
    settings.ghostRefImageIdx = int(paths.size() / 2);
    const auto dir = std::filesystem::temp_directory_path() / ("vx_bench_enfuse_" + std::to_string(::getpid()));
    for (auto _ : state) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
        state.counters["load1"] = vxbench::loadAverage();
        // Each road starts on the pages the step before it let go of: align_image_stack on those
        // our merge hands back as it ends, enfuse on align_image_stack's, our merge on those of a
        // first merge, whose figures are given beside (ours_first_*). On a virtual machine whose
        // host takes back the memory a guest has left free for a few seconds, the first merge
        // after a pause pays again for the host backing each fresh huge page (here about 1.3 ms a
        // megabyte, 1.5-1.9 CPU s for the D800 merge's 1.3 GB); the peers' small pages come from
        // what the host keeps, and cost them the same after a pause as right after a run.
        {
            vexa::MemoryManager::instance()->trim();
            const double firstCpu = vxbench::processCpuSeconds();
            const vxbench::ProcessUsage firstBefore = vxbench::processUsage();
            const auto firstStart = std::chrono::steady_clock::now();
            if (!vexa::make_HDR(paths, settings, vexa::SizeZero, {}).first)
                return state.SkipWithError("merge gave the empty result");
            state.counters["ours_first_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstStart).count();
            state.counters["ours_first_cpu_s"] = vxbench::processCpuSeconds() - firstCpu;
            state.counters["ours_first_sys_s"] = vxbench::processUsage().systemSeconds - firstBefore.systemSeconds;
        }
        vexa::MemoryManager::instance()->trim();
        vxbench::resetPeakMemory();
        const double startMiB = vxbench::residentMiB(), startCpu = vxbench::processCpuSeconds();
        const vxbench::ProcessUsage usageBefore = vxbench::processUsage();
        const auto start = std::chrono::steady_clock::now();
        {
            const auto result = vexa::make_HDR(paths, settings, vexa::SizeZero, {});
            if (!result.first) return state.SkipWithError("merge gave the empty result");
        }
        const double oursWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double oursCpu = vxbench::processCpuSeconds() - startCpu;
        const vxbench::ProcessUsage usageAfter = vxbench::processUsage();
        state.counters["ours_user_s"] = usageAfter.userSeconds - usageBefore.userSeconds;
        state.counters["ours_sys_s"] = usageAfter.systemSeconds - usageBefore.systemSeconds;
        state.counters["ours_minflt"] = usageAfter.minorFaults - usageBefore.minorFaults;
        state.counters["ours_vcsw"] = usageAfter.voluntarySwitches - usageBefore.voluntarySwitches;
        state.counters["ours_ivcsw"] = usageAfter.involuntarySwitches - usageBefore.involuntarySwitches;
        state.counters["ours_s"] = oursWall;
        state.counters["ours_cpu_s"] = oursCpu;
        state.counters["ours_busy_cores"] = oursCpu / oursWall;
        state.counters["ours_peak_MiB"] = vxbench::peakMiB();
        state.counters["ours_start_MiB"] = startMiB;
        vexa::MemoryManager::instance()->trim();

        // The peer aligns and crops into TIFFs, then fuses them: two processes, one after the other.
        std::vector<std::string> align{"align_image_stack", "-a", (dir / "aligned_").string(), "-C"};
        align.insert(align.end(), paths.begin(), paths.end());
        const ProgramRun aligned = runProgram(align);
        std::vector<std::string> fuse{"enfuse", "-o", (dir / "fused.tif").string()};
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string number = std::to_string(i);
            const std::string name = "aligned_" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number + ".tif";
            fuse.push_back((dir / name).string());
        }
        const ProgramRun fused = aligned.ok ? runProgram(fuse) : ProgramRun{};
        std::filesystem::remove_all(dir, ec);
        if (!aligned.ok) return state.SkipWithError("align_image_stack failed on the bracket");
        if (!fused.ok) return state.SkipWithError("enfuse failed on the aligned bracket");
        const double peerWall = aligned.wall + fused.wall, peerCpu = aligned.cpu + fused.cpu;
        state.counters["peer_align_s"] = aligned.wall;
        state.counters["peer_enfuse_s"] = fused.wall;
        state.counters["peer_s"] = peerWall;
        state.counters["peer_cpu_s"] = peerCpu;
        state.counters["peer_busy_cores"] = peerCpu / peerWall;
        // The system's share: on a virtual machine whose host takes back the pages a guest lets
        // go of, each first touch of fresh memory costs kernel time, in both roads alike.
        state.counters["peer_sys_s"] = aligned.sys + fused.sys;
        state.counters["peer_peak_MiB"] = std::max(aligned.peakMiB, fused.peakMiB);
        state.counters["ratio_wall"] = peerWall / oursWall;
        state.counters["ratio_cpu"] = peerCpu / oursCpu;
        state.counters["load1_end"] = vxbench::loadAverage();
        state.SetLabel(kSamples[state.range(0)].label);
    }
}
// The D800 frames, St. Louis and the drones.
BENCHMARK(BM_MergeVsEnfuse)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Alignment alone on the sample brackets, loaded once per set as the merge loads them; each run
// aligns fresh copies of the frames. Reports the alignment's wall and CPU seconds.
void BM_AlignSamples(benchmark::State& state) {
    const std::vector<std::string> paths = sampleBracket(kSamples[state.range(0)]);
    if (paths.size() < 2) return state.SkipWithError("sample bracket not present (set VX_TESTDATA)");
    std::vector<vexa::hdr_frame_t> loaded;
    for (const std::string& path : paths) loaded.push_back(vexa::loadFile(path, vexa::ImageReaderOpenFlag_HDRBracket, vexa::SizeZero));
    for (const auto& f : loaded)
        if (!f.data) return state.SkipWithError("a sample bracket could not be loaded");
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<vexa::hdr_frame_t> frames = loaded;
        for (auto& f : frames) f.data = f.data->copy(vexa::Rect());
        const double before = vxbench::processCpuSeconds();
        state.ResumeTiming();
        vexa::alignFrames(frames, int(frames.size() / 2), true);
        state.PauseTiming();
        cpu += vxbench::processCpuSeconds() - before;
        frames.clear();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.SetLabel(kSamples[state.range(0)].label);
}
BENCHMARK(BM_AlignSamples)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);


#if defined(__x86_64__)
// Eight chains of eight-lane multiply-adds: bound by the vector units' throughput, not by
// memory or by one chain's latency.
[[gnu::target("avx2,fma")]] float laneLoop(long steps) {
    __m256 a[8];
    for (int i = 0; i < 8; ++i) a[i] = _mm256_set1_ps(1.0f + float(i) * 1e-3f);
    const __m256 m = _mm256_set1_ps(0.99999f), c = _mm256_set1_ps(1e-5f);
    for (long k = 0; k < steps; ++k)
        for (int i = 0; i < 8; ++i) a[i] = _mm256_fmadd_ps(a[i], m, c);
    alignas(32) float out[8];
    float sum = 0;
    for (int i = 0; i < 8; ++i) {
        _mm256_store_ps(out, a[i]);
        sum += out[0];
    }
    return sum;
}
#endif

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_MachineLanes(benchmark::State& state) {
#if defined(__x86_64__)
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        state.SkipWithError("the processor has no AVX2 and FMA");
        return;
    }
    constexpr long kSteps = 100'000'000;
    // Each thread's own CPU seconds for the loop, all threads started together.
    auto mean = [](int threads) {
        std::vector<double> cpu(size_t(threads), 0.0);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&cpu, t] {
                const double start = threadCpuSeconds();
                benchmark::DoNotOptimize(laneLoop(kSteps));
                cpu[size_t(t)] = threadCpuSeconds() - start;
            });
        for (std::thread& t : pool) t.join();
        double sum = 0;
        for (double c : cpu) sum += c;
        return sum / double(threads);
    };
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        state.counters["load1"] = vxbench::loadAverage();
        const double one = mean(1), all = mean(cores);
        state.counters["lane_cpu_s_one"] = one;
        state.counters["lane_cpu_s_all"] = all;
        state.counters["all_over_one"] = one > 0 ? all / one : 0;
        state.counters["threads"] = cores;
        state.counters["load1_end"] = vxbench::loadAverage();
    }
#else
    state.SkipWithError("an x86-64 probe");
#endif
}

// Folder, ghost removal.
BENCHMARK(BM_MergeSamples)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({2, 0})->Args({3, 0})->Args({4, 0})->Args({5, 0})->Args({6, 0})->Args({1, 1})->Args({2, 1})->Args({7, 1})->Args({8, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_MergeFiles)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_Align)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Order)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Deghost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Fuse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DetailsAndCompression)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MachineLanes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
