/*
 * Moves pictures between 16-bit interleaved RGB, linear sRGB and the KelvraRGB working space, each
 * time into a newly allocated picture. The float conversions return null when the colour transform
 * fails, so their callers must test the result. The 16-bit import instead falls back step by step
 * and always delivers a picture, whose profile tag tells which space its values are in.
 */
#include <vexa/image/io/WorkingSpace.h>

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

// Only rescales and tags: 0 becomes 0.0, 65535 becomes 1.0, and no colour conversion takes place.
// `rgb` must hold width x height x 3 values with no padding between rows.
ImageDataPtr imageDataFrom16(const uint16_t* rgb, Size size, ImageDataColorProfileType type) {
    auto out = std::make_shared<ImageData>(size, type);
    // Each row reads and writes its own range, so the rows can run in parallel without a lock.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, size_t(size.height), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t y = r.begin(); y != r.end(); ++y) {
            const uint16_t* s = rgb + y * size_t(size.width) * 3;
            PixelRGB<float>* d = out->row(int(y));
            for (int x = 0; x < size.width; ++x, s += 3) d[x] = {s[0] / 65535.0f, s[1] / 65535.0f, s[2] / 65535.0f};
        }
    });
    return out;
}

namespace {

// The pixels read as `from` whatever their tag says, converted into `to`.
ImageDataPtr convertedAs(const ImageData& image, ImageDataColorProfileType from, ImageDataColorProfileType to) {
    auto out = std::make_shared<ImageData>(image.size(), to);
    if (!colorTransformIpp(image.data(), out->data(), from, to, ImageDataType_RGB, image.size()))
        return nullptr;  // reported by the transform
    return out;
}

}  // namespace

// The source space is fixed here, so the tag of the argument is ignored; pixels in another space
// would be converted wrongly without any message.
ImageDataPtr workingSpaceFromLinear(const ImageData& linearSRGB) {
    return convertedAs(linearSRGB, ImageDataColorProfileType_LinearSRGB, ImageDataColorProfileType_KelvraRGB);
}

ImageDataPtr linearFromWorkingSpace(const ImageData& working) {
    return convertedAs(working, ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_LinearSRGB);
}

std::vector<uint8_t> builtinProfile(ImageDataColorProfileType type) {
    const void* bytes = nullptr;
    const size_t size = getEmbeddedColorProfile(bytes, type);
    if (!bytes || size == 0) return {};
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Copies the bytes, so the result doesn't depend on the embedded table; an empty vector means
    // that there is no such profile.
    return {b, b + size};
}

ImageDataPtr workingSpaceFrom16(const uint16_t* rgb, Size size, const std::vector<uint8_t>& icc,
                                ImageDataColorProfileType untagged) {
    const std::vector<uint8_t> working = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    // An embedded profile wins; `untagged` counts only when the picture carries none.
    const std::vector<uint8_t> source = icc.empty() ? builtinProfile(untagged) : icc;
    auto out = std::make_shared<ImageData>(size, ImageDataColorProfileType_KelvraRGB);
    if (colorTransformImageMagickToVexa(rgb, out->data(), source.data(), source.size(), working.data(), working.size(),
                                        ImageDataType_RGB, size))
        return out;
    // Worth a second attempt only with an embedded profile: without one, the built-in profile for
    // `untagged` has just failed.
    if (!icc.empty()) {
        // An embedded profile the colour engine cannot use: read the pixels as sRGB.
        const std::vector<uint8_t> srgb = builtinProfile(ImageDataColorProfileType_sRGB);
        // Writes into the same buffer, replacing whatever the first attempt left there.
        if (colorTransformImageMagickToVexa(rgb, out->data(), srgb.data(), srgb.size(), working.data(),
                                            working.size(), ImageDataType_RGB, size))
            return out;
    }
    // No transform at all: the pixels keep their own space and say so.
    return imageDataFrom16(rgb, size, icc.empty() ? untagged : ImageDataColorProfileType_sRGB);
}

ImageDataPtr convertedCopy(const ImageData& image, ImageDataColorProfileType to) {
    auto out = std::make_shared<ImageData>(image.size(), to);
    // Equal spaces skip the transform, so the values stay bit for bit the same, yet the caller
    // still gets pixels of its own.
    if (image.colorProfileType() == to) {
        std::copy_n(image.data(), size_t(image.area()), out->data());
        return out;
    }
    if (!colorTransformIpp(image.data(), out->data(), image.colorProfileType(), to, ImageDataType_RGB, image.size()))
        return nullptr;  // reported by the transform
    return out;
}

ImageDataPtr convertedCopy(const ImageData& image, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to,
                           ImageDataColorProfileType tag) {
    // `tag` is only a label for the result and isn't compared with the profile in `to`; the caller
    // has to pass the matching one.
    auto out = std::make_shared<ImageData>(image.size(), tag);
    if (!colorTransformIpp(image.data(), out->data(), from.data(), from.size(), to.data(), to.size(),
                           ImageDataType_RGB, image.size()))
        return nullptr;
    return out;
}

}  // namespace vexa
