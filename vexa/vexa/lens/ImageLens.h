#pragma once

#include <memory>
#include <string>
#include <utility>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/lens/LensProfile.h>

namespace Exiv2 {
class ExifData;
}

namespace vexa {

// What a file says of the focal length: the shot's and the lens's range (each -1 or 0 when
// unknown).
struct LensFocalLengths {
    float shot = -1, minimum = -1, maximum = -1;
};

// Connects a photo's metadata with the lens database, and the one-parameter automatic
// distortion model used when no profile is known.
class ImageLens {
public:
    // The camera-name canonical form without hyphens as well.
    static void canonizeName(std::string& name);

    using FocalLengths = LensFocalLengths;
    // Empty when no stored profile matches the lens. A name whose focal range does not hold
    // the shot's focal length, or differs from the file's own range, does not name the lens
    // (exiv2 reads some lens numbers that several lenses share as one of them); nor does a
    // stored lens whose name does so. When the names find nothing, lensfun's word matching
    // (every word of the file's name in the stored one) and then the file's focal range pick it.
    static LensProfilePtr getLensProfile(std::string make, std::string model, std::string lensMaker,
                                         std::string lensModel, std::string lensName, int lensId,
                                         const FocalLengths& focal = {});
    // The focal range a lens name states ("70-200mm", "EF50mm"): false when it states none.
    static bool focalRangeOfName(const std::string& name, float& minimum, float& maximum);
    // The file's make as the crop-factor table and lensfun write it: the company's legal
    // suffix dropped ("NIKON CORPORATION" -> "nikon"), canonized.
    static std::string canonicalMaker(const std::string& make);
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
    // The copies of image and reference, at most 64 pixels wide, that the estimate below
    // compares (the same bits as it makes of them itself, and given these it makes the same
    // again): a caller holding large pictures can let them go before the search. The pictures
    // themselves when the estimate would make no copies.
    static std::pair<ImageDataPtrConst, ImageDataPtrConst> distortionComparisonPair(const ImageDataPtrConst& image,
                                                                                   const ImageDataPtrConst& reference);
    // The size of those copies: at most 64 pixels wide, of the image's shape; empty where the
    // estimate makes none.
    static Size distortionComparisonSize(Size image, Size reference);
    // The amount and scale that bring image closest to reference; unchanged without reference;
    // amount 0 and scale 1 (no correction) when no candidate can be measured.
    static void estimateAutoLensDistortion(const ImageDataPtrConst& image, const ImageDataPtrConst& reference,
                                           float& amount, float& scale,
                                           const std::shared_ptr<ImageProcessingStatus>& status);
};

}  // namespace vexa
