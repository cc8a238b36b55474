#include <vexa/libraw/RawImageLibRaw.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <omp.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <Platform/DNG/DngInfo.h>
#include <Platform/DNG/DngMatrix.h>
#include <vexa/color/ColorTransform.h>
#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/io/DngReader.h>
#include <vexa/io/ExifReader.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/image/model/AsyncFuture.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/ThumbnailReader.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/lens/ImageLens.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/raw/RawImageDataCFABayer.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>
#include <vexa/raw/RawImageDataRGB.h>
#include <vexa/libraw/MakerNotes.h>
#include <vexa/libraw/RawFlip.h>
#include <vexa/libraw/VXLibRaw.h>
#include <vexa/raw/RawAutoCorrection.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/camera_profiles/DngCameraProfiles.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Text/Text.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

// An as-shot multiplier at or below 1 / 65535 is no multiplier: the camera recorded no balance.
constexpr float kLeastMultiplier = 1.5259022e-05f;

constexpr int kCancelledByCallback = -100010;

// LibRaw asks on the decoding thread while a requester sets the flag on another.
int progressHandler(void* data, enum LibRaw_progress, int, int) {
    bool* flag = static_cast<bool*>(data);
    return flag && std::atomic_ref<bool>(*flag).load(std::memory_order_relaxed) ? 1 : 0;
}

const std::set<std::string>& fujiShortNames() {
    static const std::set<std::string> names = {
        "E550",    "E900",    "F550EXR", "F600EXR", "F700",    "F710",    "F770EXR", "F800EXR", "F810",
        "F900EXR", "HS10",    "HS11",    "HS20EXR", "HS30EXR", "HS50EXR", "S1",      "S2Pro",   "S3Pro",
        "S5Pro",   "S20Pro",  "S100FS",  "S200EXR", "S5000",   "S5100",   "S5200",   "S5500",   "S6000fd",
        "S7000",   "S9000",   "S9100",   "SL1000",  "X10",     "X100"};
    return names;
}

ImageDataPtr decodeCameraThumbnail(const std::string& path, std::shared_ptr<bool> cancel) {
    try {
        RawThumbnailReader reader(path, Size(0, 0));
        reader.setCancelFlag(cancel);
        ImageDataPtr image = reader.process();
        if (image) {
            const Size size = image->size();
            auto converted = std::make_shared<_ImageData<PixelRGB<float>>>(size, ImageDataColorProfileType_KelvraRGB);
            if (!colorTransformIpp(image->data(), converted->data(), ImageDataColorProfileType_sRGB,
                                   ImageDataColorProfileType_KelvraRGB, ImageDataType_RGB, size))
                return nullptr;
            return converted;
        }
        return image;
    } catch (const std::exception& e) {
        LogError("Future: std::async: exception:%s", e.what());
        return nullptr;
    } catch (...) {
        LogError("Future: std::async: exception:...");
        return nullptr;
    }
}

// LibRaw's XYZ-to-camera matrix for the camera. LibRaw keeps some old cameras (Kodak's DC
// models among them) as a camera-to-sRGB matrix alone, for camera values scaled by the daylight
// multipliers: that one, taken through sRGB's XYZ (D65), is turned back into the same kind of
// matrix. All zero when LibRaw has neither.
dng::Matrix cameraMatrixOf(const libraw_colordata_t& color) {
    dng::Matrix m(3, 3);
    bool any = false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            m(r, c) = color.cam_xyz[r][c];
            any = any || m(r, c) != 0.0;
        }
    if (any) return m;
    dng::Matrix rgbFromCamera(3, 3);
    bool identity = true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            rgbFromCamera(r, c) = double(color.rgb_cam[r][c]) * (color.pre_mul[c] > 0 ? double(color.pre_mul[c]) : 1.0);
            identity = identity && std::abs(double(color.rgb_cam[r][c]) - (r == c ? 1.0 : 0.0)) < 1e-6;
        }
    if (identity) return dng::Matrix(3, 3);
    const dng::Matrix xyzFromSRGB(3, 3, {0.412453, 0.357580, 0.180423, 0.212671, 0.715160, 0.072169, 0.019334, 0.119193,
                                         0.950227});
    try {
        return dng::invert(xyzFromSRGB * rgbFromCamera);
    } catch (const dng::Exception&) {
        return dng::Matrix(3, 3);
    }
}

