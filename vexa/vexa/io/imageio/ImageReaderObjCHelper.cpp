/*
 * Turns files or bytes that the platform decodes into upright float images in the KelvraRGB
 * working space, and answers queries about size, depth, thumbnails and whether a file opens. Both
 * extract operations read the properties into a camera record, obtain a bitmap, and pass bitmap,
 * orientation and record to extractBitmap. That step converts to ARGB floats, turns the picture
 * upright, drops alpha and attaches the record. Thumbnails share the colour conversion but not the
 * turning, which the source is asked to do. Raw routing depends on the file extension, the TIFF
 * model and the DNG backward version.
 */
#include <vexa/io/imageio/ImageReaderObjCHelper.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <libraw/libraw.h>

#include <Platform/Accelerate/AccelerateImage.h>
#include <Platform/ImageIO/ColorSync.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/io/FileProbe.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/io/imageio/CoreGraphicsHelpers.h>
#include <vexa/io/imageio/PlatformAssert.h>
#include <vexa/io/imageio/RawLoader/RawLoader.h>
#include <vexa/io/imageio/VXDNGLoader.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/raw/RawAutoCorrection.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <exiv2/exiv2.hpp>

using imageio::Dictionary;
namespace key = imageio::key;

namespace vexa {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr const char* kModule = "vexa/image/io/osx/ImageReaderObjCHelper";

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The returned pointer looks into the dictionary, so it must not outlive `properties`. Null covers
// no dictionary, no model and a model that is not text.
const std::string* tiffModel(const Dictionary* properties) {
    if (!properties) return nullptr;
    const Dictionary* tiff = properties->dictionary(key::TIFFDictionary);
    const imageio::Value* model = tiff ? tiff->find(key::TIFFModel) : nullptr;
    return model && model->isString() ? &model->string() : nullptr;
}

// A number that is not a number reads as 0, as a missing one does.
float numberOr0(const Dictionary* d, const char* k) {
    const double v = d ? d->number(k) : 0.0;
    return std::isnan(v) ? 0.0f : float(v);
}

// A missing value or an index past the end reads as 0, so a two-number lens array gives its two
// numbers and then 0, 0.
float arrayElement(const imageio::Value* v, size_t i) {
    if (!v) return 0;
    const auto& a = v->array();
    return a.size() > i ? float(a[i].number()) : 0.0f;
}

// ImageMagick is set up the library's way (its configuration, its limits, its log) before the
// platform decoder draws on it.
imageio::ImageSourceRef sourceAt(const std::string& path) {
    magick::initialize();
    return FileProbe::of(path)->source();
}

bool decodes(const imageio::ImageSourceRef& source) { return source && source->canCreateImage(0); }

// The bitmap converted into the working space as ARGB float (16 bytes a pixel); the 16-bit
// stage is given back before the caller goes on.
ManagedBuffer<float> workingSpaceARGB(const imageio::ImageRef& image) {
    if (!image || image->width == 0 || image->height == 0) return {};
    // Only grey and RGB bitmaps go on. Another colour model yields an empty buffer, which
    // extractBitmap and getImageData pass on as null.
    if (image->colorModel != imageio::ColorModel::Monochrome && image->colorModel != imageio::ColorModel::RGB) return {};
    if (image->pixels.empty()) return {};
    // An embedded profile wins. Without one, three or more components are read as sRGB, and one or
    // two, such as grey with alpha, as gamma 2.2 grey.
    const std::vector<uint8_t> source = !image->iccProfile.empty() ? image->iccProfile
                                        : image->componentsPerPixel() > 2 ? imageio::sRGBProfile()
                                                                          : imageio::genericGrayGamma22Profile();
    unsigned long size = 0;
    const unsigned char* kelvra = find_embedded_ICCProfile("KelvraRGB.icc", &size);
    if (!kelvra) return {};
    const std::vector<uint8_t> destination(kelvra, kelvra + size);

    const size_t w = image->width, h = image->height;
    ManagedBuffer<uint16_t> xrgb(w * h * 4, true);
    // A row is four 16-bit channels a pixel, so 8 bytes: a 100 x 50 picture has rows of 800 bytes
    // and 40000 bytes in all.
    if (!imageio::convertToXRGB16(*image, source, destination, xrgb.data(), 8 * w, 8 * w * h)) return {};
    ManagedBuffer<float> argb(w * h * 4);
    // The width is counted in samples, not pixels, because the conversion to float treats each
    // channel value alone: 100 pixels are 400 samples, 800 bytes a row before and 1600 after.
    const accelerate::Buffer src{xrgb.data(), h, 4 * w, 8 * w};
    const accelerate::Buffer dst{argb.data(), h, 4 * w, 16 * w};
    // The scale is 1/65535, so 0 stays 0 and 65535 becomes 1.0.
    const accelerate::Error err = accelerate::convert16UToF(src, dst, 0.0f, 1.5259022e-05f);
    platformAssert(err == accelerate::NoError, "kvImageNoError == err", kModule);
    return argb;
}

}  // namespace

