// Input: one level byte, then data to compress; the stream must decode back to the data.
#include <vexa/utils/FLZ/FLZDecoder.h>
#include <vexa/utils/FLZ/FLZEncoder.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const int level = data[0] % 6;
    uint8_t* stream = nullptr;
    uint32_t length = 0;
    if (!FLZCompressMemory(&stream, &length, data + 1, uint32_t(size - 1), true, level)) std::abort();
    std::vector<uint8_t> out(size - 1);
    if (!FLZDecompressMemory(stream, out.data(), int(length), int(out.size()))) std::abort();
    if (size > 1 && std::memcmp(out.data(), data + 1, size - 1) != 0) std::abort();
    std::free(stream);
    return 0;
}
