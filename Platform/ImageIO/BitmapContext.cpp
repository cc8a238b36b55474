/*
 * Draws images onto a float RGBA surface held premultiplied, and turns that surface into 8 or
 * 16-bit images. A draw inverts the transform, walks the destination pixels, samples the source
 * bilinearly at each one and blends the sample in; Reader hides the source's component layout from
 * that loop. Rows can run in parallel because a destination pixel depends only on its own old
 * value and on the source image. A context refused by its constructor keeps zero size, and draws
 * on it do nothing.
 */
#include <Platform/ImageIO/BitmapContext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "Platform/Parallel/ParallelLoops.h"

namespace imageio {

// The offset passes through the linear part, so it counts in the units of the current transform:
// after scaled(2, 2), translated(3, 0) adds 6 to tx.
AffineTransform AffineTransform::translated(double dx, double dy) const {
    AffineTransform t = *this;
    t.tx += a * dx + c * dy;
    t.ty += b * dx + d * dy;
    return t;
}

// tx and ty stay as they are, because the scaling happens before them and leaves the origin in
// place.
AffineTransform AffineTransform::scaled(double sx, double sy) const {
    AffineTransform t = *this;
    t.a *= sx, t.b *= sx, t.c *= sy, t.d *= sy;
    return t;
}

// Reads a to d from this object and not from t, whose a is already overwritten when c needs the
// old one. On the identity a quarter turn gives b = 1 and c = -1 (a and d about 0), so (1, 0) goes
// to (0, 1).
AffineTransform AffineTransform::rotated(double radians) const {
    const double cs = std::cos(radians), sn = std::sin(radians);
    AffineTransform t = *this;
    t.a = a * cs + c * sn;
    t.b = b * cs + d * sn;
    t.c = c * cs - a * sn;
    t.d = d * cs - b * sn;
    return t;
}

// On failure *out is left untouched. out must be a different object from this one, since a is read
// again after out->a is written.
bool AffineTransform::inverted(AffineTransform* out) const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    out->a = d / det, out->b = -b / det, out->c = -c / det, out->d = a / det;
    // The offset has to send (tx, ty) back to the origin, so it is built from the inverse linear
    // part just written. A scale of 2 with tx = 6 gives out->a = 0.5 and out->tx = -3.
    out->tx = -(out->a * tx + out->c * ty);
    out->ty = -(out->b * tx + out->d * ty);
    return true;
}

namespace {

// Holds a surface to 2^30 pixels, so width * height * 4 is at most 2^32 and cannot wrap a 64-bit
// size_t.
constexpr size_t kMaxSide = size_t(1) << 15;

// One pixel of the image as premultiplied RGBA floats; (x, y) from the top row.
struct Reader {
    // Held by reference, so the image must outlive the reader.
    const Image& image;
    size_t components, bytes;
    bool grey, hasAlpha, alphaFirst, premultiplied;

    explicit Reader(const Image& im)
        : image(im), components(im.componentsPerPixel()), bytes(im.bitsPerComponent / 8),
          grey(im.colorModel == ColorModel::Monochrome) {
        const AlphaInfo ai = im.alphaInfo;
        hasAlpha = ai == AlphaInfo::PremultipliedLast || ai == AlphaInfo::PremultipliedFirst || ai == AlphaInfo::Last ||
                   ai == AlphaInfo::First;
        // Also true for NoneSkipFirst: the leading component is stepped over there, but hasAlpha
        // stays false and it is not read as alpha.
        alphaFirst = ai == AlphaInfo::PremultipliedFirst || ai == AlphaInfo::First || ai == AlphaInfo::NoneSkipFirst;
        premultiplied = ai == AlphaInfo::PremultipliedLast || ai == AlphaInfo::PremultipliedFirst;
    }

    // read() checks no bounds, so this must hold before the first read. It allows one component
    // beyond the colours and wants every row, the last included, to be present at full
    // bytesPerRow.
    bool usable() const {
        const size_t colours = grey ? 1 : 3;
        const bool depthOk = image.floatComponents ? image.bitsPerComponent == 32
                                                   : (image.bitsPerComponent == 8 || image.bitsPerComponent == 16);
        return depthOk && (grey || image.colorModel == ColorModel::RGB) && components >= colours &&
               components <= colours + 1 && image.width > 0 && image.height > 0 &&
               image.bytesPerRow >= image.width * components * bytes &&
               image.pixels.size() >= image.bytesPerRow * image.height;
    }

