/*
 * Turns decoded RGB rows into float pictures in the working space and converts finished pictures
 * between profiles. The band converter picks its route once, in its constructor: kept 8-bit codes,
 * 8-bit tables, a 16-bit transform, or plain scaling when no transform could be built. Later calls
 * only follow the members set there, so the picture sits either in codes_ or in out_, not in both.
 * workingSpaceFrom16 runs that converter with a single band. Whole float pictures go through
 * colorTransformIpp instead, and a failure there comes back as null.
 */
#include <vexa/io/WorkingSpace.h>

#include <algorithm>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/core/Diagnostics.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

// Plain scaling without a profile: 0 gives 0, 65535 gives exactly 1 and 32768 gives about
// 0.500008.
void rowFrom16(const uint16_t* s, PixelRGB<float>* d, size_t width) {
    for (size_t x = 0; x < width; ++x, s += 3) d[x] = {s[0] / 65535.0f, s[1] / 65535.0f, s[2] / 65535.0f};
}

// The pixels read as `from` whatever their tag says, converted into `to`.
ImageDataPtr convertedAs(const ImageData& image, ImageDataColorProfileType from, ImageDataColorProfileType to) {
    auto out = std::make_shared<ImageData>(image.size(), to);
    // `from` is passed explicitly, so the tag of `image` plays no part in the result.
    if (!colorTransformIpp(image.data(), out->data(), from, to, ImageDataType_RGB, image.size()))
        return nullptr;  // reported by the transform
    return out;
}

}  // namespace

ImageDataPtr imageDataFrom16(const uint16_t* rgb, Size size, ImageDataColorProfileType type) {
    auto out = std::make_shared<ImageData>(size, type);
    const size_t width = size_t(size.width);
    // An iteration touches only output row y, so bands can run at the same time without a lock.
    loops::parallelFor(tbb::blocked_range<size_t>(0, size_t(size.height), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t y = r.begin(); y != r.end(); ++y) rowFrom16(rgb + y * width * 3, out->row(int(y)), width);
    });
    return out;
}

ImageDataPtr workingSpaceFromLinear(const ImageData& linearSRGB) {
    return convertedAs(linearSRGB, ImageDataColorProfileType_LinearSRGB, ImageDataColorProfileType_KelvraRGB);
}

ImageDataPtr linearFromWorkingSpace(const ImageData& working) {
    return convertedAs(working, ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_LinearSRGB);
}

std::vector<uint8_t> builtinProfile(ImageDataColorProfileType type) {
    const void* bytes = nullptr;
    const size_t size = getEmbeddedColorProfile(bytes, type);
    // `bytes` stays null unless the lookup sets it; testing both results keeps the range below
    // from being built on nothing.
    if (!bytes || size == 0) return {};
    const auto* b = static_cast<const uint8_t*>(bytes);
    return {b, b + size};
}

void EightBitPicture::rowsToFloat(int first, int count, PixelRGB<float>* out, unsigned lane) const {
    toWorking->applyHere(&codes->row(first)->r, &out->r, size_t(codes->width()) * size_t(count), lane);
}

ImageDataPtr EightBitPicture::toFloat() const {
    auto out = std::make_shared<ImageData>(codes->size(), ImageDataColorProfileType_KelvraRGB);
    // An empty picture has no first pixel to point at, so the transform is skipped and the empty
    // result is returned.
    if (codes->area() > 0) toWorking->apply(&codes->data()->r, &out->data()->r, size_t(codes->area()));
    return out;
}

