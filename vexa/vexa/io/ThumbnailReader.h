#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Magick++.h>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageTransformSettings.h>

struct _Epeg_Image;
class LibRaw;

namespace vexa {

// Decodes the small preview of a file, brings it upright and delivers it at the wanted size
// as sRGB float data. Readers live on the stack of the call that uses them.
class ThumbnailReader {
public:
    ThumbnailReader(std::string path, Size wanted) : path(std::move(path)), wantedSize(wanted) {}
    virtual ~ThumbnailReader() = default;

    // Empty when the preview cannot be had.
    ImageDataPtr process();

    // The wanted size completed from the source size: the longer wanted side becomes the
    // longer side, the other follows the aspect ratio; (0, 0) keeps the source size. Never
    // larger than the source, whose pixels are all there is.
    static void completeSize(const Size& source, Size& wanted);
    // Orientations 5 to 8 exchange width and height.
    static bool viceVersa(OrientationType orientation) { return orientation >= 5 && orientation <= 8; }

protected:
    virtual bool obtainThumbnailImage() = 0;
    virtual OrientationType getOrientation() = 0;
    virtual void rotate(OrientationType orientation) = 0;
    virtual bool checkOrientation() { return true; }

    // Decodes an opened fast-JPEG handle at the completed size into `image`.
    bool fastOpenJpeg(_Epeg_Image* handle);
    // Scales `image` to exactly the wanted size.
    void resize();

    std::string path;
    Size wantedSize;
    Size sourceSize;
    Magick::Image image;
};

class JpegThumbnailReader : public ThumbnailReader {
public:
    using ThumbnailReader::ThumbnailReader;
    // The file's EXIF orientation through ImageMagick; 0 when it cannot be read.
    static OrientationType getImageOrientation(const std::string& path);
    static void applyOrientationToJpegThumbImage(OrientationType orientation, Magick::Image& image);

protected:
    bool obtainThumbnailImage() override;
    OrientationType getOrientation() override { return getImageOrientation(path); }
    void rotate(OrientationType orientation) override { applyOrientationToJpegThumbImage(orientation, image); }
};

// The preview a camera embedded in its raw file, through LibRaw.
class RawThumbnailReader : public ThumbnailReader {
public:
    RawThumbnailReader(std::string path, Size wanted);
    // Over a raw already opened by the caller, which keeps it open while the reader lives.
    RawThumbnailReader(std::shared_ptr<LibRaw> opened, Size wanted);
    ~RawThumbnailReader() override;

    void setCancelFlag(std::shared_ptr<bool> flag) { cancel = std::move(flag); }
    static int libraw_progress_callback(void* data, int stage, int iteration, int expected);
    static void applyOrientationToRawThumbImage(int flip, Magick::Image& image);

protected:
    bool obtainThumbnailImage() override;
    OrientationType getOrientation() override;
    void rotate(OrientationType orientation) override;
    bool checkOrientation() override;

private:
    // The probe's bytes of the file, which the handle reads in place: declared first, so they
    // outlive it.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::shared_ptr<LibRaw> raw;
    std::shared_ptr<bool> cancel;
};

}  // namespace vexa
