// Input: 4-byte little-endian output length, then the FLZ stream.
#include <vexa/utils/FLZ/FLZDecoder.h>

#include <cstddef>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1 << 20)) return 0;
    uint32_t length;
    std::memcpy(&length, data, 4);
    length %= 1u << 20;
    // Exact-size buffers let the sanitizer see any write past the end.
    std::vector<uint8_t> stream(data + 4, data + size);
    std::vector<uint8_t> out(length);
    FLZDecompressMemory(stream.data(), out.data(), int(stream.size()), int(length));
    return 0;
}
