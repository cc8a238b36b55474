#pragma once

#include <memory>

#include <vexa/core/PixelTypes.h>

namespace vexa {

class ImageProcessingStatus;
struct LensCorrectionData;
struct QuarnelExifData;

// Bayer planes are width x height floats (white-balanced sensor values, 1.0 = full scale, not
// clamped); red sits at column parity redX and row parity redY. Outputs are width x height
// pixels, fully overwritten. Cancellation throws ImageProcessingStatus::cancelException.

// Bilinear demosaic from the existing neighbours of every sample.
void CFABayerBilinearInterpolate(PixelRGB<float>* rgb, const float* cfa, int width, int height, int redX, int redY,
                                 std::shared_ptr<ImageProcessingStatus> status);

// The plain road: on sRGB-encoded samples, green equilibration ("RAW.greenEquilibrate", in percent),
// bilinear, directional green and red/blue as differences against green. `fast` stops after the
// bilinear step. Planes under 2 x 2 take each sample as grey.
void CFABayerInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY, bool fast,
                         std::shared_ptr<ImageProcessingStatus> status);
// The same result, working in `cfa` itself, which it leaves holding scratch: one plane fewer.
void CFABayerInterpolateInPlace(float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY, bool fast,
                                std::shared_ptr<ImageProcessingStatus> status);

// The denoising road: the four sub-planes of the mosaic denoised as a group in a
// noise-stabilised domain give colour, a demosaic of the undenoised mosaic gives brightness
// (lightly denoised with `denoiseLuminance`). With `lensData`, a developed copy of the result
// starts the automatic lateral chromatic-aberration detection, whose future replaces
// lensData->autoCA. noiseLevel must be above 0. Planes under 4 x 4 take the plain road.
void CFABayerDenoiseAndInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY,
                                   float noiseLevel,
                                   std::shared_ptr<ImageProcessingStatus> status, bool denoiseLuminance,
                                   LensCorrectionData* lensData, const QuarnelExifData& exif);

// Evens the greens of red rows against those of blue rows where texture does not explain the
// difference; changes green samples in place.
void green_equilibrate(float* cfa, int width, int height, float threshold, int redX, int redY);
// The same one green at a time, without the processor's eight-lane form: the same bits.
void green_equilibrate_plain(float* cfa, int width, int height, float threshold, int redX, int redY);
namespace demosaic_detail {
// The plain road's green of every red and blue sample two or more from the edges, from the
// sRGB-encoded mosaic `e`, written into rgb[].g. With `lanes`, eight samples at a time where the
// processor has AVX2 (the same bits).
void directionalGreen(const float* e, PixelRGB<float>* rgb, int width, int height, int redX, int redY, bool lanes,
                      const ImageProcessingStatus* status = nullptr);
// CFABayerBilinearInterpolate's green alone, written into rgb[].g (red and blue untouched); with
// `skipInner`, the red and blue samples two or more from the edges, whose green directionalGreen
// writes, are left alone too.
void bilinearGreen(PixelRGB<float>* rgb, const float* cfa, int width, int height, int redX, int redY, bool skipInner,
                   const std::shared_ptr<ImageProcessingStatus>& status);
// CFABayerInterpolateInPlace; with `greenOnly` (what it does) the plain road's bilinear step forms
// green alone, without it the whole bilinear picture, whose red and blue the later steps replace;
// with `lanes` (what it does) the directional green and the differences take eight pixels at a
// time where the processor has AVX2: the same bits either way.
void interpolateInPlace(float* cfa, PixelRGB<float>* rgb, int width, int height, int redX, int redY, bool fast,
                        bool greenOnly, bool lanes, std::shared_ptr<ImageProcessingStatus> status);
}  // namespace demosaic_detail

// Scales the greens of even and of odd rows to their common mean.
void green_equilibrate_global(float* cfa, int width, int height, int redX, int redY);

}  // namespace vexa
