#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <vexa/hdr/HDRTypes.h>

namespace vexa {

// Noise amount in [0, 1] of a photo from its colour depth and ISO speed: 8-bit sources count
// as fully noisy, others from ISO 100 upward.
float getNoiseAmount(int bits, float iso);

// Brings colour and some tone back from the unmerged photo into the single-image HDR, and
// pulls far-lifted dark pixels back toward the photo in proportion to `noise`.
void postProcessSingleHDR(const std::shared_ptr<const ImageData>& photo, const ImageDataPtr& merged, float noise);

// Raises saturation where the surroundings are already saturated.
void applySaturationHiglights(ImageData* image, float amount);

// Keeps the image's luminance and takes the frames' chroma, each weighted by its saturation.
void colorRecovery(const ImageDataPtr& image, std::vector<hdr_frame_t>& frames);

// Brightness in [-0.75, 0] and contrast in [0, 0.75] whose tone curves bring the merged
// image's coarse brightness map closest to the photo's.
std::pair<float, float> estimateBrightnessContrast(const std::shared_ptr<const ImageData>& photo,
                                                   const std::shared_ptr<const ImageData>& merged);

// Applies the brightness and then the contrast curve to every channel (values above 1 pass).
void applyAutoParams(const ImageDataPtr& image, float brightness, float contrast);

}  // namespace vexa