WorkingSpaceFrom16Rows::WorkingSpaceFrom16Rows(Size size, const std::vector<uint8_t>& icc,
                                               ImageDataColorProfileType untagged, bool eightBitTables,
                                               bool keepCodes) {
    const std::vector<uint8_t> working = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    std::vector<uint8_t> source = icc.empty() ? builtinProfile(untagged) : icc;
    transform_ = FileToFloatTransform::shared(source.data(), source.size(), working.data(), working.size(),
                                              ImageDataType_RGB);
    // Only an embedded profile gets a second try. If the built-in `untagged` profile fails,
    // transform_ stays null and the picture is tagged `untagged` below.
    if (!transform_ && !icc.empty()) {
        // An embedded profile the colour engine cannot use: read the pixels as sRGB.
        source = builtinProfile(ImageDataColorProfileType_sRGB);
        transform_ = FileToFloatTransform::shared(source.data(), source.size(), working.data(), working.size(),
                                                  ImageDataType_RGB);
    }
    // `source` may by now be the sRGB replacement; building the tables from it keeps 8-bit and
    // 16-bit rows reading the same profile.
    if (transform_ && eightBitTables)
        tables_ = EightBitToFloatTransform::shared(source.data(), source.size(), working.data(), working.size());
    if (tables_ && keepCodes) {
        // Warping the codes fills uncovered pixels with code 0, which must be the float picture's
        // 0 too.
        const uint8_t black[3] = {0, 0, 0};
        float converted[3];
        tables_->applyHere(black, converted, 1);
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        // A comparison of bits, stricter than ==: a black that converts to -0.0 or to a tiny
        // offset also falls through to the float picture.
        if (std::memcmp(converted, zero, sizeof zero) == 0) {
            codes_ = std::make_shared<_ImageData<PixelRGB_8>>(size, ImageDataColorProfileType_KelvraRGB);
            // out_ stays empty on this path. convert() writes to out_, so while codes are kept the
            // rows have to come through convert8().
            return;
        }
    }
    // No transform at all: the pixels keep their own space and say so.
    const ImageDataColorProfileType tag = transform_      ? ImageDataColorProfileType_KelvraRGB
                                          : icc.empty() ? untagged
                                                        : ImageDataColorProfileType_sRGB;
    out_ = std::make_shared<ImageData>(size, tag);
}

WorkingSpaceFrom16Rows::~WorkingSpaceFrom16Rows() = default;

void WorkingSpaceFrom16Rows::convert(const uint16_t* rgb, int first, int count) {
    const size_t width = size_t(out_->width());
    if (transform_) {
        // The band is handed over as one run of width x count pixels, which relies on the rows of
        // out_ following each other without padding.
        transform_->apply(rgb, &out_->row(first)->r, width * size_t(count));
        return;
    }
    // `rgb` starts at the band, so it is indexed by y, while the output row is counted from the
    // top of the picture.
    for (int y = 0; y < count; ++y) rowFrom16(rgb + size_t(y) * width * 3, out_->row(first + y), width);
}

void WorkingSpaceFrom16Rows::convert8(const uint8_t* rgb, int first, int count) {
    if (codes_) {
        void* kept = codes_->row(first);
        // Equal pointers mean the decoder already wrote into keptRows(first); memcpy must not be
        // given overlapping ranges.
        if (kept != rgb) std::memcpy(kept, rgb, size_t(codes_->width()) * 3 * size_t(count));
        return;
    }
    const size_t samples = size_t(out_->width()) * 3 * size_t(count);
    if (tables_) {
        tables_->apply(rgb, &out_->row(first)->r, samples / 3);
        return;
    }
    // The buffer is a member so that its storage is reused from band to band, which is one reason
    // bands must not be converted concurrently.
    wide_.resize(samples);
    // 257 maps 255 to 65535 exactly and keeps the fraction: 128 becomes 32896, and 32896 / 65535
    // equals 128 / 255.
    for (size_t i = 0; i < samples; ++i) wide_[i] = uint16_t(rgb[i] * 257);
    convert(wide_.data(), first, count);
}

uint8_t* WorkingSpaceFrom16Rows::keptRows(int first) const {
    return codes_ ? reinterpret_cast<uint8_t*>(codes_->row(first)) : nullptr;
}

std::shared_ptr<EightBitPicture> WorkingSpaceFrom16Rows::eightBit() const {
    if (!codes_) return nullptr;
    // The result shares codes_ instead of copying it, so rows converted later show up in a picture
    // handed out earlier.
    return std::make_shared<EightBitPicture>(EightBitPicture{codes_, tables_});
}

ImageDataPtr workingSpaceFrom16(const uint16_t* rgb, Size size, const std::vector<uint8_t>& icc,
                                ImageDataColorProfileType untagged) {
    WorkingSpaceFrom16Rows rows(size, icc, untagged);
    if (size.height > 0) rows.convert(rgb, 0, size.height);
    return rows.picture();
}

ImageDataPtr convertedCopy(const ImageData& image, ImageDataColorProfileType to) {
    auto out = std::make_shared<ImageData>(image.size(), to);
    // Equal profiles need no transform, so this copy keeps the float values exactly and cannot
    // fail on the colour engine.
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
    // `tag` is taken on trust and not compared with the `to` bytes; the caller must pass the type
    // that matches them.
    auto out = std::make_shared<ImageData>(image.size(), tag);
    if (!colorTransformIpp(image.data(), out->data(), from.data(), from.size(), to.data(), to.size(),
                           ImageDataType_RGB, image.size()))
        return nullptr;
    return out;
}

}  // namespace vexa
