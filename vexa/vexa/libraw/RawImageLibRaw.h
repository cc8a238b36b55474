#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <libraw/libraw_types.h>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/IFuture.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/raw/RawImage.h>
#include <vexa/raw/RawImageData.h>

class LibRaw;

namespace vexa {

enum ThumbnailFormat : int32_t {
    ThumbnailFormat_None = 0,
    ThumbnailFormat_JPEG = 1,
    ThumbnailFormat_Bitmap = 2,
};

// A camera raw file opened over LibRaw into sensor data of its colour-filter layout, with
// camera profile, metadata, default crop, lens data and a background preview.
class RawImageLibRaw : public RawImage {
public:
    using DngIsNotRaw = RawImage::exception_t::DngIsNotRaw;

    explicit RawImageLibRaw(std::shared_ptr<bool> cancel);
    ~RawImageLibRaw() override;
    RawImageLibRaw(const RawImageLibRaw&) = delete;
    RawImageLibRaw& operator=(const RawImageLibRaw&) = delete;

    // Throws std::runtime_error naming the file, DngIsNotRaw, or the cancel exception.
    void open(const std::string& path, bool withThumbnail, bool extractClippedWhites);
    // The reader's form: open flag 0x2 asks for the thumbnail, the colour-denoise flag for the
    // denoise of a picture forced to RGB, a nonzero option for the clip mask. True, or one of
    // the exceptions above.
    bool open(const std::string& path, int flags, int options) override;
    // LibRaw's processing into the container of the file's layout. False when LibRaw fails
    // or the developed picture has an unsupported number of colours.
    bool unpack(LibRaw* raw, bool& forceRGB);
    // The second half of unpack: LibRaw's processed picture, turned upright, into a new
    // container of the layout (or RGB when forced).
    bool storeProcessed(LibRaw* raw, bool forced);
    // The DNG default crop when there is one, else the visible rectangle of the sensor data.
    Rect defaultCrop() const;
    // Fills the record (and the file's EXIF tag set) from the opened instance.
    void processMetadata(QuarnelExifData& record, LibRaw* raw, const std::string& path);

    static Rect getCropRect(const LibRaw* raw);
    // LibRaw 0.20 reports the Olympus aspect frame as the raw inset crop; it decides for
    // Olympus files, the table for every other camera.
    static Rect getCropRect(const char* make, const char* model, const libraw_raw_inset_crop_t& olympusFrame,
                            unsigned long width, unsigned long height, bool rotated);
    static Rect cropRectForCropSize(unsigned long cropWidth, unsigned long cropHeight, unsigned long width,
                                    unsigned long height, bool rotated);

    // A DNG default crop (in stored pixels of an output W x H before turning) in the upright
    // picture; the empty rectangle when it does not fit.
    static Rect orientDngCrop(Rect crop, int W, int H, int flip);

    bool openThumbnail(const std::string& path);
    // Pixels come from the memory manager; the caller returns them.
    static bool extractThumbnail(const void* bytes, int length, ThumbnailFormat format, int orientation,
                                 size_t width, size_t height, size_t* outWidth, size_t* outHeight, float** pixels,
                                 int maxSize, std::shared_ptr<ImageProcessingStatus> status);
    // Decodes the thumbnail openThumbnail read into thumbnailImage (working space, upright, at
    // most maxSize wide when maxSize > 0); false, with the image left as it was, on failure.
    bool unpackThumbnail(int maxSize);

    // The make and model under which profiles and lens data know the camera.
    static void mendCameraName(const std::string& make, std::string& model);
    static float clippedWhiteThreshold(const std::string& make, const std::string& model);
    // An EXIF focus distance as "n/d" or a plain number; false (value kept) otherwise.
    static bool parseFocusDistance(const std::string& text, float& value);
    // The as-shot multipliers, or the daylight ones when the as-shot are unusable, scaled so
    // that the largest is 1.
    static void normaliseMultipliers(const float camMul[4], const float preMul[4], float out[4]);
    // LibRaw's automatic brightening of its output, which it applies only when it writes a
    // picture out: the factor that takes the level that the brightest 1 % of some colour reach
    // to white (at least 1), over `count` processed pixels of `colors` channels.
    static float autoBrightFactor(const uint16_t (*image)[4], size_t count, int colors);

    // Whether a picture forced to RGB is denoised while LibRaw interpolates it; the reader's
    // open takes it from the colour-denoise flag.
    bool colorDenoise = true;

    // The embedded preview as LibRaw delivers it.
    std::unique_ptr<uint8_t[]> thumbnailBytes;
    uint32_t thumbnailLength = 0;
    ThumbnailFormat thumbnailFormat = ThumbnailFormat_None;
    int32_t thumbnailOrientation = 0;
    int32_t thumbnailWidth = 0;
    int32_t thumbnailHeight = 0;
    // The picture of the last successful unpackThumbnail.
    std::shared_ptr<_ImageData<PixelRGB<float>>> thumbnailImage;
};

}  // namespace vexa
