/*
 * Finds a decoder for a file or a byte buffer and makes thumbnails from the decoded image. The
 * factories that take a path or bytes pack them into one Input, and open() offers it to the
 * decoders in a fixed order, where the first non-null source wins. createThumbnail() works on top
 * of any source: it gets pixels through the virtual createImage(), turns them with orientImage(),
 * then reduces them with scaleImage(). Both helpers return the image they were given when there is
 * nothing to change, so a result may share its pixels with the source.
 */
#include <Platform/ImageIO/ImageSource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <opencv2/imgproc.hpp>

#include <Platform/ImageIO/SourceKinds.h>
#include <Platform/Files/InputFile.h>

namespace imageio {

namespace {

class MemorySource final : public detail::OneImageSource {
public:
    MemorySource(ImageRef image, Dictionary properties, std::string type)
        : OneImageSource(std::move(properties), std::move(type)), image_(std::move(image)) {}
    // Repeated calls share one image rather than copying it.
    ImageRef createImage(size_t index) const override { return index == 0 ? image_ : nullptr; }

private:
    ImageRef image_;
};

// A readable file (or bytes) of no format known here: a source without properties or image.
class UnknownSource final : public ImageSource {
public:
    std::string type() const override { return std::string(); }
    std::optional<Dictionary> copyProperties(size_t) const override { return std::nullopt; }
    ImageRef createImage(size_t) const override { return nullptr; }
    Status status() const override { return Status::UnknownType; }
};

std::vector<uint8_t> head(const detail::Input& input, size_t n) {
    if (input.inMemory()) return {input.bytes->begin(), input.bytes->begin() + long(std::min(n, input.bytes->size()))};
    std::ifstream f;
    files::openRegularFile(f, input.path, std::ios::binary);
    std::vector<uint8_t> bytes(n);
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(n));
    // A read that hits the end early still counts what it got: a 20-byte file asked for 64 gives
    // 20 bytes, and one that did not open gives none.
    bytes.resize(size_t(std::max<std::streamsize>(0, f.gcount())));
    return bytes;
}

std::shared_ptr<ImageSource> open(const detail::Input& input) {
    if (!input.inMemory()) {
        std::ifstream probe;
        files::openRegularFile(probe, input.path, std::ios::binary);
        // Null is kept for a file that cannot be opened; one that opens but is not recognised
        // becomes an UnknownSource further down.
        if (!probe) return nullptr;
    }
    const std::vector<uint8_t> start = head(input, 64);
    if (start.empty()) return std::make_shared<UnknownSource>();
    if (detail::looksLikeHeif(start.data(), start.size())) {
        // libheif keeps what it reads from: a named file is read from the file, so that a kept
        // source does not hold a copy of the whole picture.
        if (auto heif = detail::openHeif(input.path.empty() ? input : detail::Input{input.path, nullptr}))
            return heif;
        // Bytes that look like HEIF end here when libheif declines them; no other decoder is
        // tried.
        return std::make_shared<UnknownSource>();
    }
    // Raw containers are often TIFF files too: the raw decoder tries them first.
    if (detail::isRawExtension(input.extension()))
        if (auto raw = detail::openRaw(input)) return raw;
    // Also reached by a file with a raw extension that the raw decoder declined.
    if (auto magick = detail::openMagick(input)) return magick;
    if (auto tags = detail::openTagsOnly(input)) return tags;
    // Bytes without a name: a raw the raster decoders do not know.
    if (input.path.empty())
        if (auto raw = detail::openRaw(input)) return raw;
    return std::make_shared<UnknownSource>();
}

// Copies pixel (sx, sy) of `src` into pixel (dx, dy) of `dst`.
struct PixelCopier {
    const Image& src;
    Image& dst;
    size_t bytes;
    void operator()(size_t sx, size_t sy, size_t dx, size_t dy) const {
        // Each side uses its own row stride, since source rows may be padded while the target's
        // are not. Coordinates are not checked: the caller keeps them inside both images.
        std::memcpy(dst.pixels.data() + dy * dst.bytesPerRow + dx * bytes, src.pixels.data() + sy * src.bytesPerRow + sx * bytes,
                    bytes);
    }
};

}  // namespace

std::shared_ptr<ImageSource> ImageSource::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return open(detail::Input{path, nullptr});
}

std::shared_ptr<ImageSource> ImageSource::createWithData(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    return open(detail::Input{std::string(), std::make_shared<const std::vector<uint8_t>>(std::move(bytes))});
}

