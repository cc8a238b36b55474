// Opening and unpacking the largest decodable camera raw of $VX_TESTDATA (raw-real, raw, then
// raw-synth): LibRaw's own open and unpack, LibRaw's full processing, and ours into the
// colour-filter container and along the forced road with our own hook inside LibRaw's
// processing. Megapixels per second as the rate; skipped without sample files.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <vexa/libraw/RawImageLibRaw.h>
#include <vexa/libraw/VXLibRaw.h>

namespace fs = std::filesystem;

namespace {

// The search runs once, on the first call, and later calls return the stored path. The result is
// empty when no file both opens and unpacks in LibRaw.
const std::string& largestRaw() {
    static const std::string path = [] {
        const char* root = std::getenv("VX_TESTDATA");
        fs::path base = root ? fs::path(root) : fs::path("../shared/testdata");
        std::string best;
        uintmax_t bestSize = 0;
        // Order is precedence: the search stops at the first folder that yields a decodable file,
        // even if a later folder holds a larger one.
        for (const char* sub : {"raw-real", "raw", "raw-synth"}) {
            std::error_code ec;
            if (!fs::is_directory(base / sub, ec)) continue;
            for (const auto& e : fs::recursive_directory_iterator(base / sub, ec)) {
                // The cheap size test comes before the costly decode. With files of 10, 30 and 20
                // MB met in that order, the third is never probed.
                if (!e.is_regular_file() || e.file_size() <= bestSize) continue;
                LibRaw probe;
                if (probe.open_file(e.path().c_str()) != LIBRAW_SUCCESS || probe.unpack() != LIBRAW_SUCCESS) continue;
                best = e.path().string();
                bestSize = e.file_size();
            }
            if (!best.empty()) break;
        }
        return best;
    }();
    return path;
}

// The body does one whole decode and returns the pixels it counted. The path is looked up before
// the loop, so the search is not timed.
template <typename F>
void run(benchmark::State& state, F&& body) {
    const std::string& path = largestRaw();
    if (path.empty()) {
        state.SkipWithError("no decodable raw in VX_TESTDATA");
        return;
    }
    int64_t pixels = 0;
    for (auto _ : state) pixels += body(path);
    state.SetLabel(fs::path(path).filename().string());
    // The sum covers all iterations and kIsRate divides it by the elapsed time: ten passes of 24
    // million pixels in 2 s give 120.
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LibRawOpenUnpack(benchmark::State& state) {
    run(state, [](const std::string& path) {
        LibRaw raw;
        raw.open_file(path.c_str());
        raw.unpack();
        // This counts the full sensor area including any masked border, while the other two bodies
        // count the visible width and height.
        return int64_t(raw.imgdata.sizes.raw_width) * raw.imgdata.sizes.raw_height;
    });
}

void BM_LibRawOpenProcess(benchmark::State& state) {
    run(state, [](const std::string& path) {
        LibRaw raw;
        raw.open_file(path.c_str());
        raw.unpack();
        raw.dcraw_process();
        return int64_t(raw.imgdata.sizes.width) * raw.imgdata.sizes.height;
    });
}

void BM_VexaOpenUnpack(benchmark::State& state) {
    run(state, [&](const std::string& path) {
        // Declared before the image, so it is destroyed after the image that unpacks through its
        // pointer.
        vexa::VXLibRaw raw;
        raw.open_file(path.c_str());
        vexa::RawImageLibRaw image(nullptr);
        bool forced = state.range(0) != 0;
        image.unpack(&raw, forced);
        return int64_t(raw.imgdata.sizes.width) * raw.imgdata.sizes.height;
    });
}

}  // namespace

BENCHMARK(BM_LibRawOpenUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibRawOpenProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VexaOpenUnpack)->ArgName("forced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
