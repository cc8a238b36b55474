// Input: an image blob. A blob that reads must give the header's size and values in [0, 1];
// one that does not must leave the caller's image as it was.
#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include "BlobFuzzCommon.h"

using namespace vexa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::vector<unsigned char> blob(data, data + size);
    static const auto previous = std::make_shared<ImageData>(Size{1, 1}, ImageDataColorProfileType_sRGB);
    std::shared_ptr<ImageData> image = previous;
    if (!ImageCompressorProxy::uncompress(blob, image)) {
        VX_FUZZ_CHECK(image == previous);
        return 0;
    }
    VX_FUZZ_CHECK(image && image != previous);
    VX_FUZZ_CHECK(image->width() == blobField<int32_t>(blob, 0) && image->height() == blobField<int32_t>(blob, 4));
    const float* v = reinterpret_cast<const float*>(image->data());
    for (int64_t i = 0, n = image->area() * 3; i < n; ++i) VX_FUZZ_CHECK(v[i] >= 0.0f && v[i] <= 1.0f);
    return 0;
}
