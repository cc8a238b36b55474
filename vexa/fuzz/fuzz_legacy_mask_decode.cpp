// Input: a legacy mask blob (any value may come out of its float data). A mask that reads
// must have the header's size; an unreadable blob gives none.
#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include "BlobFuzzCommon.h"

using namespace vexa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::vector<unsigned char> blob(data, data + size);
    const MaskImagePtr mask = uncompressImageData<MaskImage>(blob);
    if (!mask) return 0;
    VX_FUZZ_CHECK(mask->width() == blobField<int32_t>(blob, 0) && mask->height() == blobField<int32_t>(blob, 4));
    volatile float sink = 0.0f;  // touches every value, so a short buffer shows up
    const float* v = mask->data();
    for (int64_t i = 0, n = mask->area(); i < n; ++i) sink = sink + v[i];
    return 0;
}
