#pragma once

#include <functional>
#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/image/model/ImageMetadata.h>

namespace vexa {

using ImageDataFPtr = std::shared_ptr<_ImageData<float>>;
using ImageDataFPtrConst = std::shared_ptr<const _ImageData<float>>;

// Sets aside the part of every channel above 1 so that an effect for 0..1 values can run on
// an HDR picture: returns max(v - 1, 0) per channel and changes the image to
// clamp(v, 0, 1) x level. Null, with a diagnostic, for a null image or level 0 (the inverse
// would divide by it).
ImageDataPtr clipHighlights(const ImageDataPtr& image, float level);
// v = v / level + excess per channel: with the result of clipHighlights and the same level,
// every non-negative input comes back. Images of different sizes are refused.
void unclipHighlights(const ImageDataPtr& image, const ImageDataPtrConst& excess, float level);

// The as-shot white balance of the image's source.
void getDefaultTemperatureTint(const std::shared_ptr<Image>& image, float& temperature, float& tint);
// The white balance that makes (r, g, b) neutral for an image now balanced at (temperature, tint).
void getTemperatureTintForPixel(float r, float g, float b, float temperature, float tint, float* outTemperature,
                                float* outTint);
// Develops a camera-space picture into `target` with a candidate white balance. Raw
// development sits above this area and registers it when the library loads; registering
// returns the function it replaces.
using RawPixelDevelop = std::function<void(const ImageDataPtrConst& source, const ImageDataPtr& target,
                                           const ImageMetadata& metadata, float temperature, float tint)>;
RawPixelDevelop registerRawPixelDevelop(RawPixelDevelop develop);

// The white-balance picker: the white balance that makes the pixel at `point` neutral, from the
// as-shot values of the metadata. A camera-space raw picture (a record with a camera profile) is
// reduced to the picked pixel, which is developed with every candidate. True when the outputs
// were written; false, with a diagnostic and the outputs untouched, for a point outside the
// image.
bool getTemperatureTintForPickedPoint(const ImageDataPtrConst& image, ImageMetadata& metadata, Point point,
                                      float* outTemperature, float* outTint);

// Luma 0.299 R + 0.587 G + 0.114 B per pixel, not clamped; null for a null image.
MaskImagePtr getLuminocityMask(const ImageDataPtrConst& image);
// Gain maps (colour-profile type 7) of a's size: (max(b, 0) + e) / (max(a, 0) + e) with
// e = 10 / 65535, of the luma, per channel, or per value; pixels pair by index. Null, with a
// diagnostic, when an image is missing or b has fewer pixels than a.
ImageDataFPtr getImagesMulTransformMap(const ImageDataPtrConst& a, const ImageDataPtrConst& b);
ImageDataPtr getImagesMulTransformMapRGB(const ImageDataPtrConst& a, const ImageDataPtrConst& b);
// The same per-channel map written over b, which is handed back: a caller done with b holds no
// second picture. Null, b untouched, where the other would be null.
ImageDataPtr mulTransformMapRGBOver(const ImageDataPtrConst& a, ImageDataPtr b);
ImageDataFPtr getImagesMulTransformMap(const ImageDataFPtrConst& a, const ImageDataFPtrConst& b);
// One pixel of the luma map: what getImagesMulTransformMap writes for the pair.
float mulTransformGain(const PixelRGB<float>& a, const PixelRGB<float>& b);

// The gain that compensates shadows: amount where Y(p1) >= Y(p2), falling towards 5 % of it
// as Y(p1) / Y(p2) falls to 0, and never below 1.
float doShadowsCompensation(PixelRGB<float> p1, PixelRGB<float> p2, float amount);

// A deep copy of the whole image for an asynchronous task; null for null.
ImageDataPtr capture(const ImageDataPtrConst& image);

}  // namespace vexa