// The decoder's samples of each row (VXLibRaw::sampleRow) into the upright picture.
void sampleRows(const VXLibRaw& raw, int W, int H, int flip, uint16_t* dst) {
    if (!isKnownFlip(flip)) flip = 0;
    loops::parallelFor(tbb::blocked_range<int>(0, H, 8), [&](const tbb::blocked_range<int>& rows) {
        std::vector<uint16_t> row(flip == 0 ? 0 : size_t(W));
        for (int y = rows.begin(); y < rows.end(); ++y) {
            if (flip == 0) {
                raw.sampleRow(y, dst + size_t(y) * size_t(W));
                continue;
            }
            raw.sampleRow(y, row.data());
            for (int x = 0; x < W; ++x) dst[flippedIndex(W, H, flip, x, y)] = row[size_t(x)];
        }
    });
}

}  // namespace

RawImageLibRaw::RawImageLibRaw(std::shared_ptr<bool> cancel) : RawImage(std::move(cancel)) {}

RawImageLibRaw::~RawImageLibRaw() {
    if (thumbnailFuture) {
        try {
            thumbnailFuture->get();
        } catch (...) {
        }
    }
}

Rect RawImageLibRaw::orientDngCrop(Rect c, int W, int H, int flip) { return vexa::orientDngCrop(c, W, H, flip); }

Rect RawImageLibRaw::defaultCrop() const {
    if (cropRect.width > 0 && cropRect.height > 0) return cropRect;
    return rawData ? rawData->visibleRect : Rect();
}

bool RawImageLibRaw::open(const std::string& path, int flags, int options) {
    colorDenoise = (flags & ImageReaderOpenFlag_ColorDenoise) != 0;
    open(path, (flags & 0x2) != 0, options != 0);
    return true;
}

void RawImageLibRaw::mendCameraName(const std::string& make, std::string& model) {
    if (make != "Fujifilm" || !fujiShortNames().count(model)) return;
    const std::string fixed = "FinePix " + model;
    zaze::cout << "Fixed name: " << make << " " << model << " -> " << make << " " << fixed << "\n";
    model = fixed;
}

float RawImageLibRaw::clippedWhiteThreshold(const std::string& make, const std::string& model) {
    if (make == "Panasonic" && model == "DMC-FZ1000") return 0.9f;
    if (make == "DJI" && model == "FC300C") return 0.85f;
    return 0.95f;
}

bool RawImageLibRaw::parseFocusDistance(const std::string& text, float& value) {
    int num = 0, den = 0;
    float f = 0;
    // A zero denominator is no distance.
    if (std::sscanf(text.c_str(), "%d/%d", &num, &den) == 2) {
        if (den == 0) return false;
        value = float(num) / float(den);
        return true;
    }
    if (std::sscanf(text.c_str(), "%f", &f) == 1) {
        value = f;
        return true;
    }
    return false;
}

void RawImageLibRaw::normaliseMultipliers(const float camMul[4], const float preMul[4], float out[4]) {
    const float* m = camMul;
    for (int k = 0; k < 3; ++k)
        if (!(camMul[k] > kLeastMultiplier)) m = preMul;
    const float mx = std::max({m[0], m[1], m[2], m[3]});
    for (int k = 0; k < 4; ++k) out[k] = mx > 0 ? m[k] / mx : 1.0f;
}

float RawImageLibRaw::autoBrightFactor(const uint16_t (*image)[4], size_t count, int colors) {
    // LibRaw's histogram: 8192 levels of 8 samples, the brightest 1 % counted from the top.
    constexpr int kBins = 0x2000;
    colors = std::clamp(colors, 1, 3);
    std::vector<size_t> histogram(size_t(kBins) * size_t(colors), 0);
    if (colors == 3) {
        // The three channels' counts side by side, unrolled (the general loop's per-sample
        // channel count cost a thirtieth of the DC120's development).
        size_t* r = histogram.data();
        size_t* g = r + kBins;
        size_t* b = g + kBins;
        for (size_t i = 0; i < count; ++i) {
            ++r[image[i][0] >> 3];
            ++g[image[i][1] >> 3];
            ++b[image[i][2] >> 3];
        }
    } else {
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < colors; ++c) ++histogram[size_t(c) * kBins + (image[i][c] >> 3)];
    }
    const double brightest = double(count) * 0.01;
    int white = 0;
    for (int c = 0; c < colors; ++c) {
        int level = kBins;
        size_t total = 0;
        while (--level > 32)
            if (double(total += histogram[size_t(c) * kBins + size_t(level)]) > brightest) break;
        white = std::max(white, level);
    }
    return white > 0 ? std::max(1.0f, 65535.0f / float(white << 3)) : 1.0f;
}

