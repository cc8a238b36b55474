// The raw decoding operations of the platform reading helper, on LibRaw's C interface.

#include <vexa/io/imageio/ImageReaderObjCHelper.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>

#include <Platform/DNG/DngMatrix.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/imageio/RawLoader/RawLoader.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/RawAutoCorrection.h>
#include <vexa/camera_profiles/CamerasProfiles.h>

#include <exiv2/exiv2.hpp>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

// LibRaw's codes below this are its fatal ones. Other negative codes let the work go on, and the
// checks on the resulting image decide.
constexpr int kFatal = -100000;

// The thumbnail's own copy of what it needs from the handle, so that it can be decoded while
// LibRaw develops on that same handle.
struct ThumbnailCopy {
    std::vector<uint8_t> bytes;
    int format = 0;
    int flip = 0;
    uint64_t width = 0;
    uint64_t height = 0;
};

// NaN and infinity become 0, the value that the camera record uses for unknown.
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// Half of the surplus goes to each side: 5952 x 3968 wanted from 6000 x 4000 gives x 24, y 16. A
// size larger than the raw gives a negative origin, which _extractData limits to 0.
Rect ImageReaderObjCHelper::cropBoxForOverridenSize(_Size<double> overridenSize, int rawWidth, int rawHeight) {
    if (overridenSize.width == 0 && overridenSize.height == 0) return Rect();
    return Rect(int((double(rawWidth) - overridenSize.width) * 0.5), int((double(rawHeight) - overridenSize.height) * 0.5),
                int(overridenSize.width), int(overridenSize.height));
}

// The handle must be unpacked already. The three results are written only on success, and the
// buffer comes from malloc, so it is released with std::free.
bool ImageReaderObjCHelper::_extractData(libraw_data_t* rawData, _Size<double> overridenSize, const VXExifData&,
                                         float** data, int* width, int* height, bool fastOpen) {
    if (!rawData) return false;
    libraw_output_params_t& p = rawData->params;
    p.output_bps = 16;
    p.highlight = -1;
    // Turns off LibRaw's brightening by histogram, so that exposure does not shift with the
    // content of the picture; the next line takes the white balance recorded by the camera.
    p.no_auto_bright = 1;
    p.use_camera_wb = 1;
    if (fastOpen) p.half_size = 1;
    // LibRaw's number for ProPhoto output. No colour conversion follows, because rgbOfARGB merely
    // labels the pixels as working space, so this choice and that label belong together.
    p.output_color = 4;
    // The sRGB tone curve as LibRaw takes it: the inverse of gamma 2.4, then the slope 12.92 of
    // the linear part near black.
    p.gamm[0] = double(0.4166666567325592f);
    p.gamm[1] = double(12.920000076293945f);
    const Rect crop = cropBoxForOverridenSize(overridenSize, rawData->sizes.width, rawData->sizes.height);
    if (!crop.isEmpty()) {
        // Limiting to 0 must come before the cast, since a negative number cast to unsigned
        // becomes huge: -10 would turn into 4294967286.
        p.cropbox[0] = unsigned(std::max(crop.x, 0));
        p.cropbox[1] = unsigned(std::max(crop.y, 0));
        p.cropbox[2] = unsigned(std::max(crop.width, 0));
        p.cropbox[3] = unsigned(std::max(crop.height, 0));
    }
    if (const int r = libraw_dcraw_process(rawData); r < kFatal) {
        writeDiagnosticf(std::source_location::current(), "Error after process: %d", r);
        return false;
    }
    int error = 0;
    // The image is a separate allocation by LibRaw, so each way out from here has to release it
    // with libraw_dcraw_clear_mem.
    libraw_processed_image_t* mem = libraw_dcraw_make_mem_image(rawData, &error);
    if (!mem || error < kFatal) {
        writeDiagnosticf(std::source_location::current(), "Error after mem image: %d", error);
        if (mem) libraw_dcraw_clear_mem(mem);
        return false;
    }
    // The row conversion reads 16-bit samples only.
    if (mem->type != LIBRAW_IMAGE_BITMAP || mem->bits != 16 || (mem->colors != 1 && mem->colors != 3)) {
        writeDiagnosticf(std::source_location::current(), "Error after mem image: %d bits, %d colours", int(mem->bits),
                         int(mem->colors));
        libraw_dcraw_clear_mem(mem);
        return false;
    }
    // Four floats a pixel. The first factor is widened before multiplying, as 16000 x 12000 x 16
    // is already more than an int holds.
    float* out = static_cast<float*>(std::malloc(size_t(mem->width) * mem->height * 16));
    if (!out) {
        libraw_dcraw_clear_mem(mem);
        return false;
    }
    RawLoader::convertRows(reinterpret_cast<const uint16_t*>(mem->data), mem->colors, mem->width, mem->height, out);
    *data = out;
    *width = mem->width;
    *height = mem->height;
    libraw_dcraw_clear_mem(mem);
    return true;
}

ImagePtr ImageReaderObjCHelper::extractLibrawData(libraw_data_t** rawData, _Size<double> overridenSize,
                                                  const VXExifData& exifData) {
    return _extractLibrawData(rawData, overridenSize, exifData, false);
}

