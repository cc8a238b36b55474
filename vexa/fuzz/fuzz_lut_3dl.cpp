// Input: the bytes of a "3dl" table file.
#include <vexa/color/lut/LUT3DL.h>

#include "LUTFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadBothWays<vexa::LUT3DL>(data, size);
    return 0;
}
