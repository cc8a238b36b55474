#pragma once

#include <memory>
#include <string>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/lens/LensProfile.h>

namespace Exiv2 {
class ExifData;
}

namespace vexa {

// Connects a photo's metadata with the lens database, and the one-parameter automatic
// distortion model used when no profile is known.
class ImageLens {
public:
    // The camera-name canonical form without hyphens as well.
    static void canonizeName(std::string& name);

    // Empty when no stored profile matches the lens.
    static LensProfilePtr getLensProfile(std::string make, std::string model, std::string lensMaker,
                                         std::string lensModel, std::string lensName, int lensId);
    // Completes the lens fields from the file's tags; false (nothing changed) without tags.
    static bool getLensInfo(const Exiv2::ExifData* exif, std::string make, std::string model, std::string& lensName,
                            float& focalLen, float& focalLen35mm, float& focusDist, float& fNumber, int& lensId);
    // 1.0 for a camera the table does not know.
    static float getCropFactor(std::string make, std::string model);
    // Finds the record's lens profile and builds the record's two mappers from it: mapper
    // (distortion and aberration) and mapperAlt (vignetting). Without a profile the record's
    // mappers are left as they are.
    static void loadLensCorrectionInfo(const QuarnelExifData& record);

    // The source position whose content belongs at (x, y).
    static void getAutoLensDistortion(int width, int height, float amount, float scale, float x, float y, float& outX,
                                      float& outY);
    static void applyAutoLensDistortion(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height,
                                        float amount, float scale, const std::shared_ptr<ImageProcessingStatus>& status);
    // The amount and scale that bring image closest to reference; unchanged without reference.
    static void estimateAutoLensDistortion(const ImageDataPtrConst& image, const ImageDataPtrConst& reference,
                                           float& amount, float& scale,
                                           const std::shared_ptr<ImageProcessingStatus>& status);
};

}  // namespace vexa
