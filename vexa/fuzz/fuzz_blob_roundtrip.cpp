// Input: a selector byte (even: mask, odd: image), width and height bytes, then float values.
// A mask must come back as its quantised bytes / 255 exactly; an image as its clipped values
// within the 8-bit JPEG's rounding, grey staying grey.
#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include <algorithm>
#include <cmath>

#include "BlobFuzzCommon.h"

using namespace vexa;

namespace {

// Quality 100 keeps every DCT coefficient to within its rounding; what is left comes from
// the 8-bit samples and the colour conversion.
constexpr float kImageTolerance = 6.0f / 255.0f;

float valueAt(const uint8_t* values, size_t bytes, size_t i) {
    float v = 0.0f;
    if (bytes >= sizeof v) std::memcpy(&v, values + (i * sizeof v) % (bytes - bytes % sizeof v), sizeof v);
    return v;
}

inline float clip01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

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
    bool grey = true;
    for (int64_t i = 0; i < image.area(); ++i) {
        for (int c = 0; c < 3; ++c) p[3 * i + c] = valueAt(values, bytes, size_t(3 * i + c));
        grey = grey && clip01(p[3 * i]) == clip01(p[3 * i + 1]) && clip01(p[3 * i]) == clip01(p[3 * i + 2]);
    }
    std::vector<unsigned char> blob;
    VX_FUZZ_CHECK(ImageCompressorProxy::compress(image, blob));
    std::shared_ptr<ImageData> back;
    VX_FUZZ_CHECK(ImageCompressorProxy::uncompress(blob, back));
    VX_FUZZ_CHECK(back->size() == size && back->colorProfileType() == ImageDataColorProfileType_ProPhoto);
    const float* q = reinterpret_cast<const float*>(back->data());
    for (int64_t i = 0; i < image.area(); ++i) {
        for (int c = 0; c < 3; ++c) VX_FUZZ_CHECK(std::fabs(q[3 * i + c] - clip01(p[3 * i + c])) <= kImageTolerance);
        if (grey) VX_FUZZ_CHECK(q[3 * i] == q[3 * i + 1] && q[3 * i] == q[3 * i + 2]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1 << 14)) return 0;
    const Size extent{1 + data[1] % 48, 1 + data[2] % 48};
    if (data[0] % 2 == 0) maskRoundTrip(extent, data + 3, size - 3);
    else imageRoundTrip(extent, data + 3, size - 3);
    return 0;
}
