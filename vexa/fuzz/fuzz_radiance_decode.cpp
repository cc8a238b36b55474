// Input: a Radiance picture. The pixel budget is cut so a forged size line stays small.
#include <vexa/io/RadianceReader.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    vexa::radiance::Picture picture;
    std::string error;
    vexa::radiance::decode(data, size, picture, error, uint64_t(1) << 22);
    vexa::radiance::Header header;
    vexa::radiance::readHeader(data, size, header, error, uint64_t(1) << 22);
    return 0;
}
