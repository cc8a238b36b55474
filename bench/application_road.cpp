#include "Classes/Common/VXNotificationNames.h"
// The application's automatic road, headless: CorvaneHDR started as the Lightroom plug-in starts it
// (-VXShouldProcessAutomatically -VXPluginMode) on copies of a sample bracket, with a fresh home
// folder and Qt's offscreen platform, from launch to the host's file written over and the
// process gone. The phases are read off the application's own output and the first file:
//   start_view_s  the start view is up (launch, libraries, the window);
//   create_s      the merge dialog has checked and sorted the brackets and pressed Create;
//   loaded_s      the merged document has loaded (kVXDocumentDidLoad: the merge, the history's
//                 caches, the first renders);
//   written_s     the host's file is replaced (the export render and its encoding);
//   exit_s        the process has ended;
// each as seconds from launch, with the steps between them (dialog_s, merge_open_s, export_s,
// quit_s), the peak resident memory of the process (peak_MiB, from its rusage), the CPU time it
// used (cpu_s, user and system, all threads), the mean number of busy cores over the run
// (busy_cores, cpu_s / exit_s) and the machine's one-minute load average when the run began and
// ended (load1, load1_end): on a shared machine read the seconds with these. The application is $VX_APP, else CorvaneHDR beside the bench folder; the brackets come from
// $VX_TESTDATA (else ../shared/testdata): the six 36-MP D800 frames and the four St. Louis frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <Platform/Text/Text.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path application() {
    if (const char* app = std::getenv("VX_APP")) return app;
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "CorvaneHDR";
}

fs::path sampleRoot() {
    const char* env = std::getenv("VX_TESTDATA");
    return env ? fs::path(env) : fs::path("../shared/testdata");
}

// The JPEGs of one sample folder, copied (the road writes over the first) in name order.
std::vector<std::string> copiedBracket(const char* folder, const fs::path& to) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sampleRoot() / folder, ec)) {
        const std::string ext = text::lowerCase(entry.path().extension().string());
        if (ext == ".jpg" || ext == ".jpeg") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (const fs::path& p : found) {
        const fs::path copy = to / p.filename();
        fs::copy_file(p, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) return {};
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, ec);
        out.push_back(copy.string());
    }
    return out;
}

struct Road {
    std::map<std::string, double> at;  // phase name -> seconds from launch
    long peakKiB = 0;
    double cpuSeconds = 0;  // user and system time of the process and its threads
    int status = -1;
};

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs the application on `files` and reads its phases; the child's output goes nowhere else.
Road drive(const fs::path& app, const std::vector<std::string>& files, const fs::path& home) {
    Road road;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return road;
    std::vector<std::string> args{app.string()};
    args.insert(args.end(), files.begin(), files.end());
    for (const char* a : {"-VXPresetPath", "", "-VXShouldProcessAutomatically", "-VXLightroomPluginOwner", "-VXPluginMode"})
        args.push_back(std::strlen(a) ? a : (home / "preset.vkp").string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const ino_t original = inodeOf(files.front());
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::setenv("HOME", home.c_str(), 1);
        for (const auto& [name, sub] : {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
                                        std::pair{"XDG_CACHE_HOME", ".cache"}})
            ::setenv(name, (home / sub).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return road;
    }
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    const std::pair<const char*, const char*> markers[] = {{"VXStartView: start view shown", "start_view_s"},
                                                           {"Create pressed automatically", "create_s"},
                                                           {kVXDocumentDidLoad, "loaded_s"}};
    std::string pending;
    bool open = true;
    while (open && now() < 600) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) open = false;
            else pending.append(buffer, size_t(n));
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1))
                for (const auto& [text, name] : markers)
                    if (!road.at.count(name) && pending.substr(0, eol).find(text) != std::string::npos)
                        road.at[name] = now();
        }
        // The result is written beside the host's file and moved over it: a new inode.
        if (!road.at.count("written_s") && inodeOf(files.front()) != original) road.at["written_s"] = now();
    }
    if (open) ::kill(pid, SIGKILL);
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid) {
        road.at["exit_s"] = now();
        road.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        road.peakKiB = usage.ru_maxrss;
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        road.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return road;
}

const char* const kFolders[] = {"brackets-d800-36mp", "brackets-stlouis-arch"};

void BM_AutomaticRoad(benchmark::State& state) {
    const fs::path app = application();
    if (!fs::exists(app)) return state.SkipWithError("no CorvaneHDR beside the benchmarks (set VX_APP)");
    const fs::path dir = fs::temp_directory_path() / ("vx_bench_application_road_" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir / "home");
        const std::vector<std::string> files = copiedBracket(kFolders[state.range(0)], dir);
        if (files.size() < 2) {
            fs::remove_all(dir, ec);
            return state.SkipWithError("sample bracket not present (set VX_TESTDATA)");
        }
        double load[1] = {0};
        ::getloadavg(load, 1);
        state.counters["load1"] = load[0];
        state.ResumeTiming();
        const Road road = drive(app, files, dir / "home");
        state.PauseTiming();
        fs::remove_all(dir, ec);
        if (road.status != 0) return state.SkipWithError("the application did not end with status 0");
        if (!road.at.count("written_s")) return state.SkipWithError("the host's file was not written");
        for (const auto& [name, s] : road.at) state.counters[name] = s;
        auto step = [&](const char* name, const char* from, const char* to) {
            if (road.at.count(from) && road.at.count(to)) state.counters[name] = road.at.at(to) - road.at.at(from);
        };
        step("dialog_s", "start_view_s", "create_s");
        step("merge_open_s", "create_s", "loaded_s");
        step("export_s", "loaded_s", "written_s");
        step("quit_s", "written_s", "exit_s");
        state.counters["peak_MiB"] = double(road.peakKiB) / 1024.0;
        state.counters["cpu_s"] = road.cpuSeconds;
        if (road.at.count("exit_s") && road.at.at("exit_s") > 0) state.counters["busy_cores"] = road.cpuSeconds / road.at.at("exit_s");
        double loadEnd[1] = {0};
        ::getloadavg(loadEnd, 1);
        state.counters["load1_end"] = loadEnd[0];
        state.SetLabel(kFolders[state.range(0)]);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutomaticRoad)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
