// Input: a mask blob; its first eight bytes are forced to the format marker so that every
// input reaches the mask reader. The mask must have the header's size and values in [0, 1].
#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include "BlobFuzzCommon.h"

using namespace vexa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    std::vector<unsigned char> blob(data, data + size);
    std::fill_n(blob.begin(), std::min<size_t>(8, blob.size()), 0xFF);
    static const auto previous = std::make_shared<MaskImage>(Size{1, 1}, 0.5f);
    MaskImagePtr mask = previous;
    ImageCompressorProxy::uncompressMask(blob, mask);
    if (blob.size() < 9) {
        VX_FUZZ_CHECK(mask == previous);
        return 0;
    }
    if (!mask) return 0;
    VX_FUZZ_CHECK(uint32_t(mask->width()) == blobField<uint32_t>(blob, 20) &&
                  uint32_t(mask->height()) == blobField<uint32_t>(blob, 24));
    const float* v = mask->data();
    for (int64_t i = 0, n = mask->area(); i < n; ++i) VX_FUZZ_CHECK(v[i] >= 0.0f && v[i] <= 1.0f);
    return 0;
}
