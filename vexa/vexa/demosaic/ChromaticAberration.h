#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>

namespace vexa {

class ImageProcessingStatus;

// Lateral chromatic aberration as relative scale offsets about the image centre
// (width / 2, height / 2): a pixel at distance d takes its channel from (1 + offset) * d.
// Estimates search the red and blue offsets that take most colour off strong edges; green is
// always 0. Every function needs width >= 2 and height >= 2.

// Four floats a pixel; channels 1, 2, 3 are red, green, blue, channel 0 is carried through.
void chromaticAberrationsEstimate(const float* image, int width, int height, float& red, float& green, float& blue);
void chromaticAberrationsEstimate(const PixelRGB<float>* image, int width, int height, float& red, float& green,
                                  float& blue);
// One (1 + red offset, 1 + blue offset) per band of luma; throws
// ImageProcessingStatus::cancelException when the status (may be empty) is cancelled.
std::vector<std::pair<float, float>> chromaticAberrationsEstimate(const PixelRGB<float>* image, int width, int height,
                                                                  unsigned long bands,
                                                                  std::shared_ptr<ImageProcessingStatus> status);

// Resamples each channel by its offset in place. The four-channel form keeps a pixel as it was
// when resampling would raise its saturation, unless `noGuard`.
void chromaticAberrationReduce(float* image, int width, int height, float red, float green, float blue, bool noGuard);
void chromaticAberrationReduce(PixelRGB<float>* image, int width, int height, float red, float green, float blue);

// An opened image with its chromatic aberration estimated and reduced on a copy of its pixels,
// over the same metadata; the image itself is left alone. Images under 2 x 2 come back as
// they are.
ImagePtr chromaticAberrationCorrectedCopy(const ImagePtr& image);

// Starts the banded estimate (one band) of a developed image on a thread of its own.
std::shared_ptr<IFuture<LensCorrectionData::AutoDetected::ca_t>> detectRawAutoLensCA(
    std::shared_ptr<const _ImageData<PixelRGB<float>>> image, std::shared_ptr<ImageProcessingStatus> status);

// The end of the denoising demosaics: a copy of the white-balanced result with the balance
// taken off is developed for the record's white (on a private copy of its camera profile) and
// the detection of it replaces lens.autoCA. A cancellation leaves lens.autoCA as it was and
// throws cancelException; `caller` names the demosaic in the diagnostic.
void startAutoLensCADetection(const PixelRGB<float>* rgb, int width, int height,
                              const std::shared_ptr<ImageProcessingStatus>& status, LensCorrectionData& lens,
                              const QuarnelExifData& exif, const char* caller);

}  // namespace vexa
