#pragma once

#include <memory>
#include <optional>
#include <string>

#include <Platform/DNG/DngMatrix.h>
#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/raw/RawImageData.h>
#include <vexa/camera_profiles/RawImageDevelop.h>

namespace vexa {

class DCPData;
class ImageProcessingStatus;

// One opened camera raw file: its sensor data, as-shot white balance, camera record and the
// embedded thumbnail decoded in the background. The decoder adapter derives from it and fills
// it in `open`. One RawImage must not render from two threads at once.
class RawImage {
public:
    struct exception_t {
        // Thrown by open when the file is a DNG to be read on the DNG road instead.
        struct DngIsNotRaw {};
    };

    explicit RawImage(std::shared_ptr<bool> cancel);
    virtual ~RawImage();
    RawImage(const RawImage&) = delete;
    RawImage& operator=(const RawImage&) = delete;

    virtual bool open(const std::string& path, int flags, int options) = 0;
    // Renders `rect` of the sensor into `image` through the container, with the camera's white
    // balance and, with `denoise`, the noise level of the shot's ISO; copies the container's
    // clippedWhite into the record afterwards. Throws std::logic_error without rawData; the
    // container's exceptions pass.
    virtual void render(Rect rect, _ImageData<PixelRGB<float>>* image, bool denoise, bool fineDenoise,
                        bool enhanceDetails, LensCorrectionData* lens);
    virtual int reductionFactor();

    // The camera profile prepared for the as-shot white (whiteXY is set on the way); empty when
    // the camera has no profile or its preparation fails.
    std::shared_ptr<DCPData> createDCPData(std::string make, std::string model, std::string path,
                                           const dng::Vector* cameraNeutral, const dng::Matrix* colorMatrix);
    // Prepares `dcp` for the white of cameraWhiteBalance and keeps that white in whiteXY.
    void prepareAsShotWhite(DCPData& dcp);
    // Waits for the background decode; empty without a thumbnail. Rethrows the decode's failure.
    std::shared_ptr<const _ImageData<PixelRGB<float>>> cameraThumbnail() const;
    // Brightness, then contrast, that make `image` look like `reference` on grids of at most
    // 256 x 256 cells.
    void autoBrightnessEstimate(std::shared_ptr<const _ImageData<PixelRGB<float>>> image,
                                std::shared_ptr<const _ImageData<PixelRGB<float>>> reference, float& brightness,
                                float& contrast);

    // 1 (or the camera's own level) plus 1.5 * sqrt((iso - 100) / 25600) above ISO 100.
    static float noiseLevelFor(std::optional<float> cameraLevel, float isoSpeed);
    // 1 / multiplier per channel, normalised by the largest.
    static dng::Vector asShotNeutral(const float (&whiteBalance)[4]);

    RawImageDevelop rawDevelop;
    std::shared_ptr<RawImageData> rawData;
    std::shared_ptr<IFuture<std::shared_ptr<_ImageData<PixelRGB<float>>>>> thumbnailFuture;
    std::string make;
    std::string model;
    Rect cropRect;
    float whiteXY[2] = {0.3127f, 0.3290f};
    float cameraWhiteBalance[4] = {1, 1, 1, 1};
    std::shared_ptr<ImageProcessingStatus> status;
    QuarnelExifData exifData;
    // The file's complete EXIF tag set, read with the camera record.
    std::shared_ptr<const Exiv2::ExifData> exifTags;

protected:
    // The open's reduced development for the detections, which runs in the background. It reads
    // the container's clipped white as the open left it and, on full-colour data, writes it: a
    // render of data with a clip mask waits for it, so that what it reads does not depend on
    // which of the two ended first.
    // Held weakly, so the development goes once the detections are done with it.
    std::weak_ptr<IFutureBase> openDevelopment;
};

}  // namespace vexa