    float sample(const uint8_t* p) const {
        if (image.floatComponents) {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        if (bytes == 1) return float(*p) / 255.0f;
        uint16_t v;
        std::memcpy(&v, p, 2);
        // Big-endian bytes 12 34 load as 0x3412 on a little-endian machine; the swap gives 0x1234.
        if (image.byteOrder == ByteOrder::Big16) v = uint16_t((v >> 8) | (v << 8));
        return float(v) / 65535.0f;
    }

    void read(size_t x, size_t y, float out[4]) const {
        const uint8_t* p = image.pixels.data() + y * image.bytesPerRow + x * components * bytes;
        const size_t first = alphaFirst ? 1 : 0;
        const size_t colours = grey ? 1 : 3;
        float a = 1.0f;
        if (hasAlpha) a = sample(p + (alphaFirst ? 0 : colours) * bytes);
        for (size_t c = 0; c < 3; ++c) out[c] = sample(p + (first + (grey ? 0 : c)) * bytes);
        // Straight colours are multiplied here because the bilinear sum and composite() both work
        // on premultiplied values; otherwise hidden colour in transparent pixels would bleed into
        // their neighbours. Without alpha, a is 1 and nothing changes.
        if (!premultiplied)
            for (size_t c = 0; c < 3; ++c) out[c] *= a;
        out[3] = a;
    }
};

// One premultiplied source pixel onto one destination pixel.
inline void composite(float* d, const float* s, CompositingOperation operation) {
    switch (operation) {
        case CompositingOperation::Copy:
            for (int c = 0; c < 4; ++c) d[c] = s[c];
            break;
        case CompositingOperation::SourceIn: {
            // The source survives only in proportion to the alpha already on the surface, and the
            // old colour is dropped.
            const float da = d[3];
            for (int c = 0; c < 4; ++c) d[c] = s[c] * da;
            break;
        }
        case CompositingOperation::SourceOver:
            // With s[3] = 0.25 over an opaque pixel, 0.75 of the old colour stays and alpha comes
            // to 0.25 + 0.75 = 1.
            for (int c = 0; c < 4; ++c) d[c] = s[c] + d[c] * (1.0f - s[3]);
            break;
    }
}

}  // namespace

BitmapContext::BitmapContext(size_t width, size_t height, std::vector<uint8_t> iccProfile)
    : iccProfile_(std::move(iccProfile)) {
    // Leaves both sides at 0 and pixels_ empty, which is what valid() reports.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return;
    width_ = width, height_ = height;
    pixels_.assign(width * height * 4, 0.0f);
}

void BitmapContext::clear() { std::fill(pixels_.begin(), pixels_.end(), 0.0f); }

void BitmapContext::drawImage(const Image& image, const AffineTransform& transform, CompositingOperation operation,
                              double alpha) {
    const Reader reader(image);
    AffineTransform inverse;
    if (!valid() || !reader.usable() || !transform.inverted(&inverse)) return;
    const double sw = double(image.width), sh = double(image.height);
    const float opacity = float(std::clamp(alpha, 0.0, 1.0));
    loops::parallelFor(tbb::blocked_range<size_t>(0, height_, 1), [&](const tbb::blocked_range<size_t>& rows) {
        for (size_t y = rows.begin(); y != rows.end(); ++y)
            for (size_t x = 0; x < width_; ++x) {
                // Pixel centres, mapped back into the image (lower-left origin).
                const double cx = double(x) + 0.5, cy = double(y) + 0.5;
                // Taking off 0.5 puts pixel centres on whole numbers. Under the identity x = 0
                // gives u = 0 and wu = 0, so the pixel is copied unblended; without it every draw
                // would blur by half a pixel.
                const double u = inverse.a * cx + inverse.c * cy + inverse.tx - 0.5;
                const double v = inverse.b * cx + inverse.d * cy + inverse.ty - 0.5;
                float s[4] = {0, 0, 0, 0};
                // Centres run from 0 to sw - 1, and up to one pixel beyond them a neighbour still
                // has weight. Further out s stays zero.
                if (u > -1.0 && v > -1.0 && u < sw && v < sh) {
                    const double fu = std::floor(u), fv = std::floor(v);
                    const double wu = u - fu, wv = v - fv;
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            const double px = fu + i, py = fv + j;
                            // A neighbour outside the image counts as transparent and the weights
                            // are not rescaled, so edges fade: u = -0.25 keeps only pixel 0, at
                            // weight 0.75.
                            if (px < 0 || py < 0 || px >= sw || py >= sh) continue;
                            const double w = (i ? wu : 1 - wu) * (j ? wv : 1 - wv);
                            float p[4];
                            // v counts rows from the bottom while the image stores the top row
                            // first: with height 4, py = 0 reads row 3.
                            reader.read(size_t(px), image.height - 1 - size_t(py), p);
                            for (int c = 0; c < 4; ++c) s[c] += float(w) * p[c];
                        }
                }
                for (int c = 0; c < 4; ++c) s[c] *= opacity;
                // Runs for pixels outside the image too, so Copy and SourceIn clear everything the
                // image does not cover, while SourceOver leaves it alone.
                composite(pixels_.data() + (y * width_ + x) * 4, s, operation);
            }
    });
}

