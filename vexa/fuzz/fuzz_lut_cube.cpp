// Input: the bytes of a "cube" table file.
#include <vexa/color/lut/LUTCube.h>

#include "LUTFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadBothWays<vexa::LUTCube>(data, size);
    return 0;
}