void RawImageLibRaw::open(const std::string& path, bool withThumbnail, bool extractClippedWhites) {
    const std::shared_ptr<bool> cancel = status->cancel;
    if (withThumbnail) {
        thumbnailFuture = AsyncFuture<ImageDataPtr>::start([path, cancel] { return decodeCameraThumbnail(path, cancel); });
    }

    // The library's own LibRaw, for its demosaic hook; on the heap, as newRawHandle makes them.
    auto raw = std::make_unique<VXLibRaw>();
    raw->denoise = colorDenoise;
    raw->set_progress_handler(&progressHandler, cancel.get());
    const int rc = openRawFile(*raw.get(), path);
    if (rc != LIBRAW_SUCCESS) {
        if (rc == LIBRAW_FILE_UNSUPPORTED && isDNG(path)) throw DngIsNotRaw();
        if (rc == kCancelledByCallback) throw ImageProcessingStatus::cancelException();
        if (rc == LIBRAW_FILE_UNSUPPORTED && !dng::imageDataInsideFile(path))
            throw std::runtime_error(std::string("the file is damaged: ") + kRawCutShort);
        if (rc == LIBRAW_FILE_UNSUPPORTED)
            throw std::runtime_error("the raw format " + ExifReader::rawFormatName(path) + " is not supported");
        throw std::runtime_error("Cannot open file: '" + path + "'");
    }
    if (!dng::imageDataInsideFile(path)) throw std::runtime_error(std::string("the file is damaged: ") + kRawCutShort);
    make = raw->imgdata.idata.make;
    model = raw->imgdata.idata.model;
    mendCameraName(make, model);

    if (isDNG(path)) {
        if (text::lowerCase(make).find("leica") != std::string::npos &&
            text::lowerCase(model).find("m monochrom") != std::string::npos)
            throw DngIsNotRaw();
        // The file's own default crop; a crop that cannot be read or does not fit leaves the
        // camera table to decide, as for any raw.
        try {
            cropRect = orientDngCrop(cropRectForDngAtPath(path), raw->imgdata.sizes.width, raw->imgdata.sizes.height,
                                     raw->imgdata.sizes.flip);
            exifData.baselineExposure = baselineExposureForDngAtPath(path);
        } catch (const dng::Exception& e) {
            writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
            cropRect = Rect();
        }
    } else {
        cropRect = Rect();
    }

    normaliseMultipliers(raw->imgdata.color.cam_mul, raw->imgdata.color.pre_mul, cameraWhiteBalance);

    const auto& color = raw->imgdata.color;
    const dng::Vector analog{color.dng_levels.analogbalance[0], color.dng_levels.analogbalance[1],
                             color.dng_levels.analogbalance[2], color.dng_levels.analogbalance[3]};
    const dng::Matrix cameraFromXYZ = cameraMatrixOf(color);
    // A profile made from the decoder's matrix speaks of three colours on a plain layout: a
    // four-colour sensor, a turned Super CCD or non-square pixels (which LibRaw stretches, and
    // would stretch across the colour filter's columns) keep to LibRaw's own processing.
    const bool threeColours = raw->imgdata.idata.colors == 3 && !raw->is_fuji_rotated() &&
                              raw->imgdata.sizes.pixel_aspect == 1.0;
    std::shared_ptr<DCPData> dcp = createDCPData(make, model, path, &analog, threeColours ? &cameraFromXYZ : nullptr);
    exifData.dcpData = dcp;
    exifData.defaultDcp = dcp;
    bool forceRGB = !dcp;
    const bool noRecordedBalance =
        !(color.cam_mul[0] > kLeastMultiplier && color.cam_mul[1] > kLeastMultiplier && color.cam_mul[2] > kLeastMultiplier);

    if (!unpack(raw.get(), forceRGB)) {
        if (isDNG(path)) throw DngIsNotRaw();
        throw std::runtime_error("Cannot unpack file: '" + path + "'");
    }
    // A camera that recorded no balance (LibRaw marks the D30's CRW with a red multiplier of -1,
    // the QuickTake with zeros) would develop at the daylight multipliers, a lamp-lit room
    // orange. LibRaw's own processing measures a balance then, and so does the colour-filter
    // road.
    if (!forceRGB && noRecordedBalance) {
        if (auto* cfa = dynamic_cast<RawImageDataCFA*>(rawData.get())) {
            if (const auto grey = cfa->greyWorldMultipliers()) {
                const float mx = std::max({(*grey)[0], (*grey)[1], (*grey)[2]});
                for (int k = 0; k < 3; ++k) cameraWhiteBalance[k] = (*grey)[size_t(k)] / mx;
                cameraWhiteBalance[3] = cameraWhiteBalance[1];
                if (dcp) prepareAsShotWhite(*dcp);
            }
        }
    }
    if (!forceRGB && extractClippedWhites && rawData)
        rawData->extractClippedWhitesMask(clippedWhiteThreshold(make, model));

    processMetadata(exifData, raw.get(), path);
    // The decoder's frames (its processed picture, the sensor data) are not read again: they
    // go before the detections, which were the open's peak with them still held (a forced
    // picture's four 16-bit channels, 12 bytes per sensor pixel of the DC120's).
    raw.reset();
    zaze::cout << "rawSize: " << exifData.sizeRawMatrix.first << "x" << exifData.sizeRawMatrix.second << "\n";
    ImageLens::loadLensCorrectionInfo(exifData);
    // LibRaw's processing of a forced picture set its exposure as LibRaw's own output does; a
    // match to the camera's picture would undo it (the DC120's dim preview darkened it by 2 EV).
    // Both detections compare the same reduced development with the thumbnail: it is made once.
    const auto thumbnail = rawData ? cameraThumbnail() : nullptr;
    // Nothing reads the camera's picture after the detections, which hold it while they need
    // it: kept in the finished decode it stayed beside the full development (the D30's
    // 1440 x 960 JPEG, half a float frame of its own picture, at the open's peak).
    if (rawData) thumbnailFuture.reset();
    const bool toneFromThumbnail = rawData && !forceRGB && thumbnail;
    const bool lensFromThumbnail = rawData && !exifData.lensCorrection.mapper && thumbnail;
    ReducedDevelopment developed;
    std::shared_ptr<const _ImageData<PixelRGB<float>>> reference = thumbnail;
    if (toneFromThumbnail || lensFromThumbnail) {
        developed = startReducedDevelopment(exifData, rawData);
        openDevelopment = developed;
        // Each detection would resize the thumbnail to the development's size: done once here
        // when both use it. The lens detection alone resizes it itself, and lets it go sooner.
        const Size size = reducedDevelopmentSize(*rawData);
        if (toneFromThumbnail && size.width > 0 && size.height > 0 && thumbnail->size() != size)
            if (auto resized = thumbnail->resize(size, Rect{}, true)) reference = std::move(resized);
    }
    if (rawData) detectRawAutoToneInfo(exifData, rawData, forceRGB ? nullptr : reference, developed);
    status->throwIfCancelled();
    if (rawData && !exifData.lensCorrection.mapper) {
        // A development of the whole frame is a frame of the render's own size, and so is the
        // thumbnail enlarged to it: rendered beside them, the sensor data, the render and those
        // two were the open's peak whenever the render began before the detection let them go
        // (the DC120's 80 bytes a sensor pixel against 63, one open in a few). The open waits
        // for that, not for the search, which is longer than the render and runs beside it;
        // the development and the thumbnail go in with the detection, the last to hold them.
        const Size size = reducedDevelopmentSize(*rawData);
        const bool wholeFrame = developed && size.width >= rawData->width && size.height >= rawData->height;
        const auto framesGone =
            detectRawAutoLensDistortion(exifData, rawData, std::move(reference), status, std::move(developed));
        if (wholeFrame) framesGone->wait();
    }
}

