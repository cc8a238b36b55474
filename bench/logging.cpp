// Cost of a log call below the verbosity (meant to be one comparison), of a line queued for
// the log file from 1 to 8 threads, and of a settings lookup of a present key.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <filesystem>
#include <memory>
#include <string>

#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace {

void comment(vexa::Log& log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log.DoComment(format, args);
    va_end(args);
}

void BM_LogBelowVerbosity(benchmark::State& state) {
    vexa::Log log("log_vexa.txt", 4);
    for (auto _ : state) comment(log, "skipped %d", 42);
}
BENCHMARK(BM_LogBelowVerbosity);

std::unique_ptr<vexa::Log> gLog;
std::filesystem::path gFolder;

void BM_LogQueuedForTheFile(benchmark::State& state) {
    if (state.thread_index() == 0) {
        gFolder = std::filesystem::temp_directory_path() / "vx_bench_logging";
        std::filesystem::create_directories(gFolder);
        gLog = std::make_unique<vexa::Log>("log_vexa.txt", 0);
        gLog->Initialize();
        gLog->CreateFileOutputStream(gFolder.string() + "/");
    }
    for (auto _ : state) comment(*gLog, "a message of a typical length, value %d", 42);
    if (state.thread_index() == 0) {
        gLog.reset();
        std::filesystem::remove_all(gFolder);
    }
}
BENCHMARK(BM_LogQueuedForTheFile)->ThreadRange(1, 8)->UseRealTime();

void BM_SettingsLookupOfAPresentKey(benchmark::State& state) {
    static vexa::Settings settings;
    if (state.thread_index() == 0) settings.set("OpenCLprocessing.enable", "true", true);
    for (auto _ : state) benchmark::DoNotOptimize(settings.get<bool>("OpenCLprocessing.enable", false));
}
BENCHMARK(BM_SettingsLookupOfAPresentKey)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
