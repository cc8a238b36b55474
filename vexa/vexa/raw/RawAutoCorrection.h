#pragma once

#include <memory>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/IFuture.h>
#include <vexa/image/model/ImageMetadata.h>

namespace vexa {

class ImageProcessingStatus;
class RawImageData;

// The automatic exposure, brightness and contrast of a fast raw preview.
class RawAutoCorrection {
public:
    float scale = 1.0f;       // exposure multiplier
    float brightness = 0.0f;  // positive brightens; |brightness| < 1 / 0.7
    float contrast = 0.0f;    // positive raises contrast

    void apply(float& r, float& g, float& b) const;
    // Undoes apply: revert(apply(v)) == v up to rounding.
    void revert(float& r, float& g, float& b) const;
};

// Per pixel of `source` into the same position of `destination` (at least the source's size;
// may be the source).
void rawAutoCorrectionApply(std::shared_ptr<const _ImageData<PixelRGB<float>>> source,
                            std::shared_ptr<_ImageData<PixelRGB<float>>> destination, const RawAutoCorrection& c);
void rawAutoCorrectionRevert(std::shared_ptr<const _ImageData<PixelRGB<float>>> source,
                             std::shared_ptr<_ImageData<PixelRGB<float>>> destination, const RawAutoCorrection& c);

// Stretches the ARGB float preview to its white, then (with a reference, the camera thumbnail as
// ARGB float) fits and applies brightness and contrast; returns what it applied.
RawAutoCorrection rawAutoCorrectionProcess(float* pixels, int width, int height, float* reference,
                                           unsigned long referenceWidth, unsigned long referenceHeight);

// The data rendered reduced by its native factor and developed for the record's white on a
// private copy of the camera profile, in the background: what both detections below compare
// with the thumbnail. Throws std::system_error when no thread can be started.
// The size of that development: the data reduced by its native factor, its aspect kept.
Size reducedDevelopmentSize(const RawImageData& data);
using ReducedDevelopment = std::shared_ptr<IFuture<std::shared_ptr<const _ImageData<PixelRGB<float>>>>>;
ReducedDevelopment startReducedDevelopment(const QuarnelExifData& exif, std::shared_ptr<RawImageData> rawData);

// Background detections of a freshly opened raw. Each compares the reduced development (the
// shared one when given, else its own) with the thumbnail; the future goes into the record (the
// distortion one into its lens-correction data, the tone one into autoDetectedTone). Without a
// thumbnail the distortion answers amount 0, scale 1 and the tone future is not valid. Throw
// std::system_error when no thread can be started.
// The distortion detection answers what is ready once it holds no development and no thumbnail
// enlarged to one (it lets go of them before its search, which compares small copies), or once
// it has ended however it ended.
std::shared_ptr<IFutureBase> detectRawAutoLensDistortion(QuarnelExifData& exif, std::shared_ptr<RawImageData> rawData,
                                                         std::shared_ptr<const _ImageData<PixelRGB<float>>> thumbnail,
                                                         std::shared_ptr<ImageProcessingStatus> status,
                                                         ReducedDevelopment shared = {});
void detectRawAutoToneInfo(QuarnelExifData& exif, std::shared_ptr<RawImageData> rawData,
                           std::shared_ptr<const _ImageData<PixelRGB<float>>> thumbnail,
                           ReducedDevelopment shared = {});

}  // namespace vexa