bool RawImageLibRaw::unpack(LibRaw* raw, bool& forceRGB) {
    if (auto* own = dynamic_cast<VXLibRaw*>(raw)) own->readPlainDngSideBySide();
    const int rc = raw->unpack();
    if (rc == kCancelledByCallback) throw ImageProcessingStatus::cancelException();
    if (rc < -100000) return false;

    const unsigned filters = raw->imgdata.idata.filters;
    const int colors = raw->imgdata.idata.colors;
    const int fujiWidth = raw->is_fuji_rotated();
    enum Kind { Bayer, XTrans, FullColor, Unknown };
    const Kind kind = filters > 1000 ? Bayer : filters == 9 ? XTrans : filters == 0 ? FullColor : Unknown;
    static const char* const names[] = {"Bayer", "XTrans", "Full Color", "Unknown"};
    zaze::cout << "CFA type: " << names[kind] << (fujiWidth ? " (Fuji Super CCD)" : "") << "\n";
    const bool forced = (kind != Unknown && colors == 3) ? (fujiWidth != 0 || forceRGB) : true;
    forceRGB = forced;
    if (forced) zaze::cout << "CFA Rendering Forced to RGB" << "\n";

    auto& p = raw->imgdata.params;
    p.output_bps = 16;
    p.gamm[0] = 1.0;
    p.gamm[1] = 1.0;
    p.use_auto_wb = 0;
    p.use_camera_wb = forced ? 1 : 0;
    p.no_auto_bright = forced ? 0 : 1;
    p.output_color = forced ? 4 : 0;
    p.highlight = forced ? -1 : 1;
    if (!forced) {
        p.use_camera_matrix = 1;
        for (float& m : p.user_mul) m = 1.0f;
        p.no_interpolation = 1;
    }

    // LibRaw's OpenMP team takes every core whatever the caller's thread limit, and after each
    // region its idle threads spin on them for a while: with one thread allowed that spinning
    // was a tenth of a whole development's processor time. The team follows the caller's arena
    // and the process's limit; the setting is this thread's own and is put back.
    struct TeamSize {
        const int before = omp_get_max_threads();
        TeamSize() {
            const size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
            omp_set_num_threads(int(std::clamp<size_t>(allowed, 1, size_t(std::max(1, tbb::this_task_arena::max_concurrency())))));
        }
        ~TeamSize() { omp_set_num_threads(before); }
    } team;
    // Without interpolation the colour-filter road reads the samples from the decoder's own
    // frame: LibRaw's four-channel copy of it cost a tenth of a 24-MP development.
    if (auto* own = dynamic_cast<VXLibRaw*>(raw)) own->samplesOnDemand = !forced;
    {
        // A forced picture's own steps inside the processing (denoise, demosaic, highlights)
        // leave their scratch idle in the pool, of sizes nothing after them asks for: it went
        // on to the open's peak beside the stored picture (22 MB of the DC120's, 27 bytes a
        // sensor pixel).
        std::optional<PoolScope> scratch;
        if (forced) scratch.emplace();
        const int rc = raw->dcraw_process();
        if (auto* own = dynamic_cast<VXLibRaw*>(raw)) own->finishProcessing();
        if (rc < -100000) return false;
    }
    return storeProcessed(raw, forced);
}

