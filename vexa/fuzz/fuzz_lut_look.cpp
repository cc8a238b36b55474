// Input: the bytes of a "look" table file.
#include <vexa/color/lut/LUTLook.h>

#include "LUTFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadBothWays<vexa::LUTLook>(data, size);
    return 0;
}
