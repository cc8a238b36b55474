/*
 * Converts between the library's float RGB pixels, the bitmaps handed to the platform and the
 * stored byte forms of a picture. Colour spaces are first mapped to library profile types, and
 * needsColorConversion decides whether pixels must be transformed at all. Bitmaps are then packed
 * row by row into integers with a filler channel, while masks become float bitmaps. The readers of
 * stored data check or decompress the bytes and wrap the pixels in a library image. Failures are
 * reported by a null or empty result.
 */
#include "VXCore/ImageProcessing/VXVexaHelper.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/image/ImageCompression.h>
#include <vexa/image/ImageModel.h>
#include <vexa/io/PlatformReading.h>
#include <vexa/utils/MemoryPool.h>

#include "Platform/VXServices/VXSLogger.h"
#include "Platform/Parallel/ParallelLoops.h"

namespace {

// Passes a null through, so the readers below can hand over their result unchecked. The image gets
// fresh, default metadata.
std::shared_ptr<vexa::Image> imageOver(vexa::ImageDataPtrConst data) {
    if (!data) return nullptr;
    auto source = std::make_shared<const vexa::ImageSource>(std::move(data), std::make_shared<vexa::ImageMetadata>());
    return std::make_shared<vexa::Image>(source);
}

int32_t readInt32LE(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; a plain uint8_t would be promoted to
    // signed int, and a top byte of 128 or more would reach the sign bit. Bytes 16, 1, 0, 0 give
    // 16 + 256 = 272.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Expands three floats per pixel to four words. Both buffers must be tightly packed: a row of 100
// pixels takes 800 bytes with 16-bit words. Rows write to separate ranges, so they can run in
// parallel without locking.
template <class Word>
void packRows(const float* src, uint8_t* dst, size_t width, size_t height, float scale) {
    const Word full = Word(scale);
    loops::parallelFor(tbb::blocked_range<size_t>(0, height, 1), [&](const tbb::blocked_range<size_t>& rows) {
        for (size_t y = rows.begin(); y != rows.end(); ++y) {
            const float* in = src + y * width * 3;
            Word* out = reinterpret_cast<Word*>(dst + y * width * 4 * sizeof(Word));
            for (size_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // Saturated: the integer conversion of a value outside 0..1 would wrap.
                    const float v = in[x * 3 + c];
                    // The product is truncated, not rounded: 0.5 at 8 bits gives 127.5 and is
                    // stored as 127. A NaN fails the first comparison and becomes 0.
                    out[x * 4 + c] = v > 0.0f ? (v < 1.0f ? Word(v * scale) : full) : Word(0);
                }
                out[x * 4 + 3] = full;
            }
        }
    });
}

}  // namespace

// Values outside 0 to 4 fall back to the mask type, which is why needsColorConversion rules out
// VXImageColorSpaceNone before asking for a type.
vexa::ImageDataColorProfileType VXVexaHelper::colorProfileTypeForColorSpace(VXImageColorSpace colorSpace) {
    switch (uint64_t(colorSpace)) {
        case 0: return vexa::ImageDataColorProfileType_KelvraRGB;
        case 1: return vexa::ImageDataColorProfileType_sRGB;
        case 2: return vexa::ImageDataColorProfileType_AdobeRGB;
        case 3: return vexa::ImageDataColorProfileType_ProPhoto;
        case 4: return vexa::ImageDataColorProfileType_DCIP3;
        default: return vexa::ImageDataColorProfileType_Mask;
    }
}

// The two enumerations are numbered differently, so a value cannot be cast from one to the other.
// Types without a case give VXImageColorSpaceNone, which the conversions here take as a request to
// keep the data's own profile.
VXImageColorSpace VXVexaHelper::colorSpaceForColorProfileType(vexa::ImageDataColorProfileType type) {
    switch (uint32_t(type)) {
        case 0: return VXImageColorSpaceSRGB;
        case 3: return VXImageColorSpaceProPhotoRGB;
        case 4: return VXImageColorSpaceAdobeRGB;
        case 6: return VXImageColorSpaceDCIP3;
        default: return VXImageColorSpaceNone;
    }
}

imageio::ColorSpaceRef VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpace colorSpace) {
    return createColorSpace(colorProfileTypeForColorSpace(colorSpace));
}

bool VXVexaHelper::needsColorConversion(const vexa::ImageData& data, VXImageColorSpace colorspace) {
    return colorspace != VXImageColorSpaceNone && colorProfileTypeForColorSpace(colorspace) != data.colorProfileType();
}