void BitmapContext::drawImageInRect(const Image& image, double x, double y, double w, double h,
                                    CompositingOperation operation) {
    if (image.width == 0 || image.height == 0) return;
    // Scaling comes second so that it acts on image coordinates first: the corner (image.width,
    // image.height) lands on (x + w, y + h).
    drawImage(image, AffineTransform().translated(x, y).scaled(w / double(image.width), h / double(image.height)),
              operation);
}

void BitmapContext::fill(double red, double green, double blue, double alpha, CompositingOperation operation) {
    const float a = float(std::clamp(alpha, 0.0, 1.0));
    const float s[4] = {float(std::clamp(red, 0.0, 1.0)) * a, float(std::clamp(green, 0.0, 1.0)) * a,
                        float(std::clamp(blue, 0.0, 1.0)) * a, a};
    for (size_t i = 0; i < pixels_.size(); i += 4) composite(pixels_.data() + i, s, operation);
}

ImageRef BitmapContext::image(size_t bitsPerComponent) const {
    if (!valid() || (bitsPerComponent != 8 && bitsPerComponent != 16)) return nullptr;
    auto out = std::make_shared<Image>();
    out->width = width_, out->height = height_;
    out->bitsPerComponent = bitsPerComponent;
    out->bitsPerPixel = bitsPerComponent * 4;
    // Four components of bitsPerComponent / 8 bytes each: 100 pixels at 16 bits take 800 bytes.
    out->bytesPerRow = width_ * bitsPerComponent / 2;
    out->alphaInfo = AlphaInfo::PremultipliedLast;
    out->iccProfile = iccProfile_;
    out->pixels.resize(out->bytesPerRow * height_);
    const float scale = bitsPerComponent == 8 ? 255.0f : 65535.0f;
    for (size_t y = 0; y < height_; ++y) {
        const float* src = pixels_.data() + (height_ - 1 - y) * width_ * 4;  // rows come out top first
        uint8_t* row = out->pixels.data() + y * out->bytesPerRow;
        for (size_t i = 0; i < width_ * 4; ++i) {
            // Adding 0.5 makes the truncating cast round to nearest. The clamp keeps it in range:
            // 1.0 at 8 bits becomes 255.5 and is stored as 255.
            const float v = std::clamp(src[i], 0.0f, 1.0f) * scale + 0.5f;
            if (bitsPerComponent == 8) {
                row[i] = uint8_t(v);
            } else {
                const uint16_t w = uint16_t(v);
                std::memcpy(row + i * 2, &w, 2);
            }
        }
    }
    return out;
}

ImageRef resizeImage(const ImageRef& image, size_t width, size_t height) {
    if (!image) return nullptr;
    BitmapContext context(width, height, image->iccProfile);
    if (!context.valid()) return nullptr;
    context.drawImageInRect(*image, 0, 0, double(width), double(height), CompositingOperation::Copy);
    // Float sources come out at 8 bits. One that drawImage refuses leaves the new surface clear,
    // so the result is transparent and not null.
    return context.image(image->bitsPerComponent == 16 ? 16 : 8);
}

}  // namespace imageio
