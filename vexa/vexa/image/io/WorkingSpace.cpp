#include <vexa/image/io/WorkingSpace.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

ImageDataPtr floatsFrom16(const uint16_t* rgb, Size size, ImageDataColorProfileType type) {
    auto out = std::make_shared<ImageData>(size, type);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, size_t(size.height), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t y = r.begin(); y != r.end(); ++y) {
            const uint16_t* s = rgb + y * size_t(size.width) * 3;
            PixelRGB<float>* d = out->row(int(y));
            for (int x = 0; x < size.width; ++x, s += 3) d[x] = {s[0] / 65535.0f, s[1] / 65535.0f, s[2] / 65535.0f};
        }
    });
    return out;
}

}  // namespace

ImageDataPtr workingSpaceFrom16(const uint16_t* rgb, Size size, const std::vector<uint8_t>& icc,
                                ImageDataColorProfileType untagged) {
    // Embedded profiles need transforms from ICC bytes, which the colour module does not offer
    // yet; they are read as sRGB, the same fallback an unusable profile gets.
    const ImageDataColorProfileType source = icc.empty() ? untagged : ImageDataColorProfileType_sRGB;
    ImageDataPtr decoded = floatsFrom16(rgb, size, source);
    if (source == ImageDataColorProfileType_KelvraRGB) return decoded;
    auto working = std::make_shared<ImageData>(size, ImageDataColorProfileType_KelvraRGB);
    if (colorTransformIpp(decoded->data(), working->data(), source, ImageDataColorProfileType_KelvraRGB,
                          ImageDataType_32F, size))
        return working;
    return decoded;
}

std::vector<uint8_t> builtinProfile(ImageDataColorProfileType) { return {}; }

ImageDataPtr convertedCopy(const ImageData& image, ImageDataColorProfileType to) {
    auto out = std::make_shared<ImageData>(image.size(), to);
    if (!colorTransformIpp(image.data(), out->data(), image.colorProfileType(), to, ImageDataType_32F, image.size()))
        return nullptr;  // reported by the transform
    return out;
}

}  // namespace vexa