// Null does not always mean failure: it is also the answer when the data already has the wanted
// profile or no colour space was asked for. Callers then have to go on with the original data.
vexa::ImageDataPtr VXVexaHelper::convertedImageData(const ImageDataConstPtr& data, VXImageColorSpace colorspace) {
    if (!data || !needsColorConversion(*data, colorspace)) return nullptr;
    const vexa::ImageDataColorProfileType target = colorProfileTypeForColorSpace(colorspace);
    const vexa::Size size(data->width(), data->height());
    auto converted = std::make_shared<vexa::_ImageData<vexa::PixelRGB<float>>>(size, target);
    if (!vexa::colorTransformIpp(data->data(), converted->data(), data->colorProfileType(), target,
                                 vexa::ImageDataType_RGB, size))
        return nullptr;
    return converted;
}

vexa::ImageDataPtr VXVexaHelper::displayImageData(const ImageDataConstPtr& data,
                                                  const std::vector<uint8_t>& displayProfile) {
    if (!data || data->width() <= 0 || data->height() <= 0 || displayProfile.empty()) return nullptr;
    const auto transform =
        vexa::DisplayTransform::shared(data->colorProfileType(), displayProfile.data(), displayProfile.size());
    if (!transform) return nullptr;
    const vexa::Size size(data->width(), data->height());
    auto shown = std::make_shared<vexa::_ImageData<vexa::PixelRGB<float>>>(size, vexa::ImageDataColorProfileType_sRGB);
    const size_t w = size_t(size.width);
    // Rows side by side, as the sRGB conversion of the canvas runs.
    loops::parallelFor(tbb::blocked_range<size_t>(0, size_t(size.height), 16), [&](const tbb::blocked_range<size_t>& rows) {
        // Source and destination use the same offset, so the bands never overlap. With a width of
        // 100, rows 16 to 31 start at pixel 1600.
        transform->apply(data->data() + rows.begin() * w, shown->data() + rows.begin() * w, rows.size() * w);
    });
    return shown;
}

// Accepts only 8 or 16 bits per channel. The bitmap carries the ICC profile of the space its
// pixels end up in: the requested one after a conversion, otherwise the data's own.
imageio::ImageRef VXVexaHelper::createCGImageWith(const ImageDataConstPtr& data, VXImageColorSpace colorspace,
                                                  int depth) {
    if (!data || data->width() <= 0 || data->height() <= 0) return nullptr;
    if (depth != 8 && depth != 16) return nullptr;
    const bool convert = needsColorConversion(*data, colorspace);
    const vexa::ImageDataColorProfileType type =
        convert ? colorProfileTypeForColorSpace(colorspace) : data->colorProfileType();
    const imageio::ColorSpaceRef space = createColorSpace(type);
    if (!space) return nullptr;
    const size_t w = size_t(data->width()), h = size_t(data->height());
    auto image = std::make_shared<imageio::Image>();
    image->width = w;
    image->height = h;
    image->bitsPerComponent = size_t(depth);
    image->bitsPerPixel = size_t(depth) * 4;
    // Four channels of depth / 8 bytes come to depth / 2 bytes per pixel: a width of 100 gives 400
    // bytes at 8 bits and 800 at 16. There is no row padding, as packRows expects.
    image->bytesPerRow = w * size_t(depth) / 2;
    image->colorModel = imageio::ColorModel::RGB;
    image->alphaInfo = imageio::AlphaInfo::NoneSkipLast;
    image->byteOrder = depth == 16 ? imageio::ByteOrder::Little16 : imageio::ByteOrder::Default;
    image->iccProfile = space->iccProfile;
    image->pixels.resize(image->bytesPerRow * h);
    // The source pointer is the first row to pack, while first only places the result in the
    // bitmap. This lets a reused band buffer be read from its start each time. Reading pixels as
    // floats relies on PixelRGB being three adjacent floats.
    auto pack = [&](const vexa::PixelRGB<float>* rows, size_t first, size_t count) {
        const float* src = reinterpret_cast<const float*>(rows);
        uint8_t* dst = image->pixels.data() + first * image->bytesPerRow;
        if (depth == 8)
            packRows<uint8_t>(src, dst, w, count, 255.0f);
        else
            packRows<uint16_t>(src, dst, w, count, 65535.0f);  // this machine is little-endian
    };
    if (!convert) {
        pack(data->data(), 0, h);
        return image;
    }
    // Converted band by band into the bitmap: a whole converted copy would stand beside it at
    // three times its size (432 MB on 36 MP). Bands of a multiple of four rows start on the
    // 16-byte boundary the conversion's fast road needs and split the picture into the same
    // blocks as one call would, so the values are those of one call. Packing saturates, as the
    // clamp of the converted values did.
    constexpr size_t kBandRows = 256;
    vexa::ManagedBuffer<vexa::PixelRGB<float>> band(w * std::min(h, kBandRows));
    for (size_t y = 0; y < h; y += kBandRows) {
        // The last band may be shorter: 600 rows are handled as 256, 256 and 88. Each band is
        // packed before the next conversion overwrites the buffer.
        const size_t rows = std::min(kBandRows, h - y);
        if (!vexa::colorTransformIpp(data->data() + y * w, band.data(), data->colorProfileType(), type,
                                     vexa::ImageDataType_RGB, vexa::Size(int(w), int(rows))))
            return nullptr;
        pack(band.data(), y, rows);
    }
    return image;
}