ImagePtr ImageReaderObjCHelper::extractLibrawData(libraw_data_t** rawData, _Size<double> overridenSize,
                                                  const VXExifData& exifData, bool fastOpen) {
    return _extractLibrawData(rawData, overridenSize, exifData, fastOpen);
}

// `info` is taken by value because its gaps are filled below without touching the caller's record.
// The steps are bound in order: unpack, copy the thumbnail, develop, read the handle's camera
// data, recycle.
ImagePtr ImageReaderObjCHelper::_extractLibrawData(libraw_data_t** rawData, _Size<double> overridenSize,
                                                   VXExifData info, bool fastOpen) {
    if (!rawData || !*rawData) return nullptr;
    libraw_data_t* raw = *rawData;
    float* developed = nullptr;
    float* thumbnail = nullptr;
    // Closes the handle and clears the caller's pointer, so that it cannot be closed twice.
    // Freeing a buffer that is still null does nothing, which lets this serve at any stage.
    auto fail = [&]() -> ImagePtr {
        libraw_close(raw);
        *rawData = nullptr;
        std::free(developed);
        std::free(thumbnail);
        return nullptr;
    };

    if (const int r = libraw_unpack(raw); r < kFatal) {
        writeDiagnosticf(std::source_location::current(), "Error after unpack: %d", r);
        return fail();
    }
    ThumbnailCopy copy;
    // A thumbnail that cannot be read is only logged. The develop goes on, and the correction is
    // then worked out with a null thumbnail of size 0 x 0.
    if (const int r = libraw_unpack_thumb(raw); r != LIBRAW_SUCCESS) {
        zaze::cout << "Cannot load thumbnail: err " << r << "\n";
    } else if (raw->thumbnail.thumb && raw->thumbnail.tlength > 0) {
        copy.bytes.assign(raw->thumbnail.thumb, raw->thumbnail.thumb + raw->thumbnail.tlength);
        copy.format = int(raw->thumbnail.tformat);
        copy.flip = raw->sizes.flip;
        copy.width = raw->thumbnail.twidth;
        copy.height = raw->thumbnail.theight;
    }

    // The two parallel branches share no variable that either writes: one fills tw, th and
    // thumbnail from the copy, the other uses the handle and fills developed, w, h and developOk.
    // Keep the handle out of the first branch.
    uint64_t tw = 0, th = 0;
    int w = 0, h = 0;
    bool developOk = false;
    tbb::task_group_context context;
    loops::parallelInvoke(
        [&] {
            if (copy.bytes.empty()) return;
            // The last argument limits the width after turning: an upright 1600 x 1200 thumbnail
            // arrives as 512 x 384.
            if (!RawLoader::extractThumbnailData(copy.bytes.data(), int(copy.bytes.size()), copy.format, copy.flip,
                                                 copy.width, copy.height, &tw, &th, &thumbnail, 512)) {
                thumbnail = nullptr;
                tw = th = 0;
            }
        },
        [&] { developOk = _extractData(raw, overridenSize, info, &developed, &w, &h, fastOpen); }, context);
    copy.bytes = {};
    // Both branches have ended here, so `fail` can also release a thumbnail that succeeded while
    // the develop did not.
    if (!developOk || !developed) return fail();

    // Copied into strings now, because libraw_recycle below clears the handle's data for the file.
    const std::string make = raw->idata.make;
    const std::string model = raw->idata.model;
    const RawAutoCorrection correction = rawAutoCorrectionProcess(developed, w, h, thumbnail, tw, th);
    std::free(thumbnail);
    thumbnail = nullptr;

    // Values already in the record win; LibRaw fills only those that are 0. This too must come
    // before the recycle.
    if (info.exposureTime == 0) info.exposureTime = finiteOr0(raw->other.shutter);
    if (info.fNumber == 0) info.fNumber = finiteOr0(raw->other.aperture);
    if (info.isoSpeed == 0) info.isoSpeed = finiteOr0(raw->other.iso_speed);
    if (info.focalLength == 0) info.focalLength = finiteOr0(raw->other.focal_len);
    libraw_recycle(raw);

    // Makes its own copy of the colour, so the malloc buffer can be freed directly afterwards.
    ImageDataPtr data = rgbOfARGB(developed, w, h);
    std::free(developed);
    developed = nullptr;

    QuarnelExifData record = quarnelExifDataFromTechnicalInfo(info);
    record.rawAutoCorrection = std::make_shared<RawAutoCorrection>(correction);
    record.isDng = !fastOpen;
    record.cameraName = make;
    record.cameraModel = model;
    auto metadata = std::make_shared<const ImageMetadata>(record, std::make_shared<const Exiv2::ExifData>());
    auto image = std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(data), std::move(metadata)));

    // The registry keeps the camera's profile for the develops to come; the answer is not needed.
    if (!CamerasProfiles::isDevMode()) CamerasProfiles::instance().query(make, model, std::string(), dng::Matrix());
    return image;
}

}  // namespace vexa
