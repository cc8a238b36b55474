#include <vexa/image/io/WorkingSpace.h>

#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/color/KelvraToSRGB.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

ImageDataPtr imageDataFrom16(const uint16_t* rgb, Size size, ImageDataColorProfileType type) {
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

namespace {

float encodeSrgb(float v) {
    const float a = std::abs(v);
    const float e = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    return v < 0 ? -e : e;
}

float decodeSrgb(float v) {
    const float a = std::abs(v);
    const float d = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return v < 0 ? -d : d;
}

mat3 inverse(const mat3& m) {
    mat3 r;
    const float det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                      m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                      m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r(i, j) = (m(a, c) * m(b, d) - m(a, d) * m(b, c)) / det;
        }
    return r;
}

template <typename Step>
ImageDataPtr perPixel(const ImageData& image, ImageDataColorProfileType tag, Step step) {
    auto out = std::make_shared<ImageData>(image.size(), tag);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, size_t(image.height()), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t y = r.begin(); y != r.end(); ++y) {
            const PixelRGB<float>* s = image.row(int(y));
            PixelRGB<float>* d = out->row(int(y));
            for (int x = 0; x < image.width(); ++x) d[x] = step(s[x]);
        }
    });
    return out;
}

PixelRGB<float> times(const mat3& m, const PixelRGB<float>& p) {
    return {m(0, 0) * p.r + m(0, 1) * p.g + m(0, 2) * p.b, m(1, 0) * p.r + m(1, 1) * p.g + m(1, 2) * p.b,
            m(2, 0) * p.r + m(2, 1) * p.g + m(2, 2) * p.b};
}

}  // namespace

ImageDataPtr workingSpaceFromLinear(const ImageData& linearSRGB) {
    static const mat3 toWorking = inverse(kKelvraToSRGBMatrix);
    return perPixel(linearSRGB, ImageDataColorProfileType_KelvraRGB, [](const PixelRGB<float>& p) {
        const PixelRGB<float> w = times(toWorking, p);
        return PixelRGB<float>{encodeSrgb(w.r), encodeSrgb(w.g), encodeSrgb(w.b)};
    });
}

ImageDataPtr linearFromWorkingSpace(const ImageData& working) {
    return perPixel(working, ImageDataColorProfileType_LinearSRGB, [](const PixelRGB<float>& p) {
        return times(kKelvraToSRGBMatrix, {decodeSrgb(p.r), decodeSrgb(p.g), decodeSrgb(p.b)});
    });
}

std::vector<uint8_t> builtinProfile(ImageDataColorProfileType type) {
    const void* bytes = nullptr;
    const size_t size = getEmbeddedColorProfile(bytes, type);
    if (!bytes || size == 0) return {};
    const auto* b = static_cast<const uint8_t*>(bytes);
    return {b, b + size};
}

ImageDataPtr workingSpaceFrom16(const uint16_t* rgb, Size size, const std::vector<uint8_t>& icc,
                                ImageDataColorProfileType untagged) {
    const std::vector<uint8_t> working = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    const std::vector<uint8_t> source = icc.empty() ? builtinProfile(untagged) : icc;
    auto out = std::make_shared<ImageData>(size, ImageDataColorProfileType_KelvraRGB);
    if (colorTransformImageMagickToVexa(rgb, out->data(), source.data(), source.size(), working.data(), working.size(),
                                        ImageDataType_RGB, size))
        return out;
    if (!icc.empty()) {
        // An embedded profile the colour engine cannot use: read the pixels as sRGB.
        const std::vector<uint8_t> srgb = builtinProfile(ImageDataColorProfileType_sRGB);
        if (colorTransformImageMagickToVexa(rgb, out->data(), srgb.data(), srgb.size(), working.data(),
                                            working.size(), ImageDataType_RGB, size))
            return out;
    }
    // No transform at all: the pixels keep their own space and say so.
    return imageDataFrom16(rgb, size, icc.empty() ? untagged : ImageDataColorProfileType_sRGB);
}

ImageDataPtr convertedCopy(const ImageData& image, ImageDataColorProfileType to) {
    auto out = std::make_shared<ImageData>(image.size(), to);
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
    auto out = std::make_shared<ImageData>(image.size(), tag);
    if (!colorTransformIpp(image.data(), out->data(), from.data(), from.size(), to.data(), to.size(),
                           ImageDataType_RGB, image.size()))
        return nullptr;
    return out;
}

}  // namespace vexa