std::shared_ptr<ImageSource> ImageSource::createWithFile(const std::string& path,
                                                         std::shared_ptr<const std::vector<uint8_t>> bytes) {
    if (path.empty()) return nullptr;
    return open(detail::Input{path, std::move(bytes)});
}

std::shared_ptr<ImageSource> ImageSource::createWithImage(ImageRef image, Dictionary properties, std::string type) {
    return std::make_shared<MemorySource>(std::move(image), std::move(properties), std::move(type));
}

ImageRef ImageSource::createThumbnail(size_t index, const ThumbnailOptions& options) const {
    ImageRef image = createImage(index);
    if (!image) return nullptr;
    if (options.createWithTransform) {
        const std::optional<Dictionary> properties = copyProperties(index);
        // Without properties the orientation counts as 1, which leaves the image alone. HEIF
        // sources report 1 too, so their upright pixels are not turned twice.
        image = orientImage(image, properties ? int(properties->number(key::Orientation)) : 1);
    }
    return options.maxPixelSize > 0 ? scaleImage(image, options.maxPixelSize) : image;
}

ImageRef orientImage(const ImageRef& image, int orientation) {
    if (!image || orientation < 2 || orientation > 8) return image;
    // Orientations 5 to 8 exchange rows and columns, so width and height change places.
    const bool swap = orientation >= 5;
    // Copying the whole image carries over its format fields; size, stride and pixels are then
    // replaced.
    auto out = std::make_shared<Image>(*image);
    const size_t w = image->width, h = image->height;
    const size_t bytes = image->bitsPerPixel / 8;
    out->width = swap ? h : w;
    out->height = swap ? w : h;
    out->bytesPerRow = out->width * bytes;
    out->pixels.assign(out->bytesPerRow * out->height, 0);
    const PixelCopier copy{*image, *out, bytes};
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            // Example for orientation 6 with a 3x2 image, which becomes 2x3: (0, 0) goes to (1,
            // 0), the top right, and (2, 1) goes to (0, 2), the bottom left.
            size_t dx = x, dy = y;
            switch (orientation) {
                case 2: dx = w - 1 - x; break;
                case 3: dx = w - 1 - x; dy = h - 1 - y; break;
                case 4: dy = h - 1 - y; break;
                case 5: dx = y; dy = x; break;
                case 6: dx = h - 1 - y; dy = x; break;
                case 7: dx = h - 1 - y; dy = w - 1 - x; break;
                case 8: dx = y; dy = w - 1 - x; break;
                default: break;
            }
            copy(x, y, dx, dy);
        }
    return out;
}

ImageRef scaleImage(const ImageRef& image, double maxSide) {
    if (!image) return image;
    const double longest = double(std::max(image->width, image->height));
    // Written as a negation so that a NaN limit also returns the image unchanged.
    if (!(maxSide > 0) || longest <= maxSide) return image;
    const double f = maxSide / longest;
    // At least one pixel is kept: 5000x2 limited to 100 has a factor of 0.02, and the height of
    // 0.04 would round to 0.
    const int w = std::max(1, int(std::lround(double(image->width) * f)));
    const int h = std::max(1, int(std::lround(double(image->height) * f)));
    const int channels = int(image->componentsPerPixel());
    // An image that needs reducing but has another layout gives null, not the unreduced image.
    if (channels < 1 || channels > 4 || (image->bitsPerComponent != 8 && image->bitsPerComponent != 16)) return nullptr;
    const int depth = image->bitsPerComponent == 16 ? CV_16U : CV_8U;
    // Wraps the existing pixels without copying; the cast only satisfies the constructor, as
    // resize reads from src.
    const cv::Mat src(int(image->height), int(image->width), CV_MAKETYPE(depth, channels),
                      const_cast<uint8_t*>(image->pixels.data()), image->bytesPerRow);
    auto out = std::make_shared<Image>(*image);
    out->width = size_t(w);
    out->height = size_t(h);
    out->bytesPerRow = size_t(w) * image->bitsPerPixel / 8;
    out->pixels.assign(out->bytesPerRow * out->height, 0);
    // Size and type already match what resize produces, so it writes straight into out's pixels
    // instead of allocating a buffer of its own.
    cv::Mat dst(h, w, CV_MAKETYPE(depth, channels), out->pixels.data(), out->bytesPerRow);
    cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
    return out;
}

}  // namespace imageio