// Numbers read through numberOr0 become 0 when absent, and _extractLibrawData takes 0 to mean
// unknown and fills it from LibRaw. Keep that meaning when adding fields.
VXExifData ImageReaderObjCHelper::makeTechnnicalInfoFromDictionary(const Dictionary* properties) {
    VXExifData info;
    if (!properties) return info;
    const Dictionary* exif = properties->dictionary(key::ExifDictionary);
    info.exposureTime = numberOr0(exif, key::ExifExposureTime);
    if (exif) {
        const imageio::Value* iso = exif->find(key::ExifISOSpeedRatings);
        // The ISO entry may be a list or a single number. The last of a list is taken, so {100,
        // 200} gives 200.
        if (iso && !iso->array().empty()) info.isoSpeed = float(iso->array().back().number());
        else if (iso) info.isoSpeed = float(iso->number());
    }
    info.fNumber = numberOr0(exif, key::ExifFNumber);
    info.exposureBias = numberOr0(exif, key::ExifExposureBiasValue);
    // Without an f-number it is worked out from the APEX aperture value as the square root of 2
    // raised to that value: 4 gives f/4, 5 gives about f/5.7. A zero aperture value counts as
    // absent and leaves 0.
    if (info.fNumber == 0) {
        const float av = numberOr0(exif, key::ExifApertureValue);
        if (av != 0) info.fNumber = float(std::pow(kSqrt2, double(av)));
    }
    info.focalLength = numberOr0(exif, key::ExifFocalLength);
    const imageio::Value* lens = exif ? exif->find(key::ExifLensSpecification) : nullptr;
    // The auxiliary dictionary is asked only when the Exif one has no lens entry at all; an entry
    // that is present but short is still used.
    if (!lens) {
        const Dictionary* aux = properties->dictionary(key::ExifAuxDictionary);
        lens = aux ? aux->find(key::ExifAuxLensInfo) : nullptr;
    }
    for (size_t i = 0; i < 4; ++i) info.lensSpecification[i] = arrayElement(lens, i);
    if (const Dictionary* tiff = properties->dictionary(key::TIFFDictionary)) {
        const imageio::Value* make = tiff->find(key::TIFFMake);
        info.isAppleCamera = make && make->string() == "Apple";
        const imageio::Value* photometric = tiff->find(key::TIFFPhotometricInterpretation);
        // In TIFF, photometric 0 means that zero is white. extractBitmap inverts the picture on
        // this flag, so a missing tag must leave it false.
        info.whiteIsZero = photometric && photometric->integer() == 0;
    }
    return info;
}

// The comparison is exact, in case and in padding: "E-M1" is listed both bare and with trailing
// spaces because the two are different strings here.
bool ImageReaderObjCHelper::isLibrawSkippedCamera(const std::string& model) {
    static const std::vector<std::string> skipped{
        "PerfectionV700", "DMC-FZ1000", "DMC-FZ300", "DMC-FZ330", "LEICA M MONOCHROM (Typ 246)", "E-M1",
        "E-M1            ", "Canon PowerShot G1 X Mark II", "DSC-RX100M3", "Canon PowerShot G1", "Canon PowerShot S120",
        "Canon PowerShot S45", "Canon PowerShot S50", "E5700", "DMC-FZ8", "LEICA Q (Typ 116)", "LEICA SL (Typ 601)",
        "DSC-RX10M2", "DMC-G7", "DSC-RX100M2", "DSC-RX100", "Canon PowerShot G7 X", "DMC-LX100", "DSC-F828",
        "FinePix S5Pro  "};
    return contains(skipped, model);
}

bool ImageReaderObjCHelper::isLibrawForcedCamera(const std::string& model) { return model == "FinePix HS50EXR"; }

bool ImageReaderObjCHelper::isLibrawSkippedFormat(const std::string& extension) { return extension == "crw"; }