// Shows a mask as premultiplied red: a value of 0.5 becomes red 0.5, green 0, blue 0, alpha 0.5.
// Without a mask, the given size is filled with opaque red; with one, the size argument is
// ignored.
imageio::ImageRef VXVexaHelper::createCGImageWithMaskData(const MaskDataConstPtr& mask, ns::Size size) {
    const double sw = mask ? mask->width() : size.width, sh = mask ? mask->height() : size.height;
    // Written as a negated comparison so that a NaN size is refused too. The upper bounds are
    // tested before the conversion to integers, which drops any fraction: 10.7 becomes 10.
    if (!(sw >= 1 && sh >= 1) || sw > std::numeric_limits<int32_t>::max() || sh > std::numeric_limits<int32_t>::max())
        return nullptr;
    const size_t w = size_t(sw), h = size_t(sh);
    auto image = std::make_shared<imageio::Image>();
    image->width = w;
    image->height = h;
    image->bitsPerComponent = 32;
    image->bitsPerPixel = 128;
    image->bytesPerRow = w * 16;
    image->colorModel = imageio::ColorModel::RGB;
    image->alphaInfo = imageio::AlphaInfo::PremultipliedLast;
    image->floatComponents = true;
    image->byteOrder = imageio::ByteOrder::Little32;
    image->pixels.resize(image->bytesPerRow * h);
    float* out = reinterpret_cast<float*>(image->pixels.data());
    const float* in = mask ? mask->data() : nullptr;
    for (size_t i = 0; i < w * h; ++i) {
        const float m = in ? in[i] : 1.0f;
        out[i * 4 + 0] = m;
        out[i * 4 + 1] = 0.0f;
        out[i * 4 + 2] = 0.0f;
        out[i * 4 + 3] = m;
    }
    return image;
}

// The layout is a 4-byte width, a 4-byte height, then 12 bytes of float RGB per pixel, so a 2 x 3
// picture takes 8 + 72 = 80 bytes.
vexa::ImageDataPtr VXVexaHelper::imageDataFromVexaimagedata(const std::vector<uint8_t>& data) {
    if (data.size() < 8) {
        VXSLOG("old image data of %zu bytes has no header", data.size());
        return nullptr;
    }
    // The sign tests below come first, because a negative size cast to unsigned would turn huge.
    // The pixel count is then limited in 64 bits, so multiplying it by 12 cannot overflow.
    const int32_t w = readInt32LE(data.data()), h = readInt32LE(data.data() + 4);
    // The payload must be exactly the pixels the header names: the stored sizes come from a file.
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > uint64_t(std::numeric_limits<int32_t>::max()) ||
        data.size() - 8 != uint64_t(w) * uint64_t(h) * 12) {
        VXSLOG("old image data of %zu bytes does not hold a %d x %d picture", data.size(), w, h);
        return nullptr;
    }
    auto pixels = std::make_shared<vexa::_ImageData<vexa::PixelRGB<float>>>(
        vexa::Size(w, h), vexa::ImageDataColorProfileType_KelvraRGB);
    // The floats are copied as stored, without any byte swapping or range check.
    std::memcpy(pixels->data(), data.data() + 8, data.size() - 8);
    return pixels;
}

std::shared_ptr<vexa::Image> VXVexaHelper::vexaImagePtrFromVexaimagedata(const std::vector<uint8_t>& data) {
    return imageOver(imageDataFromVexaimagedata(data));
}

std::shared_ptr<vexa::Image> VXVexaHelper::vexaImagePtrFromVexacompressedimagedata(const std::vector<uint8_t>& data) {
    std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>> pixels;
    if (!vexa::ImageCompressorProxy::uncompress(vexa::ImageCompressorProxy::TArray(data.begin(), data.end()), pixels))
        return nullptr;
    return imageOver(pixels);
}

// An empty vector stands for every failure: no image, no pixels, or a compression that did not
// succeed.
std::vector<uint8_t> VXVexaHelper::compressedImageDataForImage(const std::shared_ptr<vexa::Image>& image) {
    if (!image) return {};
    const vexa::ImageDataPtr pixels = image->imageData(vexa::Size(), vexa::Rect(), true);
    if (!pixels) return {};
    vexa::ImageCompressorProxy::TArray blob;
    if (!vexa::ImageCompressorProxy::compress(*pixels, blob)) return {};
    return std::vector<uint8_t>(blob.begin(), blob.end());
}