bool RawImageLibRaw::storeProcessed(LibRaw* raw, bool forced) {
    const unsigned filters = raw->imgdata.idata.filters;
    enum Kind { Bayer, XTrans, FullColor, Unknown, Forced };
    const Kind kind = forced ? Forced : filters > 1000 ? Bayer : filters == 9 ? XTrans : filters == 0 ? FullColor : Forced;
    const int W = raw->imgdata.sizes.width, H = raw->imgdata.sizes.height, flip = raw->imgdata.sizes.flip;
    const bool swapped = flip == 5 || flip == 6;
    const int outW = swapped ? H : W, outH = swapped ? W : H;
    Rect visible = cropRect;
    if (visible.x == 0 && visible.y == 0 && visible.width == 0 && visible.height == 0)
        visible = getCropRect(raw->imgdata.idata.make, raw->imgdata.idata.model, raw->imgdata.sizes.raw_inset_crop,
                              (unsigned long)outW, (unsigned long)outH, swapped);
    zaze::cout << "\"" << raw->imgdata.idata.make << "\" \"" << raw->imgdata.idata.model << "\" crop rect: (x:"
               << visible.x << " y:" << visible.y << " w:" << visible.width << " h:" << visible.height << ")" << "\n";

    const auto* image = raw->imgdata.image;
    if (!image && W > 0 && H > 0) return false;
    const auto* own = dynamic_cast<const VXLibRaw*>(raw);
    const VXLibRaw* onDemand = own && own->samplesDeferred() && (kind == Bayer || kind == XTrans) ? own : nullptr;
    // LibRaw scaled the samples to its white, which it lowers to the brightest sample when that
    // lies within a quarter of the camera's own: the camera's white, in those units.
    const double nominal = double(raw->imgdata.rawdata.color.maximum) - double(raw->imgdata.rawdata.color.black);
    const double scaledTo = double(raw->imgdata.color.maximum);
    const float sensorWhite = nominal > scaledTo && scaledTo > 0 ? float(nominal / scaledTo) : 1.0f;
    constexpr float k = 1.5259022e-05f;
    // The decoder's colour of each site repeats every 8 rows and 2 columns (Bayer) or 6 by 6
    // (X-Trans): looked up from one 24 x 6 period rather than asked of the decoder per sample.
    uint8_t sites[24][6];
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 6; ++c) sites[r][c] = uint8_t(raw->fcol(r, c) & 3);
    auto site = [&sites](int x, int y) { return sites[y % 24][x % 6]; };
    switch (kind) {
        case Bayer: {
            char P[4], Q[4];
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c) P[r * 2 + c] = char(raw->fcol(r, c));
            flipPattern(P, Q, 2, W, H, flip);
            int redX = 0, redY = 0;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    if (Q[r * 2 + c] == 0) {
                        redX = c;
                        redY = r;
                    }
            auto data = std::make_shared<RawImageDataCFABayer>(outW, outH, visible, redX, redY, status);
            rawData = data;
            uint16_t* dst = data->rawValues.get();
            if (onDemand) {
                sampleRows(*onDemand, W, H, flip, dst);
                break;
            }
            auto copy = [&](int x, int y, size_t d) { dst[d] = image[size_t(y) * size_t(W) + size_t(x)][site(x, y)]; };
            flipImage(W, H, flip, copy);
            break;
        }
        case XTrans: {
            char P[36], Q[36];
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c) P[r * 6 + c] = raw->imgdata.idata.xtrans[r][c];
            flipPattern(P, Q, 6, W, H, flip);
            char pattern[6][6];
            std::memcpy(pattern, Q, sizeof pattern);
            auto data = std::make_shared<RawImageDataCFAXTrans>(outW, outH, visible, pattern, status);
            rawData = data;
            uint16_t* dst = data->rawValues.get();
            if (onDemand) {
                sampleRows(*onDemand, W, H, flip, dst);
                break;
            }
            auto copy = [&](int x, int y, size_t d) { dst[d] = image[size_t(y) * size_t(W) + size_t(x)][site(x, y)]; };
            flipImage(W, H, flip, copy);
            break;
        }
        case FullColor: {
            auto data = std::make_shared<RawImageDataRGB>(outW, outH, visible, status);
            data->developed = false;
            rawData = data;
            PixelRGB<float>* dst = data->pixels.get();
            auto copy = [&](int x, int y, size_t d) {
                const auto& s = image[size_t(y) * size_t(W) + size_t(x)];
                dst[d] = {float(s[0]) * k, float(s[1]) * k, float(s[2]) * k};
            };
            flipImage(W, H, flip, copy);
            break;
        }
        default: {
            auto data = std::make_shared<RawImageDataRGB>(outW, outH, visible, status);
            rawData = data;
            PixelRGB<float>* dst = data->pixels.get();
            const int c = raw->imgdata.idata.colors;
            // The brightening LibRaw gives its own output (the DC120's white paper stayed at
            // 0.47); a camera that fills its range is left as it is.
            const float bright = k * autoBrightFactor(image, size_t(W) * size_t(H), c);
            // A sample's level depends on its 16 bits alone: one curve evaluation for each of
            // the 65536 values instead of three a pixel (a thirtieth of the DC120's development).
            std::vector<float> levels(65536);
            forEachRun(0, levels.size(), [&](size_t first, size_t last) {
                for (size_t v = first; v < last; ++v) levels[v] = apply_gamma(std::min(float(v) * bright, 1.0f));
            });
            auto level = [&levels](uint16_t v) { return levels[v]; };
            if (c == 3) {
                auto copy = [&](int x, int y, size_t d) {
                    const auto& s = image[size_t(y) * size_t(W) + size_t(x)];
                    dst[d] = {level(s[0]), level(s[1]), level(s[2])};
                };
                flipImage(W, H, flip, copy);
            } else if (c == 1) {
                auto copy = [&](int x, int y, size_t d) {
                    const float g = level(image[size_t(y) * size_t(W) + size_t(x)][0]);
                    dst[d] = {g, g, g};
                };
                flipImage(W, H, flip, copy);
            } else {
                writeDiagnosticAs("bool vexa::RawImageLibRaw::unpack(LibRaw *, bool &)",
                                  "Unknown pixel format " + std::to_string(c));
                return false;
            }
            break;
        }
    }
    if (rawData && !forced) rawData->sensorWhite = sensorWhite;
    return true;
}

