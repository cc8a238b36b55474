#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace imageio {

// An allocator whose `resize` leaves new bytes unset: a bitmap's maker writes every byte of it,
// and clearing a few hundred megabytes first is one more pass over memory (the kernel already
// hands out zeroed pages). `assign(n, 0)` and `resize(n, 0)` still clear.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBytes = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

inline bool operator==(const PixelBytes& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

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
    // Rows as `bytesPerRow` says; grown uncleared, so whoever sizes it writes every byte.
    PixelBytes pixels;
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
