// Input: the bytes of a "csp" table file.
#include <vexa/color/lut/LUTCSP.h>

#include "LUTFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadBothWays<vexa::LUTCSP>(data, size);
    return 0;
}
