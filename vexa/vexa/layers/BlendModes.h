#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

class MaskImage;

using Pixel_F = float;

// Values are stored in documents and exchanged with the framework: never renumber.
enum BlendModeType : int32_t {
    BlendModeType_Normal = 0,
    BlendModeType_Multiply = 1,
    BlendModeType_ColorBurn = 2,
    BlendModeType_Screen = 3,
    BlendModeType_Overlay = 4,
    BlendModeType_SoftLight = 5,
    BlendModeType_Darken = 6,
    BlendModeType_HardLight = 7,
    BlendModeType_Lighten = 8,
    BlendModeType_Difference = 9,
    BlendModeType_Subtract = 10,
    BlendModeType_Luminosity = 11,
    BlendModeType_Hue = 12,
    BlendModeType_Color = 13,
};

inline constexpr int kBlendModeCount = 14;

inline constexpr bool isValidBlendMode(BlendModeType mode) { return mode >= 0 && mode < kBlendModeCount; }

// One channel: a is the top value, b the base value. Nothing is clamped.
using BlendChannelFunction = float (*)(float a, float b);

// The per-channel function of modes Normal to Subtract; null for the colour-model modes and
// for values that are not a mode.
BlendChannelFunction blendChannelFunction(BlendModeType mode);

// out = base·(1 − opacity) + f(top, base)·opacity per channel; out may be top or base.
void blendPix(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out, float opacity,
              BlendChannelFunction f);
// Colour-model modes over pixels clamped to [0, 1]; the mix uses the unclamped base. The
// function argument is not used. out may be top or base.
void blendPixLuminosity(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out,
                        float opacity, BlendChannelFunction f = nullptr);
void blendPixHue(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out, float opacity,
                 BlendChannelFunction f = nullptr);
void blendPixColor(const PixelRGB<float>& top, const PixelRGB<float>& base, PixelRGB<float>& out, float opacity,
                   BlendChannelFunction f = nullptr);

// Buffer blends over `count` pixels of each buffer. The zero rectangle or the zero size
// blends all of them; otherwise only `rect` of an image of `size` (clipped to it), with the
// pixels outside untouched. The weight at a pixel is opacity × mask (mask may be null; its
// values are not clamped). out may be top or base. False, with a diagnostic, when the mode is
// unknown or `size` needs more than `count` pixels; out is then untouched.
bool blendModeNormal(const PixelRGB<float>* top, const PixelRGB<float>* base, PixelRGB<float>* out,
                     const float* mask, float opacity, size_t count, Rect rect, Size size);
template <typename T>
bool blendLoop(const T* top, const T* base, T* out, const float* mask, float opacity, BlendModeType mode,
               size_t count, Rect rect, Size size);
extern template bool blendLoop<PixelRGB<float>>(const PixelRGB<float>*, const PixelRGB<float>*, PixelRGB<float>*,
                                                const float*, float, BlendModeType, size_t, Rect, Size);

// Blends top over base into result. Top and base must have the same size and colour space,
// a mask the size of top; an empty result becomes a copy of top first, an existing one must
// have base's type. The rectangle (the zero rectangle: all) is clipped to the image. False,
// with a diagnostic, on any mismatch or an unknown mode; result keeps its pixels then.
bool blendImages(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                 std::shared_ptr<const _ImageData<Pixel_F>> mask, float opacity, BlendModeType mode, Rect rect);

// blendImages with a shortcut: opacity exactly 1, Normal and no mask copy top into result
// (only the rectangle when one is given and result already has base's type).
bool blendTwoImageData(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result, float opacity,
                       BlendModeType mode, std::shared_ptr<const _ImageData<Pixel_F>> mask, Rect rect);

}  // namespace vexa
