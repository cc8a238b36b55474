// The lens database at start-up: the whole converted "data.qlcdb" read and loaded into the
// store, and one lookup of a lens by its EXIF names (every profile canonized and hashed).
#include <benchmark/benchmark.h>

#include <vexa/lens/ImageLens.h>
#include <vexa/lens/LensProfile.h>
#include <vexa/utils/Stream/FStream.h>

using namespace vexa;

static void BM_LensStoreLoad(benchmark::State& state) {
    LensStore store;
    for (auto _ : state) {
        FStream stream;
        if (!stream.loadFile(VX_LENS_DATABASE)) {
            state.SkipWithError("no lens database");
            return;
        }
        store.deserialize(&stream);
        benchmark::DoNotOptimize(store.profiles.size());
    }
    state.counters["profiles"] = double(store.profiles.size());
}
BENCHMARK(BM_LensStoreLoad)->Unit(benchmark::kMillisecond);

static void BM_LensLookup(benchmark::State& state) {
    LensStore* store = LensStore::getInstance();
    FStream stream;
    if (!stream.loadFile(VX_LENS_DATABASE)) {
        state.SkipWithError("no lens database");
        return;
    }
    store->deserialize(&stream);
    for (auto _ : state) {
        auto p = ImageLens::getLensProfile("Canon", "EOS 6D", "", "", "EF24-105mm f/4L IS USM", -1);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_LensLookup)->Unit(benchmark::kMicrosecond);