void RawImageLibRaw::processMetadata(QuarnelExifData& e, LibRaw* raw, const std::string& path) {
    zaze_temperature_tint_from_xy(whiteXY[0], whiteXY[1], &e.WBTemperature, &e.WBTint);
    e.cameraName = make;
    e.cameraModel = model;
    const auto& o = raw->imgdata.other;
    e.isoSpeed = o.iso_speed;
    e.shutterSpeed = o.shutter;
    e.fNumber = o.aperture;
    e.focalLen = o.focal_len;
    e.aperture = o.aperture;
    e.hasCameraProfile = bool(e.dcpData);
    e.extension = getFileExtension(path);
    e.minFocalLen = raw->imgdata.lens.MinFocal;
    e.maxFocalLen = raw->imgdata.lens.MaxFocal;
    for (int k = 0; k < 4; ++k) e.wbMultipliers[k] = cameraWhiteBalance[k];
    const auto& s = raw->imgdata.sizes;
    e.sizeRawMatrix = (s.flip == 5 || s.flip == 6) ? std::pair<int32_t, int32_t>(s.raw_height, s.raw_width)
                                                    : std::pair<int32_t, int32_t>(s.raw_width, s.raw_height);
    e.isRaw = true;
    e.isDng = isDNG(path);
    e.lensMaker = raw->imgdata.lens.LensMake;
    e.lensModel = raw->imgdata.lens.Lens;
    zaze::cout << "libraw lens: " << e.lensMaker << ", " << e.lensModel << "\n";

    exifTags = getExif(path);
    // Canon's camera settings give the lens's focal range where LibRaw reports none (CRW files).
    float shortFocal = 0, longFocal = 0, focalUnits = 1;
    if (exifTags) {
        for (const auto& tag : *exifTags) {
            status->throwIfCancelled();
            const std::string key = tag.key();
            const std::string text = tag.toString();
            if (key.find("FocusDistance") != std::string::npos) parseFocusDistance(text, e.focusDistance);
            if (key.find("35mm") != std::string::npos) {
                float f = 0;
                if (std::sscanf(text.c_str(), "%f", &f) == 1) e.focalLen35mm = f;
            }
            if (key == "Exif.Image.BitsPerSample" && tag.count() > 0) e.bitsPerSample = int32_t(tag.toLong(0));
            if (key == "Exif.Photo.FocalPlaneXResolution" && tag.count() > 0) e.focalPlaneXResolution = tag.toFloat(0);
            if (key == "Exif.Photo.FocalPlaneYResolution" && tag.count() > 0) e.focalPlaneYResolution = tag.toFloat(0);
            // exiv2 joins the long end, the short end and the units per millimetre.
            if (key == "Exif.CanonCs.Lens" && tag.count() >= 3) {
                longFocal = tag.toFloat(0);
                shortFocal = tag.toFloat(1);
                if (tag.toFloat(2) > 0) focalUnits = tag.toFloat(2);
            }
        }
    }
    if (!(e.minFocalLen > 0 && e.maxFocalLen > 0) && shortFocal > 0 && longFocal >= shortFocal) {
        e.minFocalLen = shortFocal / focalUnits;
        e.maxFocalLen = longFocal / focalUnits;
    }
    if (!isDNG(path) && make == "Fujifilm") {
        ImageMetadata fuji;
        fuji.exif.lensCorrection.embeddedProfile = e.lensCorrection.embeddedProfile;
        if (getFujiMetadata(fuji, path)) e.lensCorrection.embeddedProfile = fuji.exif.lensCorrection.embeddedProfile;
    }
    ImageLens::getLensInfo(exifTags.get(), e.cameraName, e.cameraModel, e.lensName, e.focalLen, e.focalLen35mm,
                           e.focusDistance, e.fNumber, e.lensId);
}