// Entries are lower case without a dot and are compared as they stand with what getFileExtension
// returns. "crw" is listed although isLibrawSkippedFormat names it too; canOpenImageAtURL then
// asks the system decoder about it.
std::vector<std::string> ImageReaderObjCHelper::librawSupportedImageTypes() {
    return {"raw", "dxo", "dng", "cr2", "crw", "erf", "raf", "3fr", "dcr", "dng", "mef", "mrw", "nef", "nrw",
            "orf", "rw2", "pef", "srw", "x3f", "arw", "srf", "sr2", "iiq", "fff", "ptx", "rwl", "mos", "kdc"};
}

std::vector<std::string> ImageReaderObjCHelper::exceptionalImageTypes() {
    // The version test of the system decoder takes its newer branch here: every raw extension
    // is exceptional, so a raw without readable properties is still handled.
    std::vector<std::string> types{"x3f"};
    const std::vector<std::string> raws = librawSupportedImageTypes();
    types.insert(types.end(), raws.begin(), raws.end());
    return types;
}

// Without a model the answer is false, so a raw that has no readable properties is not held back
// as a skipped camera.
bool ImageReaderObjCHelper::isLibrawSkippedCameraForImageProperties(const Dictionary* properties) {
    const std::string* model = tiffModel(properties);
    return model && isLibrawSkippedCamera(*model);
}

bool ImageReaderObjCHelper::isLibrawForcedCameraForImageProperties(const Dictionary* properties) {
    const std::string* model = tiffModel(properties);
    return model && isLibrawForcedCamera(*model);
}

// The answer changes two routes: canOpenImageAtURL stops treating the file as a raw and tests the
// system decoder, and extractFromURL tries VXDNGLoader first. A version of {1, 4} passes, {1, 3}
// does not.
bool ImageReaderObjCHelper::isDng14(const Dictionary* properties) {
    const Dictionary* dng = properties ? properties->dictionary(key::DNGDictionary) : nullptr;
    const imageio::Value* version = dng ? dng->find(key::DNGBackwardVersion) : nullptr;
    if (!version || !version->isArray()) return false;
    const auto& a = version->array();
    return a.size() == 2 && a[1].isNumber() && a[1].number() == 4;
}

int ImageReaderObjCHelper::getColorDepthAtURL(const std::string& path) {
    const imageio::ImageSourceRef source = sourceAt(path);
    if (!source) return 0;
    const std::optional<Dictionary> properties = ExtractProperties(source);
    return properties ? int(properties->number(key::Depth)) : 0;
}

// Answers from the extension, the properties and the source's own word, without decoding a picture
// here. Most raw extensions are accepted on the name alone once a source exists, so true does not
// promise that extraction succeeds.
bool ImageReaderObjCHelper::canOpenImageAtURL(const std::string& path) {
    const imageio::ImageSourceRef source = sourceAt(path);
    if (!source) return false;
    const std::optional<Dictionary> properties = ExtractProperties(source);
    const std::string ext = getFileExtension(path);
    const bool exceptional = contains(exceptionalImageTypes(), ext);
    if (!properties && !exceptional) return false;
    const Dictionary* p = properties ? &*properties : nullptr;
    const bool raw = contains(librawSupportedImageTypes(), ext);
    const bool skippedCamera = isLibrawSkippedCameraForImageProperties(p);
    const bool forcedCamera = isLibrawForcedCameraForImageProperties(p);
    const bool iiq = ext == "iiq";
    const bool skippedFormat = isLibrawSkippedFormat(ext);
    const bool dng14 = p && ext == "dng" && isDng14(p);
    if ((raw || exceptional) && !dng14) {
        // This test comes before the skip lists, so "iiq" or a forced camera is accepted without
        // asking the decoder. After it, a "crw" file or a skipped camera opens only if the system
        // can decode it.
        if (iiq || forcedCamera) return true;
        if (skippedFormat || skippedCamera) return decodes(source);
        return true;
    }
    if (iiq) return true;
    return decodes(source);
}

