// Input: a binary property list without its "bplist00" header, so every input takes the
// binary path.
#include "PlistFuzzCommon.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    std::vector<char> file(8 + size);
    std::memcpy(file.data(), "bplist00", 8);
    if (size) std::memcpy(file.data() + 8, data, size);
    fuzzPlist(file.data(), file.size());
    return 0;
}
