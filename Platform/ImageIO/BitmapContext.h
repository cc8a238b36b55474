#pragma once

#include <cstddef>
#include <vector>

#include <Platform/ImageIO/Image.h>

namespace imageio {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty, as the platform's affine struct.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // Each applies the step before the transform (the platform's order: translate then scale
    // maps p to T(S(p))).
    AffineTransform translated(double dx, double dy) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    bool inverted(AffineTransform* out) const;
};

enum class CompositingOperation { SourceOver, Copy, SourceIn };

// A drawing surface of RGBA pixels, premultiplied, with the origin at the lower left. Images are
// drawn through a transform with bilinear sampling; the result comes out at 8 or 16 bits.
class BitmapContext {
public:
    // Empty (and `valid()` false) for a zero side or one beyond 2^15 pixels.
    BitmapContext(size_t width, size_t height, std::vector<uint8_t> iccProfile = {});

    bool valid() const { return width_ > 0 && height_ > 0; }
    size_t width() const { return width_; }
    size_t height() const { return height_; }
    void clear();
    // The image's pixel (0, 0) is its lower-left corner; `transform` maps image coordinates to
    // the context's. Images of 8, 16 or 32-bit float components, grey or RGB, with or without
    // alpha.
    void drawImage(const Image& image, const AffineTransform& transform, CompositingOperation operation,
                   double alpha = 1.0);
    // Draws the whole image scaled into the rectangle (x, y, w, h), lower-left origin.
    void drawImageInRect(const Image& image, double x, double y, double w, double h,
                         CompositingOperation operation = CompositingOperation::SourceOver);
    // Fills the whole surface with one colour (straight components, 0 to 1).
    void fill(double red, double green, double blue, double alpha, CompositingOperation operation);
    // Premultiplied last alpha at 8 or 16 bits; null for another depth.
    ImageRef image(size_t bitsPerComponent = 8) const;

private:
    size_t width_ = 0, height_ = 0;
    std::vector<uint8_t> iccProfile_;
    std::vector<float> pixels_;  // RGBA premultiplied, rows bottom to top
};

// The image redrawn at the size (no longer kept in proportion); null for a zero side.
ImageRef resizeImage(const ImageRef& image, size_t width, size_t height);

}  // namespace imageio