ImagePtr ImageReaderObjCHelper::extractFromURL(const std::string& path, bool) {
    const imageio::ImageSourceRef source = sourceAt(path);
    const std::optional<Dictionary> properties = ExtractProperties(source);
    VXExifData info = makeTechnnicalInfoFromDictionary(properties ? &*properties : nullptr);
    const std::string ext = getFileExtension(path);
    const std::vector<std::string> exceptional = exceptionalImageTypes();
    // A file without properties goes on only with a raw extension; for other files that counts as
    // unreadable.
    if (!properties && !contains(exceptional, ext)) return nullptr;
    if (contains(librawSupportedImageTypes(), ext) || contains(exceptional, ext)) info.isRaw = true;
    if (info.isRaw) {
        // LibRaw is opened here only for the white balance, and the handle is closed at once. If
        // it cannot open the file, temperature and tint keep their values and extraction
        // continues, since the pixels come from elsewhere.
        if (libraw_data_t* raw = RawLoader::loadDataFromPath(path.c_str())) {
            getTemperature(&info.temperature, &info.tint, raw);
            libraw_close(raw);
        }
    }
    imageio::ImageRef image;
    int orientation = 1;
    // When this loader delivers, `orientation` stays 1 and extractBitmap turns nothing. When it
    // returns null, the platform source below is the fallback.
    if (properties && ext == "dng" && isDng14(&*properties)) image = VXDNGLoader::extractDataFromFile(path);
    if (!image && source) {
        CreateCGImageFromSource(source, &image, &info, &orientation, nullptr, nullptr, nullptr, nullptr);
    }
    if (!image) return nullptr;
    return extractBitmap(image, orientation, info);
}

// Bytes carry no extension, so there is no raw route here: isRaw is not set from a name, LibRaw is
// not asked for white balance, and missing properties end the attempt.
ImagePtr ImageReaderObjCHelper::extractFromData(const std::vector<uint8_t>& data) {
    magick::initialize();
    const imageio::ImageSourceRef source = imageio::ImageSource::createWithData(data);
    if (!source) return nullptr;
    const std::optional<Dictionary> properties = ExtractProperties(source);
    VXExifData info = makeTechnnicalInfoFromDictionary(properties ? &*properties : nullptr);
    if (!properties) return nullptr;
    int orientation = 1;
    imageio::ImageRef image;
    CreateCGImageFromSource(source, &image, &info, &orientation, nullptr, nullptr, nullptr, nullptr);
    if (!image) return nullptr;
    return extractBitmap(image, orientation, info);
}

// Opening the file is enough for the size; nothing is unpacked or developed here. The handle
// object goes away with the scope on both paths.
_Size<double> ImageReaderObjCHelper::sizeForRawImageWithPath(const std::string& path) {
    const auto raw = newRawHandle();
    if (openRawFile(*raw, path) != LIBRAW_SUCCESS) return _Size<double>(0.0, 0.0);
    return _Size<double>(double(raw->imgdata.sizes.width), double(raw->imgdata.sizes.height));
}

// In the mirrored cases the reflection must come before the turn. For 5, rows "ab / cd" reflect to
// "ba / dc" and then turn counter-clockwise to "ac / bd", the transpose wanted; in the other order
// they would give "db / ca", the result for 7. Orientation 1, 0 and unknown values need no
// operation.
std::vector<int> ImageReaderObjCHelper::orientationOperations(int orientation) {
    switch (orientation) {
        case 2: return {5};
        case 3: return {2};
        case 4: return {4};
        case 5: return {5, 1};
        case 6: return {3};
        case 7: return {4, 1};
        case 8: return {1};
        default: return {};
    }
}

// The Exif tag set attached here is empty, so what is known of the camera travels only in
// `record`.
ImagePtr ImageReaderObjCHelper::wrap(ImageDataPtr data, const QuarnelExifData& record) {
    auto metadata = std::make_shared<const ImageMetadata>(record, std::make_shared<const Exiv2::ExifData>());
    return std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(data), std::move(metadata)));
}

