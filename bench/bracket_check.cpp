// The bracket-set check before the merge dialog on the six 36-MP brackets of one scene, whole
// and with the header-only tests alone, against one full decode of one bracket.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Platform/ImageIO/ImageSource.h"
#include "support/TestData.h"

namespace {

// Times three ways of reading the same bracket files: the full validation, four separate property
// tests, and a decode of the first file alone. Each benchmark gets its list from brackets(), which
// starts the Qt application first and returns an empty list when a file is missing, so the
// benchmark is skipped. The application and its argument array are static because QApplication
// keeps referring to them for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "vx_bench_bracket_check";
    static char* argv[] = {name, nullptr};
    // Must come before the QApplication is constructed, which is when the platform is chosen. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication instance(argc, argv);
    return instance;
}

VXCorValidateURLs::URLs brackets() {
    app();
    VXCorValidateURLs::URLs urls;
    for (int i = 1; i <= 6; ++i) {
        const auto path = vxtest::testDataFile("brackets-d800-36mp/" + std::to_string(i) + ".jpg");
        // One missing file empties the whole list, so a partial set is never timed.
        if (path.empty()) return {};
        urls.push_back(ns::URL::fileURLWithPath(path.string()));
    }
    return urls;
}

void BM_CheckSixBrackets(benchmark::State& state) {
    // Path lookup and application start stay outside the timed loop.
    const auto urls = brackets();
    if (urls.empty()) return state.SkipWithError("brackets-d800-36mp not present");
    for (auto _ : state)
        if (!VXCorValidateURLs::validateURLs(urls)) return state.SkipWithError("the set was refused");
}
BENCHMARK(BM_CheckSixBrackets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Type, size, orientation and depth: what the property reads cost without the reader's test.
void BM_HeaderTestsOfSixBrackets(benchmark::State& state) {
    const auto urls = brackets();
    if (urls.empty()) return state.SkipWithError("brackets-d800-36mp not present");
    for (auto _ : state) {
        // The chain stops at the first failing test, so only a set that passes them all has the
        // cost of all four measured.
        const bool ok = VXCorValidateURLs::validateImageFormats(urls) && VXCorValidateURLs::validateImageSizes(urls) &&
                        VXCorValidateURLs::validateImageOrientations(urls) &&
                        VXCorValidateURLs::validateBitsPerComponent(urls);
        if (!ok) return state.SkipWithError("the set was refused");
    }
}
BENCHMARK(BM_HeaderTestsOfSixBrackets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneFullDecode(benchmark::State& state) {
    const auto urls = brackets();
    if (urls.empty()) return state.SkipWithError("brackets-d800-36mp not present");
    for (auto _ : state) {
        // The source is created again in each iteration, so opening the file is timed along with
        // the decode.
        const auto source = imageio::ImageSource::createWithPath(urls.front().path());
        benchmark::DoNotOptimize(source ? source->createImage(0) : nullptr);
    }
}
BENCHMARK(BM_OneFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
