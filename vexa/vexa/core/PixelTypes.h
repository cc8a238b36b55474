#pragma once

#include <cstdint>
#include <type_traits>

namespace vexa {

template <typename T>
struct PixelRGB {
    T r{};
    T g{};
    T b{};
    constexpr bool operator==(const PixelRGB&) const = default;
};

template <typename T>
struct PixelRGBA {
    T r{};
    T g{};
    T b{};
    T a{};
    constexpr bool operator==(const PixelRGBA&) const = default;
};

// Alpha first: the layout of the four-channel planes of the edge-preserving kernels.
template <typename T>
struct PixelARGB {
    T a{};
    T r{};
    T g{};
    T b{};
    constexpr bool operator==(const PixelARGB&) const = default;
};

using PixelRGB_8 = PixelRGB<unsigned char>;
using PixelRGB_16 = PixelRGB<unsigned short>;
using PixelRGB_F = PixelRGB<float>;
using PixelRGBA_F = PixelRGBA<float>;
using Pixel_F = float;

static_assert(sizeof(PixelRGB<float>) == 12 && sizeof(PixelRGB_8) == 3 && sizeof(PixelRGB_16) == 6);
static_assert(sizeof(PixelRGBA<float>) == 16);
static_assert(std::is_trivially_copyable_v<PixelRGB<float>>);

// Luma with the Rec. 601 weights, the brightness the library's kernels and the merge use.
constexpr float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }
constexpr float luma(const PixelRGB<float>& p) { return luma(p.r, p.g, p.b); }

// Colour space of an image's pixels; each value names one of the library's built-in ICC profiles.
// 7 names no colour space and is carried by every mask.
enum ImageDataColorProfileType : int32_t {
    ImageDataColorProfileType_sRGB = 0,
    ImageDataColorProfileType_LinearSRGB = 1,
    ImageDataColorProfileType_KelvraRGB = 2,
    ImageDataColorProfileType_ProPhoto = 3,
    ImageDataColorProfileType_AdobeRGB = 4,
    ImageDataColorProfileType_D65XYZ = 5,
    ImageDataColorProfileType_DCIP3 = 6,
    ImageDataColorProfileType_Mask = 7,
};

// How far an image's pixels reflect its source.
enum ImageLoadState : int32_t {
    LOAD_ERROR = 0,
    THUMBNAIL = 1,
    QUARTER_LOADED = 2,
    FULL_LOADED = 3,
};

// "LOAD_ERROR", "THUMBNAIL", "QUARTER_LOADED", "FULL_LOADED"; "UNKNOWN" outside the range.
const char* imageLoadStateName(ImageLoadState state);

}  // namespace vexa
