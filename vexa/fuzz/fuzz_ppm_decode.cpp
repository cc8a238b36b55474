// Input: a compressed PPM stream; its length field is cut to 16 bits so a run stays short.
#include <vexa/utils/PPM/FPPMT.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1 << 16)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    bytes[2] = bytes[3] = 0;
    FPPMT decoder;
    decoder.input.putBytes(bytes.data(), bytes.size());
    try {
        decoder.DecodeInternalStream();
    } catch (const char*) {
    }
    return 0;
}
