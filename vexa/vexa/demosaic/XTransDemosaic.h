#pragma once

#include <memory>

#include <vexa/core/PixelTypes.h>

struct noiseprofile_t;

namespace vexa {

class ImageProcessingStatus;
struct LensCorrectionData;
struct QuarnelExifData;

// X-Trans planes: width x height white-balanced floats; pattern[y % 6][x % 6] is the colour of
// (x, y): 0 red, 1 green, 2 blue. Outputs are width x height pixels, fully overwritten.

// Per-colour means over the clamped 3 x 3 neighbourhood, in a band of `border` samples along
// the edges.
void xtransborder_interpolate(const float* cfa, PixelRGB<float>* rgb, int border, int width, int height,
                              const unsigned char (*pattern)[6]);
// Per-colour means over 3 x 3 neighbourhoods.
void CFAXTransInterpolateFast(const float* cfa, PixelRGB<float>* rgb, int width, int height,
                              const unsigned char (*pattern)[6]);
// Three-pass, eight-direction Markesteijn demosaic with an 8-sample border fill; planes under
// 23 x 23 take the fast road.
void CFAXTransInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height,
                          const unsigned char (*pattern)[6]);

// Markesteijn brightness with colour from a denoised Bayer-like mosaic rebuilt from it,
// recombined in the working space of the record's camera profile (identity without one).
// With `lensData`, starts the automatic chromatic-aberration detection as the Bayer road does.
void CFAXTransDenoiseAndInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height,
                                    const unsigned char (*pattern)[6], float noiseLevel,
                                    const noiseprofile_t& noiseProfile, std::shared_ptr<ImageProcessingStatus> status,
                                    bool denoiseLuminance, LensCorrectionData* lensData, const QuarnelExifData& exif);
// The same, with `scratch` (width x height floats, may be null) free to be overwritten once the
// Markesteijn pass has read `cfa` (it may be `cfa` itself): the plane the mosaic was handed in.
void CFAXTransDenoiseAndInterpolate(const float* cfa, float* scratch, PixelRGB<float>* rgb, int width, int height,
                                    const unsigned char (*pattern)[6], float noiseLevel,
                                    const noiseprofile_t& noiseProfile, std::shared_ptr<ImageProcessingStatus> status,
                                    bool denoiseLuminance, LensCorrectionData* lensData, const QuarnelExifData& exif);

}  // namespace vexa
