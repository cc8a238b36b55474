// Input: a selector byte (even: mask, odd: image), width and height bytes, then float values.
// A mask must come back as its quantised bytes / 255 exactly; an image as the very floats it
// held, bit for bit (out-of-range values, infinities and NaNs included).
#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include <cstring>

#include "BlobFuzzCommon.h"

using namespace vexa;

namespace {

float valueAt(const uint8_t* values, size_t bytes, size_t i) {
    float v = 0.0f;
    if (bytes >= sizeof v) std::memcpy(&v, values + (i * sizeof v) % (bytes - bytes % sizeof v), sizeof v);
    return v;
}

void maskRoundTrip(Size size, const uint8_t* values, size_t bytes) {
    MaskImage mask(size, 0.0f);
    for (int64_t i = 0; i < mask.area(); ++i) mask.data()[i] = valueAt(values, bytes, size_t(i));
    std::vector<unsigned char> blob, quantised;
    ImageCompressorProxy::compressMask(mask, blob);
    discretizeMask(mask, quantised);
    MaskImagePtr back;
    ImageCompressorProxy::uncompressMask(blob, back);
    VX_FUZZ_CHECK(back && back->size() == size);
    for (int64_t i = 0; i < mask.area(); ++i) VX_FUZZ_CHECK(back->data()[i] == float(quantised[size_t(i)]) * (1.0f / 255.0f));
}

void imageRoundTrip(Size size, const uint8_t* values, size_t bytes) {
    ImageData image(size, ImageDataColorProfileType_ProPhoto);
    float* p = reinterpret_cast<float*>(image.data());
    for (int64_t i = 0; i < 3 * image.area(); ++i) p[i] = valueAt(values, bytes, size_t(i));
    std::vector<unsigned char> blob;
    VX_FUZZ_CHECK(ImageCompressorProxy::compress(image, blob));
    std::shared_ptr<ImageData> back;
    VX_FUZZ_CHECK(ImageCompressorProxy::uncompress(blob, back));
    VX_FUZZ_CHECK(back->size() == size && back->colorProfileType() == ImageDataColorProfileType_ProPhoto);
    VX_FUZZ_CHECK(std::memcmp(back->data(), image.data(), size_t(3 * image.area()) * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1 << 14)) return 0;
    const Size extent{1 + data[1] % 48, 1 + data[2] % 48};
    if (data[0] % 2 == 0) maskRoundTrip(extent, data + 3, size - 3);
    else imageRoundTrip(extent, data + 3, size - 3);
    return 0;
}
