// Input: a camera profile cache file, plain chunk form; a first byte of 1 makes the rest the
// compressed form (int32 plain length, FLZ stream).
#include <vexa/camera_profiles/DCPDataChunks.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    std::vector<uint8_t> plain;
    if (data[0] == 1) {
        const std::vector<uint8_t> packed(data + 1, data + size);
        // Keep runs short: the claimed length is bounded for the fuzzer.
        if (packed.size() >= 4 && (packed[2] | packed[3])) return 0;
        if (!vexa::decompressProfileCache(packed, plain)) return 0;
    } else {
        plain.assign(data + 1, data + size);
    }
    vexa::DCPData::profile_t profile;
    vexa::parseProfileChunks(plain.data(), plain.size(), "fuzz", profile);
    return 0;
}
