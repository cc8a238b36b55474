/*
 * Passes inputs of up to 65536 bytes unchanged to fuzzPlist.
 */
#include "PlistFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    fuzzPlist(reinterpret_cast<const char*>(data), size);
    return 0;
}
