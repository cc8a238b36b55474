// FLZ against zlib level 6 on 16 MiB of float tables shaped like camera-profile records
// (hue/saturation/value grids of smooth gains). Reports MB/s of uncompressed data and the
// compressed size as a counter.
#include <vexa/utils/FLZ/FLZDecoder.h>
#include <vexa/utils/FLZ/FLZEncoder.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

// Built once, on the first call, and shared by the four benchmarks, which call it before their
// timing loops so that generating the data isn't measured. Each table holds 90 × 30 × 3 = 8,100
// floats.
const std::vector<uint8_t>& profileData() {
    static const std::vector<uint8_t> data = [] {
        const size_t bytes = 16u << 20;
        std::vector<float> v;
        v.reserve(bytes / 4);
        // The size test is repeated at every level so that filling stops at exactly 4,194,304
        // floats, partway through the 518th table. The memcpy below relies on this count, as it
        // reads the full 16 MiB from v.
        for (int table = 0; v.size() < bytes / 4; ++table)
            for (int h = 0; h < 90 && v.size() < bytes / 4; ++h)
                for (int s = 0; s < 30 && v.size() < bytes / 4; ++s)
                    for (int k = 0; k < 3 && v.size() < bytes / 4; ++k)
                        v.push_back(float(1.0 + 0.02 * std::sin(h * 0.07 + table * 0.3) * s / 30.0 + 0.001 * k));
        std::vector<uint8_t> out(bytes);
        std::memcpy(out.data(), v.data(), bytes);
        return out;
    }();
    return data;
}

void BM_FlzEncode(benchmark::State& state) {
    const auto& in = profileData();
    uint32_t length = 0;
    for (auto _ : state) {
        // The call hands back a malloc-style buffer that this loop owns. It is released with
        // std::free in each iteration, so the timing covers allocation and release as well as
        // encoding.
        uint8_t* out = nullptr;
        FLZCompressMemory(&out, &length, in.data(), uint32_t(in.size()), true, int(state.range(0)));
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    // Compressed size over original size, so lower is better: 4 MiB out of 16 MiB would give 0.25.
    // The length comes from the last iteration.
    state.counters["ratio"] = double(length) / double(in.size());
}

void BM_FlzDecode(benchmark::State& state) {
    const auto& in = profileData();
    uint8_t* stream = nullptr;
    uint32_t length = 0;
    // Encoding happens once, ahead of the loop, so only decoding is timed. The output buffer is
    // reused too, unlike in BM_FlzEncode, where each pass gets a new one.
    FLZCompressMemory(&stream, &length, in.data(), uint32_t(in.size()), true, int(state.range(0)));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        if (!FLZDecompressMemory(stream, out.data(), int(length), int(out.size()))) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    std::free(stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_ZlibCompress6(benchmark::State& state) {
    const auto& in = profileData();
    std::vector<Bytef> out(compressBound(uLong(in.size())));
    uLongf length = 0;
    for (auto _ : state) {
        // compress2 reads length as the room available and overwrites it with the compressed size.
        // Without this reset, the second pass would be offered only the first pass's result size
        // as room.
        length = uLongf(out.size());
        compress2(out.data(), &length, in.data(), uLong(in.size()), 6);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(length) / double(in.size());
}

void BM_ZlibUncompress(benchmark::State& state) {
    const auto& in = profileData();
    std::vector<Bytef> packed(compressBound(uLong(in.size())));
    uLongf packedLength = uLongf(packed.size());
    // After this call packedLength is the real stream size, no longer the compressBound capacity,
    // and that is what uncompress must be given.
    compress2(packed.data(), &packedLength, in.data(), uLong(in.size()), 6);
    std::vector<Bytef> out(in.size());
    for (auto _ : state) {
        // Also in and out: capacity before the call, bytes written after it, hence a fresh value
        // each pass.
        uLongf length = uLongf(out.size());
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

}  // namespace

// The Arg value reaches the encoder as its last parameter, so encoding is measured at 0 and 3, but
// decoding only on a stream made with 3.
BENCHMARK(BM_FlzEncode)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlzDecode)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCompress6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();
