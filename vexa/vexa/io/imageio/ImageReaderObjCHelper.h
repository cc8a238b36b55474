#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/ImageSource.h>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/io/imageio/VXExifData.h>

#include <libraw/libraw.h>

namespace vexa {

// The platform reading path: files (or file bytes) that the system decodes, turned into
// library images in the working space, upright, with their camera record; the raw routing of
// that path and its small queries. Stateless: class operations only. Failures come back as
// empty results without a message; a failed pixel conversion raises std::invalid_argument
// ("Invalid parameter not satisfying: ...").
class ImageReaderObjCHelper {
public:
    ImageReaderObjCHelper() = delete;

    static VXExifData makeTechnnicalInfoFromDictionary(const imageio::Dictionary* properties);
    static int getColorDepthAtURL(const std::string& path);
    static bool canOpenImageAtURL(const std::string& path);

    static bool isLibrawForcedCamera(const std::string& model);
    static bool isLibrawSkippedCamera(const std::string& model);
    static bool isLibrawSkippedFormat(const std::string& extension);
    static std::vector<std::string> exceptionalImageTypes();
    static std::vector<std::string> librawSupportedImageTypes();
    static bool isLibrawSkippedCameraForImageProperties(const imageio::Dictionary* properties);
    static bool isLibrawForcedCameraForImageProperties(const imageio::Dictionary* properties);
    // The backward version of the DNG dictionary is exactly two numbers, the second 4.
    static bool isDng14(const imageio::Dictionary* properties);

    // The fast-open flag has no effect on this path.
    static ImagePtr extractFromURL(const std::string& path, bool fastOpen);
    static ImagePtr extractFromData(const std::vector<uint8_t>& data);
    // (width, height) through LibRaw; zero on failure.
    static _Size<double> sizeForRawImageWithPath(const std::string& path);
    static ImagePtr extractBitmap(const imageio::ImageRef& image, int orientation, const VXExifData& exifData);
    static Size getImageSize(const std::string& path);
    static ImageDataPtr getImageData(const imageio::ImageRef& image);
    static ImageDataPtr getThumbnail(const std::string& path, double maxPixelSize);

    // The as-shot white balance of an open raw; zero (or NaN) camera multipliers become 1 in
    // the handle itself.
    static void getTemperature(float* temperature, float* tint, libraw_data_t* rawData);

    // Develops an open raw into the working space with its thumbnail, automatic correction and
    // camera record. On failure the handle is closed and set to null; on success it stays open
    // (its decoded data recycled) for the caller to close.
    static ImagePtr extractLibrawData(libraw_data_t** rawData, _Size<double> overridenSize, const VXExifData& exifData);
    static ImagePtr extractLibrawData(libraw_data_t** rawData, _Size<double> overridenSize, const VXExifData& exifData,
                                      bool fastOpen);
    static ImagePtr _extractLibrawData(libraw_data_t** rawData, _Size<double> overridenSize, VXExifData exifData,
                                       bool fastOpen);
    // Sets the output parameters of the working space (a centred crop for a non-zero size, half
    // size for fast open) and develops into an ARGB float buffer the caller frees.
    static bool _extractData(libraw_data_t* rawData, _Size<double> overridenSize, const VXExifData& exifData,
                             float** data, int* width, int* height, bool fastOpen);

    // The centred crop box LibRaw is given for a wanted size: x, y, width, height.
    static Rect cropBoxForOverridenSize(_Size<double> overridenSize, int rawWidth, int rawHeight);
    // The operations (1 counter-clockwise, 2 half turn, 3 clockwise, 4 vertical reflect, 5
    // horizontal reflect) that turn a bitmap of the EXIF orientation upright.
    static std::vector<int> orientationOperations(int orientation);

private:
    static ImagePtr wrap(ImageDataPtr data, const QuarnelExifData& record);
    // The colour of a w x h buffer of ARGB floats (alpha first) as a working-space image.
    static ImageDataPtr rgbOfARGB(const float* argb, int w, int h);
};

}  // namespace vexa