// Returns null when the conversion gives no pixels. A failing turn raises through platformAssert
// instead, so callers have two kinds of failure to expect.
ImagePtr ImageReaderObjCHelper::extractBitmap(const imageio::ImageRef& image, int orientation, const VXExifData& exifData) {
    ManagedBuffer<float> current = workingSpaceARGB(image);
    if (!current.data()) return nullptr;
    size_t w = image->width, h = image->height;
    const std::vector<int> operations = orientationOperations(orientation);
    ManagedBuffer<float> other;
    // The turns cannot work in place, so a second buffer is taken, but only when there is
    // something to do. One size serves all steps because a turn keeps the number of pixels.
    if (!operations.empty()) other = ManagedBuffer<float>(w * h * 4 + 1);
    for (int op : operations) {
        const accelerate::Buffer src{current.data(), h, w, 16 * w};
        const bool quarter = op == 1 || op == 3;
        // A quarter turn exchanges the sides: 4000 x 3000 becomes 3000 x 4000, and the row length
        // goes from 64000 to 48000 bytes.
        const size_t dw = quarter ? h : w, dh = quarter ? w : h;
        const accelerate::Buffer dst{other.data(), dh, dw, 16 * dw};
        accelerate::Error err = accelerate::NoError;
        // Operations 1 to 3 are passed on unchanged as the number of counter-clockwise quarter
        // turns, so renumbering them in orientationOperations would break this call.
        if (op <= 3) err = accelerate::rotate90ARGBFFFF(src, dst, op);
        else if (op == 4) err = accelerate::verticalReflectARGBFFFF(src, dst);
        else err = accelerate::horizontalReflectARGBFFFF(src, dst);
        platformAssert(err == accelerate::NoError, "kvImageNoError == err", kModule);
        // After the exchange `current` holds the newest result, and w and h must follow it,
        // because the next operation and the final copy read their shape from them.
        std::swap(current, other);
        w = dw;
        h = dh;
    }
    ImageDataPtr data = rgbOfARGB(current.data(), int(w), int(h));
    // The colour has been copied out by now, so both float buffers can go before the remaining
    // work.
    current.reset();
    other.reset();
    // The inversion runs on the converted working-space values, for example 0.25 to 0.75. It is
    // skipped by getImageData, which has no camera record to consult.
    if (exifData.whiteIsZero) {
        PixelRGB<float>* p = data->data();
        forEachPixel(int(w), int(h), [&](size_t i) {
            p[i].r = 1.0f - p[i].r;
            p[i].g = 1.0f - p[i].g;
            p[i].b = 1.0f - p[i].b;
        });
    }
    QuarnelExifData record = quarnelExifDataFromTechnicalInfo(exifData);
    // Fixed values are stored here; unlike _extractLibrawData, this path runs no analysis of the
    // picture.
    record.rawAutoCorrection = std::make_shared<RawAutoCorrection>(RawAutoCorrection{1.0f, 1.0f, 0.0f});
    record.isDng = true;
    return wrap(std::move(data), record);
}

// No orientation is applied, so the caller must pass a bitmap that is already upright, as
// getThumbnail does.
ImageDataPtr ImageReaderObjCHelper::getImageData(const imageio::ImageRef& image) {
    ManagedBuffer<float> argb = workingSpaceARGB(image);
    if (!argb.data()) return nullptr;
    return rgbOfARGB(argb.data(), int(image->width), int(image->height));
}

Size ImageReaderObjCHelper::getImageSize(const std::string& path) {
    const imageio::ImageSourceRef source = sourceAt(path);
    const std::optional<Dictionary> p = source ? source->copyProperties(0) : std::nullopt;
    if (!p) return {};
    const int w = int(p->number(key::PixelWidth)), h = int(p->number(key::PixelHeight));
    const int orientation = int(p->number(key::Orientation));
    // Orientations 5 to 8 include a quarter turn, so the sides are exchanged to give the upright
    // size: 6000 x 4000 with orientation 6 reports 4000 x 6000. A missing orientation reads as 0
    // and leaves them alone.
    return orientation < 5 ? Size(w, h) : Size(h, w);
}

ImageDataPtr ImageReaderObjCHelper::getThumbnail(const std::string& path, double maxPixelSize) {
    const imageio::ImageSourceRef source = sourceAt(path);
    if (!source) return nullptr;
    imageio::ThumbnailOptions options;
    options.maxPixelSize = maxPixelSize;
    // The source is asked to apply the orientation itself, since getImageData will not. The next
    // option lets it make a thumbnail from the full picture when the file holds none.
    options.createWithTransform = true;
    options.createFromImageIfAbsent = true;
    const imageio::ImageRef thumbnail = source->createThumbnail(0, options);
    if (!thumbnail) return nullptr;
    return getImageData(thumbnail);
}

// Copies, so the caller keeps and frees `argb`, whether it came from a managed buffer or from
// malloc. Alpha at 4 * i is skipped: pixel 2 takes floats 9, 10 and 11. The pixels are only
// labelled as KelvraRGB, so they must already be in that space.
ImageDataPtr ImageReaderObjCHelper::rgbOfARGB(const float* argb, int w, int h) {
    auto data = std::make_shared<ImageData>(Size(w, h), ImageDataColorProfileType_KelvraRGB);
    PixelRGB<float>* out = data->data();
    forEachPixel(w, h, [&](size_t i) {
        out[i].r = argb[4 * i + 1];
        out[i].g = argb[4 * i + 2];
        out[i].b = argb[4 * i + 3];
    });
    return data;
}

}  // namespace vexa
