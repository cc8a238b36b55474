#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imageio {

// Colour-space model of a decoded image.
enum class ColorModel { Monochrome, RGB, CMYK, Lab, Indexed, Pattern, Unknown };

// Where the alpha sample sits, with the platform's numbering (5 and 6: an unused padding sample).
enum class AlphaInfo : uint32_t {
    None = 0,
    PremultipliedLast = 1,
    PremultipliedFirst = 2,
    Last = 3,
    First = 4,
    NoneSkipLast = 5,
    NoneSkipFirst = 6,
    Only = 7,
};

// Byte order of the components, with the platform's numbering (its bitmap-info bits 12 to 14).
enum class ByteOrder : uint32_t {
    Default = 0,
    Little16 = 1u << 12,
    Little32 = 2u << 12,
    Big16 = 3u << 12,
    Big32 = 4u << 12,
};

// The platform's bitmap-info bit of float components.
inline constexpr uint32_t kBitmapFloatComponents = 1u << 8;

// A decoded bitmap: rows top to bottom, `bytesPerRow` apart, samples of `bitsPerComponent`
// bits (8 or 16, 16-bit ones in the machine's byte order), colour samples in the order of the
// model (grey; R, G, B; C, M, Y, K) with the alpha or padding sample where `alphaInfo` says.
// Immutable once made; shared by whoever holds it.
struct Image {
    size_t width = 0;
    size_t height = 0;
    size_t bitsPerComponent = 8;
    size_t bitsPerPixel = 24;
    size_t bytesPerRow = 0;
    ColorModel colorModel = ColorModel::RGB;
    AlphaInfo alphaInfo = AlphaInfo::None;
    // The colour space's ICC profile; empty when the image carries none.
    std::vector<uint8_t> iccProfile;
    std::vector<uint8_t> pixels;
    // 32-bit float components instead of integers (then `bitsPerComponent` is 32).
    bool floatComponents = false;
    // How multi-byte components are stored; Default is the machine's order.
    ByteOrder byteOrder = ByteOrder::Default;

    // The platform's bitmap info: alpha layout, float flag and byte order in one number.
    uint32_t bitmapInfo() const {
        return uint32_t(alphaInfo) | (floatComponents ? kBitmapFloatComponents : 0u) | uint32_t(byteOrder);
    }
    size_t componentsPerPixel() const { return bitsPerComponent ? bitsPerPixel / bitsPerComponent : 0; }
};

using ImageRef = std::shared_ptr<const Image>;

}  // namespace imageio