bool RawImageLibRaw::openThumbnail(const std::string& path) {
    const std::unique_ptr<LibRaw> raw = newRawHandle();
    int rc = openRawFile(*raw, path);
    if (rc == LIBRAW_SUCCESS) rc = raw->unpack_thumb();
    if (rc != LIBRAW_SUCCESS) {
        writeDiagnostic(std::string("Cannot load thumbnail: err ") + libraw_strerror(rc));
        return false;
    }
    const auto& t = raw->imgdata.thumbnail;
    if (!t.thumb || t.tlength == 0) {
        writeDiagnostic(std::string("Cannot load thumbnail: err ") + libraw_strerror(LIBRAW_NO_THUMBNAIL));
        return false;
    }
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[t.tlength]());
    std::memcpy(bytes.get(), t.thumb, t.tlength);
    thumbnailBytes = std::move(bytes);
    thumbnailLength = t.tlength;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) thumbnailFormat = ThumbnailFormat_JPEG;
    else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP) thumbnailFormat = ThumbnailFormat_Bitmap;
    thumbnailOrientation = raw->imgdata.sizes.flip;
    thumbnailWidth = t.twidth;
    thumbnailHeight = t.theight;
    return true;
}

bool RawImageLibRaw::extractThumbnail(const void* bytes, int length, ThumbnailFormat format, int orientation,
                                      size_t width, size_t height, size_t* outWidth, size_t* outHeight, float** pixels,
                                      int M, std::shared_ptr<ImageProcessingStatus>) {
    // The reason, when there is one, follows the line others match ("Cannot load thumbnail").
    auto failed = [](const std::string& reason = {}) {
        writeDiagnosticAs(
            "static bool vexa::RawImageLibRaw::extractThumbnail(void *, int, vexa::ThumbnailFormat, int, "
            "size_t, size_t, size_t *, size_t *, float **, int, std::shared_ptr<ImageProcessingStatus>)",
            reason.empty() ? "Cannot load thumbnail" : "Cannot load thumbnail: " + reason);
        return false;
    };
    MemoryManager* pool = MemoryManager::instance();
    auto poolFloats = [pool](size_t n) { return reinterpret_cast<float*>(pool->allocate(n * sizeof(float), false)); };
    auto give = [pool](float* p) { if (p) pool->free(reinterpret_cast<uint8_t*>(p)); };

    float* buf = nullptr;
    size_t W = width, H = height;
    std::string profile;  // empty: the built-in sRGB profile
    if (!bytes || length < 0) return failed();
    if (format == ThumbnailFormat_Bitmap) {
        if (width == 0 || height == 0 || uint64_t(length) != uint64_t(width) * height * 3) {
            zaze::cout << "Thumbnail size mismatch!" << "\n";
            return failed(std::to_string(length) + " bytes for a " + std::to_string(width) + " x " +
                          std::to_string(height) + " bitmap");
        }
        buf = poolFloats(W * H * 3);
        const auto* b = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < W * H * 3; ++i) buf[i] = float(b[i]) * kOneOver255;
    } else if (format == ThumbnailFormat_JPEG) {
        magick::initialize();
        auto lock = magick::exclusive();
        Magick::Image img;
        try {
            img.read(Magick::Blob(bytes, size_t(length)));
        } catch (const Magick::Warning& w) {
            zaze::cout << "MagickWarning: " << w.what() << "\n";
        } catch (const std::exception& e) {
            zaze::cout << e.what() << "\n";
            return failed(e.what());
        }
        if (img.columns() == 0 || img.rows() == 0) return failed();
        magick::toThreeChannels(img);
        if (M > 0) {
            const size_t cols = img.columns(), rows = img.rows();
            const size_t T = M <= 100 ? size_t(M) * cols / 100 : size_t(M);
            const size_t TH = T * rows / cols;
            if (T == 0 || TH == 0) return failed();
            img.sample(Magick::Geometry(T, TH));
            M = int(T);
        }
        W = img.columns();
        H = img.rows();
        const auto px = magick::pixels16(img, "RGB");
        if (px.size() < W * H * 3) return failed();
        buf = poolFloats(W * H * 3);
        for (size_t i = 0; i < W * H * 3; ++i) buf[i] = float(px[i]) * 1.5259022e-05f;
        const Magick::Blob icc = magick::iccProfile(img);
        if (icc.length() > 0) profile.assign(static_cast<const char*>(icc.data()), icc.length());
    } else {
        return failed();
    }

    const bool swap = orientation == 5 || orientation == 6;
    const size_t OW = swap ? H : W, OH = swap ? W : H;
    float* turned = poolFloats(std::max<size_t>(W * H * 3, 1));
    loops::parallelFor(tbb::blocked_range<size_t>(0, H, 1), [&](const tbb::blocked_range<size_t>& rows) {
        for (size_t y = rows.begin(); y < rows.end(); ++y)
            for (size_t x = 0; x < W; ++x) {
                size_t dx = x, dy = y;
                if (orientation == 6) { dx = H - 1 - y; dy = x; }
                else if (orientation == 5) { dx = y; dy = W - 1 - x; }
                else if (orientation == 3) { dx = W - 1 - x; dy = H - 1 - y; }
                std::memcpy(turned + (dy * OW + dx) * 3, buf + (y * W + x) * 3, 3 * sizeof(float));
            }
    }, tbb::auto_partitioner());
    give(buf);
    buf = turned;
    W = OW;
    H = OH;

    if (M > 0 && size_t(M) < W) {
        const size_t NW = size_t(M), NH = size_t(M) * H / W;
        if (NH == 0) {
            give(buf);
            return failed();
        }
        float* reduced = zaze_downsample_rgb(buf, int(W), int(H), int(NW), int(NH));
        give(buf);
        if (!reduced) return failed();
        buf = poolFloats(NW * NH * 3);
        std::memcpy(buf, reduced, NW * NH * 3 * sizeof(float));
        give(reduced);
        W = NW;
        H = NH;
    }

    bool converted;
    if (profile.empty()) {
        converted = colorTransformIpp(buf, buf, ImageDataColorProfileType_sRGB, ImageDataColorProfileType_KelvraRGB,
                                      ImageDataType_RGB, Size(int(W), int(H)));
    } else {
        const void* working = nullptr;
        const size_t workingSize = getEmbeddedColorProfile(working, ImageDataColorProfileType_KelvraRGB);
        converted = colorTransformIpp(buf, buf, profile.data(), profile.size(), working, workingSize, ImageDataType_RGB,
                                      Size(int(W), int(H)));
    }
    if (!converted) {
        give(buf);
        return failed();
    }
    *outWidth = W;
    *outHeight = H;
    *pixels = buf;
    return true;
}

bool RawImageLibRaw::unpackThumbnail(int maxSize) {
    size_t w = 0, h = 0;
    float* px = nullptr;
    if (!extractThumbnail(thumbnailBytes.get(), int(thumbnailLength), thumbnailFormat, thumbnailOrientation,
                          size_t(std::max(thumbnailWidth, 0)), size_t(std::max(thumbnailHeight, 0)), &w, &h, &px,
                          maxSize, status))
        return false;
    auto image = std::make_shared<_ImageData<PixelRGB<float>>>(Size(int(w), int(h)), ImageDataColorProfileType_KelvraRGB);
    std::memcpy(static_cast<void*>(image->data()), px, w * h * sizeof(PixelRGB<float>));
    MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(px));
    thumbnailImage = std::move(image);
    return true;
}

}  // namespace vexa
